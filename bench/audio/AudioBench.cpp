// Audio on SDL's dummy driver (it mixes in real time, as a sound card would):
//   - starting a 3-minute MP3 music clip from a loaded bundle with AudioMgr::PlayMusic, beside
//     SDL2_mixer itself streaming the same bytes (Mix_LoadMUS_RW + Mix_PlayMusic): the time
//     until the first sounding buffer reaches the mix, and the memory added while it plays;
//   - one PlayAcoustics of a short clip with a free node, beside one Mix_PlayChannel of the same
//     clip decoded by SDL2_mixer; the objects counter shows that no scene object is made per call.
// The 3-minute clip (44100 Hz stereo, 128 kbit/s) is made once per run with sox and lame.
#include <unistd.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/app/App.h"
#include "engine/audio/AudioDevice.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/World.h"
#include "host/audio/AudioMgr.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/util/FileUtils.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kMusic = "assets/audio/long.mp3";
constexpr const char* kEffect = "assets/audio/click.wav";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One run's world: an App, the device, and a loaded bundle with the long music and an effect.
struct AudioWorld {
    fs::path dir;
    std::string music;  // the encoded 3-minute MP3
    std::string effect;
    std::unique_ptr<engine::App> app;

    AudioWorld() {
        dir = fs::temp_directory_path() / ("gamehost-bench-audio-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string mp3 = (dir / "long.mp3").string();
        const std::string make =
            "sox -D -n -r 44100 -c 2 -b 16 -t wav - synth 180 sine 440 "
            "gain -1 2>/dev/null | lame --quiet -b 128 - '" +
            mp3 + "'";
        if (std::system(make.c_str()) != 0) std::fprintf(stderr, "sox or lame failed\n");
        music = ReadFile(mp3);
        const char* source = std::getenv("GAMEHOST_SOURCE_DIR");
        const fs::path root = source ? source : fs::path(__FILE__).parent_path() / "../..";
        effect = ReadFile(root / "samples/audio/click.wav");

        app = std::make_unique<engine::App>();
        engine::AudioDevice::Open();
        engine::PlatformInfo::SetFolders((dir / "data").string() + "/",
                                         (dir / "packaged").string() + "/",
                                         (dir / "writable").string() + "/");
        host::FileUtils::Dispose();
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
        const std::string bundle = (dir / "audio.abc").string();
        host::ResourceMgr::SetFilePathSource([bundle](const std::string&) { return bundle; });
        engine::BundleWriter writer(engine::BundleWriter::Compression::Store);
        writer.Add(kMusic, music);
        writer.Add(kEffect, effect);
        writer.WriteFile(bundle);
        auto load = engine::RoutineScheduler::Start(
            0, host::ResourceMgr::Instance().LoadBundle("audio.ab"));
        for (int i = 0; i < 10000 && load.IsRunning(); ++i) {
            app->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~AudioWorld() {
        host::AudioMgr::Instance().Release();
        host::ResourceMgr::Dispose();
        app.reset();
        engine::AudioDevice::Close();
        fs::remove_all(dir);
    }
};

AudioWorld& World() {
    static AudioWorld world;
    return world;
}

// Waits until a buffer with sound reaches the mix; the seconds since `start`.
double UntilSound(Clock::time_point start) {
    for (;;) {
        for (std::int16_t s : engine::AudioDevice::tap().Take()) {
            if (s > 328 || s < -328)
                return std::chrono::duration<double>(Clock::now() - start).count();
        }
        if (Clock::now() - start > std::chrono::seconds(5)) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Lets what plays settle into silence and the tap start afresh.
void Quiet() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine::AudioDevice::tap().Start();
}

void BM_PlayMusicFromBundle(benchmark::State& state) {
    AudioWorld& world = World();
    host::AudioMgr& audio = host::AudioMgr::Instance();
    audio.SetMusciVolume(1);
    double latency = 0;
    long added = 0;
    for (auto _ : state) {
        Quiet();
        const long before = ResidentKiB();
        const auto start = Clock::now();
        audio.PlayMusic(kMusic, true, 0);
        latency += UntilSound(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        added += ResidentKiB() - before;
        audio.StopMusic();
    }
    engine::AudioDevice::tap().Stop();
    const double n = static_cast<double>(state.iterations());
    state.counters["first_sound_ms"] = latency / n * 1000;
    state.counters["added_KiB"] = static_cast<double>(added) / n;
    state.counters["encoded_KiB"] = static_cast<double>(world.music.size()) / 1024;
}

void BM_SdlMixerStreamsTheSameBytes(benchmark::State& state) {
    AudioWorld& world = World();
    double latency = 0;
    long added = 0;
    for (auto _ : state) {
        Quiet();
        const long before = ResidentKiB();
        const auto start = Clock::now();
        Mix_Music* music = Mix_LoadMUS_RW(
            SDL_RWFromConstMem(world.music.data(), static_cast<int>(world.music.size())), 1);
        Mix_VolumeMusic(MIX_MAX_VOLUME);
        Mix_PlayMusic(music, -1);
        latency += UntilSound(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        added += ResidentKiB() - before;
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
    engine::AudioDevice::tap().Stop();
    const double n = static_cast<double>(state.iterations());
    state.counters["first_sound_ms"] = latency / n * 1000;
    state.counters["added_KiB"] = static_cast<double>(added) / n;
    state.counters["encoded_KiB"] = static_cast<double>(world.music.size()) / 1024;
}

void BM_PlayAcousticsWithAFreeNode(benchmark::State& state) {
    World();
    host::AudioMgr& audio = host::AudioMgr::Instance();
    audio.SetAcousticsVolume(1);
    audio.PlayAcoustics(kEffect, false, 0);  // the node, the source and the decoded clip
    audio.StopAllAcoustics();
    const std::size_t objects = engine::World::ObjectCount();
    for (auto _ : state) {
        audio.PlayAcoustics(kEffect, false, 0);
        state.PauseTiming();
        audio.StopAllAcoustics();
        state.ResumeTiming();
    }
    state.counters["objects_made"] = static_cast<double>(engine::World::ObjectCount() - objects);
}

void BM_MixPlayChannelOfTheSameClip(benchmark::State& state) {
    AudioWorld& world = World();
    Mix_Chunk* chunk = Mix_LoadWAV_RW(
        SDL_RWFromConstMem(world.effect.data(), static_cast<int>(world.effect.size())), 1);
    for (auto _ : state) {
        const int channel = Mix_PlayChannel(-1, chunk, 0);
        state.PauseTiming();
        Mix_HaltChannel(channel);
        state.ResumeTiming();
    }
    Mix_FreeChunk(chunk);
}

}  // namespace

BENCHMARK(BM_PlayMusicFromBundle)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlMixerStreamsTheSameBytes)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayAcousticsWithAFreeNode);
BENCHMARK(BM_MixPlayChannelOfTheSameClip);
