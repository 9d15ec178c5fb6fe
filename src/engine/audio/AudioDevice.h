#pragma once
// AudioDevice: the audio output on SDL2_mixer, opened on first use.
//
// Driver: SDL_AUDIODRIVER in the environment always names the driver. Otherwise a headless run
// (the default mode, and every test) uses SDL's dummy driver, which mixes in real time without
// a sound card; a window run uses SDL's default driver and, when no device opens, falls back to
// the dummy driver with one log line. The device mixes 16-bit stereo at 44100 Hz (or what the
// driver gives) in buffers of kBufferFrames frames.
//
// Threads. Every call here is for the main thread. SDL2_mixer mixes on its own audio thread
// and calls back from it into two places, which touch only what is named:
//   - the post-mix hook adds to the mixed-frame counter (an atomic) and copies the final mix
//     into the tap's buffer under the tap's own lock;
//   - the effect of a decoded play adds the bytes mixed to its ChannelPlay counter, and its
//     done callback (the channel finished or was halted) sets the play's done flag.
// The counters and flags are atomics that the main thread reads (once per frame in AudioSource::Update,
// and in AudioSource::isPlaying). No scene object, Lua state or log call is touched on the
// audio thread. SDL2_mixer's own calls (Mix_PlayChannel, Mix_Volume, ...) lock the audio
// device, so the main thread changes channels between two mix passes; the memory a channel
// plays (a PlayableChunk, a streamed clip's bytes) is held here until the channel is stopped.
// Whether the stream still plays is asked of SDL2_mixer (Mix_PlayingMusic, under its lock).
// Close (also run at process exit) stops the audio thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/audio/AudioTap.h"

namespace engine {

struct AudioSpec {
    int frequency = 0;
    int channels = 0;
    int bufferFrames = 0;
};

// A clip decoded once into the device's format, shared by every source that plays it.
struct PlayableChunk;

// The audio thread's counters of one decoded play.
struct ChannelPlay {
    std::atomic<std::uint64_t> bytes{0};  // bytes of the device's format mixed so far
    std::atomic<bool> done{false};        // the channel finished or was halted
};

class AudioDevice {
public:
    enum class Mode { Headless, Window };
    static constexpr int kBufferFrames = 512;

    // How the next Open picks its driver (see above); Headless until set.
    static void SetMode(Mode mode);
    // Opens the device when it is not open; false (after one error log) when no device opens.
    static bool Open();
    static bool isOpen();
    // Stops every channel and the music and closes the device; the next use opens it again.
    static void Close();
    // The open device's format (zeros while closed).
    static AudioSpec spec();
    // Bytes per frame of the device's format.
    static int frameBytes();
    // Frames mixed since the device opened (read from any thread).
    static std::uint64_t mixedFrames();
    // The tap on the final mix; it exists before the device opens.
    static AudioTap& tap();

    // --- decoded plays ---
    // The clip decoded into the device's format, made on the first call and kept with the clip.
    // nullptr (after one error log) when the clip cannot be decoded or the device cannot open;
    // a clip of no samples gives a chunk of no frames.
    static std::shared_ptr<const PlayableChunk> ChunkFor(const AudioClip& clip);
    // Frames of the chunk at the device's rate.
    static std::size_t ChunkFrames(const PlayableChunk& chunk);
    // Starts the chunk on a free channel (more channels are made when all are busy) and
    // returns it, or -1 when nothing plays (a chunk of no frames, a closed device). `paused`
    // starts it held.
    static int PlayChunk(const std::shared_ptr<const PlayableChunk>& chunk, bool loop, float volume,
                         bool paused, const std::shared_ptr<ChannelPlay>& play);
    static void SetChannelVolume(int channel, float volume);
    static void SetChannelPaused(int channel, bool paused);
    // Halts the channel and gives it back to the free channels.
    static void StopChannel(int channel);

    // --- the one streamed track ---
    // True when `owner` may stream now: no one else streams.
    static bool MusicAvailableTo(const void* owner);
    // Streams the clip's encoded bytes for `owner`; false when someone else streams or the
    // bytes do not open as a stream. A stream of the same owner is replaced.
    static bool PlayMusic(const void* owner, const std::shared_ptr<const AudioClip>& clip,
                          bool loop, float volume, bool paused);
    static bool isMusicOwner(const void* owner);
    // True while `owner`'s stream plays (also while it is paused), false once it has ended.
    static bool isMusicActive(const void* owner);
    static void SetMusicVolume(const void* owner, float volume);
    static void SetMusicPaused(const void* owner, bool paused);
    // Position of the stream in seconds; 0 when `owner` does not stream.
    static double MusicPosition(const void* owner);
    static void StopMusic(const void* owner);
};

}  // namespace engine
