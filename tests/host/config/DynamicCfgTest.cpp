/*
 * Checks the upgrade record in three steps: its JSON form, the store that keeps it in a file, and
 * the script calls that change it. The store remembers the text it last read or wrote and skips a
 * write of the same text, so several tests delete the file and see whether it comes back. The
 * script calls reach the record through callbacks given to SetSource, which are static and have to
 * be cleared before the objects they refer to go away.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "host/config/DynamicCfg.h"
#include "host/config/DynamicCfgCall.h"
#include "host/config/DynamicCfgStore.h"
#include "host/logging/_l.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace host {
namespace {

using testing_support::TempDir;

// The text is compared as a whole, so a change in key order or spacing fails here even if the JSON
// means the same.
TEST(DynamicCfg, WritesCompactJsonWithKeysInOrder) {
    DynamicCfg cfg;
    cfg.ClientVerStr = "1.2.3";
    cfg.ResVer = 5;
    cfg.InitUpdateGateway(3, "10.0.0.7", 9001);
    cfg.AddUpgradeServerTag();
    // The checksum is kept as a string, so 4294967295, the largest unsigned 32-bit value, needs no
    // signed integer to hold it.
    cfg.ResCrc = "4294967295";
    EXPECT_EQ(cfg.ToJson(),
              R"({"ClientVerStr":"1.2.3","ResVer":5,"DbVer":0,"CfgVer":0,"UpgradeServerTag":1,)"
              R"("GatewayServer":{"Tag":3,"Ip":"10.0.0.7","Port":9001},"ResCrc":"4294967295"})");
    // FromJson returns an optional; an empty one would compare unequal, so this also proves that
    // the text parsed.
    EXPECT_EQ(DynamicCfg::FromJson(cfg.ToJson()), cfg);
}

TEST(DynamicCfg, FromJsonKeepsDefaultsAndRejectsWrongTypes) {
    // Absent and null members both leave the default in place and do not make the parse fail.
    auto partial = DynamicCfg::FromJson(R"({"ResVer":4,"GatewayServer":null,"ResCrc":null})");
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->ResVer, 4);
    EXPECT_EQ(partial->GatewayServer, GatewayServer{});
    EXPECT_EQ(partial->ResCrc, "");

    // One wrong member rejects the whole text. 4294967296 is 2 to the 32nd: cut to 32 bits it
    // would pass as 0, so it has to be refused, not converted. The last three are an array, a bare
    // null and an unfinished object.
    for (const char* bad :
         {R"({"ResVer":"4"})", R"({"ResVer":1.5})", R"({"ResVer":4294967296})",
          R"({"GatewayServer":[]})", R"({"ClientVerStr":{}})", "[]", "null", "{"}) {
        EXPECT_FALSE(DynamicCfg::FromJson(bad).has_value()) << bad;
    }
}

class DynamicCfgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(dir, {"data/", "packaged/", "writable/", {"writable"}});
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }
    std::string Path() const { return (dir / "writable" / "dynamicCfgData.dat").string(); }

    TempDir dir;
    // Built anew with the fixture, so messages of an earlier test cannot satisfy a check.
    engine::LogCapture log;
};

TEST_F(DynamicCfgStoreTest, UnchangedConfigIsWrittenOnce) {
    DynamicCfgStore store(FileUtils::Instance().WritablePath());
    EXPECT_EQ(store.dynamicFilePath(), Path());
    DynamicCfg cfg;
    cfg.ResVer = 2;
    ASSERT_TRUE(store.WriteDynamicCfgFile(cfg));
    EXPECT_EQ(dir.Read("writable/dynamicCfgData.dat"), cfg.ToJson());

    // A second write of the same text does not touch the file (removed here to show it).
    std::filesystem::remove(Path());
    // A skipped write still returns true: the caller learns that the record counts as stored, not
    // that the file was touched.
    EXPECT_TRUE(store.WriteDynamicCfgFile(cfg));
    EXPECT_FALSE(std::filesystem::exists(Path()));

    // A changed field changes the text, so this write goes through and creates the file again.
    cfg.ResVer = 3;
    EXPECT_TRUE(store.WriteDynamicCfgFile(cfg));
    EXPECT_EQ(dir.Read("writable/dynamicCfgData.dat"), cfg.ToJson());
    EXPECT_TRUE(log.Contains("保存动态配置文件:"));
}

TEST_F(DynamicCfgStoreTest, ReadTextCountsAsWritten) {
    DynamicCfg stored;
    stored.ClientVerStr = "2.0";
    stored.InitUpdateGateway(1, "127.0.0.1", 7000);
    dir.Write("writable/dynamicCfgData.dat", stored.ToJson());
    // This store has written nothing, so whatever makes it skip the write below must come from the
    // read.
    DynamicCfgStore store(FileUtils::Instance().WritablePath());
    DynamicCfg cfg;
    ASSERT_TRUE(store.ReadDynamicCfgFile(cfg));
    EXPECT_EQ(cfg, stored);
    EXPECT_TRUE(log.Contains("读取动态配置文件:"));

    std::filesystem::remove(Path());
    store.WriteDynamicCfgFile(cfg);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(DynamicCfgStoreTest, BadFilesAreRejectedAndLeaveTheRecord) {
    // The first two bad texts do not begin with a brace and get one message; the last two do, fail
    // in the conversion and get the other. A leading space is enough for a refusal, although JSON
    // itself allows it.
    struct Case {
        const char* text;  // nullptr: no file
        const char* logged;
    } cases[] = {
        {nullptr, "未发现动态配置文件："},
        {" {\"ResVer\":1}", "DynamicCfg error"},
        {"", "DynamicCfg error"},
        {"{\"ResVer\":\"x\"}", "DynamicCfg convert error."},
        {"{broken", "DynamicCfg convert error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        std::filesystem::remove(Path());
        // A null text means no file, while an empty string creates an empty file; the two are
        // logged differently.
        if (c.text) dir.Write("writable/dynamicCfgData.dat", c.text);
        // Without this a message left by an earlier row could satisfy the check, as rows share
        // their messages.
        log.Clear();
        DynamicCfgStore store(FileUtils::Instance().WritablePath());
        DynamicCfg cfg;
        // The 9 is a marker: a failed read must leave the caller's record as it was.
        cfg.ResVer = 9;
        EXPECT_FALSE(store.ReadDynamicCfgFile(cfg));
        EXPECT_EQ(cfg.ResVer, 9);
        EXPECT_TRUE(log.Contains(c.logged));
        // The remembered text stays empty, so a rejected file is not taken for the last stored
        // record.
        EXPECT_EQ(store.dynamicCfgStr(), "");
    }
}

TEST_F(DynamicCfgStoreTest, CfgDataIsStoredUnchanged) {
    DynamicCfgStore store(FileUtils::Instance().WritablePath());
    // The text is not valid JSON as a whole and holds a line feed and non-ASCII characters, which
    // shows that it is stored byte for byte without parsing.
    ASSERT_TRUE(store.SaveCfgData("{\"a\": 1}\n配置"));
    EXPECT_EQ(dir.Read("writable/constantCfgData.dat"), "{\"a\": 1}\n配置");
}

TEST_F(DynamicCfgStoreTest, ScriptCallsChangeTheUpgradeRecord) {
    DynamicCfgStore store(FileUtils::Instance().WritablePath());
    DynamicCfg cfg;
    cfg.ResVer = 4;
    cfg.InitUpdateGateway(2, "10.1.1.1", 8000);
    EntranceConfig entrance;
    entrance.ClientVer = 12;
    ASSERT_TRUE(store.WriteDynamicCfgFile(cfg));
    // The callbacks capture locals of this test by reference, so the source must be emptied before
    // the test returns.
    DynamicCfgCall::SetSource({.dynamicCfg = [&] { return &cfg; },
                               .writeDynamicCfg = [&] { store.WriteDynamicCfgFile(cfg); },
                               .entranceConfig = [&] { return &entrance; },
                               .isTester = [] { return true; },
                               .noticeMsg = [] { return std::string("通知"); },
                               .entrance = [] { return std::string("Release"); },
                               .platform = [] { return 2; },
                               .showScreenLog = {}});

    // ClearGateway alone stays in memory: the file keeps the gateway.
    DynamicCfgCall::ClearGateway();
    EXPECT_EQ(DynamicCfgCall::GetGateway().Port, 0);
    EXPECT_NE(dir.Read("writable/dynamicCfgData.dat").find("\"Port\":8000"), std::string::npos);
    // ResetResVer writes the record, now without a gateway.
    DynamicCfgCall::ResetResVer();
    // Parsing the file, not looking at cfg, proves that the reset reached the disk together with
    // the gateway cleared earlier.
    auto stored = DynamicCfg::FromJson(dir.Read("writable/dynamicCfgData.dat"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->ResVer, 0);
    EXPECT_EQ(stored->GatewayServer, GatewayServer{});

    // Falls back to -1, which differs from the 0 of a reset, and writes the record as well.
    DynamicCfgCall::FallbackResVer();
    EXPECT_EQ(DynamicCfg::FromJson(dir.Read("writable/dynamicCfgData.dat"))->ResVer, -1);
    DynamicCfgCall::RepairGame();
    const auto info = DynamicCfgCall::GetDynamicCfg();
    // The entrance configuration was given 12 and the script sees 11 after RepairGame. ResVer
    // keeps the -1 from the fallback.
    EXPECT_EQ(info.ClientVer, 11);
    EXPECT_EQ(info.ResVer, -1);
    EXPECT_EQ(info.Platform, 2);
    EXPECT_EQ(info.Channel, "guanfang");
    EXPECT_TRUE(DynamicCfgCall::IsTester());
    EXPECT_EQ(DynamicCfgCall::GetNoticeMsg(), "通知");
    EXPECT_EQ(DynamicCfgCall::GetEntrance(), "Release");
    // The showScreenLog callback was left empty, so the call ends in a warning instead of invoking
    // it.
    DynamicCfgCall::ShowScreenLog();
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "未找到屏幕日志"));

    // With no callbacks set the calls answer with defaults, here 0 and false.
    DynamicCfgCall::SetSource({});
    EXPECT_EQ(DynamicCfgCall::GetDynamicCfg().ResVer, 0);
    EXPECT_FALSE(DynamicCfgCall::IsTester());
}

}  // namespace
}  // namespace host
