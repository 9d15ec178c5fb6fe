/*
 * Pins down how the message registry and the field descriptors it hands out behave. Schemas go in
 * through AddSchema or AddProtocol, Get finds them by message id, and a descriptor found by field
 * number then reads, writes or judges a value in a message. Script messages keep their values in a
 * map and built-in ones in C++ members, yet both go through NeedGen. The registry is one shared
 * instance, which Dispose puts back to its built-ins.
 */
#include "host/net/protocol/MessageMgr.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "host/net/NetFixture.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/LoginRequest.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using engine::LogSeverity;
using host::DefMessage;
using host::MessageMgr;
using host::MsgValue;
using W = host::WireFormat;
using net_test::AddSchema;

class MessageMgrTest : public net_test::NetFixture {};

TEST_F(MessageMgrTest, BuiltInsAreRegisteredAtCreationAndAfterDispose) {
    auto& mgr = MessageMgr::Instance();
    // Schema 700 and alias 5 are additions that Dispose has to drop, while ids 3 and 10 must be
    // there without being added.
    ASSERT_TRUE(AddSchema(700, 1, {{"a", 1, W::INT}}));
    mgr.AddAlias(5, "five");
    MessageMgr::Dispose();
    auto& fresh = MessageMgr::Instance();
    EXPECT_EQ(fresh.Get(700), nullptr);
    EXPECT_EQ(fresh.GetAlias(5), "5");
    auto heart = fresh.Get(3);
    ASSERT_NE(heart, nullptr);
    EXPECT_EQ(heart->name, "HeartRequest");
    ASSERT_EQ(heart->Fields().size(), 1u);
    EXPECT_EQ(heart->Fields()[0].name, "uiTag");
    auto notice = fresh.Get(10);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Fields()[1].name, "description");
    EXPECT_EQ(fresh.Get(2001), nullptr);  // declared, not registered

    fresh.AddProtocol<host::LoginRequest>();
    ASSERT_NE(fresh.Get(2001), nullptr);
    fresh.AddProtocol<host::LoginRequest>();
    EXPECT_TRUE(Logged(LogSeverity::Warning, "消息体[2001]已添加"));
    fresh.AddProtocol<int>();  // no declaration: nothing happens
}

TEST_F(MessageMgrTest, DuplicateIdsAndFieldNumbersKeepTheFirst) {
    auto& mgr = MessageMgr::Instance();
    ASSERT_TRUE(AddSchema(701, 1, {{"a", 1, W::INT}}, "First"));
    EXPECT_FALSE(AddSchema(701, 2, {}, "Second"));
    EXPECT_TRUE(Logged(LogSeverity::Error, "消息体[Second] 标识 701 已存在"));
    EXPECT_EQ(mgr.Get(701)->version, 1);
    EXPECT_EQ(mgr.Get(701)->Fields().size(), 1u);

    // Id, name and version match the registered schema this time; what clashes is field number 1,
    // and the count of 1 shows that "b" was not appended either.
    EXPECT_FALSE(AddSchema(701, 1, {{"b", 1, W::STRING}}, "First"));
    ASSERT_EQ(mgr.Get(701)->Fields().size(), 1u);
    EXPECT_EQ(mgr.Get(701)->FindField(1)->name, "a");

    host::MessageFieldInfo orphan;
    orphan.name = "x";
    orphan.index = 1;
    orphan.fieldTag = W::INT;
    EXPECT_FALSE(mgr.AddMessageFieldInfo(999, orphan));
    EXPECT_TRUE(Logged(LogSeverity::Error, "未找到消息体[999] "));

    // Field numbers share the tag byte with the type: 32 and up cannot be encoded.
    orphan.index = 32;
    // The type takes the low 3 bits of the tag byte: 31 << 3 is 248 and still fits, 32 << 3 is 256
    // and does not.
    EXPECT_FALSE(mgr.AddMessageFieldInfo(701, orphan));
}

// Lookups are remembered per thread: a thread that has asked before still sees each later
// change made on another thread (a new field, a new id, a Dispose).
TEST_F(MessageMgrTest, EveryThreadSeesChangesAfterItsEarlierLookups) {
    // The reader keeps using this reference after Dispose, so the instance must stay usable across
    // it: Get(702) then gives null.
    auto& mgr = MessageMgr::Instance();
    ASSERT_TRUE(AddSchema(702, 1, {{"a", 1, W::INT}}));
    host::MessageFieldInfo b;
    b.name = "b";
    b.index = 2;
    b.fieldTag = W::STRING;
    // The empty first change lets the reader look up 702 and 703 before anything moves; without it
    // there would be no remembered result for the later changes to outdate.
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] { ASSERT_TRUE(mgr.AddMessageFieldInfo(702, b)); },
        [&] { ASSERT_TRUE(AddSchema(703, 1, {})); },
        [] { MessageMgr::Dispose(); },
    };
    // What the reader saw after each change: fields of 702 (-1 when absent), 703 present.
    std::vector<std::pair<int, bool>> seen;
    std::mutex lock;
    std::condition_variable cv;
    size_t made = 0;
    std::thread reader([&] {
        for (size_t k = 1; k <= changes.size(); ++k) {
            std::unique_lock l(lock);
            // Waiting for change k and then adding one entry ties seen[k - 1] to change k. The
            // lookups run under the lock, so no change can happen in the middle of them.
            cv.wait(l, [&] { return made >= k; });
            const auto info = mgr.Get(702);
            seen.emplace_back(info ? static_cast<int>(info->Fields().size()) : -1,
                              mgr.Get(703) != nullptr);
            cv.notify_all();
        }
    });
    for (const auto& change : changes) {
        std::unique_lock l(lock);
        change();
        ++made;
        cv.notify_all();
        // The wait releases the lock for the reader and holds back the next change until the entry
        // is in: after change 2, made is 2 and seen must reach size 2.
        cv.wait(l, [&] { return seen.size() == made; });
    }
    reader.join();
    const std::vector<std::pair<int, bool>> expected = {
        {1, false}, {2, false}, {2, true}, {-1, false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(MessageMgrTest, AliasesOfActionsAndModules) {
    auto& mgr = MessageMgr::Instance();
    EXPECT_EQ(mgr.GetAlias(7), "7");
    // Modules share the alias table with actions, shifted by 100000: module 3 is key 100003, which
    // is why GetAlias(100003) finds it and why the warning names the shifted key.
    EXPECT_EQ(mgr.GetModAlias(7), "100007");
    mgr.AddModAlias(3, "shop");
    EXPECT_EQ(mgr.GetAlias(100003), "shop");
    EXPECT_EQ(mgr.GetModAlias(3), "shop");
    mgr.AddAlias(20, "buy");
    mgr.AddAlias(20, "sell");
    EXPECT_EQ(mgr.GetAlias(20), "buy");
    EXPECT_TRUE(Logged(LogSeverity::Warning, "alias name exist:key:20,name:sell"));
    mgr.AddModAlias(3, "again");
    EXPECT_TRUE(Logged(LogSeverity::Warning, "alias name exist:key:100003,name:again"));
}

TEST_F(MessageMgrTest, GetValueAndNeedGenOfScriptMessages) {
    ASSERT_TRUE(AddSchema(702, 1,
                          {{"n", 1, W::INT, 4},
                           {"l", 2, W::LONG},
                           {"s", 3, W::STRING, 0, "dflt"},
                           {"o", 4, W::OBJECT, 0, "", 703},
                           {"arr", 5, W::INT_ARRAY},
                           {"strs", 6, W::STRING_ARRAY},
                           {"list", 7, W::LIST, 0, "", 703}}));
    auto info = MessageMgr::Instance().Get(702);
    auto msg = std::static_pointer_cast<DefMessage>(info->CreateMsg());
    // NeedGen answers 1 when the field is to be encoded and 0 when it is to be left out; even with
    // 0, an unset scalar puts its default in v.
    MsgValue v;
    // Unset scalars give their defaults, are not stored and are not written.
    EXPECT_EQ(info->FindField(1)->NeedGen(msg.get(), v), 0);
    EXPECT_EQ(std::get<std::int32_t>(v), 4);
    EXPECT_EQ(info->FindField(2)->NeedGen(msg.get(), v), 0);
    EXPECT_EQ(std::get<std::int64_t>(v), 0);
    EXPECT_EQ(info->FindField(3)->NeedGen(msg.get(), v), 0);
    EXPECT_EQ(msg->values->Size(), 0u);
    EXPECT_EQ(ErrorCount(), 0u);
    // Unset collections and nested messages are created, stored and written.
    EXPECT_EQ(info->FindField(4)->NeedGen(msg.get(), v), 1);
    auto nested = std::get<host::MessagePtr>(v);
    EXPECT_EQ(nested->MsgId, 703);
    EXPECT_EQ(nested->Ver, 1);
    EXPECT_EQ(info->FindField(5)->NeedGen(msg.get(), v), 1);
    EXPECT_EQ(info->FindField(6)->NeedGen(msg.get(), v), 1);
    EXPECT_EQ(info->FindField(7)->NeedGen(msg.get(), v), 1);
    EXPECT_EQ(msg->values->Size(), 4u);

    msg->Set("s", std::string(""));
    EXPECT_EQ(info->FindField(3)->NeedGen(msg.get(), v), 1);  // differs from "dflt"
    // A value equal to the default is left out even though it was set, so the encoded form does
    // not tell it from an unset field.
    msg->Set("s", std::string("dflt"));
    EXPECT_EQ(info->FindField(3)->NeedGen(msg.get(), v), 0);
    msg->Set("n", std::string("oops"));
    EXPECT_EQ(info->FindField(1)->NeedGen(msg.get(), v), 0);  // wrong kind: logged, not written
    EXPECT_EQ(ErrorCount(), 1u);
}

TEST_F(MessageMgrTest, BuiltInMembersThroughAccessors) {
    auto info = MessageMgr::Instance().Get(10);
    host::NoticeMssage notice;
    MsgValue v;
    // code is still at its default here, so a built-in member follows the same rule as a stored
    // value.
    EXPECT_EQ(info->FindField(1)->NeedGen(&notice, v), 0);
    notice.code = 7;
    EXPECT_EQ(info->FindField(1)->NeedGen(&notice, v), 1);
    EXPECT_TRUE(info->FindField(2)->SetValue(&notice, std::string("hi")));
    EXPECT_EQ(notice.description, "hi");
    EXPECT_FALSE(info->FindField(1)->SetValue(&notice, std::string("not an int")));
    EXPECT_EQ(info->FindField(1)->NeedGen(nullptr, v), 0);
}

}  // namespace
