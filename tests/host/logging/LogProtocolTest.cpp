// The monitor protocol's frames: the byte layout, cutting frames out of a stream that arrives in
// pieces, refusing lengths out of bounds, and decoding messages.

#include "host/logging/LogProtocol.h"

#include <gtest/gtest.h>

namespace {

using host::LogDecodeStatus;
using host::LogFrame;
using host::LogFrameCutter;

// Builds the four length bytes by hand, lowest byte first, so the layout is checked independently
// of LogFrame. A length of 257 gives 01 01 00 00.
std::string Prefix(std::uint32_t length) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return bytes;
}

TEST(LogProtocol, LogMessageIsOrderedJsonBehindItsByteLength) {
    host::LogData record;
    record.id = 1;
    record.level = "Info";
    record.time = "12:00:00.000";
    record.tag = "system";
    record.msg = "日志";  // 2 characters, 6 bytes
    // Data is an array even for a single record, and ordered_json keeps the members in insertion
    // order where plain json would sort them.
    const std::string json =
        LogFrame::Message("Log", nlohmann::ordered_json::array({nlohmann::ordered_json(record)}));
    EXPECT_EQ(json, R"({"Action":"Log","Data":[{"id":1,"level":"Info","time":"12:00:00.000",)"
                    R"("tag":"system","msg":"日志"}]})");
    const std::vector<std::uint8_t> frame = LogFrame::Frame(json);
    // The length counts its own four bytes: a body of 10 bytes is announced as 14.
    ASSERT_EQ(frame.size(), json.size() + 4);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 4),
              Prefix(static_cast<std::uint32_t>(json.size() + 4)));
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), json);
}

TEST(LogProtocol, InvalidUtf8IsReplacedNotLost) {
    // The literal is split after \xff because a following b would be read as another hex digit of
    // the escape. The lone byte must come out as EF BF BD, the UTF-8 form of U+FFFD.
    const std::string json = LogFrame::Message("Log", {{"msg", std::string("a\xff"
                                                                           "b")}});
    EXPECT_EQ(json,
              "{\"Action\":\"Log\",\"Data\":{\"msg\":\"a\xEF\xBF\xBD"
              "b\"}}");
}

TEST(LogProtocol, CutterReassemblesFramesFromAnyPieces) {
    const std::vector<std::uint8_t> a = LogFrame::Frame(R"({"Action":"A"})");
    const std::vector<std::uint8_t> b = LogFrame::Frame(R"({"Action":"B","Data":1})");
    std::vector<std::uint8_t> stream(a);
    stream.insert(stream.end(), b.begin(), b.end());
    // Pieces of 1 and 3 bytes cut through the length prefix, 7 cuts through bodies, and the full
    // size delivers both frames in one Feed.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
        LogFrameCutter cutter(1024);
        std::vector<std::string> bodies;
        std::string body;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // The last piece may be shorter than the others.
            cutter.Feed(stream.data() + at, std::min(piece, stream.size() - at));
            // One Feed can complete more than one frame, so Next is called until it has no more to
            // give.
            while (cutter.Next(body) == LogFrameCutter::Status::Frame)
                bodies.push_back(body);
        }
        ASSERT_EQ(bodies.size(), 2u) << "pieces of " << piece;
        EXPECT_EQ(bodies[0], R"({"Action":"A"})");
        EXPECT_EQ(bodies[1], R"({"Action":"B","Data":1})");
        // Nothing may be left over once both frames are out.
        EXPECT_EQ(cutter.buffered(), 0u);
    }
}

TEST(LogProtocol, CutterRefusesLengthsOutOfBoundsForGood) {
    // The cap of 100 and the announced length both include the prefix. So 4 would mean an empty
    // body and is refused, 5 is the smallest length allowed, 100 still passes and 101 does not.
    const struct {
        std::uint32_t length;
        bool refused;
    } cases[] = {{0, true},    {3, true},   {4, true},          {5, false},
                 {100, false}, {101, true}, {0xffffffffu, true}};
    for (const auto& c : cases) {
        LogFrameCutter cutter(100);
        const std::string prefix = Prefix(c.length);
        // Only the prefix is fed, so a bad length has to be refused before any body byte arrives.
        cutter.Feed(reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size());
        std::string body;
        const auto status = cutter.Next(body);
        EXPECT_EQ(status == LogFrameCutter::Status::BadLength, c.refused) << c.length;
        if (c.refused) {
            EXPECT_EQ(cutter.badLength(), c.length);
            // A refused stream has no known frame boundary to resume from. The cutter therefore
            // stays in BadLength and does not store what is fed later.
            cutter.Feed(reinterpret_cast<const std::uint8_t*>("xxxxxx"), 6);
            EXPECT_EQ(cutter.Next(body), LogFrameCutter::Status::BadLength);
            EXPECT_EQ(cutter.buffered(), 0u);
        } else {
            // A permitted length with no body yet is simply incomplete.
            EXPECT_EQ(status, LogFrameCutter::Status::NeedMore);
        }
    }
}

TEST(LogProtocol, DecodeTellsMessagesFromOtherText) {
    // NotJson covers text the parser rejects, including a cut-off object, an invalid UTF-8 byte
    // and empty input. NoAction covers valid JSON that is no object or has no text under Action.
    // In the Ok cases data is JSON text, and a missing Data reads as null.
    const struct {
        const char* text;
        LogDecodeStatus status;
        const char* action;
        const char* data;
    } cases[] = {
        {R"({"Action":"Filter","Data":{"keys":"a"}})", LogDecodeStatus::Ok, "Filter",
         R"({"keys":"a"})"},
        {R"({"Action":"Other"})", LogDecodeStatus::Ok, "Other", "null"},
        {R"({"Data":{}})", LogDecodeStatus::NoAction, "", ""},
        {R"({"Action":5})", LogDecodeStatus::NoAction, "", ""},
        {R"([1,2])", LogDecodeStatus::NoAction, "", ""},
        {R"("text")", LogDecodeStatus::NoAction, "", ""},
        {"not json", LogDecodeStatus::NotJson, "", ""},
        {R"({"Action":"A")", LogDecodeStatus::NotJson, "", ""},
        {"{\"Action\":\"\xff\"}", LogDecodeStatus::NotJson, "", ""},
        {"", LogDecodeStatus::NotJson, "", ""},
    };
    for (const auto& c : cases) {
        host::LogProtocalData out;
        EXPECT_EQ(host::DecodeLogMessage(c.text, out), c.status) << c.text;
        // The out value is compared only on success, so its content after a failure is not
        // promised here.
        if (c.status == LogDecodeStatus::Ok) {
            EXPECT_EQ(out.Action, c.action);
            EXPECT_EQ(out.Data, c.data);
        }
    }
}

}  // namespace
