// samples/gallery as a user runs it: gamehost on the loose project from the checkout, headless,
// with the mix recorded on SDL's dummy audio driver and a screenshot at the end. The gallery
// plays its looping full-scale music at half volume from the start and an effect only when the
// screen is touched; its first scene draws its labels and its widget sections.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/asset/AssetDecoder.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The 16-bit samples of a PCM WAV file as written by --audio-out (44-byte header), with its
// rate and channels; empty when the file is not such a WAV file.
struct Mix {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    // The largest magnitude, 0..1, in [from, to) seconds.
    double Peak(double from, double to) const {
        const auto frame = [&](double t) {
            return std::clamp<std::size_t>(static_cast<std::size_t>(t * rate) * channels, 0,
                                           samples.size());
        };
        int peak = 0;
        for (std::size_t i = frame(from); i < frame(to); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak / 32768.0;
    }
};

Mix ReadMix(const std::string& path) {
    const std::string bytes = ReadFile(path);
    Mix mix;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return mix;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&rate, bytes.data() + 24, 4);
    mix.rate = static_cast<int>(rate);
    mix.channels = channels;
    mix.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(mix.samples.data(), bytes.data() + 44, mix.samples.size() * 2);
    return mix;
}

TEST(Gallery, PlaysItsMusicAtHalfVolumeAnEffectOnlyWhenTouchedAndDrawsItsLabels) {
    TempDir dir;
    // A tap at 1.2 s: the effect (peak 0.7) sounds over the music from then on.
    dir.Write("input.txt", "1.2 tap 375 100\n");
    const std::string mixPath = (dir / "mix.wav").string();
    const std::string shotPath = (dir / "shot.png").string();
    std::filesystem::create_directories(dir / "run");
    ChildProcess host(
        {GAMEHOST_PATH, "--project", (testing_support::SourceDir() / "samples/gallery").string(),
         "--writable", (dir / "w").string(), "--prefs", (dir / "p.db").string(), "--headless",
         "--input", (dir / "input.txt").string(), "--max-seconds", "2.2", "--audio-out", mixPath,
         "--screenshot", shotPath},
        (dir / "out.txt").string(),
        ChildProcess::Options{(dir / "run").string(), {"SDL_AUDIODRIVER=dummy"}});
    const std::optional<int> status = host.Wait(60s);
    ASSERT_TRUE(status && *status == 0) << host.Output();

    const Mix mix = ReadMix(mixPath);
    ASSERT_GT(mix.rate, 0) << host.Output();
    // The mix starts with the device; the music with the first frame, so look past the start.
    const double beforeTouch = mix.Peak(0.3, 1.1);
    EXPECT_NEAR(beforeTouch, 0.5, 0.06) << "the music at half volume, nothing else";
    EXPECT_GT(mix.Peak(1.2, 2.0), beforeTouch + 0.2) << "the effect after the touch";

    auto shot = engine::DecodeTexture("shot", ReadFile(shotPath));
    ASSERT_TRUE(shot) << shot.error << "\n" << host.Output();
    // Some bright ink (the labels) on the gallery's first screen.
    int ink = 0;
    for (std::size_t i = 0; i + 3 < shot.asset->pixels.size(); i += 4) {
        const std::uint8_t* p = &shot.asset->pixels[i];
        if (p[0] + p[1] + p[2] > 600) ++ink;
    }
    EXPECT_GT(ink, 500) << host.Output();
    // The gallery's script wrote its summary line in light green below the buttons (canvas
    // y -375 of 1334): green ink in that band shows that the script ran and set the text.
    const engine::Texture2D& image = *shot.asset;
    int green = 0;
    for (int y = image.height * 205 / 1000; y < image.height * 232 / 1000; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const engine::Color c = image.GetPixel(x, y);
            if (c.g > 0.85f && c.r < 0.7f && c.b < 0.7f) ++green;
        }
    }
    EXPECT_GT(green, 100) << "the script's summary line\n" << host.Output();
}

}  // namespace

namespace {

// The paging section: a drag on the paging view snaps it to the second page, and the QR code
// maker shows its code and saves the share card, which zbarimg reads back.
TEST(Gallery, PagingViewSnapsAfterADragAndTheShareCardCarriesItsCode) {
    if (std::system("command -v zbarimg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    TempDir dir;
    // The paging view's centre is at (130, 72) on the 750 x 1334 screen: a drag to the left
    // of 140 pixels (0.35 of the scroll range, under one page) ends nearest the second page.
    dir.Write("input.txt",
              "0.5 touch began 200 72\n0.6 touch moved 150 72\n0.7 touch moved 60 72\n"
              "0.8 touch ended 60 72\n");
    const std::string shotPath = (dir / "shot.png").string();
    std::filesystem::create_directories(dir / "run");
    ChildProcess host(
        {GAMEHOST_PATH, "--project", (testing_support::SourceDir() / "samples/gallery").string(),
         "--writable", (dir / "w").string(), "--prefs", (dir / "p.db").string(), "--headless",
         "--input", (dir / "input.txt").string(), "--max-seconds", "2.0", "--screenshot", shotPath},
        (dir / "out.txt").string(),
        ChildProcess::Options{(dir / "run").string(), {"SDL_AUDIODRIVER=dummy"}});
    const std::optional<int> status = host.Wait(60s);
    ASSERT_TRUE(status && *status == 0) << host.Output();
    auto shot = engine::DecodeTexture("shot", ReadFile(shotPath));
    ASSERT_TRUE(shot) << shot.error << "\n" << host.Output();
    const auto& image = *shot.asset;
    // Pixels counted from the bottom-left, as the screen's.
    const auto at = [&image](int x, int y) {
        const std::uint8_t* p =
            &image.pixels[(static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The second page's colour (#B65A3D) above its label.
    const auto page = at(50, 112);
    EXPECT_NEAR(page[0], 0xB6, 8) << host.Output();
    EXPECT_NEAR(page[1], 0x5A, 8);
    EXPECT_NEAR(page[2], 0x3D, 8);
    // The code (110 x 110 around (520, 72)) has black modules and white ones.
    int dark = 0, light = 0;
    for (int y = 20; y < 124; ++y) {
        for (int x = 468; x < 572; ++x) {
            const auto p = at(x, y);
            dark += p[0] + p[1] + p[2] < 100 ? 1 : 0;
            light += p[0] + p[1] + p[2] > 700 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 1000);
    EXPECT_GT(light, 1000);
    ChildProcess zbar(
        {"/bin/sh", "-c", "zbarimg --quiet --raw '" + (dir / "w/ShotShare.png").string() + "'"},
        (dir / "zbar.txt").string());
    ASSERT_TRUE(zbar.Wait(30s));
    EXPECT_NE(zbar.Output().find("https://example.com/share"), std::string::npos) << zbar.Output();
}

}  // namespace

namespace {

// Counts of the pixels near one colour inside a screen rectangle (origin bottom-left), with
// their bounding box and mean x.
struct Blob {
    int count = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    double sumX = 0;
    int width() const { return count ? maxX - minX + 1 : 0; }
    double meanX() const { return count ? sumX / count : -1; }
};

Blob FindColour(const engine::Texture2D& image, int x0, int y0, int x1, int y1,
                std::array<int, 3> colour, int tolerance = 12) {
    Blob blob;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
            const std::uint8_t* p =
                &image.pixels[(static_cast<std::size_t>(image.height - 1 - y) * image.width + x) *
                              4];
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(p[c] - colour[c]) <= tolerance;
            if (!near) continue;
            ++blob.count;
            blob.sumX += x;
            blob.minX = std::min(blob.minX, x);
            blob.maxX = std::max(blob.maxX, x);
            blob.minY = std::min(blob.minY, y);
            blob.maxY = std::max(blob.maxY, y);
        }
    }
    return blob;
}

// The screenshots show every widget family the gallery holds, each in its own place: the
// toolkit's sections, the tweened squares away from where they start, the rolling number's
// digits, the text and image effects, the paging view and the QR code. gamehost runs on real
// time, so the looping tweens are caught in four shots 0.3 s apart: whatever the timing, at
// least one shot shows each square away from its rest.
TEST(Gallery, ScreenshotsShowEveryWidgetFamily) {
    TempDir dir;
    std::vector<std::string> tweenShots;
    std::string input;
    for (const char* at : {"1.0", "1.3", "1.6", "1.9"}) {
        tweenShots.push_back((dir / (std::string("tween-") + at + ".png")).string());
        input += std::string(at) + " screenshot " + tweenShots.back() + "\n";
    }
    dir.Write("input.txt", input);
    const std::string shotPath = (dir / "shot.png").string();
    std::filesystem::create_directories(dir / "run");
    ChildProcess host(
        {GAMEHOST_PATH, "--project", (testing_support::SourceDir() / "samples/gallery").string(),
         "--writable", (dir / "w").string(), "--prefs", (dir / "p.db").string(), "--headless",
         "--input", (dir / "input.txt").string(), "--max-seconds", "2.2", "--screenshot", shotPath},
        (dir / "out.txt").string(),
        ChildProcess::Options{(dir / "run").string(), {"SDL_AUDIODRIVER=dummy"}});
    const std::optional<int> status = host.Wait(60s);
    ASSERT_TRUE(status && *status == 0) << host.Output();
    auto shot = engine::DecodeTexture("shot", ReadFile(shotPath));
    ASSERT_TRUE(shot) << shot.error << "\n" << host.Output();
    const engine::Texture2D& image = *shot.asset;
    ASSERT_EQ(image.width, 750);
    ASSERT_EQ(image.height, 1334);

    // The toolkit: the title's gold ink, the filled bar the script made gold, the grid's cells
    // (their gold frames) in the narrowed scroll view.
    EXPECT_GT(FindColour(image, 150, 1180, 600, 1260, {0xFF, 0xE0, 0x8A}, 40).count, 500)
        << "title";
    EXPECT_GT(FindColour(image, 75, 830, 615, 860, {0xFF, 0xC7, 0x33}, 30).count, 5000)
        << "bar at 90 %";
    EXPECT_GT(FindColour(image, 15, 387, 345, 567, {0xFA, 0xC8, 0x50}, 30).count, 2000) << "grid";

    // Tweens. The moving square rests at x 445 on its track (y 532) and moves to and fro; the
    // scaling square is 60 x 60 at rest around (430, 457); the turning square, 56 wide at
    // rest around (530, 457), is wider than itself when tilted.
    double moved = 0;
    int smallest = 3600, widest = 0;
    for (const std::string& path : tweenShots) {
        auto tween = engine::DecodeTexture("tween", ReadFile(path));
        ASSERT_TRUE(tween) << path << ": " << tween.error << "\n" << host.Output();
        const Blob mover = FindColour(*tween.asset, 400, 505, 740, 560, {0x5B, 0xC0, 0xEB});
        const Blob scaler = FindColour(*tween.asset, 390, 417, 470, 497, {0xE8, 0x5D, 0x75});
        const Blob spinner = FindColour(*tween.asset, 480, 407, 580, 507, {0x9B, 0xE5, 0x64});
        EXPECT_GT(mover.count, 600) << path;
        EXPECT_GT(scaler.count, 200) << path;
        EXPECT_GT(spinner.count, 1500) << path;
        moved = std::max(moved, std::abs(mover.meanX() - 445));
        smallest = std::min(smallest, scaler.count);
        widest = std::max(widest, spinner.width());
    }
    EXPECT_GT(moved, 20) << "the moving square left its rest";
    EXPECT_LT(smallest, 3600 * 8 / 10) << "the scaling square shrank";
    EXPECT_GT(widest, 56 + 8) << "the turning square turned";
    // The rolling number: four digit cells of 26 px ending at x 736, empty in the scene, each
    // with digit ink once the script's JumpingNumber writes them.
    for (int i = 0; i < 4; ++i) {
        const int right = 736 - 4 - 26 * i;
        EXPECT_GT(FindColour(image, right - 26, 435, right, 479, {0xFF, 0xE0, 0x8A}, 50).count, 15)
            << "digit " << i;
    }

    // Text and image effects, on the row at y 192: spaced letters, the underlined link, the
    // dark group darker than its colour, the grey group grey, a hollow ring.
    EXPECT_GT(FindColour(image, 20, 172, 170, 212, {0xFF, 0xE0, 0x8A}, 50).count, 100)
        << "letter spacing";
    EXPECT_GT(FindColour(image, 190, 172, 320, 180, {0x7F, 0xC8, 0xFF}, 20).count, 180)
        << "underline: a line over the link's width";
    const Blob dark = FindColour(image, 356, 163, 444, 221, {0x78, 0x50, 0x20}, 20);
    EXPECT_GT(dark.count, 2500) << "dark group";
    EXPECT_EQ(FindColour(image, 356, 163, 444, 221, {0xF0, 0xA0, 0x40}, 20).count, 0)
        << "no undarkened colour left";
    EXPECT_GT(FindColour(image, 461, 163, 549, 221, {0x94, 0x94, 0x94}, 12).count, 2500)
        << "grey group";
    EXPECT_EQ(FindColour(image, 461, 163, 549, 221, {0x50, 0xC0, 0x60}, 20).count, 0)
        << "no green left";
    EXPECT_GT(FindColour(image, 572, 157, 642, 227, {0xFF, 0x7A, 0x59}).count, 600) << "ring";
    EXPECT_EQ(FindColour(image, 597, 182, 617, 202, {0xFF, 0x7A, 0x59}).count, 0) << "ring hollow";

    // The paging view on its first page, and the QR code's dark and light modules.
    EXPECT_GT(FindColour(image, 30, 22, 225, 122, {0x3D, 0x6F, 0xB6}).count, 10000) << "page 1";
    EXPECT_GT(FindColour(image, 468, 20, 572, 124, {0, 0, 0}, 30).count, 1000) << "QR dark";
    EXPECT_GT(FindColour(image, 468, 20, 572, 124, {255, 255, 255}, 30).count, 1000) << "QR light";
}

}  // namespace
