#include "host/util/CrcUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include <isa-l/crc.h>

#include "host/logging/_l.h"

namespace host {
namespace {

// The block Crc32File reads into: small enough to stay in the L2 cache between the read and
// the CRC, and page-aligned, because the kernel copies file bytes into a buffer that starts at
// another place within a page (cache line) than the file offset about a third slower. One per
// thread, kept: a thread that checks file after file takes no fresh pages.
constexpr std::size_t kFileBlock = 256 * 1024;
struct alignas(4096) FileBlock {
    unsigned char bytes[kFileBlock];
};
unsigned char* ThreadBlock() {
    thread_local const std::unique_ptr<FileBlock> block(new FileBlock);
    return block->bytes;
}

}  // namespace

std::int64_t CrcUtil::Update(std::int64_t crc, const std::uint8_t* data, std::size_t size) {
    auto value = static_cast<std::uint32_t>(crc);
    // isa-l takes at most 2^63 bytes per call, and a length of type uint64_t; feed it in
    // moderately sized pieces so that huge buffers do not depend on that limit.
    while (size > 0) {
        const std::size_t piece = size > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : size;
        value = crc32_gzip_refl(value, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t CrcUtil::Crc32(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    return Update(0, data, size);
}

std::int64_t CrcUtil::Crc32(const std::vector<std::uint8_t>& data) {
    return Crc32(data.data(), data.size());
}

std::int64_t CrcUtil::Crc32(std::string_view data) {
    return Crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::int64_t CrcUtil::Crc32File(const std::string& filename) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(filename, error)) {
        _l::l("Crc32File lua file not exists:" + filename);
        return 0;
    }
    const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        _l::e("Crc32File cannot open:" + filename);
        return 0;
    }
    unsigned char* const block = ThreadBlock();
    std::int64_t crc = 0;
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, block, kFileBlock);
        if (got > 0) {
            crc = Update(crc, block, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed) {
        _l::e("Crc32File read error:" + filename);
        return 0;
    }
    return crc;
}

}  // namespace host
