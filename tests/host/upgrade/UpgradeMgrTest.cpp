// UpgradeMgr against the real local entrance server (hostdev entrance), frame by frame on the
// virtual clock: every status of the version answer, the entrance attempts and the retry
// dialog, the gateway query with its connection test and its limit, and the downloads that
// follow (served from file:// addresses of the test folder).

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/SceneManager.h"
#include "host/config/GamesCfgUtil.h"
#include "host/config/Settings.h"
#include "host/core/GameMgr.h"
#include "host/http/WebHttpSender.h"
#include "host/resources/DownloadInstallerMgr.h"
#include "host/resources/DownloadMgr.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/upgrade/UpgradeDialogLayer.h"
#include "host/upgrade/UpgradeLayer.h"
#include "host/upgrade/UpgradeMgr.h"
#include "host/upgrade/UpgradePresenter.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/_c.h"
#include "support/ChildProcess.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

namespace host {
namespace {

using testing_support::ChildProcess;
using testing_support::LoopbackPort;
using testing_support::TempDir;

// A zip archive holding one file.
std::string ZipOf(const std::string& name, const std::string& contents) {
    // Builds the archive in memory: zip_close writes it into the `sink` buffer, which is then
    // opened as a source and read back.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the sink. This extra one keeps the buffer
    // alive for reading, and the zip_source_free at the end releases it.
    zip_source_keep(sink);
    zip_t* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
    // The last argument 0 leaves the bytes in the caller's hands. They are read only when the
    // archive is closed, so `contents` has to live until then.
    zip_source_t* data = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    zip_close(archive);
    zip_source_open(sink);
    zip_source_seek(sink, 0, SEEK_END);
    // The position after seeking to the end is the size of the archive. The seek back to the start
    // has to come before the read.
    std::string out(static_cast<std::size_t>(zip_source_tell(sink)), '\0');
    zip_source_seek(sink, 0, SEEK_SET);
    zip_source_read(sink, out.data(), out.size());
    zip_source_close(sink);
    zip_source_free(sink);
    return out;
}

// Keeps the history of texts, so a test can ask for a message that has long been replaced on the
// screen.
struct RecordingPresenter : UpgradePresenter {
    void Progress(const std::string&, const std::string& msg, float) override {
        // Progress is reported again while the bar moves, so an unchanged text is stored once in a
        // row. It is stored again if it returns after a different one.
        if (messages.empty() || messages.back() != msg) messages.push_back(msg);
    }
    void Dialog(const std::string& text, const std::vector<PresentedButton>&) override {
        dialogs.push_back(text);
    }
    void DialogClosed() override {}
    bool SawMessage(const std::string& msg) const {
        return std::find(messages.begin(), messages.end(), msg) != messages.end();
    }
    std::vector<std::string> messages;
    std::vector<std::string> dialogs;
};

// Runs UpgradeMgr with real layers, a real server process and recorded side effects. A test starts
// its servers, names their URLs with UseEntrances, stores a dynamic configuration if it needs one,
// and only then calls StartUpgrade. From there it alternates between Pump, which lets frames pass
// until something has happened, and clicks on the dialog.
class UpgradeMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table tests run SetUp again per case: each case starts with an empty folder.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "packaged");
        std::filesystem::create_directories(dir / "writable");
        std::filesystem::create_directories(dir / "server");
        engine::PlatformInfo::SetFolders((dir / "data").string(), (dir / "packaged").string(),
                                         (dir / "writable").string());
        engine::PlatformInfo::SetOpenURLRecordOnly(true);
        engine::PlatformInfo::ClearOpenedURLs();
        FileUtils::Dispose();
        ASSERT_TRUE(engine::Prefs::Open((dir / "prefs.db").string()));
        // The fixture object lives on when a table test calls SetUp again, so counters and lists
        // are emptied here and do not rely on their initial values.
        restarts = exits = monitorChanges = 0;
        toasts.clear();
        installs.clear();
        presenter = std::make_shared<RecordingPresenter>();
        UpgradePresenter::Set(presenter);

        app = std::make_unique<engine::App>();
        layer = UpgradeLayer::Build(nullptr);
        dialog = UpgradeDialogLayer::Build(nullptr);
        // GameMgr's routines run on this component. TearDown takes it out again before the App
        // goes.
        GameMgr::Instance().SceneRunner = engine::Ref<engine::Component>(layer);
        // Selects the entrance list that UseEntrances fills in.
        GameMgr::RunModeData().Entrance = "Deploy";

        // Drops the manager of an earlier test. Its state survives Init and Start, as the gateway
        // limit test shows, so starting it again would not be enough.
        UpgradeMgr::Dispose();
        // Restart, exit and installation are only counted or noted here. The lambdas hold `this`,
        // so TearDown has to replace them before the fixture is gone.
        UpgradeMgr::Hooks hooks;
        hooks.restartApp = [this] { ++restarts; };
        hooks.exitApp = [this] { ++exits; };
        hooks.monitorChanged = [this] { ++monitorChanges; };
        hooks.toast = [this](const std::string& msg) { toasts.push_back(msg); };
        hooks.installPackage = [this](const std::string& path) { installs.push_back(path); };
        UpgradeMgr::SetHooks(hooks);
    }

    void TearDown() override {
        // Routines are stopped first, as they could otherwise go on using the managers and layers
        // taken down below.
        engine::RoutineScheduler::Clear();
        UpgradeMgr::Dispose();
        UpgradeMgr::SetHooks({});
        DownloadMgr::Dispose();
        DownloadInstallerMgr::Dispose();
        ResourceDownloadMgr::Dispose();
        ResourceMgr::Dispose();
        GameMgr::Instance().SceneRunner = nullptr;
        app.reset();
        // A server that does not end with exit code 0 fails the test, and its output is shown.
        for (auto& server : servers)
            EXPECT_EQ(server->Stop(), 0) << server->Output();
        servers.clear();
        UpgradePresenter::Set(nullptr);
        WebHttpSender::ResetServerUrl();
        Settings::Reset();
        GamesCfgUtil::Dispose();
        // The database file lies in the test folder, which the next SetUp of a table test empties,
        // so it is closed here.
        engine::Prefs::Close();
        engine::PlatformInfo::SetOpenURLRecordOnly(false);
        FileUtils::Dispose();
    }

    // Starts an entrance server with the scenario; returns its entrance URL.
    std::string StartServer(const std::string& scenario) {
        // Servers are numbered in the order they are started, and Requests takes the same number.
        const std::string name = "server" + std::to_string(servers.size());
        dir.Write(name + ".json", scenario);
        servers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{HOSTDEV_PATH, "entrance", "--port", "0", "--scenario",
                                     (dir / (name + ".json")).string(), "--log",
                                     (dir / (name + ".log")).string()},
            (dir / (name + ".out")).string()));
        // Port 0 lets the system pick a free port, so the real one is known only once the server
        // reports that it is listening.
        const int port = servers.back()->WaitForListeningPort();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string does not allow.
        EXPECT_NE(port, 0) << servers.back()->Output();
        return "http://127.0.0.1:" + std::to_string(port) + "/interface";
    }

    // The requests one server received, as {"action", "request"} lines.
    std::vector<nlohmann::json> Requests(int server, const std::string& action = "") const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(dir / ("server" + std::to_string(server) + ".log"));
        // A log that does not exist yet yields no lines and so an empty list, which lets a test
        // check that a server was never asked.
        for (std::string line; std::getline(in, line);) {
            auto json = nlohmann::json::parse(line);
            if (action.empty() || json["action"] == action) lines.push_back(json);
        }
        return lines;
    }

    // The Deploy record of the variant gets these entrance URLs.
    void UseEntrances(const std::vector<std::string>& urls) {
        // The first entry opens its quote directly and the later ones get a comma before it, so
        // URLs a and b give deploy = ["a", "b"]. Their order is the order of the entrance index.
        std::string toml = "[family.lotus]\ndeploy = [";
        for (std::size_t i = 0; i < urls.size(); ++i)
            toml += (i ? ", \"" : "\"") + urls[i] + "\"";
        toml += "]\n";
        auto result = Settings::Parse(toml, "test");
        ASSERT_TRUE(result.ok) << result.message();
    }

    void StoreDynamicCfg(const DynamicCfg& cfg) {
        dir.Write("writable/dynamicCfgData.dat", cfg.ToJson());
    }

    UpgradeMgr& StartUpgrade() {
        auto& mgr = UpgradeMgr::Instance();
        // Both layers are handed over before Init and Start, as the upgrade reports its progress
        // and opens its dialogs through them.
        mgr.UpgradeLayer = layer;
        mgr.DialogLayer = dialog;
        mgr.Init();
        mgr.Start();
        return mgr;
    }

    // Runs frames of 5 ms of game time (1 ms of real time each) until `done` holds.
    template <typename Pred>
    bool Pump(Pred done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            // Tested before each frame and once more after the last, so a condition that already
            // holds costs no frame. The default of 3000 frames is 15 s of game time and at least 3
            // s of real time, in which server and downloads do their work.
            if (done()) return true;
            app->Step(1, 0.005f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void Frames(int n) {
        // The condition never holds, so exactly n frames pass; 100 of them are half a second of
        // game time.
        Pump([] { return false; }, n);
    }

    bool SawDialog(const std::string& text) const {
        // Compares whole texts over all dialogs shown since the list was last emptied, not only
        // the latest.
        return std::find(presenter->dialogs.begin(), presenter->dialogs.end(), text) !=
               presenter->dialogs.end();
    }

    TempDir dir;
    std::vector<std::unique_ptr<ChildProcess>> servers;
    std::shared_ptr<RecordingPresenter> presenter;
    std::unique_ptr<engine::App> app;
    UpgradeLayer* layer = nullptr;
    UpgradeDialogLayer* dialog = nullptr;
    int restarts = 0;
    int exits = 0;
    int monitorChanges = 0;
    std::vector<std::string> toasts;
    std::vector<std::string> installs;
};

TEST_F(UpgradeMgrTest, CurrentClientWithAndWithoutStoredGateway) {
    struct Case {
        const char* name;
        bool storedGateway;
        bool notice;
    };
    for (const Case& c :
         {Case{"stored gateway", true, false}, Case{"gateway query", false, true}}) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each row first undoes the previous setup
        // and then makes its own. The last row's setup is undone by the framework's own TearDown.
        TearDown();
        SetUp();
        // A port that accepts connections, so the connection test for the gateway succeeds.
        LoopbackPort gateway(true);
        nlohmann::ordered_json answer = {{"status", 1},
                                         {"cfgVer", 5},
                                         {"dbVer", 6},
                                         {"resVer", 7},
                                         {"clientVerStr", "1.2.3"},
                                         {"tester", 1},
                                         {"cfgData", "{\"k\":1}"},
                                         {"ip", "127.0.0.1"}};
        if (c.notice) answer["notice"] = "维护公告";
        nlohmann::ordered_json scenario = {
            {"version", {{{"data", answer}}}},
            {"gateway", {{{"data", {{"tag", 9}, {"ip", "127.0.0.1"}, {"port", gateway.port()}}}}}}};
        UseEntrances({StartServer(scenario.dump())});
        if (c.storedGateway) {
            // A gateway stored under tag 3 makes the query needless. The other row has nothing
            // stored, asks with tag 0 and receives tag 9.
            DynamicCfg stored;
            stored.InitUpdateGateway(3, "127.0.0.1", gateway.port());
            StoreDynamicCfg(stored);
        }

        auto& mgr = StartUpgrade();
        // The two flags become true independently, and the scene would be loaded only when both
        // hold.
        ASSERT_TRUE(Pump([&] { return layer->GatewayFinished && layer->NoticeFinished; }))
            << "last message: " << (presenter->messages.empty() ? "" : presenter->messages.back());

        EXPECT_EQ(mgr.serverStatus, 1);
        EXPECT_TRUE(mgr.IsTester);
        EXPECT_EQ(mgr.hasNotice, c.notice);
        EXPECT_EQ(mgr.DynamicCfg.CfgVer, 5);
        EXPECT_EQ(mgr.DynamicCfg.DbVer, 6);
        EXPECT_EQ(mgr.DynamicCfg.ResVer, 7);
        EXPECT_EQ(mgr.DynamicCfg.ClientVerStr, "1.2.3");
        EXPECT_EQ(dir.Read("writable/constantCfgData.dat"), "{\"k\":1}");
        // An ip without a port stores the port as -1.
        EXPECT_EQ(engine::Prefs::GetString("monitor"), R"({"ip":"127.0.0.1","port":-1})");
        EXPECT_EQ(monitorChanges, 1);
        EXPECT_TRUE(presenter->SawMessage("当前为最新版本，正在加载场景"));

        auto stored = DynamicCfg::FromJson(dir.Read("writable/dynamicCfgData.dat"));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->GatewayServer.Port, gateway.port());
        EXPECT_EQ(stored->ResVer, 7);
        const auto gatewayRequests = Requests(0, "gateway");
        if (c.storedGateway) {
            EXPECT_TRUE(gatewayRequests.empty());
            // The faster rate: with the gateway already known, the bar may run to its end at once.
            EXPECT_EQ(layer->rate, 5);
            EXPECT_EQ(stored->GatewayServer.Tag, 3);
        } else {
            // The one answer was enough, since the connection test on its port succeeded.
            ASSERT_EQ(gatewayRequests.size(), 1u);
            EXPECT_EQ(gatewayRequests[0]["request"]["data"]["tag"], 0);
            EXPECT_EQ(stored->GatewayServer.Tag, 9);
            EXPECT_TRUE(presenter->SawMessage("网络连接成功，正在加载场景"));
            // The notice (hidden on a first run) was confirmed by its countdown.
            EXPECT_FALSE(dialog->visible());
            EXPECT_TRUE(presenter->SawMessage("正在加载场景"));
        }
        const auto versionRequests = Requests(0, "version");
        ASSERT_EQ(versionRequests.size(), 1u);
        EXPECT_EQ(versionRequests[0]["signOk"], true);
        EXPECT_EQ(versionRequests[0]["request"]["data"]["productTag"], "Lotus");
        // The same 13 members that RequestMembersInOrder lists by name further down.
        EXPECT_EQ(versionRequests[0]["request"]["data"].size(), 13u);
    }
}

TEST_F(UpgradeMgrTest, ClosedServiceShowsNoticeAndQuits) {
    UseEntrances({StartServer(R"({"version":[{"data":{"status":2,"notice":"停服维护中"}}]})")});
    auto& mgr = StartUpgrade();
    ASSERT_TRUE(Pump([&] { return mgr.serverStatus == 2; }));
    ASSERT_TRUE(dialog->visible());
    EXPECT_TRUE(SawDialog("停服维护中"));
    EXPECT_EQ(layer->rate, 5);
    // Confirming the notice of a closed service leaves through the exit hook; nothing is
    // downloaded and no gateway is asked.
    dialog->OnBtnClick();
    EXPECT_EQ(exits, 1);
}

TEST_F(UpgradeMgrTest, NewInstallerWithAndWithoutInstallFile) {
    const std::string apk = "installer bytes";
    const std::int64_t crc = CrcUtil::Crc32(apk);
    // `crc` is what the server's answer claims. One more than the true value makes the download
    // finish but fail its check.
    struct Case {
        const char* name;
        bool installFile;
        std::int64_t crc;
    };
    for (const Case& c :
         {Case{"browser", false, 0}, Case{"in-app", true, crc}, Case{"crc error", true, crc + 1}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        dir.Write("server/app.apk", apk);
        nlohmann::ordered_json answer = {
            {"status", 3}, {"notice", "发现新版本"}, {"fileUrl", "https://example.com/app"}};
        // Without this member the client can only open fileUrl in the browser. With it, urlPath,
        // path and name joined together give the address of the file to download.
        if (c.installFile)
            answer["installFile"] = {{"size", apk.size()},
                                     {"urlPath", "file://" + dir.path().string()},
                                     {"path", "/server/"},
                                     {"name", "app.apk"},
                                     {"crc", c.crc}};
        UseEntrances(
            {StartServer(nlohmann::ordered_json{{"version", {{{"data", answer}}}}}.dump())});
        auto& mgr = StartUpgrade();
        ASSERT_TRUE(Pump([&] { return mgr.serverStatus == 3; }));
        ASSERT_TRUE(dialog->visible());
        EXPECT_EQ(layer->rate, 3);
        dialog->OnBtnClick();
        if (!c.installFile) {
            EXPECT_EQ(engine::PlatformInfo::OpenedURLs(),
                      std::vector<std::string>{"https://example.com/app"});
            // The browser row ends here, as no download follows the click.
            continue;
        }
        if (c.crc == crc) {
            ASSERT_TRUE(Pump([&] { return !installs.empty(); }));
            // The package is stored under a fixed name in the writable folder, whatever name the
            // server gave it.
            EXPECT_EQ(installs[0], (dir / "writable").string() + "/temp.apk");
            EXPECT_TRUE(presenter->SawMessage("验证成功，开始安装"));
        } else {
            const std::string error = "验证安装包[app.apk]异常，点击确定重试";
            ASSERT_TRUE(Pump([&] { return SawDialog(error); }));
            EXPECT_TRUE(installs.empty());
            // The retry downloads the same file again (and fails the same way).
            presenter->dialogs.clear();
            // The recorded dialogs were emptied just above, so the wait after the click can be met
            // only by a second failure.
            Frames(2);
            dialog->OnBtnClick();
            ASSERT_TRUE(Pump([&] { return SawDialog(error); }));
        }
    }
}

TEST_F(UpgradeMgrTest, ResourcesDownloadThenRestart) {
    const std::string manifest = "{\"a.ab\":1}";
    const std::string bundle = "bundle bytes";
    // `bundleCrc` is the CRC announced for the second file. The first is always announced
    // correctly, so the failing row breaks only after one file has been handled.
    struct Case {
        const char* name;
        std::int64_t bundleCrc;
    };
    for (const Case& c : {Case{"verified", CrcUtil::Crc32(bundle)},
                          Case{"crc error", CrcUtil::Crc32(bundle) + 1}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The first file is an archive whose res_crc.txt is the manifest; the second, marked with
        // isCfg 1, is a plain file.
        const std::string package = ZipOf("res_crc.txt", manifest);
        dir.Write("server/update.zip", package);
        dir.Write("server/b.bin", bundle);
        const std::string folder = "file://" + dir.path().string();
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        files.push_back({{"size", package.size()},
                         {"urlPath", folder},
                         {"path", "/server/"},
                         {"name", "update.zip"},
                         {"crc", CrcUtil::Crc32(package)},
                         {"isCfg", 0}});
        files.push_back({{"size", bundle.size()},
                         {"urlPath", folder},
                         {"path", "/server/"},
                         {"name", "b.bin"},
                         {"crc", c.bundleCrc},
                         {"isCfg", 1}});
        nlohmann::ordered_json answer = {
            {"status", 4}, {"resDatas", files},     {"cfgVer", 2},          {"dbVer", 3},
            {"resVer", 4}, {"clientVerStr", "2.0"}, {"cfgData", "cfg-text"}};
        UseEntrances(
            {StartServer(nlohmann::ordered_json{{"version", {{{"data", answer}}}}}.dump())});
        auto& mgr = StartUpgrade();
        ASSERT_TRUE(Pump([&] { return mgr.serverStatus == 4; }));
        EXPECT_EQ(mgr.resCount, 2);
        // 70 percent are shared out among the files: 70 / 2 = 35 each.
        EXPECT_EQ(mgr.resEveryPro, 35);
        EXPECT_EQ(mgr.subDownloadFileCount, 2);
        ASSERT_EQ(DownloadMgr::Instance()->resFiles().size(), 2u);
        // The two parts of the address are joined when the answer is read, so the download list
        // holds one complete folder address.
        EXPECT_EQ(DownloadMgr::Instance()->resFiles()[1].urlPath, folder + "/server/");
        EXPECT_EQ(DownloadMgr::Instance()->resFiles()[1].isCfg, 1);

        // Made a std::string so that the texts are compared and not two pointers.
        if (c.name == std::string("verified")) {
            ASSERT_TRUE(Pump([&] { return restarts == 1; }));
            EXPECT_TRUE(presenter->SawMessage("资源处理完成(1/2)"));
            EXPECT_TRUE(presenter->SawMessage("资源处理完成(2/2)"));
            EXPECT_TRUE(presenter->SawMessage("全部资源处理完成"));
            // The start value of 10 and two shares of 35.
            EXPECT_EQ(mgr.resProCount, 80);
            // Counts down from 2 as files are completed, and the restart follows once nothing is
            // left.
            EXPECT_EQ(mgr.subDownloadFileCount, 0);
            auto stored = DynamicCfg::FromJson(dir.Read("writable/dynamicCfgData.dat"));
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->ResVer, 4);
            EXPECT_EQ(stored->DbVer, 3);
            EXPECT_EQ(stored->CfgVer, 2);
            EXPECT_EQ(stored->ClientVerStr, "2.0");
            // The checksum of the manifest's own text, not of the zip around it, stored as decimal
            // digits.
            EXPECT_EQ(stored->ResCrc, std::to_string(CrcUtil::Crc32(manifest)));
            EXPECT_EQ(dir.Read("writable/constantCfgData.dat"), "cfg-text");
        } else {
            ASSERT_TRUE(Pump([&] { return SawDialog("验证资源[b.bin]异常，点击确定重试"); }));
            EXPECT_EQ(restarts, 0);
            // The retry repeats the whole version check.
            dialog->OnBtnClick();
            // Two requests in the log: the click starts over with the version query and does not
            // just fetch the failed file again.
            ASSERT_TRUE(Pump([&] { return Requests(0, "version").size() == 2; }));
        }
    }
}

TEST_F(UpgradeMgrTest, ResourceEntriesKeep64BitSizesAndABadNameRefusesTheAnswer) {
    // Sizes above 2 GiB, as numbers or texts, keep their value (they choose the time-out).
    EXPECT_EQ(UpgradeMgr::ResEntry({{"size", 3221225472}}).size, 3221225472);
    // The first size is 3 GiB, too much for a signed 32-bit number; this one is 5 GiB, too much
    // for an unsigned one as well.
    EXPECT_EQ(UpgradeMgr::ResEntry({{"size", "5368709120"}}).size, 5368709120);
    const ResCfgData entry = UpgradeMgr::ResEntry(
        {{"urlPath", "http://h/"}, {"path", "p/"}, {"name", "a.zip"}, {"crc", 7}, {"isCfg", 1}});
    // urlPath and path become one address, while the name stays apart, as it is also used for the
    // local file and in the dialogs.
    EXPECT_EQ(entry.urlPath, "http://h/p/");
    EXPECT_EQ(entry.name, "a.zip");
    EXPECT_EQ(entry.crc, 7);
    EXPECT_EQ(entry.isCfg, 1);

    // Stands where "../x" leads from the writable folder. If that name were accepted, this content
    // would be overwritten.
    dir.Write("x", "planted");
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    // A good entry comes before the bad one, so a check made only while queueing would already
    // have let this one through.
    files.push_back({{"size", 1}, {"urlPath", "file://" + dir.str()}, {"name", "good.zip"}});
    files.push_back({{"size", 1}, {"urlPath", "file://" + dir.str()}, {"name", "../x"}});
    UseEntrances({StartServer(
        nlohmann::ordered_json{{"version", {{{"data", {{"status", 4}, {"resDatas", files}}}}}}}
            .dump())});
    auto& mgr = StartUpgrade();
    ASSERT_TRUE(Pump([&] { return SawDialog("加载资源[../x]异常，点击确定重试"); }));
    EXPECT_TRUE(DownloadMgr::Instance()->resFiles().empty());  // not even the good file
    EXPECT_EQ(mgr.subDownloadFileCount, 0);
    EXPECT_EQ(dir.Read("x"), "planted");
}

TEST_F(UpgradeMgrTest, EntranceAttemptsAndRetryDialog) {
    // `storedTag` is the index of the entrance URL that is asked first, and `firstAlive` says
    // which of the two URLs has the live server.
    struct Case {
        const char* name;
        bool firstAlive;
        int storedTag;
        int expectedAttemptsBeforeDialog;  // requests the live server saw before any dialog
        bool dialog;
    };
    for (const Case& c : {Case{"fail over to the second URL", false, 0, 1, false},
                          Case{"stored index 1 fails straight to the dialog", true, 1, 0, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A port where no server listens, so a request to it fails.
        LoopbackPort dead(false);
        const std::string deadUrl =
            "http://127.0.0.1:" + std::to_string(dead.port()) + "/interface";
        const std::string live = StartServer(R"({"version":[{"data":{"status":1}}]})");
        UseEntrances(c.firstAlive ? std::vector<std::string>{live, deadUrl}
                                  : std::vector<std::string>{deadUrl, live});
        DynamicCfg stored;
        // Index 0 fails over from the dead first URL to the second. Index 1 already points at the
        // last URL, so there is no next one and the dialog comes without the live server being
        // asked.
        stored.UpgradeServerTag = c.storedTag;
        stored.InitUpdateGateway(1, "127.0.0.1", 1);  // no gateway query in this test
        StoreDynamicCfg(stored);

        auto& mgr = StartUpgrade();
        if (!c.dialog) {
            ASSERT_TRUE(Pump([&] { return mgr.serverStatus == 1; }));
            // The index that worked is saved, so the next start begins with the second URL.
            EXPECT_EQ(
                DynamicCfg::FromJson(dir.Read("writable/dynamicCfgData.dat"))->UpgradeServerTag, 1);
            continue;
        }
        const std::string text = "网络连接失败或连接超时，请重试。";
        ASSERT_TRUE(Pump([&] { return SawDialog(text); }));
        EXPECT_TRUE(Requests(0).empty());
        EXPECT_TRUE(presenter->SawMessage("网络异常，正在重试中"));
        dialog->OnBtnClick();
        // Confirming the dialog starts again from the first URL, whatever index was stored before.
        EXPECT_EQ(mgr.DynamicCfg.UpgradeServerTag, 0);
        EXPECT_FLOAT_EQ(layer->rate, 0.2f);
        EXPECT_TRUE(presenter->SawMessage("正在重试中，请稍候"));
        // About one second later the first URL is asked.
        Frames(100);
        // 100 frames are 0.5 s of game time, about half the wait, so no request may have arrived
        // yet.
        EXPECT_TRUE(Requests(0).empty());
        ASSERT_TRUE(Pump([&] { return mgr.serverStatus == 1; }));
        EXPECT_EQ(Requests(0).size(), 1u);
        EXPECT_EQ(DynamicCfg::FromJson(dir.Read("writable/dynamicCfgData.dat"))->UpgradeServerTag,
                  0);
    }
}

TEST_F(UpgradeMgrTest, GatewayGivesUpAfterThreeRequestsForTheProcess) {
    // The first gateway answer is valid but names this port, so its connection test fails; that
    // uses up an attempt just as an error answer does.
    LoopbackPort closed(false);
    // An answer whose gateway refuses the connection, then two failed answers.
    nlohmann::ordered_json scenario = {
        {"version", {{{"data", {{"status", 1}}}}}},
        {"gateway",
         {{{"data", {{"tag", 1}, {"ip", "127.0.0.1"}, {"port", closed.port()}}}},
          {{"ret", 0}, {"msg", "busy"}},
          {{"ret", 0}, {"msg", "busy"}}}}};
    UseEntrances({StartServer(scenario.dump())});
    auto& mgr = StartUpgrade();
    ASSERT_TRUE(Pump([&] { return layer->GatewayFinished; }));
    EXPECT_EQ(Requests(0, "gateway").size(), 3u);
    // The fourth attempt is counted but not sent, so the server sees three requests.
    EXPECT_EQ(mgr.connectGatewayCount, 4);
    EXPECT_EQ(toasts, std::vector<std::string>{"网关服务器连接失败"});
    EXPECT_TRUE(presenter->SawMessage("网关连接失败，正在重试中"));
    EXPECT_TRUE(presenter->SawMessage("网关连接失败，正在加载场景"));
    // The address that refused the connection is not kept, so the next start does not take it for
    // a stored gateway.
    EXPECT_EQ(mgr.DynamicCfg.GatewayServer.Port, 0);

    // A restart through the upgrade scene in the same process gives up at once.
    layer->GatewayFinished = false;
    mgr.Init();
    mgr.Start();
    ASSERT_TRUE(Pump([&] { return layer->GatewayFinished; }));
    EXPECT_EQ(Requests(0, "version").size(), 2u);
    // The version was asked again but the gateway was not: Init leaves the count at its limit, and
    // a second toast tells of it.
    EXPECT_EQ(Requests(0, "gateway").size(), 3u);
    EXPECT_EQ(toasts.size(), 2u);
}

TEST_F(UpgradeMgrTest, GatewayDialogAnswerQuits) {
    UseEntrances({StartServer(
        R"({"version":[{"data":{"status":1}}],"gateway":[{"ret":0,"code":"dialog","msg":"账号受限"}]})")});
    StartUpgrade();
    // The code "dialog" turns the server's message into a dialog, and its confirmation quits
    // instead of trying again.
    ASSERT_TRUE(Pump([&] { return SawDialog("账号受限"); }));
    dialog->OnBtnClick();
    EXPECT_EQ(exits, 1);
}

TEST_F(UpgradeMgrTest, FinishProHandsOverToTheLoginScene) {
    // Loose files: no bundle has to be verified or loaded, so the hand-over runs through.
    GameMgr::RunModeData().ResourceMode = "FileSystem";
    // The smallest scene that can be entered: one object, registered under the name the hand-over
    // loads.
    dir.Write("LoginScene.json", R"({"objects":[{"name":"LoginRoot"}]})");
    engine::SceneManager::RegisterSceneFile("LoginScene", (dir / "LoginScene.json").string());
    auto& mgr = UpgradeMgr::Instance();
    mgr.UpgradeLayer = layer;
    mgr.DialogLayer = dialog;
    mgr.Init();
    // Set by hand, as no version query runs here. Finished goes on for status 1 and does nothing
    // for 2, as the next test shows.
    mgr.serverStatus = 1;
    mgr.Finished();
    const bool entered =
        Pump([] { return engine::SceneManager::GetActiveSceneName() == "LoginScene"; });
    // The mode and the scene sources are shared by the whole process. They are put back before the
    // assertion, which would leave the function on failure.
    GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    engine::SceneManager::ClearSources();
    ASSERT_TRUE(entered);
    // From now on a notice counts as one of a later run and is shown, not hidden.
    EXPECT_EQ(engine::Prefs::GetString("IsFirstRun"), "0");
}

TEST_F(UpgradeMgrTest, FinishProConfigErrorDeletesConfigurationAndRestarts) {
    // No package manifest: the resource configuration cannot be loaded.
    dir.Write("writable/dynamicCfgData.dat", DynamicCfg{}.ToJson());
    dir.Write("writable/constantCfgData.dat", "cfg");
    auto& mgr = UpgradeMgr::Instance();
    mgr.UpgradeLayer = layer;
    mgr.DialogLayer = dialog;
    mgr.Init();
    mgr.serverStatus = 2;
    mgr.Finished();  // closed service: nothing follows
    Frames(20);
    EXPECT_TRUE(presenter->dialogs.empty());

    mgr.serverStatus = 1;
    mgr.Finished();
    ASSERT_TRUE(Pump([&] { return SawDialog("配置资源异常，请重新登录"); }));
    // The dialog's confirmation deletes both configuration files and then restarts, so the next
    // start asks for everything again.
    dialog->OnBtnClick();
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "writable/dynamicCfgData.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "writable/constantCfgData.dat"));
}

TEST_F(UpgradeMgrTest, InstallerProgressSpeedNeverOverZeroMillis) {
    std::int64_t now = 5000;
    UpgradeMgr::Hooks hooks;
    // Replaces the clock with `now`, which the test moves by hand. The whole set of hooks is
    // exchanged, and TearDown clears it before the next test.
    hooks.millisOfDay = [&] { return now; };
    UpgradeMgr::SetHooks(hooks);
    auto& mgr = UpgradeMgr::Instance();
    mgr.UpgradeLayer = layer;
    ResCfgData file;
    file.name = "app.apk";
    file.size = 4096;
    // The first event, in the very first millisecond: 2048 bytes over 1 ms.
    mgr.DownloadApkHandleReRese(file, DownloadEventType::DOWNLOAD, 0.5f, 2048);
    // One less than the clock's 5000, so the elapsed time is 1 ms and not 0, and 2048 bytes in it
    // make 2048000 a second.
    EXPECT_EQ(mgr.startTicks, 4999);
    EXPECT_EQ(presenter->messages.back(), "安装包下载中，" + _c::ToNetSize(2048.0f) + "/" +
                                              _c::ToNetSize(4096.0f) + "  -  " +
                                              _c::ToNetSize(2048000.0f) + "/S");
    EXPECT_NEAR(layer->currentVal, 0.5f, 1e-6);
    // A clock that went back (past midnight) gives the speed 0, not a negative one.
    now = 10;
    mgr.DownloadApkHandleReRese(file, DownloadEventType::DOWNLOAD, 0.75f, 3072);
    // 10 - 4999 is negative, and the shown speed is held at 0.
    EXPECT_NE(presenter->messages.back().find("  -  " + _c::ToNetSize(0.0f) + "/S"),
              std::string::npos);
}

TEST(UpgradeNetHandle, RequestMembersInOrder) {
    EntranceConfig entrance;
    entrance.ClientVer = 12;
    DynamicCfg cfg;
    cfg.ResVer = 3;
    cfg.DbVer = 4;
    cfg.CfgVer = 5;
    cfg.GatewayServer.Tag = 8;
    const auto version = UpgradeNetHandle::VersionRequest(entrance, cfg);
    // The keys are collected in the order they are stored. The order is part of what is checked: a
    // JSON object that sorts its keys would start with androidId.
    std::vector<std::string> keys;
    for (auto it = version.Data.begin(); it != version.Data.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"clientVer", "resVer", "dbVer", "cfgVer", "platform",
                                              "channel", "deviceId", "imei", "mac", "androidId",
                                              "productTag", "sha1", "build"}));
    EXPECT_EQ(version.Action, "version");
    EXPECT_EQ(version.Data["clientVer"], 12);
    EXPECT_EQ(version.Data["dbVer"], 4);

    const auto gateway = UpgradeNetHandle::GatewayRequest(cfg);
    keys.clear();
    for (auto it = gateway.Data.begin(); it != gateway.Data.end(); ++it)
        keys.push_back(it.key());
    // The gateway query sends the stored tag, here 8, so that the server knows which gateway was
    // used last.
    EXPECT_EQ(keys, (std::vector<std::string>{"tag", "deviceId", "sha1"}));
    EXPECT_EQ(gateway.Data["tag"], 8);

    // The year is skipped and the next eight digits are kept: month 08, day 12, hour 10 and minute
    // 10. Seconds and milliseconds are dropped, and an empty stamp gives "0".
    EXPECT_EQ(UpgradeNetHandle::BuildText("20190812101059123"), "08121010");
    EXPECT_EQ(UpgradeNetHandle::BuildText(""), "0");
}

TEST(UpgradeMgrConnect, TestConnectReportsOnlyACompletedConnection) {
    LoopbackPort open(true);
    LoopbackPort closed(false);
    EXPECT_EQ(UpgradeMgr::TestConnect("127.0.0.1", open.port(), 1000), 1);
    EXPECT_EQ(UpgradeMgr::TestConnect("127.0.0.1", closed.port(), 1000), 0);
    EXPECT_EQ(UpgradeMgr::TestConnect("localhost", open.port(), 1000), 0);  // not numeric
    // Port 0 cannot be connected to. It is also the value of a configuration without a gateway.
    EXPECT_EQ(UpgradeMgr::TestConnect("127.0.0.1", 0, 1000), 0);
}

TEST(UpgradeMgrProgress, ResourcePercents) {
    struct Case {
        int index, everyPro;
        DownloadEventType type;
        float progress;
        int percent;
    };
    // A file's share starts at 10 + index * everyPro. For index 1 and a share of 23 that is 33,
    // and UNZIP lies 21 further on, at 54. SINGLE_HANDLED completes the share: 10 + 35 + 35 = 80.
    // An event without a place on the bar, such as CRC_ERROR, gives -1.
    for (const Case& c : {
             Case{1, 23, DownloadEventType::UNZIP, 0, 54},
             Case{0, 23, DownloadEventType::DOWNLOAD, 0.5f, 19},
             Case{2, 23, DownloadEventType::DOWNLOAD_FINISHED, 0, 74},
             Case{0, 35, DownloadEventType::VERIFY_CRC, 0, 41},
             Case{1, 35, DownloadEventType::SINGLE_HANDLED, 1, 80},
             Case{70, 0, DownloadEventType::UNZIP, 0, 10},  // 71 files or more: stays at 10
             Case{0, 70, DownloadEventType::CRC_ERROR, 0, -1},
         }) {
        EXPECT_EQ(UpgradeMgr::ResPercent(c.index, c.everyPro, c.type, c.progress), c.percent)
            << c.index << " " << DownloadEventTypeName(c.type);
    }
}

TEST(UpgradeMgrProgress, CoreBundlesPerSkin) {
    const auto lotus = UpgradeMgr::CoreBundles("Default");
    ASSERT_EQ(lotus.size(), 32u);
    EXPECT_EQ(lotus.front(), "main/res/view/public_res.ab");
    EXPECT_EQ(lotus.back(), "script/games_eliminate.ab");
    const auto cedar = UpgradeMgr::CoreBundles("Cedar");
    // The 32 common bundles come first and keep their places; the skin adds five of its own at
    // indexes 32 to 36.
    ASSERT_EQ(cedar.size(), 37u);
    EXPECT_EQ(cedar[32], "skins/cedar/res/audio_res.ab");
    EXPECT_EQ(cedar[36], "skins/cedar/res/login_pfb.ab");
}

}  // namespace
}  // namespace host
