/*
 * Plays sound through SDL2_mixer, as decoded chunks on mixer channels and as one streamed track.
 * ChunkFor decodes and converts a clip and caches the result on it; PlayChunk puts that on a
 * channel and returns the number that the volume, pause and stop calls take. PlayMusic streams
 * encoded bytes and knows its user by an owner pointer. All share one DeviceState, which keeps the
 * memory being mixed alive until it is halted. A channel that plays to its end stays taken until
 * StopChannel.
 */
#include "engine/audio/AudioDevice.h"

// See the header for which thread touches what. The device's state lives in one object that is
// never destroyed: SDL's audio thread may still run while the process runs its static
// destructors, until the exit handler has closed the device.

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/base/Log.h"

namespace engine {

struct PlayableChunk {
    AudioSpec spec;
    std::vector<Uint8> pcm;
    // Mutable because Mix_PlayChannel takes a non-const Mix_Chunk, while the PlayableChunk is
    // shared as const.
    mutable Mix_Chunk chunk{};  // points into pcm; SDL_mixer does not own it
};

namespace {

constexpr int kFirstChannels = 16;

struct ChannelSlot {
    bool busy = false;
    std::shared_ptr<const PlayableChunk> chunk;
    std::shared_ptr<ChannelPlay> play;
};

struct DeviceState {
    AudioDevice::Mode mode = AudioDevice::Mode::Headless;
    bool open = false;
    bool exitHandler = false;
    AudioSpec spec;
    std::atomic<int> frameBytes{4};
    std::atomic<std::uint64_t> mixed{0};
    AudioTap tap;
    std::vector<ChannelSlot> channels;
    std::vector<int> freeChannels;  // a stack: the lowest channel is taken first
    Mix_Music* music = nullptr;
    std::shared_ptr<const AudioClip> musicClip;
    const void* musicOwner = nullptr;
};

DeviceState& State() {
    static DeviceState* state = new DeviceState;
    return *state;
}

// Maps 0..1 to the mixer's 0..128: 0.5 gives 64, 0.3 gives 38 and 2.0 is cut to 128. Negatives
// become 0, since Mix_Volume takes a negative value as a query and changes nothing.
int MixVolume(float volume) {
    if (!(volume > 0)) return 0;  // NaN counts as silence
    return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

// --- the audio thread ---
void OnPostMix(void*, Uint8* stream, int length) {
    DeviceState& state = State();
    const int frameBytes = state.frameBytes.load(std::memory_order_relaxed);
    // length is in bytes: a stereo buffer of 512 frames has 2048, and 2048 / 4 adds 512. The test
    // prevents a division by zero.
    if (frameBytes > 0) state.mixed.fetch_add(static_cast<std::uint64_t>(length / frameBytes));
    state.tap.Push(reinterpret_cast<const std::int16_t*>(stream),
                   static_cast<std::size_t>(length) / sizeof(std::int16_t));
}
void OnPlayMixed(int, void*, int length, void* play) {
    static_cast<ChannelPlay*>(play)->bytes.fetch_add(static_cast<std::uint64_t>(length));
}
void OnPlayDone(int, void* play) {
    static_cast<ChannelPlay*>(play)->done.store(true);
}
// --- end of the audio thread ---

void CloseAtExit() {
    AudioDevice::Close();
}

// A null driver leaves the choice to SDL. A failed open undoes the subsystem's start, so that Open
// can try again with another driver.
bool TryOpen(const char* driver) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    // Rate and channel count may differ from the request, but the sample format may not, which is
    // why OnPostMix can read the stream as 16-bit samples.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, AudioDevice::kBufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
        0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// The music reads straight from the clip's bytes, so it is halted and freed before the clip is let
// go.
void FreeMusic(DeviceState& state) {
    if (state.music) {
        Mix_HaltMusic();
        Mix_FreeMusic(state.music);
    }
    state.music = nullptr;
    state.musicClip.reset();
    state.musicOwner = nullptr;
}

int TakeChannel(DeviceState& state) {
    if (state.freeChannels.empty()) {
        const int have = static_cast<int>(state.channels.size());
        // The pool grows from 0 to 16, then 32, 64 and so on. The first growth pushes 15 down to
        // 0, which leaves 0 on top to be taken first.
        const int want = std::max(kFirstChannels, have * 2);
        if (Mix_AllocateChannels(want) != want) return -1;
        state.channels.resize(static_cast<std::size_t>(want));
        for (int channel = want - 1; channel >= have; --channel)
            state.freeChannels.push_back(channel);
    }
    const int channel = state.freeChannels.back();
    state.freeChannels.pop_back();
    state.channels[static_cast<std::size_t>(channel)].busy = true;
    return channel;
}

// Gives null for -1, a number out of range, a free channel or a closed device, so the channel
// calls ignore these and a free channel is not pushed to the free stack twice.
ChannelSlot* BusySlot(int channel) {
    DeviceState& state = State();
    if (!state.open || channel < 0 || channel >= static_cast<int>(state.channels.size())) {
        return nullptr;
    }
    ChannelSlot& slot = state.channels[static_cast<std::size_t>(channel)];
    return slot.busy ? &slot : nullptr;
}

}  // namespace

void AudioDevice::SetMode(Mode mode) {
    State().mode = mode;
}

bool AudioDevice::Open() {
    DeviceState& state = State();
    if (state.open) return true;
    const char* named = std::getenv("SDL_AUDIODRIVER");
    const bool driverNamed = named && *named;
    bool opened = false;
    if (driverNamed) {
        opened = TryOpen(named);
    } else if (state.mode == Mode::Headless) {
        opened = TryOpen("dummy");
    } else {
        opened = TryOpen(nullptr);
        if (!opened) {
            Log::Warning(std::string("no audio device opened (") + SDL_GetError() +
                         "); playing on the dummy audio driver");
            opened = TryOpen("dummy");
        }
    }
    if (!opened) {
        Log::Error(std::string("the audio device cannot open: ") + Mix_GetError());
        return false;
    }
    Uint16 format = 0;
    Mix_QuerySpec(&state.spec.frequency, &format, &state.spec.channels);
    state.spec.bufferFrames = kBufferFrames;
    state.frameBytes.store(state.spec.channels * static_cast<int>(sizeof(std::int16_t)));
    state.channels.clear();
    state.freeChannels.clear();
    // SDL_mixer opens with channels of its own. Dropping them makes its count match the empty slot
    // list, and TakeChannel then grows both together.
    Mix_AllocateChannels(0);
    state.mixed.store(0);
    Mix_SetPostMix(&OnPostMix, nullptr);
    state.open = true;
    if (!state.exitHandler) {
        state.exitHandler = true;
        std::atexit(&CloseAtExit);
    }
    return true;
}

bool AudioDevice::isOpen() {
    return State().open;
}

void AudioDevice::Close() {
    DeviceState& state = State();
    if (!state.open) return;
    // StopChannel does nothing once the device counts as closed, so state.open stays true until
    // the music and the channels are halted.
    FreeMusic(state);
    for (std::size_t channel = 0; channel < state.channels.size(); ++channel) {
        if (state.channels[channel].busy) StopChannel(static_cast<int>(channel));
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.channels.clear();
    state.freeChannels.clear();
    state.spec = {};
    state.open = false;
}

AudioSpec AudioDevice::spec() {
    return State().spec;
}

int AudioDevice::frameBytes() {
    return State().frameBytes.load();
}

// Goes back to 0 when the device is opened again, not at Close.
std::uint64_t AudioDevice::mixedFrames() {
    return State().mixed.load();
}

AudioTap& AudioDevice::tap() {
    return State().tap;
}

// A cached chunk is used only if its rate and channel count match the open device. Otherwise a new
// one replaces it, and plays still holding the old chunk keep it alive. A failure caches nothing,
// so the next call tries again.
std::shared_ptr<const PlayableChunk> AudioDevice::ChunkFor(const AudioClip& clip) {
    if (!Open()) return nullptr;
    const AudioSpec spec = State().spec;
    if (auto cached = std::static_pointer_cast<const PlayableChunk>(clip.cache())) {
        if (cached->spec.frequency == spec.frequency && cached->spec.channels == spec.channels) {
            return cached;
        }
    }
    AudioSamples decoded = clip.Decode();
    if (!decoded.error.empty()) {
        Log::Error("audio clip " + clip.name() + " cannot be decoded: " + decoded.error);
        return nullptr;
    }
    auto chunk = std::make_shared<PlayableChunk>();
    chunk->spec = spec;
    if (!decoded.samples.empty()) {
        // SDL_AudioCVT converts a whole buffer at once (SDL 2.26's SDL_AudioStream keeps the
        // last part of a resampled clip back, even after a flush).
        SDL_AudioCVT convert;
        const std::size_t inBytes = decoded.samples.size() * sizeof(float);
        // Only a negative result is an error. The size limit exists because convert.len is an int:
        // 2147483647 / 8 lets through at most 268435455 bytes of float samples.
        if (SDL_BuildAudioCVT(&convert, AUDIO_F32SYS, static_cast<Uint8>(clip.channels),
                              clip.frequency, AUDIO_S16SYS, static_cast<Uint8>(spec.channels),
                              spec.frequency) < 0 ||
            inBytes > static_cast<std::size_t>(std::numeric_limits<int>::max() / 8)) {
            Log::Error("audio clip " + clip.name() +
                       " cannot be converted to the device's format: " + SDL_GetError());
            return nullptr;
        }
        // SDL converts in place, so the buffer is made len_mult times the input size and cut to
        // the real length afterwards.
        chunk->pcm.resize(inBytes * static_cast<std::size_t>(std::max(convert.len_mult, 1)));
        std::memcpy(chunk->pcm.data(), decoded.samples.data(), inBytes);
        decoded.samples = {};
        convert.len = static_cast<int>(inBytes);
        convert.buf = chunk->pcm.data();
        if (convert.needed && SDL_ConvertAudio(&convert) != 0) {
            Log::Error("audio clip " + clip.name() +
                       " cannot be converted to the device's format: " + SDL_GetError());
            return nullptr;
        }
        chunk->pcm.resize(static_cast<std::size_t>(convert.needed ? convert.len_cvt : convert.len));
        chunk->pcm.shrink_to_fit();
    }
    const std::size_t frameBytes = static_cast<std::size_t>(spec.channels) * sizeof(std::int16_t);
    // Drops a partial last frame: with 4-byte frames, 4098 bytes become 4096.
    chunk->pcm.resize(chunk->pcm.size() / frameBytes * frameBytes);
    chunk->chunk.allocated = 0;
    // abuf is a bare pointer into pcm, so it is set after the last resize; resizing pcm later
    // could leave it dangling.
    chunk->chunk.abuf = chunk->pcm.data();
    chunk->chunk.alen = static_cast<Uint32>(chunk->pcm.size());
    chunk->chunk.volume = MIX_MAX_VOLUME;
    clip.cache() = chunk;
    return chunk;
}

std::size_t AudioDevice::ChunkFrames(const PlayableChunk& chunk) {
    const std::size_t frameBytes =
        static_cast<std::size_t>(chunk.spec.channels) * sizeof(std::int16_t);
    return frameBytes ? chunk.pcm.size() / frameBytes : 0;
}

int AudioDevice::PlayChunk(const std::shared_ptr<const PlayableChunk>& chunk, bool loop,
                           float volume, bool paused, const std::shared_ptr<ChannelPlay>& play) {
    DeviceState& state = State();
    if (!chunk || chunk->pcm.empty() || !play || !Open()) return -1;
    const int channel = TakeChannel(state);
    if (channel < 0) {
        Log::Error(std::string("no audio channel is free: ") + Mix_GetError());
        return -1;
    }
    // The reference is taken after TakeChannel, whose resize can move the slots. The slot holds
    // chunk and play before the mixer gets pointers to them.
    ChannelSlot& slot = state.channels[static_cast<std::size_t>(channel)];
    slot.chunk = chunk;
    slot.play = play;
    // The counting effect goes on first so that not one mix pass of the play is missed; a
    // paused start is silent while it is being held.
    Mix_RegisterEffect(channel, &OnPlayMixed, &OnPlayDone, play.get());
    Mix_Volume(channel, paused ? 0 : MixVolume(volume));
    if (Mix_PlayChannel(channel, &chunk->chunk, loop ? -1 : 0) < 0) {
        Log::Error(std::string("an audio clip cannot play: ") + Mix_GetError());
        StopChannel(channel);
        return -1;
    }
    // Mix_Pause acts only on a channel that plays, so a mix pass can run between the two calls.
    // Volume 0 keeps that pass silent; the real volume is set once the channel is held.
    if (paused) {
        Mix_Pause(channel);
        Mix_Volume(channel, MixVolume(volume));
    }
    return channel;
}

void AudioDevice::SetChannelVolume(int channel, float volume) {
    if (BusySlot(channel)) Mix_Volume(channel, MixVolume(volume));
}

void AudioDevice::SetChannelPaused(int channel, bool paused) {
    if (!BusySlot(channel)) return;
    if (paused)
        Mix_Pause(channel);
    else
        Mix_Resume(channel);
}

void AudioDevice::StopChannel(int channel) {
    ChannelSlot* slot = BusySlot(channel);
    if (!slot) return;
    // Halting runs OnPlayDone with the raw play pointer, so the slot lets go of chunk and play
    // only after the halt and the unregistering. The freed number goes on top of the stack and is
    // reused next.
    Mix_HaltChannel(channel);
    Mix_UnregisterAllEffects(channel);  // a channel that had finished has none left
    slot->busy = false;
    slot->chunk.reset();
    slot->play.reset();
    State().freeChannels.push_back(channel);
}

// A track that has ended still counts as taken until its owner stops it or the device closes.
bool AudioDevice::MusicAvailableTo(const void* owner) {
    const DeviceState& state = State();
    return state.musicOwner == nullptr || state.musicOwner == owner;
}

bool AudioDevice::PlayMusic(const void* owner, const std::shared_ptr<const AudioClip>& clip,
                            bool loop, float volume, bool paused) {
    DeviceState& state = State();
    if (!clip || !owner || !MusicAvailableTo(owner) || !Open()) return false;
    FreeMusic(state);
    const std::string& bytes = clip->encodedBytes();
    if (bytes.empty()) return false;  // a clip made from samples has nothing to stream
    // SDL_RWFromConstMem does not copy, so musicClip has to hold the bytes while the music exists.
    // The 1 makes Mix_LoadMUS_RW close the source, even when loading fails.
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Music* music = source ? Mix_LoadMUS_RW(source, 1) : nullptr;
    if (!music) {
        Log::Error("audio clip " + clip->name() + " cannot be streamed: " + Mix_GetError());
        return false;
    }
    Mix_VolumeMusic(paused ? 0 : MixVolume(volume));
    // This counts plays, not repeats as Mix_PlayChannel does, so once is 1.
    if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
        Log::Error("audio clip " + clip->name() + " cannot be streamed: " + Mix_GetError());
        Mix_FreeMusic(music);
        return false;
    }
    if (paused) {
        Mix_PauseMusic();
        Mix_VolumeMusic(MixVolume(volume));
    }
    state.music = music;
    state.musicClip = clip;
    state.musicOwner = owner;
    return true;
}

// Null is refused because it would equal musicOwner while the track is free.
bool AudioDevice::isMusicOwner(const void* owner) {
    return owner && State().musicOwner == owner;
}

bool AudioDevice::isMusicActive(const void* owner) {
    return isMusicOwner(owner) && Mix_PlayingMusic() != 0;
}

void AudioDevice::SetMusicVolume(const void* owner, float volume) {
    if (isMusicOwner(owner)) Mix_VolumeMusic(MixVolume(volume));
}

void AudioDevice::SetMusicPaused(const void* owner, bool paused) {
    if (!isMusicOwner(owner)) return;
    if (paused)
        Mix_PauseMusic();
    else
        Mix_ResumeMusic();
}

double AudioDevice::MusicPosition(const void* owner) {
    if (!isMusicOwner(owner)) return 0;
    const double position = Mix_GetMusicPosition(State().music);
    // SDL_mixer returns -1 when the decoder cannot tell its position; that becomes 0.
    return position > 0 ? position : 0;
}

void AudioDevice::StopMusic(const void* owner) {
    if (isMusicOwner(owner)) FreeMusic(State());
}

}  // namespace engine
