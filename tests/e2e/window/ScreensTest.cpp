// The host's screens in headless screenshots, read at known places: the upgrade screen of the
// host's "UpgradeScene" (its bar, message line and version line where UpgradeLayer places
// them), and the frame-rate box of the interface pass, drawn only while logging is on.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LooseProject.h"
#include "engine/asset/AssetDecoder.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

// Runs gamehost headless in DIR/run until it stops by itself; a screenshot at `at` seconds.
std::shared_ptr<const engine::Texture2D> Shoot(const TempDir& dir, const std::string& project,
                                               double at, std::vector<std::string> extra) {
    const std::string shot = (dir / "shot.png").string();
    dir.Write("input.txt", std::to_string(at) + " screenshot " + shot + "\n");
    std::vector<std::string> argv{GAMEHOST_PATH,
                                  "--project",
                                  project,
                                  "--writable",
                                  (dir / "w").string(),
                                  "--prefs",
                                  (dir / "p.db").string(),
                                  "--headless",
                                  "--input",
                                  (dir / "input.txt").string(),
                                  "--max-seconds",
                                  std::to_string(at + 1)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::filesystem::create_directories(dir / "run");
    ChildProcess host(argv, (dir / "out.txt").string(),
                      ChildProcess::Options{(dir / "run").string(), {}});
    const std::optional<int> status = host.Wait(30s);
    EXPECT_TRUE(status && *status == 0) << host.Output();
    std::ifstream in(shot, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto decoded = engine::DecodeTexture("shot", bytes.str());
    EXPECT_TRUE(decoded) << decoded.error << "\n" << host.Output();
    return decoded.asset;
}

// Pixels with ink (brighter than the dark background) in a rectangle of rows from the top.
int Ink(const engine::Texture2D& t, int x0, int top, int x1, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &t.pixels[(static_cast<std::size_t>(y) * t.width + x) * 4];
            if (p[0] + p[1] + p[2] > 300) ++count;
        }
    return count;
}

engine::Color At(const engine::Texture2D& t, int x, int top) {
    const std::uint8_t* p = &t.pixels[(static_cast<std::size_t>(top) * t.width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
}

TEST(HostScreens, UpgradeScreenShowsBarMessageAndVersionWhereTheLayerPlacesThem) {
    TempDir dir;
    // A project with no scenes of its own: the host's "UpgradeScene" runs (and finds no
    // entrance server, so it keeps retrying with a message).
    dir.Write("project/GameTag.txt", "Lotus\n");
    dir.Write("project/HostClient/Assets/StreamingAssets/README.txt", "empty\n");
    const auto shot = Shoot(dir, (dir / "project").string(), 1.5, {});
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 750);
    ASSERT_EQ(shot->height, 1334);
    // The layer's centre is the screen's (375, 667 from the top). Message line: 420 below it,
    // 40 high; bar: 470 below, 600 x 24; version line: 600 below, 30 high.
    EXPECT_GT(Ink(*shot, 55, 1067, 695, 1107), 50);
    EXPECT_EQ(Ink(*shot, 0, 1107, 750, 1125), 0);  // between the message and the bar
    const engine::Color track = At(*shot, 660, 1137);
    EXPECT_NEAR(track.r, 0.2f, 0.02f);
    EXPECT_NEAR(track.b, 0.3f, 0.02f);
    EXPECT_NEAR(At(*shot, 660, 1120).b, 0.0f, 0.02f);  // nothing above the bar
    EXPECT_NEAR(At(*shot, 660, 1155).b, 0.0f, 0.02f);  // nor below it
    EXPECT_GT(Ink(*shot, 55, 1252, 695, 1282), 30);    // the version line
    EXPECT_EQ(Ink(*shot, 0, 1290, 750, 1334), 0);
}

TEST(HostScreens, FrameRateBoxIsDrawnOnlyWhileLogging) {
    for (const bool logging : {true, false}) {
        SCOPED_TRACE(logging ? "logging" : "silent");
        TempDir dir;
        WriteLooseProject(dir);
        std::vector<std::string> extra;
        if (logging) extra.push_back("--log");
        const auto shot = Shoot(dir, (dir / "project").string(), 1.5, extra);
        ASSERT_TRUE(shot);
        // The box starts 70 pixels from the left edge, at the top; the background is white.
        const engine::Color inBox = At(*shot, 80, 6);
        const engine::Color left = At(*shot, 40, 6);
        EXPECT_GT(left.r, 0.95f);
        if (logging) {
            EXPECT_LT(inBox.r, 0.5f);
        } else {
            EXPECT_GT(inBox.r, 0.95f);
        }
    }
}

TEST(HostScreens, UnwritableScreenshotIsAnErrorAndTheRunGoesOn) {
    TempDir dir;
    WriteLooseProject(dir);
    dir.Write("input.txt", "0.5 screenshot " + (dir / "missing/folder/a.png").string() + "\n");
    const std::string last = (dir / "last.png").string();
    ChildProcess host(
        {GAMEHOST_PATH, "--project", (dir / "project").string(), "--writable", (dir / "w").string(),
         "--prefs", (dir / "p.db").string(), "--headless", "--input", (dir / "input.txt").string(),
         "--max-seconds", "1.5", "--screenshot", last},
        (dir / "out.txt").string(), ChildProcess::Options{(dir / "run").string(), {}});
    const std::optional<int> status = host.Wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << host.Output();
    EXPECT_NE(host.Output().find("screenshot: cannot write"), std::string::npos) << host.Output();
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // The last frame before the end is still written.
    EXPECT_TRUE(std::filesystem::is_regular_file(last)) << host.Output();
}

}  // namespace
