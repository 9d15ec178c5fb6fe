/*
 * Encodes and decodes integers, strings and byte runs in one growable store. A write makes room
 * with Reserve, stores its bytes and calls Advance; a scalar read asks Readable first and then
 * moves the same cursor, so reading back what was written needs Position(0). Failed scalar reads
 * return 0 and set a lasting flag, which lets a parser read several fields and check once.
 */
#include "host/net/protocol/IoBuffer.h"

#include <algorithm>
#include <cstring>

#include "host/logging/_l.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {
// The smallest store a growing buffer reserves (a typical message fits in it).
constexpr size_t kMinStore = 256;
}  // namespace

IoBuffer::IoBuffer(int allocate) {
    if (allocate >= 0) Allocate(allocate);
}

// `len` is added to the limit and is not a new total. On an empty buffer Allocate(30) gives a
// limit and store size of 30 but reserves 256 bytes, so the next few steps move nothing; resize
// zeroes the added bytes.
void IoBuffer::Allocate(int len) {
    if (len < 0) return;
    limitLen_ += len;
    // The store normally equals limitLen; after PutData it may be larger and is then kept.
    const auto size = static_cast<size_t>(limitLen_);
    if (size <= data_.size()) return;
    // Writers grow the capacity a few bytes at a time: keep room ahead so a message is written
    // with one or two allocations instead of one per step.
    if (size > data_.capacity()) data_.reserve(std::max({size, data_.capacity() * 2, kMinStore}));
    data_.resize(size);
}

void IoBuffer::PutData(std::vector<std::uint8_t> data, int initPos) {
    data_ = std::move(data);
    pos_ = initPos;
    dataLen_ = static_cast<int>(data_.size());
    failed_ = false;
}

void IoBuffer::Reset() {
    // Only the bytes up to the old length can be non-zero from writing, so the cost follows the
    // last message and not the store size. Scalar reads may go past Length() up to the store's
    // end, and must not find old content there.
    std::fill(data_.begin(), data_.begin() + std::min<std::ptrdiff_t>(dataLen_, std::ssize(data_)),
              std::uint8_t{0});
    pos_ = 0;
    dataLen_ = 0;
    markIndex_ = 0;
    failed_ = false;
}

void IoBuffer::Position(int pos) {
    pos_ = pos;
}

void IoBuffer::Print() const {
    _l::printBytes(data_.data(), dataLen_);
}

// `n` is 64-bit so that pos_ + n cannot overflow.
bool IoBuffer::Reserve(std::int64_t n, int step) {
    if (pos_ < 0) {
        failed_ = true;
        return false;
    }
    // The >= keeps the spare byte: with a limit of 30, a one-byte write at 29 already grows it to
    // 60. A run of 10 bytes into an empty buffer first gets 10, is still short by this test, and
    // ends at 11 through the second step.
    if (pos_ + n >= limitLen_) Allocate(step);
    // A cursor moved beyond the store needs more than one step; grow to fit rather than write
    // outside it.
    if (pos_ + n >= limitLen_) Allocate(static_cast<int>(pos_ + n - limitLen_ + 1));
    return true;
}

void IoBuffer::Advance(int n) {
    pos_ += n;
    // The length only rises, so going back to patch earlier bytes, as InstructData::GenInto does
    // with its length field, does not cut the content.
    if (pos_ > dataLen_) dataLen_ = pos_;
}

void IoBuffer::Put(std::uint8_t val) {
    if (!Reserve(1, 30)) return;
    data_[static_cast<size_t>(pos_)] = val;
    Advance(1);
}

void IoBuffer::PutInt16(std::int16_t val) {
    if (!Reserve(2, 30)) return;
    const auto u = static_cast<std::uint16_t>(val);
    data_[static_cast<size_t>(pos_)] = static_cast<std::uint8_t>(u >> 8);
    data_[static_cast<size_t>(pos_) + 1] = static_cast<std::uint8_t>(u);
    Advance(2);
}

void IoBuffer::PutInt32(std::int32_t val) {
    if (!Reserve(4, 30)) return;
    const auto u = static_cast<std::uint32_t>(val);
    // Taken after Reserve, because growing can move the store.
    auto* p = data_.data() + pos_;
    p[0] = static_cast<std::uint8_t>(u >> 24);
    p[1] = static_cast<std::uint8_t>(u >> 16);
    p[2] = static_cast<std::uint8_t>(u >> 8);
    p[3] = static_cast<std::uint8_t>(u);
    Advance(4);
}

void IoBuffer::PutVarint(std::int32_t value) {
    // Unsigned, so the shift brings in zeros and the loop ends for negative values too. 300
    // becomes AC 02: the low seven bits 2C with the continuation bit, then 2.
    auto u = static_cast<std::uint32_t>(value);
    while (u >= 0x80) {
        Put(static_cast<std::uint8_t>((u & 0x7F) | 0x80));
        u >>= 7;
    }
    Put(static_cast<std::uint8_t>(u));
}

void IoBuffer::PutVarintZipzap(std::int32_t val) {
    const auto u = static_cast<std::uint32_t>(val);
    const auto sign = static_cast<std::uint32_t>(val >> 31);  // arithmetic: all ones if < 0
    // Interleaves the signs so that small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
    // Written plainly, -1 would take five bytes.
    PutVarint(static_cast<std::int32_t>((u << 1) ^ sign));
}

void IoBuffer::putVarlong(std::int64_t val) {
    if (val < 0) {
        _l::e("输入数值为负数");
        Put(0);
        return;
    }
    auto u = static_cast<std::uint64_t>(val);
    while (u >= 0x80) {
        Put(static_cast<std::uint8_t>((u & 0x7F) | 0x80));
        u >>= 7;
    }
    Put(static_cast<std::uint8_t>(u));
}

void IoBuffer::PutString(std::string_view val) {
    // The count is in bytes, not characters. An empty string is the single byte 0, since PutBytes
    // ignores a zero length.
    PutVarint(static_cast<std::int32_t>(val.size()));
    PutBytes(reinterpret_cast<const std::uint8_t*>(val.data()), static_cast<int>(val.size()), 0);
}

// `offset` applies to the source, which must hold offset + len bytes; the destination is always
// the cursor.
void IoBuffer::PutBytes(const std::uint8_t* val, int len, int offset) {
    if (len <= 0 || offset < 0) return;
    if (!Reserve(len, len)) return;
    std::memcpy(data_.data() + pos_, val + offset, static_cast<size_t>(len));
    Advance(len);
}

void IoBuffer::PutBuffer(const IoBuffer& io, int offset) {
    if (offset < 0 || offset >= io.dataLen_) return;
    if (&io == this) {
        const IoBuffer copy = io;  // growing would move the bytes being copied
        PutBuffer(copy, offset);
        return;
    }
    PutBytes(io.data_.data(), io.dataLen_ - offset, offset);
}

bool IoBuffer::Readable(int n) {
    // Compares with the store size and not Length(), so a scalar read just past the content yields
    // the spare bytes without failing.
    if (pos_ < 0 || static_cast<std::int64_t>(pos_) + n > static_cast<std::int64_t>(data_.size())) {
        failed_ = true;
        return false;
    }
    return true;
}

std::uint8_t IoBuffer::Get() {
    if (!Readable(1)) return 0;
    return data_[static_cast<size_t>(pos_++)];
}

std::int16_t IoBuffer::GetInt16() {
    if (!Readable(2)) return 0;
    const auto v = WireFormat::GetInt16(data_.data(), pos_);
    pos_ += 2;
    return v;
}

std::int32_t IoBuffer::GetInt32() {
    if (!Readable(4)) return 0;
    const auto v = WireFormat::GetInt32(data_.data(), pos_);
    pos_ += 4;
    return v;
}

std::int32_t IoBuffer::GetVarint() {
    std::uint32_t result = 0;
    for (int i = 0;; ++i) {
        const std::uint8_t b = Get();
        if (failed_) return 0;
        // Later groups are skipped because a shift of 35 is undefined on 32 bits. The loop still
        // ends: each Get consumes a byte or sets the failed flag.
        if (i < 5) result |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);  // bits past 31 drop
        if ((b & 0x80) == 0) break;
    }
    return static_cast<std::int32_t>(result);
}

std::int32_t IoBuffer::GetVarintZipzap() {
    const auto n = static_cast<std::uint32_t>(GetVarint());
    // ~(n & 1) + 1 is an unsigned negation: 0 for even n, all ones for odd. So 3 gives 1 ^
    // FFFFFFFF, which is -2.
    return static_cast<std::int32_t>((n >> 1) ^ (~(n & 1) + 1));
}

std::int64_t IoBuffer::GetVarlong() {
    std::uint64_t result = 0;
    // The tenth group is shifted by 63, the largest shift allowed for 64 bits.
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t b = Get();
        if (failed_) return 0;
        // Group 9 holds only bit 63; higher bits of it fall off the 64-bit value.
        result |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return static_cast<std::int64_t>(result);
    }
    return 0;
}

std::string IoBuffer::GetString() {
    const std::int32_t len = GetVarint();
    if (len <= 0 || failed_) return {};
    const int start = std::clamp(pos_, 0, dataLen_);
    // Builds the string straight from the store, without the vector that GetBytes returns. A
    // declared length of 5 with 3 bytes left takes the slower path and gives those 3 bytes and two
    // NULs.
    if (pos_ >= 0 && len <= dataLen_ - start) {  // the common case: all bytes are there
        pos_ = start + len;
        return std::string(reinterpret_cast<const char*>(data_.data()) + start,
                           static_cast<size_t>(len));
    }
    const std::vector<std::uint8_t> bytes = GetBytes(len);
    if (failed_) return {};
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> IoBuffer::GetBytes(int len) {
    if (len <= 0) return {};
    // Position() accepts any value, so the cursor is clamped before it is used as an index; beyond
    // the content, nothing is available.
    const int start = std::clamp(pos_, 0, dataLen_);
    const int available = dataLen_ - start;
    if (len > available && len > kMaxGetBytesFill) {
        failed_ = true;
        // Moves to the end of the content, but never backwards.
        pos_ = std::max(pos_, dataLen_);
        return std::vector<std::uint8_t>(data_.begin() + start, data_.begin() + dataLen_);
    }
    std::vector<std::uint8_t> out(static_cast<size_t>(len), 0);
    const int copy = std::min(len, available);
    if (pos_ >= 0 && copy > 0) {
        std::memcpy(out.data(), data_.data() + start, static_cast<size_t>(copy));
        // Advances by the bytes really copied, not by `len`, so zero filling does not carry the
        // cursor past the content.
        pos_ = start + copy;
    }
    return out;
}

}  // namespace host
