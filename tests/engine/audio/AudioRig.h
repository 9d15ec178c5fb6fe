#pragma once
// Helpers of the audio tests: sample clips, frames run in real time (SDL's dummy driver mixes in
// real time, so the tap fills as a sound card would) and what the tap captured.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/App.h"
#include "engine/asset/AssetDecoder.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioTap.h"
#include "support/TempDir.h"

namespace audio_rig {

// A clip of samples/audio ("tone.wav", "tone.ogg", "tone.mp3", "click.wav", "music.mp3").
inline std::string ClipBytes(const std::string& file) {
    std::ifstream in(testing_support::SourceDir() / "samples/audio" / file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
inline std::shared_ptr<const engine::AudioClip> Clip(const std::string& file) {
    return engine::DecodeAudioClip(file, ClipBytes(file), file).asset;
}

// The peak of the decoded clip (an MP3 of a full-scale tone peaks a little below 1).
inline float ClipPeak(const std::string& file) {
    float peak = 0;
    for (float s : Clip(file)->Decode().samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

// Runs frames of 1/60 s for `seconds` of wall time.
inline void RunFor(engine::App& app, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    auto next = Clock::now();
    while (Clock::now() < end) {
        app.Step(1, 1.0f / 60.0f);
        next += frame;
        std::this_thread::sleep_until(std::min(next, end));
    }
}

// What the tap captured since Start, with the device's format.
struct Capture {
    std::vector<std::int16_t> samples;
    int channels = 2;
    int frequency = 44100;

    static Capture Take() {
        const engine::AudioSpec spec = engine::AudioDevice::spec();
        return {engine::AudioDevice::tap().Take(), spec.channels, spec.frequency};
    }
    double seconds() const { return static_cast<double>(samples.size()) / channels / frequency; }
    // Seconds of sound louder than `threshold` (from the first loud frame to the last).
    double soundSeconds(float threshold = 0.05f) const {
        return static_cast<double>(engine::FindSound(samples, channels, threshold).frames()) /
               frequency;
    }
    // Seconds from the start of the capture to the first loud frame.
    double silenceBefore(float threshold = 0.05f) const {
        return static_cast<double>(engine::FindSound(samples, channels, threshold).begin) /
               frequency;
    }
    float peak() const {
        float peak = 0;
        for (const engine::AudioLevel& level : engine::AudioLevels(samples, channels, 4096))
            peak = std::max(peak, level.peak);
        return peak;
    }
    // The captured samples from `from` seconds on (to `to` seconds, or the end).
    Capture Slice(double from, double to = 1e9) const {
        const auto frame = [&](double s) {
            return std::min(samples.size() / channels,
                            static_cast<std::size_t>(std::max(0.0, s) * frequency));
        };
        Capture out{{}, channels, frequency};
        out.samples.assign(samples.begin() + static_cast<long>(frame(from) * channels),
                           samples.begin() + static_cast<long>(frame(to) * channels));
        return out;
    }
};

// One mixer buffer in seconds: how far the tap may lag behind a change.
inline double BufferSeconds() {
    const engine::AudioSpec spec = engine::AudioDevice::spec();
    return static_cast<double>(spec.bufferFrames) / spec.frequency;
}

}  // namespace audio_rig
