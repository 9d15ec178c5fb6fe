// WebHttpSender against the real local entrance server (hostdev entrance), driven frame by
// frame through the routine scheduler.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/config/Settings.h"
#include "host/http/WebHttpSender.h"
#include "host/http/WebHttpSign.h"
#include "host/logging/_l.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace host {
namespace {

using testing_support::ChildProcess;
using testing_support::TempDir;

constexpr const char* kKey = "Tk7#pQ2!vW9@xZ4$mN8&rB";

class SendNetTest : public ::testing::Test {
protected:
    void SetUp() override { ParseSettings(""); }

    void TearDown() override {
        engine::RoutineScheduler::Clear();  // aborts posts still in flight
        _l::isPrint = false;
        // The server stops cleanly on SIGTERM, also with an answer still held back.
        if (server) {
            EXPECT_EQ(server->Stop(), 0) << server->Output();
        }
        server.reset();
        WebHttpSender::ResetServerUrl();
        Settings::Reset();
    }

    // The same settings as SetUp's with more lines appended.
    void ParseSettings(const std::string& more) {
        const std::string settings =
            std::string("[keys]\nentrance_sign_key = \"") + kKey + "\"\n" + more;
        dir.Write("settings.toml", settings);
        ASSERT_TRUE(Settings::Parse(settings, "test").ok);
    }

    void StartServer(const std::string& scenario) {
        dir.Write("scenario.json", scenario);
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{HOSTDEV_PATH, "entrance", "--port", "0", "--scenario",
                                     (dir / "scenario.json").string(), "--settings",
                                     (dir / "settings.toml").string(), "--log",
                                     (dir / "requests.log").string()},
            (dir / "server.out").string());
        ASSERT_TRUE(server->started());
        const int port = server->WaitForListeningPort();
        ASSERT_NE(port, 0) << server->Output();
        WebHttpSender::SetServerUrl("http://127.0.0.1:" + std::to_string(port) + "/interface");
    }

    // Steps frames of `dt` game seconds (sleeping `sleepMs` of real time each) until `done`
    // holds or `maxFrames` have run.
    template <typename Pred>
    bool Pump(Pred done, float dt, int maxFrames, int sleepMs) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            ++frame;
            gameTime += dt;
            engine::RoutineScheduler::SetClock(frame, gameTime, gameTime);
            engine::RoutineScheduler::RunFramePhase();
            engine::RoutineScheduler::RunEndOfFramePhase();
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        }
        return done();
    }

    // Sends a version request and returns the response the callback got (frames of 1 ms, so
    // about 3000 frames fit into the client's wait).
    std::optional<WebHttpResponseData> SendVersion(float dt = 0.001f, int sleepMs = 1) {
        WebHttpRequestData request("version");
        request.Add("clientVer", 7);
        request.Add("productTag", "Lotus");
        std::optional<WebHttpResponseData> got;
        int calls = 0;
        WebHttpSender::SendNet(request, [&](const WebHttpResponseData& response) {
            got = response;
            ++calls;
        });
        Pump([&] { return got.has_value(); }, dt, 6000, sleepMs);
        // Exactly once: a few more frames bring no second call.
        Pump([] { return false; }, dt, 5, 0);
        EXPECT_EQ(calls, got ? 1 : 0);
        return got;
    }

    std::vector<nlohmann::json> RequestLog() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(dir / "requests.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    TempDir dir;
    std::unique_ptr<ChildProcess> server;
    std::int64_t frame = 0;
    double gameTime = 0;
};

TEST_F(SendNetTest, VersionRequestIsVerifiedByServerAndAnswerByHost) {
    StartServer(R"({"version":[{"data":{"status":1,"notice":"公告","resVer":3}}]})");
    auto response = SendVersion();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->Ret, 1);
    EXPECT_EQ(response->GetI("status"), 1);
    EXPECT_EQ(response->GetS("notice"), "公告");
    EXPECT_EQ(response->GetI("resVer"), 3);

    auto log = RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["action"], "version");
    EXPECT_EQ(log[0]["signOk"], true);
    EXPECT_EQ(log[0]["request"]["data"].dump(), R"({"clientVer":7,"productTag":"Lotus"})");
}

TEST_F(SendNetTest, FailedPostsGiveTheEmptyResponse) {
    // Each fault in turn: a non-2xx status, a connection closed before the answer.
    StartServer(R"({"version":[{"httpStatus":500},{"httpStatus":404},{"close":true}]})");
    for (int i = 0; i < 3; ++i) {
        auto response = SendVersion();
        ASSERT_TRUE(response.has_value()) << i;
        EXPECT_EQ(response->Ret, 0) << i;
        EXPECT_EQ(response->Msg, "") << i;
        EXPECT_FALSE(response->ContainsKey("status")) << i;
    }
}

TEST_F(SendNetTest, AnswerLaterThanTheWaitGivesTheEmptyResponse) {
    StartServer(R"({"version":[{"delayMs":5000,"data":{"status":1}}]})");
    // 0.05 game seconds per frame: the wait of about 3 seconds passes in about 60 frames,
    // long before the server answers.
    const auto start = std::chrono::steady_clock::now();
    auto response = SendVersion(0.05f, 2);
    ASSERT_TRUE(response.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(response->Ret, 0);
    EXPECT_TRUE(response->Msg.empty());
}

TEST_F(SendNetTest, WrongSignatureAndFailureAnswers) {
    StartServer(R"({"version":[{"badSign":true,"data":{"status":1}},
                               {"ret":0,"msg":"停服维护","code":"dialog"}]})");
    auto bad = SendVersion();
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->Ret, 0);
    EXPECT_EQ(bad->Msg, "crc error.");

    auto failed = SendVersion();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->Ret, 0);
    EXPECT_EQ(failed->Msg, "停服维护");
    EXPECT_EQ(failed->Code, "dialog");
}

TEST_F(SendNetTest, ServerRejectsRequestSignedWithAnotherKey) {
    StartServer(R"({"version":[{"data":{"status":1}}]})");
    std::optional<WebHttpResponseData> got;
    WebHttpRequestData request("version");
    // The waiting routine started directly with a text signed by another key.
    engine::RoutineScheduler::Start(
        0, WebHttpSender::SendNet(request.Request("another-key-of-22-char"),
                                  [&](const WebHttpResponseData& r) { got = r; }));
    Pump([&] { return got.has_value(); }, 0.001f, 6000, 1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Ret, 0);
    EXPECT_EQ(got->Msg, "sign error");
    EXPECT_EQ(RequestLog().at(0)["signOk"], false);
}

TEST_F(SendNetTest, ScriptRequestGetsDataReserialised) {
    // The server's own text has spaces; the script sees the data written by the JSON writer.
    const std::string body = WebHttpSign::Sign(
        R"({"ret":1, "sign":"000000000000000", "data": { "b" : 2, "a" : [1, 2] }})", kKey);
    StartServer(R"({"charge":[{"body":)" + nlohmann::json(body).dump() +
                R"(},{"ret":0,"msg":"余额不足"}]})");
    std::vector<std::pair<int, std::string>> answers;
    auto callback = [&](int status, const std::string& text) {
        answers.emplace_back(status, text);
    };
    engine::RoutineScheduler::Start(
        0, WebHttpSender::SendHttpNet(R"({"action":"charge","money":6})", callback));
    Pump([&] { return answers.size() == 1; }, 0.001f, 6000, 1);
    engine::RoutineScheduler::Start(
        0, WebHttpSender::SendHttpNet(R"({"money":6,"action":"charge"})", callback));
    Pump([&] { return answers.size() == 2; }, 0.001f, 6000, 1);
    engine::RoutineScheduler::Start(0, WebHttpSender::SendHttpNet("not json", callback));
    Pump([&] { return answers.size() == 3; }, 0.001f, 10, 0);

    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], (std::pair<int, std::string>{1, R"({"b":2,"a":[1,2]})"}));
    EXPECT_EQ(answers[1], (std::pair<int, std::string>{0, "余额不足"}));
    EXPECT_EQ(answers[2], (std::pair<int, std::string>{0, ""}));
    auto log = RequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["request"]["data"].dump(), R"({"money":6})");
    EXPECT_EQ(log[1]["signOk"], true);
}

TEST_F(SendNetTest, AnswersAboveTheCapFailWithoutFillingMemoryOrTheLog) {
    // 64 MiB answers, announced and chunked, then a normal one: the first two end their
    // transfers at the 1 MiB default; the host keeps stepping frames and the next request works.
    StartServer(R"({"version":[{"bodyBytes":67108864},{"bodyBytes":67108864,"chunked":true},
                               {"data":{"status":1}}]})");
    _l::isPrint = true;
    engine::LogCapture capture;
    for (int i = 0; i < 2; ++i) {
        auto response = SendVersion();
        ASSERT_TRUE(response.has_value()) << i;
        EXPECT_EQ(response->Ret, 0) << i;
        EXPECT_EQ(response->Msg, "") << i;
    }
    std::size_t logged = 0;
    int refused = 0;
    for (const auto& line : capture.Lines()) {
        logged += line.text.size();
        if (line.severity == engine::LogSeverity::Error &&
            line.text.find("failed: Response body exceeds 1048576 bytes") != std::string::npos) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, 2);
    EXPECT_LT(logged, 16u * 1024u) << "the huge bodies never reach the log";

    auto next = SendVersion();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->Ret, 1);
    EXPECT_EQ(next->GetI("status"), 1);
}

TEST_F(SendNetTest, AnswerCapIsADeploymentSettingAndLongAnswersAreLoggedShort) {
    ParseSettings("[http]\nmax_answer_bytes = 4096\n");
    const std::string pad(3000, 'p');
    StartServer(R"({"version":[{"data":{"pad":")" + pad + pad + R"("}},
                               {"data":{"pad":")" +
                pad + R"("}}]})");
    _l::isPrint = true;
    engine::LogCapture capture;
    auto over = SendVersion();
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->Ret, 0);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "Response body exceeds 4096 bytes"));

    auto under = SendVersion();
    ASSERT_TRUE(under.has_value());
    EXPECT_EQ(under->Ret, 1);
    EXPECT_EQ(under->GetS("pad"), pad);
    // The accepted answer is logged by its start and length only.
    bool received = false;
    for (const auto& line : capture.Lines()) {
        if (line.text.find("receive data:") == std::string::npos) continue;
        received = true;
        EXPECT_LT(line.text.size(), 1000u);
        EXPECT_NE(line.text.find(" bytes)"), std::string::npos) << line.text;
    }
    EXPECT_TRUE(received);
}

}  // namespace
}  // namespace host
