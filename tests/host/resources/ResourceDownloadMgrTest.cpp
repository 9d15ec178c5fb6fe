/*
 * Runs ResourceDownloadMgr against real manifests, files and a test content server, and checks its
 * answers, callbacks, logs and what it leaves on disk. Most tests describe bundles as a table of
 * checksums, write it out as the packaged, downloaded and standard manifests, run LoadCfg, and
 * only then query the manager or start a download. Downloads are routines, so a test that starts
 * one has to pump frames until a callback arrives. The manager is a singleton with static hooks,
 * and the run mode is global too, so the fixture disposes the manager and resets its hooks around
 * each test. The last test forks a process and kills it to check that the saved download record
 * survives.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "DownloadFixture.h"
#include "engine/asset/Asset.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UiComponents.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceDownloadUi.h"
#include "host/resources/ScriptEventHook.h"

namespace {

using download_test::DownloadFixture;
using host::DownloadEventType;
using host::DynamicResData;
using host::ResManifest;
using host::ResourceDownloadMgr;
using host::VerifyAssetsBundleReturnType;
namespace fs = std::filesystem;

// One bundle as the three manifests may know it: the checksum text in each (empty: absent).
struct Bundle {
    std::string name;
    // Checksums stay as text because the manager's inputs are text: a value such as "01" has to
    // reach it unchanged.
    std::string standard, downloaded, packaged;
};

// Fixture that owns what the manager's hooks read and write: the trusted checksum of the standard
// manifest and the list of script events. The hooks capture this object, so they must not outlive
// it.
class ResourceDownloadMgrTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        // Drops any instance made earlier, so that no test starts with manifests or a run loaded
        // by another.
        ResourceDownloadMgr::Dispose();
        // Just the first hook is filled. It reads storedCrc when called, not now, so a test can
        // change the trusted value after SetUp and before LoadCfg.
        ResourceDownloadMgr::SetHooks({[this] { return storedCrc; }, {}, {}, {}, {}, {}, {}});
        host::ScriptEventHook::Set(
            [this](const std::string& name, const host::ScriptEventHook::Fields& fields) {
                // Keeps the value of the first field only, giving entries such as
                // "abDownloadError:message"; an event without fields ends in the bare colon.
                scriptEvents.push_back(name + ":" + (fields.empty() ? "" : fields[0].second));
            });
    }
    // Both hooks hold a pointer to this fixture, so they are cleared here before the object goes
    // away.
    void TearDown() override {
        ResourceDownloadMgr::Dispose();
        ResourceDownloadMgr::SetHooks({});
        host::ScriptEventHook::Set({});
        DownloadFixture::TearDown();
    }

    // The "v1/" path is the same one WriteManifests puts in the standard manifest, and the server
    // tests store their files under server/v1/ to match it.
    static DynamicResData Record(const std::string& name, const std::string& crc, int size = 0) {
        return {name, host::BundleFileName::ResName(name), crc, "v1/", size};
    }
    // Writes the three manifests for the bundles (the standard one with `domain`) and trusts
    // the standard manifest's text.
    void WriteManifests(const std::vector<Bundle>& bundles, const std::string& domain = "d/") {
        // The three manifests are built side by side; a bundle joins only those for which its
        // checksum text is not empty.
        host::DynamicResMap packaged, downloaded;
        host::ResCrcTempData standard{domain, {}};
        for (const Bundle& b : bundles) {
            if (!b.packaged.empty()) packaged.Set(Record(b.name, b.packaged));
            if (!b.downloaded.empty()) {
                downloaded.Set(Record(b.name, b.downloaded));
                // A downloaded bundle also gets a file, but its text "old" does not match the
                // recorded checksum. Tests that open the bundle must overwrite it. Packaged
                // bundles get no file at all.
                dir.Write("writable/resdata/" + host::BundleFileName::ResName(b.name), "old");
            }
            if (!b.standard.empty()) {
                host::ResFileTempData entry;
                entry.Name = b.name;
                entry.FileName = host::BundleFileName::ResName(b.name);
                entry.FilePath = "v1/";
                entry.FileCrc = b.standard;
                // Every standard entry claims 100 bytes whatever the real file holds, so expected
                // totals are 100 per bundle to download: 500 for five, 300 for three.
                entry.FileSize = 100;
                standard.data.push_back(entry);
            }
        }
        dir.Write("packaged/constRes.dat", ResManifest::WriteResList(packaged));
        dir.Write("writable/downloadRes.dat", ResManifest::WriteResList(downloaded));
        // The checksum must come from the very string that is written; LoadCfg compares it with
        // the file's text and refuses even one extra space.
        const std::string text = ResManifest::WriteResCrc(standard);
        dir.Write("writable/res_crc.txt", text);
        storedCrc = ResManifest::CrcText(text);
    }
    // Runs LoadCfg to its end: "finish", "error" or "" (neither).
    std::string LoadCfg() {
        // Callbacks append instead of assigning, so a second call or a mix of both would show up
        // as "finishfinish" or "finisherror" and fail the comparison.
        std::string outcome;
        auto& mgr = ResourceDownloadMgr::Instance();
        auto handle = engine::RoutineScheduler::Start(
            0, mgr.LoadCfg([&] { outcome += "finish"; }, [&] { outcome += "error"; }));
        // LoadCfg is a routine and may need several frames; the outcome is final only when the
        // scheduler no longer runs it.
        EXPECT_TRUE(RunUntil([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
        return outcome;
    }

    // Text the manager receives as the trusted checksum of res_crc.txt. WriteManifests sets it;
    // tests change the file or this value to make the two disagree.
    std::string storedCrc;
    // Script events in the order they were raised, so a test can check both their text and that no
    // extra one was sent.
    std::vector<std::string> scriptEvents;
};

// Covers each combination of the three checksums and then repeats some queries in the other run
// modes. The standard manifest says what is current; a recorded download is weighed before the
// package copy.
TEST_F(ResourceDownloadMgrTest, NeedUpgradeWeighsTheThreeManifests) {
    WriteManifests({
        {"a.ab", "1", "1", ""},   // downloaded and current
        {"b.ab", "1", "2", "1"},  // stale download: downloads again even though the package fits
        {"c.ab", "1", "", "1"},   // the package copy is current
        {"d.ab", "1", "", "2"},   // the package copy is stale
        {"e.ab", "1", "", ""},    // known only to the server
        {"f.ab", "", "1", "1"},   // unknown to the standard manifest
        {"g.ab", "01", "", "1"},  // a leading zero never matches
    });
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    EXPECT_EQ(mgr.domain(), "d/");
    using enum host::UpgradeNeed;
    const struct {
        const char* name;
        host::UpgradeNeed need;
        const char* root;  // where GetRealFilePath points: "writable", "packaged" or ""
    } cases[] = {
        {"a.ab", UseLocal, "writable"}, {"b.ab", Download, "writable"},
        {"c.ab", UseLocal, "packaged"}, {"d.ab", Download, "packaged"},
        {"e.ab", Download, ""},         {"f.ab", Unknown, ""},
        {"g.ab", Download, "packaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DynamicResData> record;
        EXPECT_EQ(mgr.NeedUpgrade(c.name, record), c.need);
        // The record is filled whenever the standard manifest knows the bundle, also when the
        // answer is UseLocal; only Unknown leaves it empty.
        EXPECT_EQ(record.has_value(), c.need != Unknown);
        const std::string root = std::string(c.root).empty() ? "" : dir.str() + c.root + "/";
        // The path tells which copy exists, not whether it is current: d.ab needs a download and
        // still resolves to the package. f.ab resolves to nothing although both local manifests
        // list it, because the standard one does not.
        EXPECT_EQ(mgr.GetRealFilePath(c.name),
                  root.empty() ? "" : root + "resdata/" + host::BundleFileName::ResName(c.name));
    }
    EXPECT_TRUE(
        capture.Contains(engine::LogSeverity::Error, "NeedUpgrade ab资源版本中未定义:f.ab"));
    EXPECT_TRUE(capture.Contains("资源:b.ab,服务端 crc:1,本地 crc:2"));
    EXPECT_TRUE(capture.Contains("资源:d.ab,服务端 crc:1,安装包内 crc:2"));
    EXPECT_TRUE(capture.Contains("安装包内未找到资源:e.ab"));
    // NeedUpgrade tells the scripts; GetRealFilePath only logs.
    EXPECT_EQ(scriptEvents, (std::vector<std::string>{"abDownloadError:资源f.ab加载异常，请重试"}));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "ab资源版本中未定义:f.ab"));

    // "Deploy" builds hide the name from the scripts.
    scriptEvents.clear();
    host::GameMgr::RunModeData().Entrance = "Deploy";
    // The overload without a record gives the same answer and also raises the event.
    EXPECT_EQ(mgr.NeedUpgrade("f.ab"), Unknown);
    EXPECT_EQ(scriptEvents, (std::vector<std::string>{"abDownloadError:资源加载异常，请重试"}));

    // Packaged content only: the package manifest alone decides.
    host::GameMgr::RunModeData().ResourceMode = "StreamingAssetsSystem";
    EXPECT_EQ(mgr.NeedUpgrade("d.ab"), UseLocal);
    EXPECT_EQ(mgr.NeedUpgrade("e.ab"), Unknown);
    EXPECT_EQ(mgr.GetRealFilePath("d.ab"),
              dir.str() + "packaged/resdata/" + host::BundleFileName::ResName("d.ab"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "资源e.ab不存在,请重新编译"));
    // Loose files: nothing to verify.
    host::GameMgr::RunModeData().ResourceMode = "FileSystem";
    EXPECT_EQ(mgr.GetRealFilePath("a.ab"), "");
}

// Follows a bundle from its record to the opened file. The checksum comes from the record, the
// bytes from disk, and the bundle opens only if they agree.
TEST_F(ResourceDownloadMgrTest, LoadCheckedBundleChecksTheFileAgainstItsRecord) {
    engine::BundleWriter writer;
    writer.Add("Assets/Res/Config/notes.txt", "hello");
    const auto bytes = writer.ToBytes();
    ASSERT_TRUE(bytes);
    const std::string crc = std::to_string(host::CrcUtil::Crc32(*bytes));
    // Flipping the lowest bit gives a number that is well formed but certain to differ from the
    // real checksum.
    const std::string other = std::to_string(host::CrcUtil::Crc32(*bytes) ^ 1);
    WriteManifests({
        {"down.ab", crc, crc, ""},              // downloaded, intact
        {"pack.ab", crc, "", crc},              // packaged, intact
        {"changed.ab", other, other, ""},       // the file differs from its record
        {"zero.ab", "0" + crc, "0" + crc, ""},  // a record text that names no CRC
        {"missing.ab", crc, "", crc},           // recorded, but no file
        {"unknown.ab", "", crc, ""},            // unknown to the standard manifest
    });
    // Replaces the "old" placeholders with the real bundle, so changed.ab and zero.ab fail because
    // of their records and not because of broken contents.
    for (const char* name : {"down.ab", "changed.ab", "zero.ab"})
        dir.Write("writable/resdata/" + host::BundleFileName::ResName(name), *bytes);
    // Only pack.ab gets a package file, which leaves missing.ab with a valid record and nothing to
    // open.
    dir.Write("packaged/resdata/" + host::BundleFileName::ResName("pack.ab"), *bytes);
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    const struct {
        const char* name;
        std::optional<std::int64_t> crc;
        const char* error;  // nullptr: the bundle opens
    } cases[] = {
        {"down.ab", std::stoll(crc), nullptr},
        {"pack.ab", std::stoll(crc), nullptr},
        {"changed.ab", std::stoll(other), "fails its checksum"},
        {"zero.ab", -1, "fails its checksum"},
        {"missing.ab", std::stoll(crc), "cannot open bundle file"},
        {"unknown.ab", std::nullopt, "LoadCheckedBundle: no file for unknown.ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows expect the same message; without clearing, an error from an earlier row
        // could satisfy a later one.
        capture.Clear();
        EXPECT_EQ(mgr.GetRealFileCrc(c.name), c.crc);
        const auto bundle = mgr.LoadCheckedBundle(c.name);
        ASSERT_EQ(bundle != nullptr, c.error == nullptr);
        if (bundle) {
            // Asset names come back in lower case although the asset was added as
            // "Assets/Res/Config/notes.txt", and the bare file name is enough to load it.
            EXPECT_EQ(bundle->GetAllAssetNames(),
                      std::vector<std::string>{"assets/res/config/notes.txt"});
            EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("notes")->text(), "hello");
            bundle->Unload(false);
        } else {
            EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, c.error));
        }
    }
}

// For a download that differs from the standard manifest the package copy decides. If it matches
// the standard, the download is dropped; if it is stale too, the name is returned; if there is
// none, the bundle is left alone and not returned.
TEST_F(ResourceDownloadMgrTest, GetNeedUpgradeResRemovesDownloadsThePackageMatches) {
    WriteManifests({
        {"keep.ab", "1", "1", "1"},    // current download: kept
        {"stale1.ab", "5", "4", "5"},  // package current again: removed
        {"stale2.ab", "5", "4", "3"},  // package stale too: reported
        {"server.ab", "5", "4", ""},   // not packaged: neither
        {"stale3.ab", "7", "6", "7"},  // removed
    });
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    EXPECT_EQ(mgr.GetNeedUpgradeRes(), (std::vector<std::string>{"stale2.ab"}));

    auto fileOf = [&](const std::string& name) {
        return "writable/resdata/" + host::BundleFileName::ResName(name);
    };
    EXPECT_TRUE(Exists(fileOf("keep.ab")));
    EXPECT_FALSE(Exists(fileOf("stale1.ab")));
    EXPECT_FALSE(Exists(fileOf("stale3.ab")));
    EXPECT_TRUE(Exists(fileOf("stale2.ab")));
    // Reads the record back from disk, not from the manager, to prove that the removals were
    // saved. The remaining entries keep their order.
    const auto onDisk = ResManifest::ParseResList(dir.Read("writable/downloadRes.dat"));
    std::vector<std::string> names;
    for (const auto& r : onDisk.records)
        names.push_back(r.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"keep.ab", "stale2.ab", "server.ab"}));
    // With its download gone, the bundle resolves to the package copy at once, without another
    // LoadCfg.
    EXPECT_EQ(mgr.GetRealFilePath("stale1.ab"),
              dir.str() + "packaged/resdata/" + host::BundleFileName::ResName("stale1.ab"));
    EXPECT_TRUE(
        capture.Contains(engine::LogSeverity::Warning,
                         "服务端标准资源[5]和安装包内资源[5]一致,移除过时下载资源:stale1.ab"));
}

// Breaks one input at a time. Each step leaves the earlier checks passing, so that the refusal
// comes from the stage under test.
TEST_F(ResourceDownloadMgrTest, LoadCfgRefusesManifestsItCannotTrust) {
    WriteManifests({{"a.ab", "1", "", "1"}});
    // A standard manifest edited after the upgrade (one space added) fails its CRC.
    const std::string trusted = storedCrc;
    // A trailing space does not make the JSON invalid, so only the checksum comparison can reject
    // this text.
    dir.Write("writable/res_crc.txt", dir.Read("writable/res_crc.txt") + " ");
    EXPECT_EQ(LoadCfg(), "error");
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error,
                                 "res_crc.txt Crc验证失败,server:" + trusted + ",client:" +
                                     ResManifest::CrcText(dir.Read("writable/res_crc.txt"))));
    EXPECT_TRUE(ResourceDownloadMgr::Instance().standardResDatas().empty());

    // Trusted text that is no manifest.
    dir.Write("writable/res_crc.txt", "[1,2]");
    // The trusted value is moved along with the file so that the checksum passes and the parser is
    // reached. The text is valid JSON, but an array.
    storedCrc = ResManifest::CrcText("[1,2]");
    EXPECT_EQ(LoadCfg(), "error");
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "res_crc.txt 类型转换异常"));

    // No standard manifest: not an error, every bundle is then unknown.
    fs::remove(dir / "writable/res_crc.txt");
    // Starts again with a new manager, so nothing from the failed loads can affect the result.
    ResourceDownloadMgr::Dispose();
    EXPECT_EQ(LoadCfg(), "finish");
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "res_crc.txt内容为空"));
    EXPECT_EQ(ResourceDownloadMgr::Instance().NeedUpgrade("a.ab"), host::UpgradeNeed::Unknown);

    // No package manifest, or one that does not parse.
    for (const char* text : {"", "{not json"}) {
        if (*text) {
            dir.Write("packaged/constRes.dat", text);
        } else {
            fs::remove(dir / "packaged/constRes.dat");
        }
        EXPECT_EQ(LoadCfg(), "error") << text;
    }

    // Loose files: finish without reading anything.
    host::GameMgr::RunModeData().ResourceMode = "FileSystem";
    // The earlier loads may have logged the line searched for below. The broken package manifest
    // is still on disk, so finishing also shows that it was not read.
    capture.Clear();
    EXPECT_EQ(LoadCfg(), "finish");
    EXPECT_FALSE(capture.Contains("加载安装包资源配置文件"));
}

// Covers the cases that need no transfer. The callbacks must have run by the time the call
// returns, so no frames are pumped here.
TEST_F(ResourceDownloadMgrTest, VerifyWithoutDownloadsAnswersAtOnce) {
    WriteManifests({{"a.ab", "1", "1", ""}, {"b.ab", "2", "", "2"}, {"c.ab", "3", "", ""}});
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    std::vector<std::string> calls;
    auto complete = [&](VerifyAssetsBundleReturnType type) {
        calls.push_back("complete:" + std::to_string(static_cast<int>(type)));
    };
    auto fail = [&](const std::string& text) { calls.push_back("fail:" + text); };
    // The count is compared after each of the first two calls; an equal number shows that no
    // routine was left running.
    const int routines = engine::RoutineScheduler::Count();

    mgr.VerifyAndDownloadAssetsBundle({"a.ab", "b.ab"}, complete, fail);
    EXPECT_EQ(calls, (std::vector<std::string>{"complete:2"}));
    EXPECT_EQ(engine::RoutineScheduler::Count(), routines);

    // The second name is unknown: failAction once, the first is not downloaded.
    calls.clear();
    // c.ab alone would need a download, but one unknown name rejects the whole request before any
    // file is queued.
    mgr.VerifyAndDownloadAssetsBundle({"c.ab", "zz.ab"}, complete, fail);
    EXPECT_EQ(calls, (std::vector<std::string>{"fail:[zz.ab]"}));
    EXPECT_TRUE(mgr.readyDownResFiles().empty());
    EXPECT_EQ(engine::RoutineScheduler::Count(), routines);
    host::GameMgr::RunModeData().Entrance = "Deploy";
    calls.clear();
    // With "Deploy" the failure text is empty, hiding the bundle name just as the script event
    // does.
    mgr.VerifyAndDownloadAssetsBundle({"zz.ab"}, complete, fail);
    EXPECT_EQ(calls, (std::vector<std::string>{"fail:"}));
    // Only c.ab adds its 100 bytes: a.ab is current as a download and b.ab as a package copy.
    EXPECT_EQ(mgr.CalNeedDownloadSize({"a.ab", "b.ab", "c.ab"}), 100);

    host::GameMgr::RunModeData().ResourceMode = "FileSystem";
    calls.clear();
    // A name no manifest knows still completes when the content is loose files, since there is
    // nothing to compare it with.
    mgr.VerifyAndDownloadAssetsBundle({"zz.ab"}, complete, fail);
    EXPECT_EQ(calls, (std::vector<std::string>{"complete:0"}));
}

// Five stale bundles served by the content server; the third one's bytes arrive wrong.
TEST_F(ResourceDownloadMgrTest, ChecksumMismatchOnTheThirdOfFiveKeepsTheFirstTwoRecorded) {
    const std::string name3 = host::BundleFileName::ResName("b3.ab");
    // The fault is keyed by request path, so it hits b3.ab on every attempt. The path is "/v1/"
    // plus the file name because the address is the domain, the entry's path and its file name
    // joined.
    const std::string base =
        StartServer(R"({"paths":{"/v1/)" + name3 + R"(":{"wrongBytes":true}}})");
    std::vector<Bundle> bundles;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "b" + std::to_string(i) + ".ab";
        const std::string contents = Bytes(20000 + i, 20 + i);
        dir.Write("server/v1/" + host::BundleFileName::ResName(name), contents);
        // Only the standard checksum is set, so all five bundles need a download.
        bundles.push_back({name, std::to_string(Crc(contents)), "", ""});
    }
    WriteManifests(bundles, base);
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    std::vector<std::string> calls;
    bool started = false;
    mgr.VerifyAndDownloadAssetsBundle(
        {"b1.ab", "b2.ab", "b3.ab", "b4.ab", "b5.ab"},
        [&](VerifyAssetsBundleReturnType type) {
            calls.push_back("complete:" + std::to_string(static_cast<int>(type)));
        },
        [&](const std::string& text) { calls.push_back("fail:" + text); }, [&] { started = true; },
        [&](const std::string& text) { calls.push_back("error:" + text); },
        [&](int, int, float, const std::string&) {});
    // The start callback runs inside the call, before any frame has been pumped.
    EXPECT_TRUE(started);
    EXPECT_EQ(mgr.downTotalSize(), 500);
    ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }));
    // Extra frames let later callbacks arrive, so the comparison below would also catch a surplus
    // one.
    Frames(5);
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "fail:[b3.ab]", "error:资源[b3.ab]下载异常，请检查网络环境或点击确定重试"}));
    EXPECT_TRUE(mgr.readyDownResFiles().empty());

    // A bundle is recorded after it has passed its checksum, one at a time, so a failure loses
    // none of the earlier work. The saved size is 0 although the standard entry says 100.
    const auto record = ResManifest::ParseResList(dir.Read("writable/downloadRes.dat"));
    ASSERT_EQ(record.records.size(), 2u);
    EXPECT_EQ(record.records[0], (DynamicResData{"b1.ab", host::BundleFileName::ResName("b1.ab"),
                                                 bundles[0].standard, "v1/", 0}));
    EXPECT_EQ(record.records[1].Name, "b2.ab");
    // The run stops at the first failure; the files queued behind it are never requested.
    EXPECT_EQ(Requests("/v1/" + host::BundleFileName::ResName("b4.ab")), 0);
    EXPECT_EQ(Requests("/v1/" + host::BundleFileName::ResName("b5.ab")), 0);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "ab:b3.ab, client:["));

    // A retry downloads only what is still stale (b3 keeps failing: its fault is per path) and
    // keeps its callbacks.
    calls.clear();
    // Takes no arguments: the names and callbacks of the failed run are used again. The list is
    // read as soon as the first callback arrives, without the extra frames used above, so it holds
    // the fail call alone.
    mgr.ReverifyAssetsBundle();
    ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"fail:[b3.ab]"}));
    // Counts cover both runs: b1.ab was fetched once and is now current, b3.ab was fetched once in
    // each run.
    EXPECT_EQ(Requests("/v1/" + host::BundleFileName::ResName("b1.ab")), 1);
    EXPECT_EQ(Requests("/v1/" + name3), 2);
}

// A run without a progress callback drives the download screen: shown with the manager's
// count and speed, and on a 500 its error panel names the bundle.
TEST_F(ResourceDownloadMgrTest, RunWithoutProgressCallbackDrivesTheDownloadScreen) {
    engine::RegisterUiComponents();
    host::ResourceDownloadUi::Register();
    // The screen's state is static and not reset by the fixture, so it is cleared before use and
    // again at the end.
    host::ResourceDownloadUi::isShow = false;
    host::ResourceDownloadUi::s_instance = nullptr;
    // The first hook supplies the screen's prefab, parsed from the file named by
    // DOWNLOAD_LAYER_PREFAB. It has to be in place before the run first shows the screen.
    host::ResourceDownloadUi::SetHooks({[](const std::string& name) {
                                            std::ifstream in(DOWNLOAD_LAYER_PREFAB);
                                            return std::make_shared<engine::TemplateAsset>(
                                                name, nlohmann::json::parse(in));
                                        },
                                        {}});
    host::ResourceDownloadUi::InstallHooks();
    engine::GameObject::CreateUi("Canvas");

    const std::string bad = host::BundleFileName::ResName("b2.ab");
    const std::string base = StartServer(R"({"paths":{"/v1/)" + bad + R"(":{"status":500}}})");
    std::vector<Bundle> bundles;
    for (int i = 1; i <= 2; ++i) {
        const std::string name = "b" + std::to_string(i) + ".ab";
        const std::string contents = Bytes(30000 + i, 40 + i);
        dir.Write("server/v1/" + host::BundleFileName::ResName(name), contents);
        bundles.push_back({name, std::to_string(Crc(contents)), "", ""});
    }
    WriteManifests(bundles, base);
    ASSERT_EQ(LoadCfg(), "finish");
    std::vector<std::string> fails;
    // The start, error and progress callbacks are all left empty, which is what hands the
    // reporting to the screen.
    ResourceDownloadMgr::Instance().VerifyAndDownloadAssetsBundle(
        {"b1.ab", "b2.ab"}, [](VerifyAssetsBundleReturnType) {},
        [&](const std::string& text) { fails.push_back(text); }, {}, {}, {});
    ASSERT_TRUE(RunUntil([&] { return !fails.empty(); }));
    // The fail callback comes before the error report, as the previous test shows, so a few more
    // frames are needed for the panel to appear.
    Frames(3);
    auto* screen = host::ResourceDownloadUi::Instance();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->gameObject()->activeSelf());
    // The manager's count of the file in progress (the last one reported) and its speed.
    EXPECT_NE(screen->txtMsg->text().find("/2\r\n"), std::string::npos) << screen->txtMsg->text();
    EXPECT_TRUE(screen->txtMsg->text().ends_with("/S")) << screen->txtMsg->text();
    EXPECT_TRUE(screen->errorNode->activeSelf());
    EXPECT_EQ(screen->txtErrorMsg->text(), "资源[b2.ab]下载异常，请检查网络环境或点击确定重试");
    host::ResourceDownloadUi::SetHooks({});
    host::ResourceDownloadUi::s_instance = nullptr;
}

// Follows a successful run from start to saved record, including a second request made while it is
// busy.
TEST_F(ResourceDownloadMgrTest, RunDownloadsRecordsAndReportsProgress) {
    // At 400000 bytes per second the 200000 bytes of r1.ab take about half a second, long enough
    // for progress reports and for the second request to find the run still active.
    const std::string base = StartServer(R"({"requests":[{"rateBytesPerSec":400000}]})");
    std::vector<Bundle> bundles;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "r" + std::to_string(i) + ".ab";
        const std::string contents = Bytes(i == 1 ? 200000 : 5000, 40 + i);
        dir.Write("server/v1/" + host::BundleFileName::ResName(name), contents);
        // r2.ab starts with an outdated download, so its record must be replaced, while the other
        // two are added.
        bundles.push_back({name, std::to_string(Crc(contents)), i == 2 ? "9" : "", ""});
    }
    WriteManifests(bundles, base);
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    std::optional<VerifyAssetsBundleReturnType> result;
    int progressCalls = 0;
    float lastFraction = 0;
    mgr.VerifyAndDownloadAssetsBundle(
        {"r1.ab", "r2.ab", "r3.ab"}, [&](VerifyAssetsBundleReturnType type) { result = type; }, {},
        {}, {},
        [&](int done, int total, float fraction, const std::string& speed) {
            ++progressCalls;
            EXPECT_EQ(total, 300);
            EXPECT_LE(done, total);
            // The fraction covers the whole run, so it must not fall back when the next file
            // begins.
            EXPECT_GE(fraction, lastFraction);
            lastFraction = fraction;
            EXPECT_FALSE(speed.empty());
        });
    // A second run that needs a download is refused while this one runs.
    bool refusedCalled = false;
    mgr.VerifyAndDownloadAssetsBundle(
        {"r3.ab"}, [&](VerifyAssetsBundleReturnType) { refusedCalled = true; }, {});
    // A refused request gets no completion call; the log entry is its only trace, and the first
    // run goes on undisturbed.
    EXPECT_FALSE(refusedCalled);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "当前有资源正在下载中"));

    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, VerifyAssetsBundleReturnType::DOWNLOAD);
    EXPECT_GT(progressCalls, 0);
    EXPECT_TRUE(mgr.readyDownResFiles().empty());
    for (const Bundle& b : bundles) {
        // No LoadCfg in between: the run updates the manager's own records as well as the file on
        // disk.
        EXPECT_EQ(mgr.NeedUpgrade(b.name), host::UpgradeNeed::UseLocal) << b.name;
        EXPECT_EQ(mgr.GetRealFilePath(b.name),
                  Writable() + "resdata/" + host::BundleFileName::ResName(b.name));
    }
    const auto record = ResManifest::ParseResList(dir.Read("writable/downloadRes.dat"));
    // Three entries and not four, because the new r2.ab record took the place of the old one.
    ASSERT_EQ(record.records.size(), 3u);
    for (const auto& r : record.records)
        EXPECT_EQ(r.Size, 0);

    // A bundle that is current needs no second download: VerifyAssetsBundle ends at once.
    bool ended = false;
    engine::RoutineScheduler::Start(0, [&]() -> engine::Routine {
        co_await mgr.VerifyAssetsBundle("r1.ab");
        ended = true;
    });
    // No frame is pumped between Start and this check, so the routine must have run to its end
    // inside Start.
    EXPECT_TRUE(ended);
}

// Elapsed time is in milliseconds: 3 * 1048576 bytes in 2000 ms is 1.5 * 1048576 per second, shown
// as "1.50M". Rates of 1024 or less, and times that are zero or negative, give "1024B".
TEST_F(ResourceDownloadMgrTest, SpeedTexts) {
    const struct {
        std::int64_t bytes, elapsed;
        const char* text;
    } cases[] = {
        {3 * 1048576, 2000, "1.50M"}, {1024, 1000, "1024B"},
        {10, 1000, "1024B"},          {2048, 1000, "2.00K"},
        {5000, 0, "1024B"},           {5000, -86000000, "1024B"},  // across local midnight
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourceDownloadMgr::SpeedText(c.bytes, c.elapsed), c.text)
            << c.bytes << "/" << c.elapsed;

    // Through ProgressHandle with a clock: a transfer that started just before midnight.
    std::int64_t now = 86399990;
    // SetHooks replaces the whole set, so the checksum hook is passed again; LoadCfg below still
    // needs it. The last hook is the clock.
    ResourceDownloadMgr::SetHooks(
        {[this] { return storedCrc; }, {}, {}, {}, {}, {}, [&] { return now; }});
    // The file starts (and fails: nothing listens on port 1) just before midnight.
    WriteManifests({{"m.ab", "1", "", ""}}, "http://127.0.0.1:1/");
    ASSERT_EQ(LoadCfg(), "finish");
    auto& mgr = ResourceDownloadMgr::Instance();
    bool failed = false;
    // The run is needed for its side effect: it stores the start time that the direct
    // ProgressHandle calls below measure from.
    mgr.VerifyAndDownloadAssetsBundle(
        {"m.ab"}, [](VerifyAssetsBundleReturnType) {}, [&](const std::string&) { failed = true; });
    ASSERT_TRUE(RunUntil([&] { return failed; }));
    const DynamicResData record = Record("m.ab", "1", 10);
    now = 86399999;  // 10 ms after the start
    mgr.ProgressHandle(record, 1, DownloadEventType::DOWNLOAD, 0.5f, 10240);
    EXPECT_EQ(mgr.lastSpeed(), "1,000.00K");
    // Elapsed time is now 5 - 86399990, a negative number, so the speed falls back to "1024B" in
    // spite of the 5 MiB received.
    now = 5;  // just after midnight
    mgr.ProgressHandle(record, 1, DownloadEventType::DOWNLOAD, 0.5f, 5 * 1048576);
    EXPECT_EQ(mgr.lastSpeed(), "1024B");
}

// A child process rewrites a large download record in a loop and is killed at some moment;
// what is left on disk is always one whole record.
TEST_F(ResourceDownloadMgrTest, CrashWhileWritingTheRecordLeavesAReadableRecord) {
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        // Without this the wait below would end at once on the previous attempt's file, before the
        // new child had written anything.
        fs::remove(dir / "writable/downloadRes.dat");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child must not fall through into the parent's checks, so it loops until the signal
        // ends it. After the fork it has its own copy of the manager, and the two processes share
        // only the files on disk.
        if (child == 0) {
            auto& mgr = ResourceDownloadMgr::Instance();
            for (int round = 0;; ++round) {
                // The first round makes the record grow by one name per save; later rounds change
                // only the checksums, so a kill can land in either kind of write.
                for (int i = 0; i < 3000; ++i)
                    mgr.SaveDownloadCfg(
                        Record("bundle" + std::to_string(i) + ".ab", std::to_string(round)));
                // 3000 writes per round; the record of every write is consistent in itself.
            }
            _exit(0);
        }
        // Once the first record is there, let it write for a while, then kill it in the
        // middle of something.
        const auto waitStart = std::chrono::steady_clock::now();
        // The ten-second limit keeps a child that never writes from hanging the test; the Exists
        // check further down then reports it.
        while (!Exists("writable/downloadRes.dat") &&
               std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Waits of 30, 47, 64 ms and so on up to 115 ms make the kill land at a different point in
        // each attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + attempt * 17));
        // SIGKILL cannot be caught, so the child gets no chance to finish a write or tidy up.
        kill(child, SIGKILL);
        int status = 0;
        // Waiting also guarantees that the child is gone and can no longer change the file while
        // it is read below.
        waitpid(child, &status, 0);
        // Makes sure the child died from the signal; one that had ended by itself would prove
        // nothing about interrupted writes.
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_TRUE(Exists("writable/downloadRes.dat"));
        const auto list = ResManifest::ParseResList(dir.Read("writable/downloadRes.dat"));
        // A file cut off in the middle would not parse as a list of records, so the kind is
        // checked before the contents.
        ASSERT_EQ(list.kind, ResManifest::ListKind::Records);
        ASSERT_FALSE(list.records.empty());
        // Records come in the order they were first written, none missing in between.
        for (std::size_t i = 0; i < list.records.size(); ++i)
            EXPECT_EQ(list.records[i].Name, "bundle" + std::to_string(i) + ".ab");
        // The temporary files of interrupted writes never replace the record.
    }
}

}  // namespace
