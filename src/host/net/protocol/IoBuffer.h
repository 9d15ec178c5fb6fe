#pragma once
// The growable byte buffer of the game protocol, with one cursor for reading and writing.
//
//     data:  [ valid bytes ............................ | spare ......... ]
//            0            ^pos                      dataLen          limitLen (store size)
//
// Integers are big-endian; varints are base-128, least significant group first; strings are
// a varint byte count followed by UTF-8 bytes.
//
// Writes grow the store in fixed steps (30 bytes for scalars, the run's length for byte runs)
// before a write would reach `limitLen`, so a spare byte always remains; `Length()` never
// shrinks through writing. Reads never touch memory outside the store: a read past the end
// of the store (or from a negative cursor) yields 0 and marks the buffer failed, which the
// parsers turn into "false". Failed() stays set until PutData() gives new content.
// `GetBytes` and `GetString` never read past `Length()`.
//
// NOT thread safe: one thread builds or consumes a buffer at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class IoBuffer {
public:
    // A declared byte count larger than the remaining bytes is zero-filled (as the protocol
    // wants) only up to this many bytes; beyond it the read fails instead of allocating.
    static constexpr int kMaxGetBytesFill = 64 * 1024;

    // `allocate` >= 0 reserves that capacity; a negative value leaves no store until the
    // first write.
    explicit IoBuffer(int allocate = 0);

    // Grows the capacity by `len` bytes, keeping every byte of the old store.
    void Allocate(int len);
    // Adopts `data` as the store (no copy) for reading: pos = initPos, Length = its size.
    void PutData(std::vector<std::uint8_t> data, int initPos = 0);

    // Empties the buffer for new content and keeps its store, so a writer that sends one
    // message after another makes no allocation per message: cursor, length and mark go to 0,
    // the failed flag clears and the bytes written before are zeroed (the store then reads as
    // a fresh one of the same size).
    void Reset();

    void Position(int pos);
    int Position() const { return pos_; }
    void Mark() { markIndex_ = pos_; }
    void ResetMark() { pos_ = markIndex_; }
    int GetMark2EndLength() const { return pos_ - markIndex_; }
    bool HasRemaining() const { return pos_ < dataLen_; }
    int Length() const { return dataLen_; }
    int LimitLength() const { return limitLen_; }
    // The store itself; its first Length() bytes are the content.
    const std::vector<std::uint8_t>& DataBuffer() const { return data_; }
    // True after a read went past the end of the store.
    bool Failed() const { return failed_; }
    // Marks the buffer failed: a parser gave up on its content (nothing more is read).
    void SetFailed() { failed_ = true; }
    // Logs the content as "len:N,[b0,b1,...,]".
    void Print() const;

    void Put(std::uint8_t val);
    void PutInt16(std::int16_t val);
    void PutInt32(std::int32_t val);
    // Base-128 varint of a value in 0..2^31-1 (a negative value is written as its 32-bit
    // pattern, five bytes).
    void PutVarint(std::int32_t value);
    void PutVarintZipzap(std::int32_t val);
    // Base-128 varint of a value in 0..2^63-1; a negative value logs "输入数值为负数" and is
    // written as the single byte 0.
    void putVarlong(std::int64_t val);
    void PutString(std::string_view val);
    void PutBytes(const std::uint8_t* val, int len, int offset = 0);
    // The other buffer's first Length() bytes, from `offset` on.
    void PutBuffer(const IoBuffer& io, int offset = 0);

    std::uint8_t Get();
    std::int16_t GetInt16();
    std::int32_t GetInt32();
    // At most five groups count; further continuation bytes are consumed and ignored.
    std::int32_t GetVarint();
    std::int32_t GetVarintZipzap();
    // At most ten bytes; ten bytes that all continue give 0.
    std::int64_t GetVarlong();
    // "" for a length <= 0; otherwise the bytes of GetBytes(len).
    std::string GetString();
    // Exactly `len` bytes (0 for a negative len): those before Length(), the rest zero. A len
    // beyond the remaining bytes and above kMaxGetBytesFill fails instead (the remaining bytes
    // are consumed and returned).
    std::vector<std::uint8_t> GetBytes(int len);

private:
    // Makes room for `n` bytes at pos_ (growing by `step` as the protocol does, and further
    // if that is still short); false when the cursor is negative.
    bool Reserve(std::int64_t n, int step);
    void Advance(int n);
    bool Readable(int n);

    std::vector<std::uint8_t> data_;
    int pos_ = 0;
    int dataLen_ = 0;
    int limitLen_ = 0;
    int markIndex_ = 0;
    bool failed_ = false;
};

}  // namespace host
