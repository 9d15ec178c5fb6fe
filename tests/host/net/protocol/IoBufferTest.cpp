/*
 * Pins down the byte format and the limits of IoBuffer, with a last check of the tag helpers in
 * WireFormat. Most tests write into a growing buffer, compare its content with literal bytes, then
 * read the same bytes through a second buffer. The others cover growth, reset, marks and bad
 * input, where a read gives zero or empty and Failed() tells a real failure from a tolerated one.
 */
#include "host/net/protocol/IoBuffer.h"

#include "host/net/NetFixture.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using engine::LogSeverity;
using host::IoBuffer;
using host::WireFormat;
using net_test::Bytes;
using net_test::Content;
using net_test::Reader;

class IoBufferTest : public net_test::NetFixture {};

TEST_F(IoBufferTest, VarintsMatchTheProtobufEncoding) {
    struct Case {
        std::int32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {16383, {0xFF, 0x7F}},
        {2097151, {0xFF, 0xFF, 0x7F}},
        {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
        {2147483647, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
    };
    // Seven bits go out per byte, lowest first, with 0x80 set while more follow: 300 is 2 * 128 +
    // 44, so 0x2C | 0x80 = 0xAC and then 0x02.
    for (const auto& c : cases) {
        IoBuffer io(0);
        io.PutVarint(c.value);
        EXPECT_EQ(Content(io), c.bytes) << c.value;
        IoBuffer in = Reader(c.bytes);
        EXPECT_EQ(in.GetVarint(), c.value);
        EXPECT_FALSE(in.HasRemaining());
    }
}

TEST_F(IoBufferTest, ZigzagCoversTheWholeSignedRange) {
    struct Case {
        std::int32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {-1, {0x01}},
        {1, {0x02}},
        {-2, {0x03}},
        {-3, {0x05}},
        {1073741824, {0x80, 0x80, 0x80, 0x80, 0x08}},
        {2147483647, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
        {-2147483647 - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    // Zigzag maps n to 2n and a negative n to -2n - 1, so -3 becomes 5. Both ends of the range
    // need all 32 bits as an unsigned number, hence five bytes ending in 0x0F.
    for (const auto& c : cases) {
        IoBuffer io(0);
        io.PutVarintZipzap(c.value);
        EXPECT_EQ(Content(io), c.bytes) << c.value;
        IoBuffer in = Reader(c.bytes);
        EXPECT_EQ(in.GetVarintZipzap(), c.value);
    }
}

TEST_F(IoBufferTest, OverlongVarintsAreConsumedWhole) {
    // Six continuation bytes put the final 1 at bit 42, outside a 32-bit result, so the value is
    // 0. All seven bytes must still be consumed, or the next read would not find 0x2A.
    IoBuffer seven = Reader({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x2A});
    EXPECT_EQ(seven.GetVarint(), 0);
    EXPECT_EQ(seven.Position(), 7);
    EXPECT_EQ(seven.Get(), 0x2A);

    // None of the ten bytes ends the number. Reading stops after ten, the longest 64-bit varint,
    // and gives 0 without marking the buffer as failed.
    IoBuffer ten = Reader(Bytes(10, 0xFF));
    EXPECT_EQ(ten.GetVarlong(), 0);
    EXPECT_EQ(ten.Position(), 10);
    EXPECT_FALSE(ten.Failed());
}

TEST_F(IoBufferTest, VarlongsRoundTripAndNegativesBecomeZero) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would show up here.
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{1} << 35, std::int64_t{9007199254740993},
                           std::int64_t{0x7FFFFFFFFFFFFFFF}}) {
        IoBuffer io(0);
        io.putVarlong(v);
        IoBuffer in = Reader(Content(io));
        EXPECT_EQ(in.GetVarlong(), v);
    }
    IoBuffer io(0);
    io.putVarlong(-5);
    EXPECT_EQ(Content(io), Bytes{0x00});
    EXPECT_TRUE(Logged(LogSeverity::Error, "输入数值为负数"));
}

TEST_F(IoBufferTest, StringsArePrefixedWithTheirByteCount) {
    IoBuffer io(0);
    io.PutString("");
    io.PutString(std::string_view());
    io.PutString("中");
    // An empty string and a null view both become a single 0x00. The last prefix is 3 because it
    // counts UTF-8 bytes, not characters.
    EXPECT_EQ(Content(io), (Bytes{0x00, 0x00, 0x03, 0xE4, 0xB8, 0xAD}));
    IoBuffer in = Reader(Content(io));
    EXPECT_EQ(in.GetString(), "");
    EXPECT_EQ(in.Position(), 1);
    EXPECT_EQ(in.GetString(), "");
    EXPECT_EQ(in.GetString(), "中");
}

TEST_F(IoBufferTest, GrowsInFixedStepsFromCapacityZero) {
    IoBuffer io(0);
    EXPECT_EQ(io.LimitLength(), 0);
    io.Put(1);
    EXPECT_EQ(io.LimitLength(), 30);
    // Runs 28 times, which brings the length to 29, the most that fits under a limit of 30.
    for (int i = 2; i < 30; ++i)
        io.Put(1);
    EXPECT_EQ(io.LimitLength(), 30);
    io.Put(1);  // the 30th byte would reach the limit
    EXPECT_EQ(io.LimitLength(), 60);
    const Bytes run(100, 7);
    // The length goes from 30 to 130, more than one step of 30 could hold, so a single growth has
    // to cover the whole run.
    io.PutBytes(run.data(), 100, 0);
    EXPECT_EQ(io.LimitLength(), 160);
    EXPECT_EQ(io.Length(), 130);

    // A capacity of -1 is accepted too and reaches the same first limit as 0.
    IoBuffer none(-1);
    none.PutInt32(5);
    EXPECT_EQ(none.LimitLength(), 30);
}

TEST_F(IoBufferTest, ResetKeepsTheStoreButNothingElseOfTheOldContent) {
    IoBuffer io(0);
    io.PutString("a long first message, longer than the second");
    io.Mark();
    io.Position(io.Length() + 5);
    io.Get();  // past the length but inside the store: no failure
    // Position 1000 lies outside the store, so this read sets the failure flag that Reset has to
    // clear.
    io.Position(1000);
    io.Get();
    ASSERT_TRUE(io.Failed());
    const std::uint8_t* store = io.DataBuffer().data();

    io.Reset();
    io.PutString("short");
    IoBuffer fresh(0);
    fresh.PutString("short");
    EXPECT_EQ(Content(io), Content(fresh));
    EXPECT_EQ(io.Position(), io.Length());
    // The old mark stood at the end of the long message. The distance equals the length only if
    // Reset moved the mark back to 0.
    EXPECT_EQ(io.GetMark2EndLength(), io.Length());
    EXPECT_FALSE(io.Failed());
    EXPECT_EQ(io.DataBuffer().data(), store);  // the same store, not a new one
    EXPECT_EQ(io.Get(), 0);                    // the old bytes behind the new content are gone
    for (size_t i = static_cast<size_t>(io.Length()); i < io.DataBuffer().size(); ++i)
        ASSERT_EQ(io.DataBuffer()[i], 0) << i;
}

TEST_F(IoBufferTest, FixedWidthIntegersAreBigEndian) {
    IoBuffer io(0);
    io.PutInt32(0x01020304);
    io.PutInt16(-2);
    EXPECT_EQ(Content(io), (Bytes{0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE}));
    IoBuffer in = Reader(Content(io));
    EXPECT_EQ(in.GetInt32(), 0x01020304);
    EXPECT_EQ(in.GetInt16(), -2);
    // The temporary vector lives until the end of the full expression, so its data pointer is
    // still valid during the call.
    EXPECT_EQ(WireFormat::GetInt16(Bytes{0xFF, 0xFE}.data(), 0), -2);
}

TEST_F(IoBufferTest, OverwritingAHeaderKeepsTheLength) {
    IoBuffer io(0);
    const Bytes ten(10, 9);
    io.PutBytes(ten.data(), 10, 0);
    // Puts write at the position, so going back to 0 overwrites the first four bytes. The length
    // stays at the furthest byte written and does not drop to 4.
    io.Position(0);
    io.PutInt32(0x0A);
    EXPECT_EQ(io.Length(), 10);
    EXPECT_EQ(Content(io), (Bytes{0, 0, 0, 0x0A, 9, 9, 9, 9, 9, 9}));
}

TEST_F(IoBufferTest, GetBytesZeroFillsAShortTailButCapsHugeLengths) {
    IoBuffer in = Reader({1, 2, 3});
    // Two missing bytes are filled with zeros and this does not count as a failure.
    EXPECT_EQ(in.GetBytes(5), (Bytes{1, 2, 3, 0, 0}));
    EXPECT_FALSE(in.HasRemaining());
    EXPECT_FALSE(in.Failed());

    // A declared string length of 2^31-1 over three bytes: no 2 GiB allocation, a failed read.
    IoBuffer huge = Reader({0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a', 'b'});
    EXPECT_EQ(huge.GetString(), "");
    EXPECT_TRUE(huge.Failed());
    EXPECT_EQ(IoBuffer::kMaxGetBytesFill, 65536);
}

TEST_F(IoBufferTest, ReadsPastTheStoreFailInsteadOfReadingOutside) {
    // 0x80 promises another byte and the store has none.
    IoBuffer in = Reader({0x80});
    EXPECT_EQ(in.GetVarint(), 0);
    EXPECT_TRUE(in.Failed());
    IoBuffer empty = Reader({});
    EXPECT_EQ(empty.GetInt32(), 0);
    EXPECT_EQ(empty.GetInt16(), 0);
    EXPECT_EQ(empty.Get(), 0);
    EXPECT_TRUE(empty.Failed());
    IoBuffer negative = Reader({1, 2});
    negative.Position(-1);
    EXPECT_EQ(negative.Get(), 0);
    EXPECT_TRUE(negative.Failed());
}

TEST_F(IoBufferTest, MarksAndBufferCopies) {
    IoBuffer io(0);
    io.Put(1);
    io.Mark();
    io.PutInt32(7);
    EXPECT_EQ(io.GetMark2EndLength(), 4);
    // Moves the position back to 1, where the mark was set, and leaves the five written bytes in
    // place.
    io.ResetMark();
    EXPECT_EQ(io.Position(), 1);
    IoBuffer copy(0);
    // The second argument is the offset in the source: skipping the first byte leaves the four
    // bytes of the integer.
    copy.PutBuffer(io, 1);
    EXPECT_EQ(Content(copy), (Bytes{0, 0, 0, 7}));
    // Back to the end first, or the next put would overwrite from position 1.
    io.Position(io.Length());
    // Source and target are the same buffer, so the amount to copy must be fixed before the length
    // grows: 5 bytes become 10.
    io.PutBuffer(io, 0);  // appending itself
    EXPECT_EQ(io.Length(), 10);
    io.Print();
    EXPECT_TRUE(Logged(LogSeverity::Info, "len:10,[1,0,0,0,7,1,0,0,0,7,]"));
}

TEST_F(IoBufferTest, FieldTagsAndTypeNames) {
    // A tag is one byte, the field number shifted left by three plus the type code in the low
    // three bits: 2 * 8 + 0 = 0x10. That leaves five bits for the number, so 31 is the highest.
    EXPECT_EQ(WireFormat::MakeTag(2, WireFormat::STRING_ARRAY), 0x10);
    EXPECT_EQ(WireFormat::MakeTag(1, WireFormat::INT), 0x09);
    EXPECT_EQ(WireFormat::GetTagWireType(0x0B), 3);
    EXPECT_EQ(WireFormat::GetTagFieldNumber(0xFF), 31);
    // The index in this list is the wire type code. A code without a name, such as 9, is returned
    // as its digits.
    const char* names[] = {"string[]", "int", "string", "syint", "object", "list", "long", "int[]"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(WireFormat::ConvFieldName(i), names[i]);
    EXPECT_EQ(WireFormat::ConvFieldName(9), "9");
}

}  // namespace
