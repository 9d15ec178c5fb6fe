// The script API's network operations against the real local servers of tools/hostdev (started
// from the built executable on 127.0.0.1, port 0): LuaCall.SendHttpNet through the signed client
// to the entrance server, and LuaCall.LoadBundlesAsync of bundles of which one must first come
// from the content server. Driven frame by frame on the virtual clock, as the login scene does.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bundle/BundleWriter.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/GameObject.h"
#include "host/config/Settings.h"
#include "host/core/GameMgr.h"
#include "host/http/WebHttpSender.h"
#include "host/net/script/UpdateListener.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/script/ScriptFixture.h"
#include "host/util/CrcUtil.h"
#include "support/ChildProcess.h"

extern "C" {
#include <lua.h>
}

namespace {

using testing_support::ChildProcess;

constexpr const char* kSettings = "[keys]\nentrance_sign_key = \"Tk7#pQ2!vW9@xZ4$mN8&rB\"\n";

std::thread::id g_mainThread;

class LuaCallServersTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        dir_.Write("settings.toml", kSettings);
        ASSERT_TRUE(host::Settings::Parse(kSettings, "test").ok);
        Start();
        auto* runner = engine::GameObject::Create("Runner");
        host::GameMgr::Instance().SceneRunner = runner->AddComponent<host::UpdateListener>();
        // onMainThread(): whether Lua runs on the thread of the frame loop.
        g_mainThread = std::this_thread::get_id();
        lua_register(Lua().L(), "onMainThread", [](lua_State* L) {
            lua_pushboolean(L, std::this_thread::get_id() == g_mainThread);
            return 1;
        });
    }
    void TearDown() override {
        engine::RoutineScheduler::Clear();  // aborts transfers still in flight
        host::ResourceDownloadMgr::Dispose();
        host::ResourceDownloadMgr::SetHooks({});
        ScriptFixture::TearDown();
        host::WebHttpSender::ResetServerUrl();
        host::Settings::Reset();
        server_.reset();
    }

    // Starts `hostdev ARGS...` and returns "http://127.0.0.1:PORT".
    std::string StartServer(std::vector<std::string> args) {
        args.insert(args.begin(), HOSTDEV_PATH);
        server_ = std::make_unique<ChildProcess>(args, (dir_ / "server-out.txt").string());
        const int port = server_->WaitForListeningPort();
        EXPECT_GT(port, 0) << server_->Output();
        return "http://127.0.0.1:" + std::to_string(port);
    }
    // Steps frames (bundle loading's step first, as the login scene's) until `done` holds,
    // sleeping a little between them since the transfers run in real time; false after ten
    // seconds.
    bool StepUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            Frames(1);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // The same until the Lua expression `lua` is true.
    bool StepUntil(const std::string& lua) {
        return StepUntil([&] { return Eval("return " + lua).AsBool(); });
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            host::ResourceMgr::Instance().Update();
            app_.Step(1, 0.02f);
        }
    }

    std::string Log() const {
        std::string all;
        for (const auto& line : log_.Lines())
            all += line.text + "\n";
        return all;
    }

    std::unique_ptr<ChildProcess> server_;
};

TEST_F(LuaCallServersTest, SendHttpNetAnswersTheScriptOnTheMainThread) {
    dir_.Write("scenario.json",
               R"({"charge":[{"data":{"b":2,"a":[1,2]}},{"ret":0,"msg":"余额不足"}]})");
    const std::string base = StartServer(
        {"entrance", "--port", "0", "--scenario", (dir_ / "scenario.json").string(), "--settings",
         (dir_ / "settings.toml").string(), "--log", (dir_ / "requests.log").string()});
    Lua().SetGlobal("url", base + "/interface");
    Eval(R"(
        answers = {}
        function record(code, text)
            answers[#answers + 1] = {code = code, text = text, main = onMainThread()}
        end
        LuaCall.SetHttpServerUrl(url)
        LuaCall.SendHttpNet('{"action":"charge","money":6,"note":"六元"}', record))");
    ASSERT_TRUE(StepUntil("#answers == 1"));
    Eval(R"(LuaCall.SendHttpNet('{"action":"charge","money":600}', record))");
    ASSERT_TRUE(StepUntil("#answers == 2"));
    // Unreachable: the server is gone, so the post fails and the script gets (0, "").
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    Eval(R"(LuaCall.SendHttpNet('{"action":"charge"}', record))");
    ASSERT_TRUE(StepUntil("#answers == 3"));
    Frames(3);

    // The verified data member, written again by the JSON writer; then the failure's message.
    EXPECT_EQ(Eval("return #answers").AsInt(), 3);
    EXPECT_EQ(Eval("return answers[1].code").AsInt(), 1);
    EXPECT_EQ(Eval("return answers[1].text").AsString(), R"({"b":2,"a":[1,2]})");
    EXPECT_EQ(Eval("return answers[2].code").AsInt(), 0);
    EXPECT_EQ(Eval("return answers[2].text").AsString(), "余额不足");
    EXPECT_EQ(Eval("return answers[3].code * 10 + #answers[3].text").AsInt(), 0);
    EXPECT_TRUE(Eval("return answers[1].main and answers[2].main and answers[3].main").AsBool());

    // The server saw signed requests whose data is the script's object without "action".
    std::ifstream in(dir_ / "requests.log");
    std::vector<nlohmann::json> log;
    for (std::string line; std::getline(in, line);)
        log.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["action"], "charge");
    EXPECT_EQ(log[0]["signOk"], true);
    EXPECT_EQ(log[0]["request"]["data"], nlohmann::json::parse(R"({"money":6,"note":"六元"})"));
    EXPECT_EQ(log[1]["request"]["data"]["money"], 600);
}

// Three bundles: two in the package, current; the third only on the content server. The script
// sees one progress count per bundle and then the end; the third is downloaded first.
TEST_F(LuaCallServersTest, LoadBundlesAsyncDownloadsTheMissingBundleThenLoadsAll) {
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    std::filesystem::create_directories(dir_ / "server");
    const std::string base =
        StartServer({"content", "--port", "0", "--root", (dir_ / "server").string()});

    host::DynamicResMap packaged;
    host::ResCrcTempData standard{base + "/", {}};
    const std::vector<std::string> names = {"ui/a.ab", "ui/b.ab", "ui/remote.ab"};
    for (const std::string& name : names) {
        engine::BundleWriter writer;
        writer.Add("Assets/" + name + ".txt", "contents of " + name);
        const std::string file = (dir_ / "bundle.tmp").string();
        ASSERT_TRUE(writer.WriteFile(file));
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string resName = host::BundleFileName::ResName(name);
        const std::string crc = std::to_string(host::CrcUtil::Crc32(bytes));
        if (name == "ui/remote.ab") {
            dir_.Write("server/v1/" + resName, bytes);
        } else {
            dir_.Write("data/StreamingAssets/resdata/" + resName, bytes);
            packaged.Set({name, resName, crc, "v1/", 0});
        }
        host::ResFileTempData entry;
        entry.Name = name;
        entry.FileName = resName;
        entry.FilePath = "v1/";
        entry.FileCrc = crc;
        entry.FileSize = static_cast<std::int32_t>(bytes.size());
        standard.data.push_back(entry);
    }
    dir_.Write("data/StreamingAssets/constRes.dat", host::ResManifest::WriteResList(packaged));
    const std::string crcText = host::ResManifest::WriteResCrc(standard);
    dir_.Write("writable/res_crc.txt", crcText);
    const std::string storedCrc = host::ResManifest::CrcText(crcText);
    host::ResourceDownloadMgr::SetHooks(
        {[storedCrc] { return storedCrc; }, {}, {}, {}, {}, {}, {}});
    bool loaded = false;
    engine::RoutineScheduler::Start(
        0, host::ResourceDownloadMgr::Instance().LoadCfg([&] { loaded = true; }, {}));
    ASSERT_TRUE(StepUntil([&] { return loaded; })) << Log();

    Eval(R"(
        counts, ended = {}, 0
        LuaCall.LoadBundlesAsync({"ui/a.ab", "ui/b.ab", "ui/remote.ab"},
            function(n) counts[#counts + 1] = n end,
            function() ended = ended + 1 end))");
    ASSERT_TRUE(StepUntil("ended > 0")) << server_->Output();
    Frames(3);
    EXPECT_EQ(Eval("return table.concat(counts, ',')").AsString(), "1,2,3");
    EXPECT_EQ(Eval("return ended").AsInt(), 1);
    for (const std::string& name : names)
        EXPECT_TRUE(host::ResourceMgr::Instance().IsLoaded(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "writable/resdata" /
                                        host::BundleFileName::ResName("ui/remote.ab")));
    EXPECT_EQ(host::ResourceDownloadMgr::Instance().NeedUpgrade("ui/remote.ab"),
              host::UpgradeNeed::UseLocal);
    EXPECT_NE(server_->Output().find(" GET /v1/" + host::BundleFileName::ResName("ui/remote.ab")),
              std::string::npos);
}

}  // namespace
