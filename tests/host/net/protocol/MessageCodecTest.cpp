/*
 * Checks how messages turn into bytes and back, for script-defined, undefined and built-in kinds.
 * A body is a version, a field count and then tagged values; nested objects and lists carry bodies
 * of their own. Tests register schemas first, create messages from them, and compare generated
 * bytes or parse handwritten ones. The parsing tests separate differences that are logged while
 * reading goes on, such as another version or an unknown field, from input that makes Parse return
 * false.
 */
#include "host/net/protocol/DefMessage.h"

#include "host/net/NetFixture.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/UndefinedMessage.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using engine::LogSeverity;
using host::DefMessage;
using host::IoBuffer;
using host::MessageMgr;
using host::MessagePtr;
using W = host::WireFormat;
using net_test::AddSchema;
using net_test::Bytes;
using net_test::Content;
using net_test::Reader;

class MessageCodecTest : public net_test::NetFixture {
protected:
    // Gen writes just the body; the message's own id is not part of the result.
    static Bytes Body(host::Message& msg) {
        IoBuffer io(0);
        msg.Gen(io);
        return Content(io);
    }
    // Get(id) is dereferenced without a check and the cast is not verified at run time, so the id
    // must have been registered through AddSchema first.
    static std::shared_ptr<DefMessage> Create(int id) {
        return std::static_pointer_cast<DefMessage>(MessageMgr::Instance().Get(id)->CreateMsg());
    }
};

TEST_F(MessageCodecTest, BodiesOfScriptMessages) {
    ASSERT_TRUE(AddSchema(7, 1, {{"value", 1, W::INT}}));
    ASSERT_TRUE(AddSchema(
        8, 3, {{"i", 1, W::INT}, {"s", 3, W::STRING}, {"y", 4, W::SYINT}, {"l", 5, W::LONG}}));
    ASSERT_TRUE(AddSchema(9, 1, {{"a", 1, W::INT}, {"names", 2, W::STRING_ARRAY}}));

    auto seven = Create(7);
    seven->Set("value", 5);
    // Version 1, one field, tag 0x09 = 1 * 8 + 1 (field 1, INT), value 5.
    EXPECT_EQ(Body(*seven), (Bytes{0x01, 0x01, 0x09, 0x05}));

    auto defaults = Create(8);
    // Scalar fields left at their default are omitted, so only version 3 and a count of 0 remain.
    EXPECT_EQ(Body(*defaults), (Bytes{0x03, 0x00}));

    auto unsetArray = Create(9);
    // Unlike a scalar, an unset array is written: it counts as a field and goes out as tag 0x10
    // with zero elements, while the unset int is left out.
    EXPECT_EQ(Body(*unsetArray), (Bytes{0x01, 0x01, 0x10, 0x00}));

    auto signedValues = Create(8);
    signedValues->Set("y", -3);
    signedValues->Set("l", std::int64_t{300});
    signedValues->Set("s", std::string("ab"));
    // Fields come out in schema order (s, y, l), not in the order they were set, and the unset i
    // is skipped. The tags are 3 * 8 + 2 = 0x1A, 4 * 8 + 3 = 0x23 and 5 * 8 + 6 = 0x2E; -3 is
    // zigzag 5 and 300 is 0xAC 0x02.
    EXPECT_EQ(Body(*signedValues),
              (Bytes{0x03, 0x03, 0x1A, 0x02, 'a', 'b', 0x23, 0x05, 0x2E, 0xAC, 0x02}));
}

TEST_F(MessageCodecTest, NegativeIntsAreWrittenAsZeroWithAWarning) {
    // The default of 9 is there to show that a negative value is replaced by 0 and not by the
    // default.
    ASSERT_TRUE(AddSchema(7, 1, {{"value", 1, W::INT, 9}, {"arr", 2, W::INT_ARRAY}}));
    auto msg = Create(7);
    msg->Set("value", -3);
    msg->Set("arr", std::vector<std::int32_t>{1, -2});
    EXPECT_EQ(Body(*msg), (Bytes{0x01, 0x02, 0x09, 0x00, 0x17, 0x02, 0x01, 0x00}));
    EXPECT_TRUE(Logged(LogSeverity::Warning, "消息体[7]，属性[1:int]存在负数，请使用syint类型"));
    EXPECT_TRUE(Logged(LogSeverity::Warning, "消息体[7]，属性[2:int[]]存在负数，请使用syint类型"));
}

TEST_F(MessageCodecTest, NestedMessagesRoundTrip) {
    // Together with the string in message 21, this schema uses all eight wire types.
    ASSERT_TRUE(AddSchema(20, 1,
                          {{"id", 1, W::INT},
                           {"child", 2, W::OBJECT, 0, "", 21},
                           {"items", 3, W::LIST, 0, "", 21},
                           {"tags", 4, W::STRING_ARRAY},
                           {"nums", 5, W::INT_ARRAY},
                           {"big", 6, W::LONG},
                           {"delta", 7, W::SYINT}}));
    ASSERT_TRUE(AddSchema(21, 1, {{"name", 1, W::STRING}}));
    auto msg = Create(20);
    msg->Set("id", 12);
    auto child = std::make_shared<DefMessage>(21, 1);
    child->Set("name", std::string("kid"));
    // Wrapped as the base pointer type, so that the stored value is a MessagePtr and not a pointer
    // to DefMessage.
    msg->Set("child", MessagePtr(child));
    std::vector<MessagePtr> items;
    for (const char* n : {"a", "b", "c"}) {
        auto item = std::make_shared<DefMessage>(21, 1);
        item->Set("name", std::string(n));
        items.push_back(item);
    }
    msg->Set("items", items);
    msg->Set("tags", std::vector<std::string>{"x", "y"});
    msg->Set("nums", std::vector<std::int32_t>{1, 300});
    // 2^40 does not fit in 32 bits, so a narrowed value would show in the text below.
    msg->Set("big", std::int64_t{1} << 40);
    msg->Set("delta", -70000);

    IoBuffer io = Reader(Body(*msg));
    auto back = Create(20);
    ASSERT_TRUE(back->Parse(io));
    EXPECT_FALSE(io.HasRemaining());
    EXPECT_EQ(back->ToString(), msg->ToString());
    EXPECT_EQ(back->ToString(),
              "id : 12, child : {name : kid}, items : [{name : a},{name : b},{name : c}], "
              "tags : [x,y], nums : [1,300], big : 1099511627776, delta : -70000");
    EXPECT_EQ(back->GetObj("child")->GetS("name"), "kid");
    EXPECT_EQ(back->GetList("items")->size(), 3u);
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(MessageCodecTest, EmptyListCarriesNoNestedId) {
    ASSERT_TRUE(AddSchema(20, 1, {{"items", 3, W::LIST, 0, "", 21}}));
    ASSERT_TRUE(AddSchema(21, 1, {}));
    // After tag 0x1D (field 3, LIST) come two zero bytes and the count 0. The nested id follows
    // the count only when there are elements, so nothing comes after it here.
    EXPECT_EQ(Body(*Create(20)), (Bytes{0x01, 0x01, 0x1D, 0x00, 0x00, 0x00}));
}

TEST_F(MessageCodecTest, VersionAndTypeMismatchesAreReportedAndParsingGoesOn) {
    ASSERT_TRUE(AddSchema(30, 1, {{"a", 1, W::INT}, {"b", 2, W::STRING}}));
    // Version 2, field 1 as INT 9, field 2 sent as INT 4 instead of STRING.
    IoBuffer io = Reader({0x02, 0x02, 0x09, 0x09, 0x11, 0x04});
    auto msg = Create(30);
    // Both mismatches are only logged, so the parse still succeeds.
    EXPECT_TRUE(msg->Parse(io));
    EXPECT_TRUE(Logged(LogSeverity::Error, "消息体[30]版本发生变更 client[1] != server[2]"));
    EXPECT_TRUE(
        Logged(LogSeverity::Error, "消息体[30]属性[b]类型不一致 client[string] != server[int]"));
    EXPECT_EQ(msg->GetI("a"), 9);
    EXPECT_EQ(msg->GetI("b"), 4);  // stored with the wire's own type
}

TEST_F(MessageCodecTest, UnknownFieldsAreKeptUnderFieldIndexKeys) {
    ASSERT_TRUE(AddSchema(31, 1, {{"a", 1, W::INT}}));
    // Tag 0x2A is 5 * 8 + 2, a string in field 5, which the schema does not have. Its type in the
    // tag is enough to read the value, and the field number becomes part of the key.
    IoBuffer io = Reader({0x01, 0x02, 0x09, 0x01, 0x2A, 0x02, 'h', 'i'});
    auto msg = Create(31);
    EXPECT_TRUE(msg->Parse(io));
    EXPECT_TRUE(Logged(LogSeverity::Error, "消息体[31]协议不一致，未找索引为[5:string]的属性"));
    EXPECT_EQ(msg->GetS("fieldIndex-5"), "hi");

    // The same unknown number twice is an error.
    IoBuffer twice = Reader({0x01, 0x02, 0x2A, 0x00, 0x2A, 0x00});
    EXPECT_FALSE(Create(31)->Parse(twice));
}

TEST_F(MessageCodecTest, UnregisteredNestedIdsAreReadAsUndefinedMessages) {
    ASSERT_TRUE(AddSchema(32, 1, {{"o", 1, W::OBJECT, 0, "", 33}, {"after", 2, W::INT}}));
    // Field 1: object of unregistered id 99 with one INT field 2 = 9; then field 2 = 5.
    IoBuffer io = Reader({0x01, 0x02, 0x0C, 0x00, 0x00, 0x63, 0x01, 0x01, 0x11, 0x09, 0x11, 0x05});
    auto msg = Create(32);
    EXPECT_TRUE(msg->Parse(io));
    EXPECT_TRUE(Logged(LogSeverity::Error,
                       "MsgId:[32-1],对象未注册消息体:99,数据:{\"msgId\":99,\"fieldIndex-2\":9}"));
    // This comes out right only if the unregistered object was consumed to its last byte, leaving
    // 0x11 0x05 for the next field.
    EXPECT_EQ(msg->GetI("after"), 5);
}

TEST_F(MessageCodecTest, NestedIdMismatchLeavesTheBodyUnread) {
    ASSERT_TRUE(AddSchema(34, 1, {{"o", 1, W::OBJECT, 0, "", 35}}));
    ASSERT_TRUE(AddSchema(35, 1, {}));
    ASSERT_TRUE(AddSchema(36, 1, {}));
    // The object announces id 0x24 = 36 where the schema expects 35. Its own body would be the
    // final 0x01 0x00.
    IoBuffer io = Reader({0x01, 0x01, 0x0C, 0x00, 0x00, 0x24, 0x01, 0x00});
    EXPECT_TRUE(Create(34)->Parse(io));
    EXPECT_TRUE(
        Logged(LogSeverity::Error, "消息体[34]协议不一致，属性[object],client[35] != server[36]"));
    // Version, count, tag, two zero bytes and the id make six.
    EXPECT_EQ(io.Position(), 6);  // the nested body stays unread
}

TEST_F(MessageCodecTest, TruncatedAndHostileBodiesFailCleanly) {
    // Fields o and l refer back to message 40 itself, which allows the endless nesting used
    // further down.
    ASSERT_TRUE(AddSchema(40, 1,
                          {{"s", 1, W::STRING_ARRAY},
                           {"o", 2, W::OBJECT, 0, "", 40},
                           {"l", 3, W::LIST, 0, "", 40},
                           {"i", 4, W::INT_ARRAY}}));
    const Bytes cases[] = {
        {},                                    // no version
        {0x01},                                // no count
        {0x01, 0x01},                          // no tag
        {0x01, 0x01, 0x08, 0xFF, 0xFF, 0x7F},  // 2 million strings announced, none there
        {0x01, 0x01, 0x0A, 0x80},              // cut varint
        // The largest counts, with no elements behind them: nothing is reserved for them.
        {0x01, 0x01, 0x1D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x28},
        {0x01, 0x01, 0x27, 0xFF, 0xFF, 0xFF, 0xFF, 0x07},
        {0x01, 0x01, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x07},
    };
    for (const auto& bytes : cases) {
        IoBuffer io = Reader(bytes);
        EXPECT_FALSE(Create(40)->Parse(io)) << bytes.size();
    }
    // A self-nesting schema: each level costs five bytes; depth is capped, not the stack.
    Bytes deep;
    // Each round appends version 1, count 1, tag 0x14 (field 2, OBJECT), two zero bytes and id
    // 0x28 = 40, so every body contains just the next one.
    for (int i = 0; i < 5000; ++i)
        deep.insert(deep.end(), {0x01, 0x01, 0x14, 0x00, 0x00, 0x28});
    IoBuffer io = Reader(deep);
    // The result is deliberately not checked: the test asks that the call returns and that the
    // depth is reported.
    Create(40)->Parse(io);
    EXPECT_TRUE(Logged(LogSeverity::Error, "嵌套过深"));
}

TEST_F(MessageCodecTest, TooDeepListsStopTheWholeParse) {
    // Lists nested past the limit, the innermost announcing 2^31-1 elements: the parse gives
    // up at once instead of creating an element per announced count.
    Bytes deep;
    // Two levels more than kMaxNesting make sure the limit is crossed. Tag 0x0D is field 1 as a
    // LIST, and the count comes before the element id 5.
    for (int i = 0; i < host::Message::kMaxNesting + 2; ++i)
        deep.insert(deep.end(), {0x01, 0x01, 0x0D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x05});
    IoBuffer undefinedIo = Reader(deep);
    EXPECT_FALSE(host::UndefinedMessage(5).Parse(undefinedIo));
    ASSERT_TRUE(AddSchema(41, 1, {{"list", 1, W::LIST, 0, "", 41}}));
    // Turns the element id 5 into 41 so that it matches the new schema. The value 0x05 occurs in
    // each level only as that id, so the other bytes stay as they are.
    for (auto& b : deep)
        if (b == 0x05) b = 41;
    IoBuffer io = Reader(deep);
    EXPECT_FALSE(Create(41)->Parse(io));
}

TEST_F(MessageCodecTest, UndefinedMessageRecordsEveryField) {
    host::UndefinedMessage undefined(42);
    IoBuffer io = Reader({0x01, 0x01, 0x11, 0x09});
    ASSERT_TRUE(undefined.Parse(io));
    EXPECT_EQ(undefined.ToString(), "{\"msgId\":42,\"fieldIndex-2\":9}");

    host::UndefinedMessage all(5);
    // Seven fields numbered from 0, each with a different type code, so no schema is needed to
    // tell them apart. The remaining type, INT, is covered by the message above.
    IoBuffer rich = Reader({0x01, 0x07, 0x00, 0x01, 0x01, 'a',           // 0 string[] ["a"]
                            0x0B, 0x03,                                  // 1 syint -2
                            0x12, 0x02, 0xFF, 0xFE,                      // 2 string (bad UTF-8)
                            0x1E, 0x80, 0x01,                            // 3 long 128
                            0x27, 0x02, 0x01, 0x02,                      // 4 int[] [1,2]
                            0x2C, 0x00, 0x00, 0x07, 0x01, 0x00,          // 5 object id 7, empty
                            0x35, 0x00, 0x00, 0x01, 0x08, 0x01, 0x00});  // 6 list of one, id 8
    ASSERT_TRUE(all.Parse(rich));
    // Each invalid byte of field 2 becomes its own U+FFFD, written EF BF BD, so two bytes give two
    // replacement characters. Nested messages without fields print just their id.
    EXPECT_EQ(all.ToString(),
              "{\"msgId\":5,\"fieldIndex-0\":[\"a\"],\"fieldIndex-1\":-2,\"fieldIndex-2\":"
              "\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"fieldIndex-3\":128,\"fieldIndex-4\":[1,2],"
              "\"fieldIndex-5\":{\"msgId\":7},\"fieldIndex-6\":[{\"msgId\":8}]}");
}

TEST_F(MessageCodecTest, NoticeTextAndBuiltInRoundTrip) {
    auto notice = host::NoticeMssage::Make(3, "x");
    EXPECT_EQ(notice->ToString(), "code:3,description:x");
    IoBuffer io(0);
    notice->Gen(io);
    // Same layout as a script message: version 1, two fields, then code as INT (0x09) and
    // description as STRING (0x12). No schema is registered in this test.
    EXPECT_EQ(Content(io), (Bytes{0x01, 0x02, 0x09, 0x03, 0x12, 0x01, 'x'}));
    host::NoticeMssage back;
    IoBuffer in = Reader(Content(io));
    ASSERT_TRUE(back.Parse(in));
    EXPECT_EQ(back.ToString(), "code:3,description:x");

    // A built-in member cannot take a value of another kind: the parse fails.
    IoBuffer wrong = Reader({0x01, 0x01, 0x0A, 0x01, 'z'});
    // Tag 0x0A sends field 1 as a string where the notice has its integer code. A script message
    // would log this and store the wire's type instead.
    EXPECT_FALSE(host::NoticeMssage().Parse(wrong));
}

TEST_F(MessageCodecTest, UnregisteredMessagesWriteNothing) {
    // Built directly, because there is no registered schema for 555 to create it from.
    DefMessage msg(555, 1);
    IoBuffer io(0);
    msg.Gen(io);
    // Not even the version and the count are written.
    EXPECT_EQ(io.Length(), 0);
    EXPECT_TRUE(Logged(LogSeverity::Error, "未注册消息体:555"));
    IoBuffer in = Reader({0x01, 0x00});
    // The bytes are a well-formed empty body, so it is the missing schema that makes the parse
    // fail.
    EXPECT_FALSE(msg.Parse(in));
}

}  // namespace
