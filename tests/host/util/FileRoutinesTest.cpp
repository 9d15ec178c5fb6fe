#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/logging/_l.h"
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
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) return false;
        ++frame;
        engine::RoutineScheduler::SetClock(frame, frame * 0.016, frame * 0.016);
        engine::RoutineScheduler::RunFramePhase();
        engine::RoutineScheduler::RunEndOfFramePhase();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class FileRoutines : public ::testing::Test {
protected:
    void SetUp() override { testing_support::HostSandbox::Enter(dir_, {"data", "data/sa", "w"}); }
    void TearDown() override {
        engine::RoutineScheduler::Clear();
        FileUtils::SetNetLevelSource({});
        testing_support::HostSandbox::Leave();
    }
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
        auto outcome = std::make_shared<Outcome>();
        auto handle = engine::RoutineScheduler::Start(
            0, FileUtils::onloadData(url,
                                     FileUtils::BytesHandler([outcome](const std::string& p,
                                                                       const FileUtils::Bytes& d) {
                                         outcome->path = p;
                                         outcome->data.assign(d.begin(), d.end());
                                     }),
                                     [outcome] { ++outcome->failures; }));
        EXPECT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
        return *outcome;
    };
    const Outcome full = run(Url("full.bin"));
    EXPECT_EQ(full.path, Url("full.bin"));
    EXPECT_EQ(full.data, "payload");
    EXPECT_EQ(full.failures, 0);

    const Outcome empty = run(Url("empty.bin"));
    EXPECT_EQ(empty.data, "");
    EXPECT_EQ(empty.failures, 1);

    const Outcome missing = run(Url("missing.bin"));
    EXPECT_EQ(missing.failures, 1);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error,
                                  "onloadData path:" + Url("missing.bin") + ",msg:"));

    // The text form, and no fail handler at all.
    std::string text;
    auto handle = engine::RoutineScheduler::Start(
        0, FileUtils::onloadData(Url("full.bin"),
                                 FileUtils::TextHandler([&](const std::string& t) { text = t; }),
                                 nullptr));
    ASSERT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
    EXPECT_EQ(text, "payload");
    handle = engine::RoutineScheduler::Start(
        0, FileUtils::onloadData(Url("missing.bin"), FileUtils::TextHandler{}, nullptr));
    EXPECT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
}

TEST_F(FileRoutines, LoadImageDecodesOrDeletesTheBrokenFile) {
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    ASSERT_TRUE(FileUtils::Instance().CreateDic(dir_.str() + "img"));
    ASSERT_TRUE(FileUtils::Instance().SaveTextureToFile(engine::Texture2D("p", 4, 4, pixels),
                                                        dir_.str() + "img/ok.png"));
    dir_.Write("img/broken.png", "not an image");
    std::shared_ptr<const engine::Texture2D> texture;
    int failures = 0;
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
    EXPECT_EQ(FileUtils::DownloadTimeout(15, 2), 22);
    EXPECT_EQ(FileUtils::DownloadTimeout(10, 2), 15);
    EXPECT_EQ(FileUtils::DownloadTimeout(15, 1), 15);
    EXPECT_EQ(FileUtils::DownloadTimeout(15, 0), 15);
}

TEST_F(FileRoutines, DownloadFileReportsPercentagesAndOutcome) {
    httplib::Server server;
    const std::string body(400000, 'z');
    server.Get("/pkg.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t piece = std::min<size_t>(length, 20000);
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     sink.write(body.data() + offset, piece);
                                     return true;
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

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
    for (std::size_t i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i], percents[i - 1]);
    for (int p : percents)
        EXPECT_TRUE(p > 0 && p <= 100) << p;

    outcome.reset();
    FileUtils::SetNetLevelSource([] { return 1; });
    handle = engine::RoutineScheduler::Start(
        0, FileUtils::DownloadFile(10, base + "/missing", dir_.str() + "missing.zip", nullptr,
                                   [&](bool ok) { outcome = ok; }));
    ASSERT_TRUE(RunFrames([&] { return !engine::RoutineScheduler::IsRunning(handle); }));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "timeout:10,msg:"));
    EXPECT_TRUE(
        capture_.Contains(engine::LogSeverity::Error, ",1code:404,url" + base + "/missing"));

    server.stop();
    serving.join();
}

}  // namespace
