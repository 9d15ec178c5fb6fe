#pragma once
// AudioTap: a copy of the final mix, as the audio device played it, for tests and for
// recording (AudioRecorder).
//
// The device's audio thread calls Push after every mix pass while the tap captures; everyone
// else reads on their own thread. The captured samples sit under the tap's own mutex, which
// Push holds only for the copy. Samples are interleaved 16-bit PCM at the device's rate and
// channel count (AudioDevice::spec()).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace engine {

// Level of one block of frames, in 0..1 of full scale, over all channels.
struct AudioLevel {
    float peak = 0;
    float rms = 0;
};

class AudioTap {
public:
    // Drops what was captured and captures from the next mix pass on.
    void Start();
    // Stops capturing; what was captured stays until taken.
    void Stop();
    bool capturing() const;
    // Hands over what was captured so far and keeps capturing.
    std::vector<std::int16_t> Take();
    // A copy of what was captured so far.
    std::vector<std::int16_t> Snapshot() const;

    // The audio thread's side: appends `count` samples when capturing.
    void Push(const std::int16_t* samples, std::size_t count);

private:
    mutable std::mutex mutex_;
    bool capturing_ = false;
    std::vector<std::int16_t> samples_;
};

// Peak and RMS of each block of `blockFrames` frames (a last, shorter block included).
std::vector<AudioLevel> AudioLevels(const std::vector<std::int16_t>& samples, int channels,
                                    std::size_t blockFrames);

// The first and one past the last frame whose level over any channel exceeds `threshold`
// (0..1); {0, 0} when none does.
struct SoundSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t frames() const { return end - begin; }
};
SoundSpan FindSound(const std::vector<std::int16_t>& samples, int channels, float threshold);

}  // namespace engine
