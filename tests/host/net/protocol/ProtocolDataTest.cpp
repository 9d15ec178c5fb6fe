/*
 * Takes frames of instructions through encoding and parsing and pins their bytes, sizes and
 * failure rules. Instructions are added to a ProtocolData, Gen or GenInto writes them behind a
 * 13-byte header, and Parse rebuilds them from a buffer whose four-byte length word has been cut
 * off. Bodies need their schema in the shared registry on both sides, so a Dispose between the two
 * calls plays a receiver that does not know an id. The final tests use the process-wide counter
 * and settings of NetConstants from several threads.
 */
#include "host/net/protocol/ProtocolData.h"

#include <set>
#include <thread>

#include "host/net/NetFixture.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using engine::LogSeverity;
using host::InstructData;
using host::IoBuffer;
using host::NetConstants;
using host::ProtocolData;
using W = host::WireFormat;
using net_test::AddSchema;
using net_test::Bytes;
using net_test::Content;
using net_test::Reader;

class ProtocolDataTest : public net_test::NetFixture {
protected:
    // The frame as the transport hands it to Parse: without the length word.
    static IoBuffer WithoutLength(const IoBuffer& frame) {
        Bytes bytes = Content(frame);
        return Reader(Bytes(bytes.begin() + 4, bytes.end()));
    }
};

TEST_F(ProtocolDataTest, SingleInstructionFrameIs24Bytes) {
    ProtocolData frame;
    frame.Add(NetConstants::Make(1, 2));
    IoBuffer io = frame.Gen();
    // The length 0x18 is 24 and counts its own 4 bytes: 13 for the header, whose last byte is the
    // instruction count, and 11 for the instruction. That one opens with its own size, 00 0B,
    // followed by the 01 and 00 02 given to Make.
    EXPECT_EQ(Content(io),
              (Bytes{0x00, 0x00, 0x00, 0x18, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
                     0x01, 0x00, 0x0B, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(NetConstants::Make(1, 2)->Gen().Length(), 11);
    EXPECT_EQ(NetConstants::Make(1, 2)->toModelName(), "1-2");
}

TEST_F(ProtocolDataTest, AReusedBufferGetsTheSameFrameAsANewOne) {
    ProtocolData longer;
    longer.seq = 300;
    for (int i = 0; i < 3; ++i)
        longer.Add(NetConstants::Make(1, 2));
    ProtocolData frame;
    frame.seq = 7;
    frame.Add(NetConstants::Make(3, 4));
    // The longer frame goes in first, so bytes or a length left over from it would show in the
    // shorter one.
    IoBuffer reused(0);
    longer.GenInto(reused);
    EXPECT_EQ(Content(reused), Content(longer.Gen()));
    frame.GenInto(reused);
    EXPECT_EQ(Content(reused), Content(frame.Gen()));
    EXPECT_EQ(reused.Position(), reused.Length());
}

TEST_F(ProtocolDataTest, EmptyFrameIs13Bytes) {
    IoBuffer io = NetConstants::Make()->Gen();
    EXPECT_EQ(Content(io), (Bytes{0x00, 0x00, 0x00, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00,
                                  0x00, 0x00}));
    ProtocolData back;
    IoBuffer in = WithoutLength(io);
    EXPECT_TRUE(back.Parse(in));
    EXPECT_TRUE(back.data.empty());
}

TEST_F(ProtocolDataTest, FramesRoundTripWithBodiesAndSessions) {
    // Schema 300 has to be registered before Gen, since a body without a schema is encoded as its
    // id alone.
    ASSERT_TRUE(AddSchema(300, 1, {{"gold", 1, W::INT}, {"name", 2, W::STRING}}));
    ProtocolData frame;
    frame.seq = 200;
    auto first = NetConstants::Make(5, 300);
    first->sessionid = "sess-1";
    first->serverName = 3;
    auto body = std::make_shared<host::DefMessage>(300, 1);
    body->Set("gold", 99);
    body->Set("name", std::string("龙"));
    first->message = body;
    frame.Add(first);
    auto heart = NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_HEART);
    auto beat = std::make_shared<host::HeartRequest>();
    beat->uiTag = "lobby";
    heart->message = beat;
    frame.Add(heart);
    // Actions are signed 16-bit values: -2 goes out as FF FE and has to come back negative. This
    // instruction has no body, and its message stays null.
    frame.Add(NetConstants::Make(7, -2));

    IoBuffer io = frame.Gen();
    EXPECT_EQ(W::GetInt32(io.DataBuffer().data(), 0), io.Length());
    ProtocolData back;
    IoBuffer in = WithoutLength(io);
    ASSERT_TRUE(back.Parse(in));
    EXPECT_EQ(back.seq, 200);
    ASSERT_EQ(back.data.size(), 3u);
    EXPECT_EQ(back.data[0]->model, 5);
    EXPECT_EQ(back.data[0]->action, 300);
    EXPECT_EQ(back.data[0]->sessionid, "sess-1");
    EXPECT_EQ(back.data[0]->serverName, 3);
    auto* def = back.data[0]->getMessage()->AsDef();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetI("gold"), 99);
    EXPECT_EQ(def->GetS("name"), "龙");
    EXPECT_EQ(static_cast<host::HeartRequest&>(*back.data[1]->message).uiTag, "lobby");
    EXPECT_EQ(back.data[2]->action, -2);
    EXPECT_EQ(back.data[2]->message, nullptr);
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ProtocolDataTest, WrongTagDropsTheFrame) {
    ProtocolData frame;
    frame.Add(NetConstants::Make(1, 2));
    Bytes bytes = Content(frame.Gen());
    // Byte 4 is the first after the length word and holds the tag, which is 2 in a valid frame;
    // Parse gives up there, before adding an instruction.
    bytes[4] = 3;
    ProtocolData back;
    IoBuffer in = Reader(Bytes(bytes.begin() + 4, bytes.end()));
    EXPECT_FALSE(back.Parse(in));
    EXPECT_TRUE(back.data.empty());
    EXPECT_TRUE(Logged(LogSeverity::Error, "解析协议标识失败"));
}

TEST_F(ProtocolDataTest, UnregisteredBodyIsLoggedAndTheInstructionDelivered) {
    ProtocolData frame;
    auto instruct = NetConstants::Make(4, 44);
    instruct->message = std::make_shared<host::DefMessage>(4321, 1);
    frame.Add(instruct);
    // Encoding an unregistered message writes its id but no body; add one by hand.
    ASSERT_TRUE(AddSchema(4321, 1, {{"v", 2, W::INT}}));
    static_cast<host::DefMessage&>(*instruct->message).Set("v", 9);
    IoBuffer io = frame.Gen();
    host::MessageMgr::Dispose();  // the receiver does not know 4321

    ProtocolData back;
    IoBuffer in = WithoutLength(io);
    ASSERT_TRUE(back.Parse(in));
    ASSERT_EQ(back.data.size(), 1u);
    EXPECT_EQ(back.data[0]->action, 44);
    EXPECT_EQ(back.data[0]->message, nullptr);
    // The tag byte carries the type along with the number, so a body can be decoded without a
    // schema; lacking names, the log calls field 2 fieldIndex-2.
    EXPECT_TRUE(
        Logged(LogSeverity::Error, "未注册消息体:4321,数据:{\"msgId\":4321,\"fieldIndex-2\":9}"));
}

TEST_F(ProtocolDataTest, BrokenInstructionIsDroppedAndItsNeighboursKept) {
    ProtocolData frame;
    frame.Add(NetConstants::Make(1, 11));
    // A notice whose code arrives as a string: the built-in member cannot take it.
    auto broken = NetConstants::Make(1, 12);
    frame.Add(broken);
    frame.Add(NetConstants::Make(1, 13));
    Bytes bytes = Content(frame.Gen());
    // Rebuild the middle instruction by hand: header, msg id 10, body ver 1, 1 field,
    // tag (1 << 3 | STRING), "z".
    IoBuffer middle(0);
    // The size word stays 0 although the instruction is 16 bytes long, yet the one after it is
    // still found: the parser does not rely on this word to get there.
    middle.PutInt16(0);
    middle.Put(1);
    middle.PutInt16(12);
    middle.Put(0);
    middle.Put(0);
    middle.PutString("");
    middle.PutInt16(0);
    middle.PutVarint(10);
    for (int b : {0x01, 0x01, 0x0A, 0x01, int{'z'}})
        middle.Put(static_cast<std::uint8_t>(b));
    const Bytes mid = Content(middle);
    const size_t start = 13 + 11;  // header, first instruction
    // Offset 24 is where the second 11-byte instruction begins. Swapping in 16 bytes makes the
    // length word at the front wrong, which does not matter here because it is cut off before
    // Parse.
    bytes.erase(bytes.begin() + start, bytes.begin() + start + 11);
    bytes.insert(bytes.begin() + start, mid.begin(), mid.end());

    ProtocolData back;
    IoBuffer in = Reader(Bytes(bytes.begin() + 4, bytes.end()));
    ASSERT_TRUE(back.Parse(in));
    // The failed one leaves no gap: the third instruction moves up to index 1, while the log gives
    // the position in the frame, counted from 0.
    ASSERT_EQ(back.data.size(), 2u);
    EXPECT_EQ(back.data[0]->action, 11);
    EXPECT_EQ(back.data[1]->action, 13);
    EXPECT_TRUE(Logged(LogSeverity::Error, "解析消息体异常:10"));
    EXPECT_TRUE(Logged(LogSeverity::Error, "InstructData 解析协议失败,索引:1"));
}

TEST_F(ProtocolDataTest, TruncatedFrameKeepsWhatWasComplete) {
    ProtocolData frame;
    frame.Add(NetConstants::Make(1, 11));
    frame.Add(NetConstants::Make(1, 12));
    Bytes bytes = Content(frame.Gen());
    // The frame of 13 + 2 * 11 = 35 bytes shrinks to 32, leaving 8 of the second instruction's 11.
    // The result of Parse is not checked, just what it kept.
    bytes.resize(bytes.size() - 3);
    ProtocolData back;
    IoBuffer in = Reader(Bytes(bytes.begin() + 4, bytes.end()));
    back.Parse(in);
    ASSERT_EQ(back.data.size(), 1u);
    EXPECT_EQ(back.data[0]->action, 11);

    IoBuffer header = Reader({0x02, 0x00});
    EXPECT_FALSE(ProtocolData().Parse(header));
}

TEST_F(ProtocolDataTest, AFrameCountsAtMost255Instructions) {
    ProtocolData frame;
    for (int i = 0; i < 300; ++i)
        frame.Add(NetConstants::Make(1, 2));
    // The count is a single byte, so of 300 instructions 255 go into the frame and 45 stay out.
    // Nothing remaining after Parse shows that the surplus was not written behind them either.
    IoBuffer io = frame.Gen();
    ProtocolData back;
    IoBuffer in = WithoutLength(io);
    ASSERT_TRUE(back.Parse(in));
    EXPECT_EQ(back.data.size(), 255u);
    EXPECT_FALSE(in.HasRemaining());
    EXPECT_TRUE(Logged(LogSeverity::Error, "45 dropped"));
}

TEST_F(ProtocolDataTest, SequenceNumbersAreTakenAtomically) {
    NetConstants::PROTOCOL_INDEX = 0;
    // The counter is read before it is raised: this call takes 0 and leaves 1 for the threads,
    // whose 4 * 1000 calls then give 1 to 4000.
    EXPECT_EQ(NetConstants::NextProtocolIndex(), 0);
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> taken(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < 1000; ++i)
                taken[t].push_back(NetConstants::NextProtocolIndex());
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<int> all;
    for (const auto& v : taken)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 4000);
}

TEST_F(ProtocolDataTest, SharedSettingsAreSafeAcrossThreads) {
    NetConstants::SetSignKey("k");
    std::thread writer([] {
        for (int i = 0; i < 200; ++i) {
            std::string id = "s";  // appended: "s" + to_string trips GCC 12's -Wrestrict
            id += std::to_string(i);
            NetConstants::SESSION_ID.Set(id);
        }
    });
    // The values read are dropped; the loop is there to overlap with the writer. The last value is
    // checked after join, when s199 has been written.
    for (int i = 0; i < 200; ++i)
        NetConstants::SESSION_ID.Get();
    writer.join();
    EXPECT_EQ(NetConstants::SESSION_ID.Get(), "s199");
    EXPECT_EQ(NetConstants::SIGN_KEY.Get(), "k");
    EXPECT_EQ(NetConstants::MERGE_PACKECT_TIME.load(), 70);
    NetConstants::SESSION_ID.Set("");
}

}  // namespace
