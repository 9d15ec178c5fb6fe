/*
 * Drives one clip through a small state machine: Play or PlayDelayed leads to Waiting or straight
 * to Start, which takes the streamed track or a decoded channel. Update starts a delayed play when
 * it is due and stops one that has ended, which gives its channel or track back. The source's own
 * pause and the application's pause combine in held(), and ChangeHold passes on only real changes.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/app/App.h"
#include "engine/audio/AudioDevice.h"

namespace engine {

// Copies the settings but not the playback: the copy is stopped, and does not share a channel that
// both would release.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      clip_(other.clip_),
      volume_(other.volume_),
      loop_(other.loop_),
      stream_(other.stream_) {}

AudioSource::~AudioSource() {
    Release();
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
    if (clip == clip_) return;
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = volume > 0 ? std::min(volume, 1.0f) : 0.0f;  // NaN counts as 0
    if (streaming_)
        AudioDevice::SetMusicVolume(this, volume_);
    else if (channel_ >= 0)
        AudioDevice::SetChannelVolume(channel_, volume_);
}

void AudioSource::Play() {
    PlayDelayed(0);
}

void AudioSource::PlayDelayed(float seconds) {
    Stop();
    if (!clip_ || clip_->frameCount() == 0) return;
    appPaused_ = App::isPaused();
    // Set even without a pause yet, because ChangeHold measures from it. A 2 s delay begun while
    // the application is paused for 5 s more comes due after 7 s.
    heldAt_ = Clock::now();
    if (seconds > 0) {
        dueAt_ = heldAt_ + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(seconds));
        state_ = State::Waiting;
        return;
    }
    Start(appPaused_);
}

void AudioSource::Start(bool paused) {
    // Stopped until something really plays, so each early return leaves a stopped source. If
    // PlayMusic fails, the clip is tried decoded.
    state_ = State::Stopped;
    if (stream_ && clip_->encoding() != AudioEncoding::Pcm && AudioDevice::MusicAvailableTo(this)) {
        streaming_ = AudioDevice::PlayMusic(this, clip_, loop_, volume_, paused);
    }
    if (!streaming_) {
        chunk_ = AudioDevice::ChunkFor(*clip_);
        if (!chunk_) return;
        play_ = std::make_shared<ChannelPlay>();
        channel_ = AudioDevice::PlayChunk(chunk_, loop_, volume_, paused, play_);
        if (channel_ < 0) {
            Release();
            return;
        }
    }
    started_ = true;
    state_ = State::Playing;
}

void AudioSource::Release() {
    if (streaming_) AudioDevice::StopMusic(this);
    if (channel_ >= 0) AudioDevice::StopChannel(channel_);
    streaming_ = false;
    channel_ = -1;
    chunk_.reset();
    play_.reset();
    started_ = false;
}

void AudioSource::Stop() {
    Release();
    state_ = State::Stopped;
}

// With both pauses on, lifting one leaves held() true, so nothing changes until the second is
// lifted too.
void AudioSource::ChangeHold(bool wasHeld) {
    const bool nowHeld = held();
    if (wasHeld == nowHeld) return;
    const auto now = Clock::now();
    if (nowHeld)
        heldAt_ = now;
    else
        dueAt_ += now - heldAt_;  // a waiting start waits the rest of its delay
    if (streaming_)
        AudioDevice::SetMusicPaused(this, nowHeld);
    else if (channel_ >= 0)
        AudioDevice::SetChannelPaused(channel_, nowHeld);
}

void AudioSource::Pause() {
    if (state_ != State::Playing && state_ != State::Waiting) return;
    const bool wasHeld = held();
    resumeTo_ = state_;
    state_ = State::Paused;
    ChangeHold(wasHeld);
}

void AudioSource::Resume() {
    if (state_ != State::Paused) return;
    const bool wasHeld = held();
    state_ = resumeTo_;
    ChangeHold(wasHeld);
}

void AudioSource::OnApplicationPause(bool paused) {
    const bool wasHeld = held();
    appPaused_ = paused;
    ChangeHold(wasHeld);
}

bool AudioSource::ended() const {
    if (streaming_) return !AudioDevice::isMusicActive(this);
    return channel_ < 0 || !play_ || play_->done.load();
}

bool AudioSource::isPlaying() const {
    if (state_ == State::Waiting) return true;
    return state_ == State::Playing && started_ && !ended();
}

bool AudioSource::isStreaming() const {
    return streaming_;
}

float AudioSource::time() const {
    if (!started_) return 0;
    if (streaming_) return static_cast<float>(AudioDevice::MusicPosition(this));
    const AudioSpec spec = AudioDevice::spec();
    const int frameBytes = AudioDevice::frameBytes();
    if (!play_ || !chunk_ || spec.frequency <= 0 || frameBytes <= 0) return 0;
    std::uint64_t frames = play_->bytes.load() / static_cast<std::uint64_t>(frameBytes);
    const std::uint64_t length = AudioDevice::ChunkFrames(*chunk_);
    // For a clip of 44100 frames at 44100 Hz with 110250 frames mixed, a loop gives 110250 % 44100
    // = 22050, or 0.5 s; a single play is capped at 1 s.
    if (length > 0) frames = loop_ ? frames % length : std::min(frames, length);
    return static_cast<float>(static_cast<double>(frames) / spec.frequency);
}

void AudioSource::Update() {
    if (state_ == State::Waiting && !appPaused_ && Clock::now() >= dueAt_) Start(false);
    // Paused sources are skipped, and a Start that failed above has left the state Stopped.
    if (state_ == State::Playing && ended()) Stop();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

}  // namespace engine
