/*
 * Computes MD5 through OpenSSL by two routes that end in the same hex conversion. Text and byte
 * ranges in memory go through Digest in one call, after the ranged overloads have checked their
 * bounds. Files are fed block by block into a digest context, so memory use does not grow with
 * file size.
 */
#include "host/util/Md5Util.h"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>

#include "host/logging/_l.h"
#include "host/util/Format.h"

namespace host {
namespace {

struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Hex(const std::array<std::uint8_t, 16>& digest) {
    return Format::HexLower(digest.data(), digest.size());
}

}  // namespace

std::array<std::uint8_t, 16> Md5Util::Digest(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    // An empty vector or view may carry a null pointer; this byte gives OpenSSL a valid address,
    // and with size 0 it is not read.
    static const std::uint8_t kNothing = 0;
    EVP_Digest(size ? data : &kNothing, size, digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::string Md5Util::GetFromString(std::string_view str) {
    return Hex(Digest(reinterpret_cast<const std::uint8_t*>(str.data()), str.size()));
}

std::string Md5Util::GetFromBytes(const std::vector<std::uint8_t>& bytes) {
    return Hex(Digest(bytes.data(), bytes.size()));
}

std::string Md5Util::GetFromBytes(const std::vector<std::uint8_t>& bytes, int offset) {
    // An offset equal to the size is accepted and gives the MD5 of no bytes. The sign test comes
    // first because a negative int would turn into a huge size_t.
    if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) {
        _l::e("Md5Util.GetFromBytes offset out of range:{0}", offset);
        return "";
    }
    return Hex(Digest(bytes.data() + offset, bytes.size() - offset));
}

std::string Md5Util::GetFromBytes(const std::vector<std::uint8_t>& bytes, int offset, int count) {
    if (offset < 0 || count < 0 ||
        static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > bytes.size()) {
        _l::e("Md5Util.GetFromBytes range out of bounds:{0},{1}", offset, count);
        return "";
    }
    return Hex(Digest(bytes.data() + offset, static_cast<std::size_t>(count)));
}

std::string Md5Util::GetMD5HashFromFile(const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) return "";
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return "";
    std::vector<std::uint8_t> block(1 << 16);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got > 0 && EVP_DigestUpdate(ctx.get(), block.data(), got) != 1) return "";
        // A short read means end of file or a read error. A file of exactly 65536 bytes takes a
        // second pass that reads 0 and stops here.
        if (got < block.size()) break;
    }
    // Without this test a read error would look like the end of the file and yield the hash of a
    // truncated content.
    if (std::ferror(file.get())) return "";
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return "";
    return Hex(digest);
}

}  // namespace host
