/*
 * Checks how a tag text selects a game variant, which values the variant supplies, and how server
 * addresses reach an EntranceConfig. A selector keeps the raw tag, picks a variant by substring
 * and passes its getters on to it; addresses and ids come from the Settings. Selector, settings
 * and file utilities also exist as shared instances, so tests that change their input dispose or
 * reset them to force a new read and to leave nothing behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "engine/platform/PlatformInfo.h"
#include "host/config/EntranceConfig.h"
#include "host/config/GameCedar.h"
#include "host/config/GameCedarK.h"
#include "host/config/GameLotus.h"
#include "host/config/GameLotusK.h"
#include "host/config/GameLotusT.h"
#include "host/config/GamesCfgUtil.h"
#include "host/config/Settings.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"

namespace host {
namespace {

using testing_support::TempDir;

// The order of the search matters because "LotusK" also contains "Lotus": the longer tags have to
// be tried before the plain one of their family. "LotusCedarK" holds both "Lotus" and "CedarK" and
// gives Lotus, so the Lotus family is tried before the Cedar one.
TEST(GamesCfgUtil, SelectsVariantByFirstMatchingSubstring) {
    struct Case {
        const char* tag;
        const char* variant;  // expected getGameTag, "" for none
    } cases[] = {
        {"LotusK", "LotusK"},
        {"LotusT", "LotusT"},
        {"Lotus", "Lotus"},
        {"CedarK", "CedarK"},
        {"Cedar", "Cedar"},
        {"  LotusK\r\n", "LotusK"},
        {"Cedar\n", "Cedar"},
        {"xCedarKx", "CedarK"},
        {"LotusCedarK", "Lotus"},
        {"lotus", ""},
        {"", ""},
        {"Tidewater", ""},
    };
    // Substring matching is why blanks and line ends around a tag do no harm. It respects case, so
    // "lotus" selects nothing and the null variant is shown as "".
    for (const auto& c : cases) {
        auto variant = GamesCfgUtil::SelectVariant(c.tag);
        EXPECT_EQ(variant ? variant->getGameTag() : "", c.variant) << '"' << c.tag << '"';
    }
}

// Variants of one family share name, skin, icon and bundle id; within a family just the tag and
// the platform differ.
TEST(GamesCfgUtil, VariantsOverrideOnlyTagNameAndPlatform) {
    struct Case {
        std::unique_ptr<GamesCfg> cfg;
        const char *tag, *name, *platform, *skin, *icon, *bundle;
    };
    Case cases[] = {
        {std::make_unique<GameLotus>(), "Lotus", "莲花小镇", "guanfang", "Default", "_imgicon.png",
         "com.brightkite.lotus"},
        {std::make_unique<GameLotusK>(), "LotusK", "莲花小镇", "kuaishou", "Default",
         "_imgicon.png", "com.brightkite.lotus"},
        {std::make_unique<GameLotusT>(), "LotusT", "莲花小镇", "toutiao", "Default", "_imgicon.png",
         "com.brightkite.lotus"},
        {std::make_unique<GameCedar>(), "Cedar", "雪松奇遇", "guanfang", "Cedar", "iconCedar.png",
         "com.brightkite.cedar"},
        {std::make_unique<GameCedarK>(), "CedarK", "雪松奇遇", "kuaishou", "Cedar", "iconCedar.png",
         "com.brightkite.cedar"},
    };
    // Taken by reference because a Case owns its variant through a unique_ptr and cannot be
    // copied.
    for (auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(c.cfg->getGameTag(), c.tag);
        EXPECT_EQ(c.cfg->getGameName(), c.name);
        EXPECT_EQ(c.cfg->getPlatformTag(), c.platform);
        EXPECT_EQ(c.cfg->getSkinTag(), c.skin);
        EXPECT_EQ(c.cfg->getIconName(), c.icon);
        EXPECT_EQ(c.cfg->getBundleId(), c.bundle);
        EXPECT_EQ(c.cfg->getContainSubGame(), "Slot,Cave,Challenge,Hood");
        EXPECT_EQ(c.cfg->getModulesSkinTag(), "Modules");
        EXPECT_EQ(c.cfg->getRangersAppId(), "");
    }
}

TEST(GamesCfgUtil, FamilyValuesComeFromTheSettings) {
    // Parse fills the shared settings. The CedarK selector below has to find its values under the
    // family's section, as there is none for the single variant, and the app id under the common
    // one.
    ASSERT_TRUE(Settings::Parse(R"(
[family.cedar]
deploy = ["http://cedar.example:36699/interface", "http://10.0.0.9:36699/interface"]
notice_url = "http://cedar.example/open/notice/list"
alipay_app_id = "2021000000000002"
[common]
wechat_app_id = "wx-test"
)",
                                "test")
                    .ok);
    GamesCfgUtil selector("CedarK");
    EXPECT_EQ(selector.getUrlNotice(), "http://cedar.example/open/notice/list");
    EXPECT_EQ(selector.getAlipayAppId(), "2021000000000002");
    EXPECT_EQ(selector.getWechatAppId(), "wx-test");
    EntranceConfig deploy = selector.getDeployServerCfg();
    // The deploy list is taken over in its order, which matters because GetUrl picks an address by
    // index.
    EXPECT_EQ(deploy.UpgradeServers,
              (std::vector<std::string>{"http://cedar.example:36699/interface",
                                        "http://10.0.0.9:36699/interface"}));
    EXPECT_EQ(deploy.ResVer, 0);
    EXPECT_EQ(deploy.ClientVerStr, "1.0.0");  // the desktop platform's version name
    // The notice address set for one family must not leak into the other.
    EXPECT_NE(GamesCfgUtil("Lotus").getUrlNotice(), selector.getUrlNotice());
    // Puts the shared settings back, as later tests read server lists from them.
    Settings::Reset();
}

TEST(GamesCfgUtil, NoVariantAnswersEmpty) {
    GamesCfgUtil selector("Unknown");
    // An unknown tag leaves the variant null but is itself kept. The getters have to cope with the
    // null and answer with empty values.
    EXPECT_EQ(selector.gamesCfg, nullptr);
    EXPECT_EQ(selector.gameTag, "Unknown");
    EXPECT_EQ(selector.getGameName(), "");
    EXPECT_TRUE(selector.getDeployServerCfg().UpgradeServers.empty());
    EXPECT_EQ(selector.getDeployServerCfg().GetUrl(0), "");
}

TEST(GamesCfgUtil, TagFileBesideTheClientProjectKeepsItsLineEnd) {
    TempDir dir;
    dir.Write("HostClient/Assets/.keep", "");
    dir.Write("GameTag.txt", "Cedar\n");
    const std::string dataPath = (dir / "HostClient/Assets").string() + "/";
    // The tag file lies two levels above the data folder: from HostClient/Assets/ up to the folder
    // that holds HostClient.
    EXPECT_EQ(GamesCfgUtil::TagFilePath(dataPath), (dir / "GameTag.txt").string());

    engine::PlatformInfo::SetFolders(dataPath, dataPath + "StreamingAssets/", dir.str() + "w/");
    // Both instances may have been made with other folders, so they are dropped before the next
    // use reads the new ones.
    FileUtils::Dispose();
    GamesCfgUtil::Dispose();
    // The raw tag keeps its line feed, while getGameTag answers with the selected variant's own
    // tag.
    EXPECT_EQ(GamesCfgUtil::Instance().gameTag, "Cedar\n");
    EXPECT_EQ(GamesCfgUtil::Instance().getGameTag(), "Cedar");
    // GenDeploy works through the shared selector, so with this tag file it must give the Cedar
    // family's servers.
    EXPECT_EQ(EntranceConfig::GenDeploy().UpgradeServers, Settings::Instance().cedar.deploy);

    // Without the file the tag is "Lotus".
    std::filesystem::remove(dir / "GameTag.txt");
    // The tag is read when the instance is made, so deleting the file shows no effect until a new
    // one is created.
    GamesCfgUtil::Dispose();
    EXPECT_EQ(GamesCfgUtil::Instance().gameTag, "Lotus");
    EXPECT_EQ(GamesCfgUtil::Instance().getGameTag(), "Lotus");
    // Later tests must not meet instances that still point into this temporary folder.
    GamesCfgUtil::Dispose();
    FileUtils::Dispose();
}

// An index outside the list falls back to the first address. With two servers, 1 gives the second
// while 2 and -1 give the first; an empty list gives "".
TEST(EntranceConfig, GetUrlFallsBackToTheFirstUrl) {
    EntranceConfig one;
    one.AddServer({"http://a/interface"});
    EntranceConfig two;
    two.AddServer({"http://primary/interface", "http://10.0.0.1/interface"});
    struct Case {
        const EntranceConfig* config;
        int index;
        const char* url;
    } cases[] = {
        {&one, 0, "http://a/interface"},       {&one, 1, "http://a/interface"},
        {&two, 0, "http://primary/interface"}, {&two, 1, "http://10.0.0.1/interface"},
        {&two, 2, "http://primary/interface"}, {&two, -1, "http://primary/interface"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.config->GetUrl(c.index), c.url) << c.index;
    EXPECT_EQ(EntranceConfig().GetUrl(0), "");
}

// Builds the release, pre-deploy and deploy records for the five tags, 15 in total. A server list
// must be present in every one without this test parsing any settings.
TEST(EntranceConfig, NewRecordsHaveResVerZero) {
    for (const char* tag : {"Lotus", "LotusK", "LotusT", "Cedar", "CedarK"}) {
        GamesCfgUtil selector(tag);
        for (const EntranceConfig& record :
             {selector.getReleaseServerCfg(), selector.getPreDeployServerCfg(),
              selector.getDeployServerCfg()}) {
            EXPECT_EQ(record.ResVer, 0) << tag;
            EXPECT_FALSE(record.UpgradeServers.empty()) << tag;
        }
    }
}

}  // namespace
}  // namespace host
