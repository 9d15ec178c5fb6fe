/*
 * Checks the CRC-32 and MD5 helpers against published values, zlib and each other. Whole-buffer
 * results serve as the reference for the piecewise, file and sub-range variants. Failure results
 * are pinned too: a missing file gives 0 for CRC, while MD5 gives an empty string for unreadable
 * paths and bad ranges.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "engine/base/Log.h"
#include "host/logging/_l.h"
#include "host/util/CrcUtil.h"
#include "host/util/Md5Util.h"
#include "support/TempDir.h"

namespace {

using host::CrcUtil;
using host::Md5Util;

// The fixed seed makes a failure repeatable, since mt19937 yields the same sequence everywhere;
// the cast keeps the low 8 bits of each draw.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(CrcUtil, StandardCheckValues) {
    EXPECT_EQ(CrcUtil::Crc32(std::vector<std::uint8_t>{}), 0);
    EXPECT_EQ(CrcUtil::Crc32(std::string_view("")), 0);
    EXPECT_EQ(CrcUtil::Crc32(std::string_view("123456789")), 0xCBF43926LL);
    // Non-ASCII text hashes its UTF-8 bytes; the value stays non-negative above 2^31.
    const std::string text = "更新资源";
    EXPECT_EQ(CrcUtil::Crc32(text),
              static_cast<std::int64_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size())));
    // 0xCBF43926 has its top bit set, so a result passed through a signed 32-bit integer would
    // turn negative and fail here.
    EXPECT_GT(CrcUtil::Crc32(std::string_view("123456789")), 0x7FFFFFFFLL);
}

TEST(CrcUtil, EqualsZlibOnRandomDataOfManyLengthsAndAlignments) {
    // Must cover the furthest read: offset 7 plus length 69990 ends at 69997.
    const auto data = RandomBytes(70000, 7);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    // Lengths on and beside powers of two catch errors where block processing hands over to the
    // leftover bytes.
    for (std::size_t n : {511, 512, 513, 1023, 4096, 4097, 65535, 65536, 69990})
        lengths.push_back(n);
    for (std::size_t offset : {0, 1, 3, 7}) {
        for (std::size_t n : lengths) {
            const auto* p = data.data() + offset;
            ASSERT_EQ(CrcUtil::Crc32(p, n), static_cast<std::int64_t>(crc32(0, p, n)))
                << "offset " << offset << " length " << n;
        }
    }
}

TEST(CrcUtil, UpdateContinuesAcrossPieces) {
    const auto data = RandomBytes(10000, 3);
    const std::int64_t whole = CrcUtil::Crc32(data);
    const std::int64_t first = CrcUtil::Crc32(data.data(), 4321);
    // Update takes the finished CRC of the first 4321 bytes and adds the other 5679, with no
    // separate final step.
    EXPECT_EQ(CrcUtil::Update(first, data.data() + 4321, data.size() - 4321), whole);
}

TEST(CrcUtil, FileCrcSpansBlocksAndMissingFileIsZero) {
    testing_support::TempDir dir;
    // 2.5 MiB: three 1 MiB blocks, the last one partial.
    const auto data = RandomBytes((5u << 20) / 2, 11);
    dir.Write("big.bin", std::string(data.begin(), data.end()));
    dir.Write("empty.bin", "");
    EXPECT_EQ(CrcUtil::Crc32File((dir / "big.bin").string()), CrcUtil::Crc32(data));
    EXPECT_EQ(CrcUtil::Crc32File((dir / "empty.bin").string()), 0);

    host::_l::isPrint = true;
    engine::LogCapture capture;
    // Zero is also the CRC of an empty file, so callers can't tell the two apart by the result;
    // the log line checked below marks the missing one.
    EXPECT_EQ(CrcUtil::Crc32File((dir / "missing.lua").string()), 0);
    host::_l::isPrint = false;
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Info, "Crc32File lua file not exists:"));
}

TEST(Md5Util, KnownVectors) {
    struct Case {
        std::string input, md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Util::GetFromString(c.input), c.md5) << c.input;
        EXPECT_EQ(Md5Util::GetFromBytes(std::vector<std::uint8_t>(c.input.begin(), c.input.end())),
                  c.md5);
    }
}

TEST(Md5Util, OffsetAndCountSelectTheBytesAndRefuseOutOfRange) {
    const std::string text = "xxabcyy";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // Skipping 2 bytes of "xxabcyy" and taking 3 leaves "abc", hence the digest from the known
    // vectors.
    EXPECT_EQ(Md5Util::GetFromBytes(bytes, 2, 3), "900150983cd24fb0d6963f7d28e17f72");
    // An offset equal to the size is valid and selects nothing, giving the MD5 of empty input.
    // Offset 8 is past the end and yields an empty string instead.
    EXPECT_EQ(Md5Util::GetFromBytes(bytes, 7), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Util::GetFromBytes(bytes, 5), Md5Util::GetFromString("yy"));
    EXPECT_EQ(Md5Util::GetFromBytes(bytes, 8), "");
    // 5 + 3 = 8 exceeds the 7 bytes, and the range is refused rather than shortened to "yy".
    EXPECT_EQ(Md5Util::GetFromBytes(bytes, 5, 3), "");
    EXPECT_EQ(Md5Util::GetFromBytes(bytes, -1, 1), "");
}

TEST(Md5Util, FileHashAndMissingFile) {
    testing_support::TempDir dir;
    const auto data = RandomBytes(200000, 5);
    dir.Write("f.bin", std::string(data.begin(), data.end()));
    EXPECT_EQ(Md5Util::GetMD5HashFromFile((dir / "f.bin").string()), Md5Util::GetFromBytes(data));
    EXPECT_EQ(Md5Util::GetMD5HashFromFile((dir / "nope").string()), "");
    // The directory exists but has no content to hash, so it is treated like a missing file.
    EXPECT_EQ(Md5Util::GetMD5HashFromFile(dir.path().string()), "");
}

}  // namespace
