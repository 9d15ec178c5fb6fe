#pragma once
// AudioSource: a component that plays one audio clip.
//
// A source plays its clip decoded (the clip is decoded once into the device's format and
// shared by every source that plays it), or, when marked to stream (SetStream), through
// SDL2_mixer's one streamed track straight from the clip's encoded bytes. At most one source
// streams at a time; a marked source that finds the track taken plays decoded. Any number of
// sources play at once.
//
// isPlaying is true from Play (also while a delayed start waits) until the clip ends or the
// source stops, and false while the source is paused. While the application is paused
// (App::SetPaused) the output of every source is held: isPlaying stays true, positions and
// delays keep, and everything goes on at resume. Delays are real seconds; the game's time
// scale does not apply. Disabling or destroying the source (or its object) stops it.
//
// The device opens on the first play (see AudioDevice.h for the driver and the audio thread).
// NOT thread safe: main thread only, like every component.

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/asset/Asset.h"
#include "engine/scene/Component.h"

namespace engine {

struct ChannelPlay;
struct PlayableChunk;

class AudioSource : public Component {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
    // A new clip stops what plays.
    void SetClip(std::shared_ptr<const AudioClip> clip);
    float volume() const { return volume_; }
    // Clamped to 0..1 (NaN counts as 0); applies at once to what plays.
    void SetVolume(float volume);
    bool loop() const { return loop_; }
    // Applies from the next Play.
    void SetLoop(bool loop) { loop_ = loop; }
    bool stream() const { return stream_; }
    // Applies from the next Play.
    void SetStream(bool stream) { stream_ = stream; }

    // Starts the clip from its beginning (what plays is stopped first). Without a clip, or for
    // a clip of no samples or one that cannot be decoded, nothing plays.
    void Play();
    // Starts after `seconds` real seconds; 0 or less starts at once.
    void PlayDelayed(float seconds);
    void Stop();
    void Pause();
    // Goes on from where Pause held it (a delayed start goes on waiting).
    void Resume();

    bool isPlaying() const;
    bool isPaused() const { return state_ == State::Paused; }
    // True while the clip streams through the device's streamed track.
    bool isStreaming() const;
    // Seconds into the clip (within the clip's length for a looping clip); 0 when stopped.
    float time() const;

protected:
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    enum class State { Stopped, Waiting, Playing, Paused };
    using Clock = std::chrono::steady_clock;

    void Start(bool paused);
    void Release();
    bool held() const { return appPaused_ || state_ == State::Paused; }
    // Holds or releases the output (and a waiting start's clock) when held() changed from
    // `wasHeld`.
    void ChangeHold(bool wasHeld);
    bool ended() const;

    std::shared_ptr<const AudioClip> clip_;
    float volume_ = 1.0f;
    bool loop_ = false;
    bool stream_ = false;

    State state_ = State::Stopped;
    State resumeTo_ = State::Playing;  // what Resume goes back to
    bool started_ = false;             // the delay is over and the output runs (or is held)
    bool appPaused_ = false;           // the application's pause holds the output
    Clock::time_point dueAt_;          // a waiting start's due time
    Clock::time_point heldAt_;
    bool streaming_ = false;
    int channel_ = -1;
    std::shared_ptr<const PlayableChunk> chunk_;
    std::shared_ptr<ChannelPlay> play_;
};

}  // namespace engine
