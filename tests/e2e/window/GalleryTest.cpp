// samples/gallery as a user runs it: gamehost on the loose project from the checkout, headless,
// with the mix recorded on SDL's dummy audio driver and a screenshot at the end. The gallery
// plays its looping full-scale music at half volume from the start and an effect only when the
// screen is touched; its first scene draws its labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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
    // The gallery's script wrote its summary line in light green near the bottom (canvas
    // y -590 of 1334): green ink in that band shows that the script ran and set the text.
    const engine::Texture2D& image = *shot.asset;
    int green = 0;
    for (int y = image.height * 28 / 1000; y < image.height * 88 / 1000; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const engine::Color c = image.GetPixel(x, y);
            if (c.g > 0.85f && c.r < 0.7f && c.b < 0.7f) ++green;
        }
    }
    EXPECT_GT(green, 100) << "the script's summary line\n" << host.Output();
}

}  // namespace
