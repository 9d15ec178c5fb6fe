/*
 * Builds gzip streams and zip archives in memory and checks what ZipUtil makes of them. The gzip
 * tests pack bytes and unpack them again, then cut or alter a packed stream and expect an empty
 * result. The archive tests take the bytes from MakeArchive, hand them to unZip through a file or
 * to unApk directly, and compare the files found in a temporary folder. Entries that would land
 * outside the output folder are part of the input, and extraction still has to succeed with them
 * present.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "host/util/ZipUtil.h"
#include "support/TempDir.h"

namespace {

using host::ZipUtil;
namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string content;  // ignored for names ending in "/"
};

// A zip archive in memory with the given entries, written through libzip.
std::vector<std::uint8_t> MakeArchive(const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close releases the archive's own reference to the source. This extra one keeps the
    // buffer alive so the finished bytes can be read back below.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        if (!entry.name.empty() && entry.name.back() == '/') {
            zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip reads the content during zip_close, after the loop, so it needs a copy that lives
        // that long. The final argument 1 below makes libzip release it with free, hence malloc
        // and not new. The extra byte keeps the request above zero for empty content.
        char* copy = static_cast<char*>(std::malloc(entry.content.size() + 1));
        std::memcpy(copy, entry.content.data(), entry.content.size());
        zip_source_t* source = zip_source_buffer(archive, copy, entry.content.size(), 1);
        zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    EXPECT_EQ(zip_close(archive), 0);
    zip_source_open(buffer);
    // The size comes from the position at the end of the buffer, so the second seek is needed
    // before reading from the start.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    zip_source_read(buffer, bytes.data(), size);
    zip_source_close(buffer);
    // Gives back the reference taken by zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(ZipUtilGzip, RoundTripsAnyBytes) {
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(1);
    std::vector<std::uint8_t> noise(300000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    // No input, one byte, a long run that shrinks greatly, and noise that hardly shrinks at all:
    // the packed size can be far below the input's or slightly above it.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {}, Bytes("x"), Bytes(std::string(100000, 'a')), noise};
    for (const auto& input : inputs) {
        const auto packed = ZipUtil::zip(input);
        ASSERT_TRUE(packed);
        // A gzip stream has at least a 10-byte header and an 8-byte trailer.
        ASSERT_GE(packed->size(), 18u);
        EXPECT_EQ((*packed)[0], 0x1f);  // gzip magic
        EXPECT_EQ((*packed)[1], 0x8b);
        const auto back = ZipUtil::unzip(*packed);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, input);
    }
    EXPECT_EQ(ZipUtil::unzipStr(*ZipUtil::zip(std::string_view("print('你好')"))), "print('你好')");
}

TEST(ZipUtilGzip, PlainTruncatedOrDamagedStreamsFail) {
    EXPECT_FALSE(ZipUtil::unzip(Bytes("return { plain = true }")));
    EXPECT_FALSE(ZipUtil::unzip({}));
    auto packed = *ZipUtil::zip(Bytes(std::string(5000, 'q')));
    auto truncated = packed;
    // The trailer is 8 bytes long, so removing 6 leaves the compressed data whole and 2 bytes of
    // the checksum. Unpacking must notice the missing end even though all the content could be
    // decoded.
    truncated.resize(packed.size() - 6);
    EXPECT_FALSE(ZipUtil::unzip(truncated));
    auto damaged = packed;
    // The last 4 bytes hold the length and the 4 before them the CRC, so size - 5 is the CRC's
    // last byte. The content itself stays intact.
    damaged[damaged.size() - 5] ^= 0xFF;  // the trailer's CRC
    EXPECT_FALSE(ZipUtil::unzip(damaged));
    EXPECT_FALSE(ZipUtil::unzipStr(damaged));
}

TEST(ZipUtilArchive, UnZipWritesEntriesAndSkipsEscapes) {
    testing_support::TempDir dir;
    const auto archive = MakeArchive({{"top.txt", "top"},
                                      {"sub/inner.txt", "inner"},
                                      {"empty/", ""},
                                      {"../escaped.txt", "bad"},
                                      {"sub/../../escaped2.txt", "bad"}});
    dir.Write("pack.zip", std::string(archive.begin(), archive.end()));
    // The existing file is longer than the new "top", so writing without truncating would leave
    // old text behind it.
    dir.Write("out/top.txt", "old contents that are longer");
    const std::string out = (dir / "out").string() + "/";
    ASSERT_TRUE(ZipUtil::unZip((dir / "pack.zip").string(), out));
    EXPECT_EQ(dir.Read("out/top.txt"), "top");
    EXPECT_EQ(dir.Read("out/sub/inner.txt"), "inner");
    EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
    EXPECT_TRUE(fs::is_empty(dir / "out/empty"));
    // From out/, the name "../escaped.txt" resolves to this path beside the output folder.
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped2.txt"));

    EXPECT_FALSE(ZipUtil::unZip((dir / "missing.zip").string(), out));
    dir.Write("broken.zip", "PK not really");
    EXPECT_FALSE(ZipUtil::unZip((dir / "broken.zip").string(), out));
}

TEST(ZipUtilArchive, UnApkReportsRunningProgressAndWorksWithoutCallback) {
    testing_support::TempDir dir;
    // The backslash in "folder\b.bin" has to act as a folder separator, since the file is looked
    // for under folder/ below.
    const auto archive = MakeArchive({{"a.bin", std::string(3000, 'a')},
                                      {"folder/", ""},
                                      {"folder\\b.bin", std::string(1000, 'b')},
                                      {"../c.bin", "escape"}});
    std::vector<double> progress;
    // Unlike the folder given to unZip above, this one has no trailing slash.
    ASSERT_TRUE(ZipUtil::unApk(archive, dir.str() + "out",
                               [&](double value) { progress.push_back(value); }));
    EXPECT_EQ(dir.Read("out/a.bin"), std::string(3000, 'a'));
    EXPECT_EQ(dir.Read("out/folder/b.bin"), std::string(1000, 'b'));
    EXPECT_FALSE(fs::exists(dir / "c.bin"));
    // One report per file entry (the folder entry reports nothing), the running uncompressed
    // sum over the compressed length, so it can exceed 1.
    ASSERT_EQ(progress.size(), 3u);
    // The sum runs 3000, then 3000 + 1000 = 4000. The third report belongs to "../c.bin", which is
    // counted although it is not written.
    EXPECT_DOUBLE_EQ(progress[0], 3000.0 / archive.size());
    EXPECT_DOUBLE_EQ(progress[1], 4000.0 / archive.size());
    // Runs of one letter compress so well that the whole archive is shorter than the 4000 bytes it
    // unpacks to.
    EXPECT_GT(progress[1], 1.0);

    ASSERT_TRUE(ZipUtil::unApk(archive, dir.str() + "again", nullptr));
    EXPECT_EQ(dir.Read("again/folder/b.bin"), std::string(1000, 'b'));
    EXPECT_FALSE(ZipUtil::unApk(Bytes("not an archive"), dir.str() + "x", nullptr));
}

}  // namespace
