/*
 * Runs the loading and download routines of the host against real files and loopback HTTP servers.
 * A test starts a routine on the scheduler and then plays the frame loop itself through RunFrames
 * until the routine has ended; the handlers or the outcome record then hold the result to compare.
 * The servers work on threads of their own and send bodies in delayed pieces, so a transfer spans
 * several frames and progress can be seen. The scheduler and the net level source are static, so
 * the fixture clears them after each test, and a server must be stopped before its thread is
 * joined.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/logging/_l.h"
#include "host/util/FileDownload.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::FileUtils;

// Drives the routine scheduler frame by frame (as the frame loop would) until `done` holds or
// about five seconds pass.
bool RunFrames(const std::function<bool()>& done) {
    std::int64_t frame = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        // Real time limits the wait, so a routine that hangs fails the test instead of blocking
        // the run.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) return false;
        ++frame;
        // Each pass advances the scheduler by 16 ms but sleeps only 2 ms, so scheduler time may
        // run about eight times as fast as real time.
        engine::RoutineScheduler::SetClock(frame, frame * 0.016, frame * 0.016);
        engine::RoutineScheduler::RunFramePhase();
        engine::RoutineScheduler::RunEndOfFramePhase();
        // Leaves time for the server threads and transfers between two frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class FileRoutines : public ::testing::Test {
protected:
    void SetUp() override { testing_support::HostSandbox::Enter(dir_, {"data", "data/sa", "w"}); }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave a routine whose handlers refer to
        // its locals, which are gone by now. It must not be resumed by the frames of the next
        // test.
        engine::RoutineScheduler::Clear();
        FileUtils::SetNetLevelSource({});
        testing_support::HostSandbox::Leave();
    }
    // The folder text already ends with a slash, so `relative` must not start with one.
    std::string Url(const std::string& relative) const { return "file://" + dir_.str() + relative; }

    testing_support::TempDir dir_;
    engine::LogCapture capture_;
};

TEST_F(FileRoutines, LoadDataHandsOverTheBodyOrFails) {
    dir_.Write("full.bin", "payload");
    dir_.Write("empty.bin", "");
    struct Outcome {
        std::string path, data;
        int failures = 0;
        bool ended = false;
    };
    auto run = [&](const std::string& url) {
        // The handlers share ownership of the record, so it stays valid for them even if RunFrames
        // gives up while the routine is still scheduled.
        auto outcome = std::make_shared<Outcome>();
        auto handle = engine::RoutineScheduler::Start(
            0, FileUtils::onloadData(url,
                                     FileUtils::BytesHandler([outcome](const std::string& p,
                                                                       const FileUtils::Bytes& d) {
                                         outcome->path = p;
                                         outcome->data.assign(d.begin(), d.end());
                                     }),
                                     [outcome] { ++outcome->failures; }));
        // Once the handle is no longer running no handler call is pending, so the copy returned
        // below is final.
        EXPECT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
        return *outcome;
    };
    const Outcome full = run(Url("full.bin"));
    EXPECT_EQ(full.path, Url("full.bin"));
    EXPECT_EQ(full.data, "payload");
    EXPECT_EQ(full.failures, 0);

    // A file that exists but has no bytes counts as a failed load, just like a missing one.
    const Outcome empty = run(Url("empty.bin"));
    EXPECT_EQ(empty.data, "");
    EXPECT_EQ(empty.failures, 1);

    const Outcome missing = run(Url("missing.bin"));
    EXPECT_EQ(missing.failures, 1);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error,
                                  "onloadData path:" + Url("missing.bin") + ",msg:"));

    // The text form, and no fail handler at all.
    std::string text;
    // This handler writes to a local by reference, so the test has to wait for the end of the
    // routine before it may leave this scope.
    auto handle = engine::RoutineScheduler::Start(
        0, FileUtils::onloadData(Url("full.bin"),
                                 FileUtils::TextHandler([&](const std::string& t) { text = t; }),
                                 nullptr));
    ASSERT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
    EXPECT_EQ(text, "payload");
    // With neither handler given, a failing load still has to end normally.
    handle = engine::RoutineScheduler::Start(
        0, FileUtils::onloadData(Url("missing.bin"), FileUtils::TextHandler{}, nullptr));
    EXPECT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
}

TEST_F(FileRoutines, LoadImageDecodesOrDeletesTheBrokenFile) {
    // 4 x 4 pixels with four channels make 64 bytes. PNG is lossless, so the loaded pixels can be
    // compared exactly.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    ASSERT_TRUE(FileUtils::Instance().CreateDic(dir_.str() + "img"));
    ASSERT_TRUE(FileUtils::Instance().SaveTextureToFile(engine::Texture2D("p", 4, 4, pixels),
                                                        dir_.str() + "img/ok.png"));
    dir_.Write("img/broken.png", "not an image");
    std::shared_ptr<const engine::Texture2D> texture;
    int failures = 0;
    // The good file goes first: if the broken one called the success handler too, it would replace
    // the texture that is checked below.
    for (const char* name : {"img/ok.png", "img/broken.png"}) {
        auto handle = engine::RoutineScheduler::Start(
            0, FileUtils::onloadImage(
                   Url(name),
                   [&](const std::string&, std::shared_ptr<const engine::Texture2D> t) {
                       texture = t;
                   },
                   [&] { ++failures; }));
        ASSERT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
    }
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 4);
    EXPECT_EQ(texture->pixels, pixels);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "img/broken.png"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "img/ok.png"));
}

TEST(FileRoutinesTimeout, MobileDataStretchesTheTimeout) {
    // Level 2 adds half to the timeout and drops the fraction: 15 * 1.5 = 22.5 becomes 22. Levels
    // 0 and 1 leave it as it is.
    EXPECT_EQ(FileUtils::DownloadTimeout(15, 2), 22);
    EXPECT_EQ(FileUtils::DownloadTimeout(10, 2), 15);
    EXPECT_EQ(FileUtils::DownloadTimeout(15, 1), 15);
    EXPECT_EQ(FileUtils::DownloadTimeout(15, 0), 15);
}

TEST_F(FileRoutines, DownloadFileReportsPercentagesAndOutcome) {
    httplib::Server server;
    // The 400000 bytes leave in pieces of at most 20000, each after 2 ms, so the transfer takes at
    // least 20 pieces and 40 ms and covers several frames.
    const std::string body(400000, 'z');
    server.Get("/pkg.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t piece = std::min<size_t>(length, 20000);
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     sink.write(body.data() + offset, piece);
                                     // True asks the server to call again with the next offset
                                     // until the announced size has been sent.
                                     return true;
                                 });
    });
    // The system picks a free port, so parallel runs don't collide. Binding comes before the
    // thread starts, so the port is known here.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    // Both the requests and the later stop() need a server that is already running.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // Level 2 stretches the timeout of 15 passed below; the log line checked afterwards shows 22.
    FileUtils::SetNetLevelSource([] { return 2; });
    std::vector<int> percents;
    std::optional<bool> outcome;
    auto handle = engine::RoutineScheduler::Start(
        0, FileUtils::DownloadFile(
               15, base + "/pkg.zip", dir_.str() + "pkg.zip",
               [&](int percent) { percents.push_back(percent); }, [&](bool ok) { outcome = ok; }));
    ASSERT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(dir_.Read("pkg.zip"), body);
    EXPECT_TRUE(capture_.Contains("timeout:22,download success:" + base + "/pkg.zip"));
    EXPECT_FALSE(percents.empty());
    // Strictly rising values show that a percentage is reported once, when it changes, and not in
    // each frame.
    for (std::size_t i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i], percents[i - 1]);
    for (int p : percents)
        EXPECT_TRUE(p > 0 && p <= 100) << p;

    // Clears the earlier success, so the next check can't pass on an old value.
    outcome.reset();
    FileUtils::SetNetLevelSource([] { return 1; });
    // The progress handler is null here, which the routine must accept.
    handle = engine::RoutineScheduler::Start(
        0, FileUtils::DownloadFile(10, base + "/missing", dir_.str() + "missing.zip", nullptr,
                                   [&](bool ok) { outcome = ok; }));
    ASSERT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "timeout:10,msg:"));
    EXPECT_TRUE(
        capture_.Contains(engine::LogSeverity::Error, ",1code:404,url" + base + "/missing"));

    // stop() makes listen_after_bind return, and only then can join() finish. A thread that is
    // still joinable when destroyed would end the process.
    server.stop();
    serving.join();
}

// A loopback HTTP server for the download routine: /whole answers a body in four pieces a few
// milliseconds apart, /cut announces the body but closes after its first piece, /slow answers
// nothing until the server stops, anything else is a 404.
class DownloadServer {
public:
    // Sent in quarters of 16000 bytes with 30 ms before each, the body takes at least 120 ms.
    static constexpr std::size_t kBody = 64000;
    DownloadServer() : body_(kBody, 'd') {
        // Builds the handler for a path, with `cut` fixed for it. The handlers keep `this`, so the
        // object must stay in place until the server has stopped.
        auto pieces = [this](bool cut) {
            return [this, cut](const httplib::Request&, httplib::Response& res) {
                // The full size is announced before the first byte, so a cut body is a transfer
                // that falls short under a status of 200.
                res.set_content_provider(
                    body_.size(), "application/octet-stream",
                    [this, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                        // The first call, at offset 0, still sends its 16000 bytes; the second
                        // call ends the connection.
                        if (cut && offset > 0) return false;  // drops the connection
                        std::this_thread::sleep_for(std::chrono::milliseconds(30));
                        sink.write(body_.data() + offset, std::min<size_t>(length, kBody / 4));
                        return true;
                    });
            };
        };
        server_.Get("/whole", pieces(false));
        server_.Get("/cut", pieces(true));
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the request open so that the client runs into its own timeout. The loop ends
            // only when the destructor sets the flag.
            while (!stopping_.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("late", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The thread starts after the paths are registered and the port is bound, and the
        // constructor returns only when requests can be served.
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag comes first: a /slow handler still looping would keep the server from finishing,
    // and join() would wait without end.
    ~DownloadServer() {
        stopping_.store(true);
        server_.stop();
        serving_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& body() const { return body_; }

private:
    std::string body_;
    httplib::Server server_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread serving_;
};

TEST_F(FileRoutines, DownloadRoutineNamesItsOutcome) {
    DownloadServer server;
    struct Case {
        const char* path;
        int timeoutSeconds;
        bool ok;
        long code;
        const char* error;  // a part of the error text
        const char* tag;    // Tag(): the engine's request shows its failure once done
    };
    // The code alone doesn't tell success: /cut has 200 and still fails. /slow has 0, because no
    // answer arrived within its one second.
    const Case cases[] = {
        {"/whole", 10, true, 200, "", ",1code:200"},
        {"/missing", 10, false, 404, "404", ",1code:404"},
        {"/slow", 1, false, 0, "timeout", ",1code:0"},
        {"/cut", 10, false, 200, "", ",1code:200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = dir_.str() + "got.bin";
        std::vector<int> steps;
        host::DownloadOutcome outcome;
        // An old error text must not survive a successful run; the /whole case expects it to be
        // empty.
        outcome.error = "stale";
        bool ended = false;
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine
        // frame, so `run` has to stay alive until the routine has ended.
        auto run = [&]() -> engine::Routine {
            co_await host::FileDownload::Run(
                server.Url(c.path), file, c.timeoutSeconds, 1000,
                [&](int step, float progress, std::uint64_t bytes) {
                    // 1000 steps were asked for, so progress times 1000 must match the step, give
                    // or take one for rounding.
                    EXPECT_NEAR(progress * 1000, step, 1);
                    EXPECT_GT(bytes, 0u);
                    steps.push_back(step);
                },
                {}, outcome);
            ended = true;
        };
        engine::RoutineScheduler::Start(0, run());
        ASSERT_TRUE(RunFrames([&] { return ended; }));
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.code, c.code);
        // An empty expectation is found in any text, so for /whole and /cut the checks further
        // down decide about the error.
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        EXPECT_EQ(outcome.Tag(), c.tag);
        if (c.ok) {
            EXPECT_EQ(outcome.error, "");
            EXPECT_EQ(dir_.Read("got.bin"), server.body());
            ASSERT_FALSE(steps.empty());  // the pieces come 30 ms apart
            EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
            EXPECT_GT(steps.front(), 0);
            // The final step is not reported as progress; completion shows only in the outcome.
            // One piece of the body is worth 250 steps.
            EXPECT_LT(steps.back(), 1000);
        } else {
            EXPECT_NE(outcome.error, "");
        }
    }
}

TEST_F(FileRoutines, DownloadRoutineEndsQuietlyWhenNoLongerWanted) {
    DownloadServer server;
    host::DownloadOutcome outcome;
    bool wanted = true, ended = false;
    int frames = 0;
    auto run = [&]() -> engine::Routine {
        // The condition turns false at its third call, when `frames` reaches 3. The count checked
        // below also shows that it isn't asked again after that.
        co_await host::FileDownload::Run(
            server.Url("/slow"), dir_.str() + "slow.bin", 10, 100, {},
            [&] { return wanted && ++frames < 3; }, outcome);
        ended = true;
    };
    engine::RoutineScheduler::Start(0, run());
    ASSERT_TRUE(RunFrames([&] { return ended; }));
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(outcome.ok);
    // No success and no error text together mark an abandoned download, which sets it apart from a
    // failed one.
    EXPECT_EQ(outcome.error, "");
}

}  // namespace
