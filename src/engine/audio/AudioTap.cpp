/*
 * Collects mixed samples on one thread for readers on others, and measures sample buffers. Push
 * appends only between Start and Stop, and Take or Snapshot brings the result out; all of them
 * meet at one mutex. AudioLevels and FindSound take no lock, since they work on a vector the
 * caller passes in.
 */
#include "engine/audio/AudioTap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {

void AudioTap::Start() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    capturing_ = true;
}

void AudioTap::Stop() {
    std::lock_guard lock(mutex_);
    capturing_ = false;
}

bool AudioTap::capturing() const {
    std::lock_guard lock(mutex_);
    return capturing_;
}

std::vector<std::int16_t> AudioTap::Take() {
    std::vector<std::int16_t> out;
    std::lock_guard lock(mutex_);
    // Swapping under the lock takes constant time, so Push never waits for a copy as it does
    // during Snapshot.
    out.swap(samples_);
    return out;
}

std::vector<std::int16_t> AudioTap::Snapshot() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

void AudioTap::Push(const std::int16_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (capturing_) samples_.insert(samples_.end(), samples, samples + count);
}

std::vector<AudioLevel> AudioLevels(const std::vector<std::int16_t>& samples, int channels,
                                    std::size_t blockFrames) {
    std::vector<AudioLevel> levels;
    if (channels <= 0 || blockFrames == 0) return levels;
    const std::size_t blockSamples = blockFrames * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < samples.size(); at += blockSamples) {
        // The last block may be short: 10 stereo samples with 2-frame blocks split into 4, 4 and
        // 2. Since `at` is below the size, `end - at` is never zero in the division below.
        const std::size_t end = std::min(samples.size(), at + blockSamples);
        AudioLevel level;
        double sum = 0;
        for (std::size_t i = at; i < end; ++i) {
            // As an int, -32768 has a positive counterpart, so the peak can reach exactly 1.0.
            const float value = std::abs(static_cast<int>(samples[i])) / 32768.0f;
            level.peak = std::max(level.peak, value);
            sum += static_cast<double>(value) * value;
        }
        level.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(end - at)));
        levels.push_back(level);
    }
    return levels;
}

SoundSpan FindSound(const std::vector<std::int16_t>& samples, int channels, float threshold) {
    SoundSpan span;
    if (channels <= 0) return span;
    const int limit = static_cast<int>(threshold * 32768.0f);
    bool found = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) <= limit) continue;
        // In stereo, sample 5 belongs to frame 2, which makes `end` 3.
        const std::size_t frame = i / static_cast<std::size_t>(channels);
        if (!found) span.begin = frame;
        span.end = frame + 1;
        found = true;
    }
    return span;
}

}  // namespace engine
