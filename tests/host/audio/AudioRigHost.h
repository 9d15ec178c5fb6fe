#pragma once
// A loaded bundle of the sample clips for the audio manager's tests, on a running App.
//
//   assets/audio/bgm.mp3    music.mp3: 1 s of a full-scale 440 Hz tone that loops
//   assets/audio/tone.wav   0.25 s full-scale tone
//   assets/audio/tone.mp3   the same as MP3
//   assets/audio/click.wav  a 0.08 s effect
//   assets/audio/cut.wav    tone.wav cut in half (its header still declares all the samples)
//   assets/audio/empty.mp3  no bytes at all
//   assets/audio/text.mp3   bytes that are no audio format

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/app/App.h"
#include "engine/audio/AudioRig.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/audio/AudioMgr.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"

namespace audio_rig {

inline constexpr const char* kBgm = "assets/audio/bgm.mp3";
inline constexpr const char* kTone = "assets/audio/tone.wav";
inline constexpr const char* kToneMp3 = "assets/audio/tone.mp3";
inline constexpr const char* kClick = "assets/audio/click.wav";

class AudioBundle {
public:
    explicit AudioBundle(engine::App& app) {
        // libzip converts zip times with localtime(); naming the zone once keeps the bundle
        // reads free of glibc's time-zone reloads.
        if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
        tzset();
        engine::PlatformInfo::SetFolders(dir_.str() + "data", dir_.str() + "packaged",
                                         dir_.str() + "writable");
        host::FileUtils::Dispose();
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
        host::ResourceMgr::Dispose();
        const std::string path = dir_.str() + "audio.abc";
        host::ResourceMgr::SetFilePathSource([path](const std::string&) { return path; });
        engine::BundleWriter writer;
        writer.Add(kBgm, ClipBytes("music.mp3"));
        writer.Add(kTone, ClipBytes("tone.wav"));
        writer.Add(kToneMp3, ClipBytes("tone.mp3"));
        writer.Add(kClick, ClipBytes("click.wav"));
        const std::string tone = ClipBytes("tone.wav");
        writer.Add("assets/audio/cut.wav", tone.substr(0, tone.size() / 2));
        writer.Add("assets/audio/empty.mp3", "");
        writer.Add("assets/audio/text.mp3", "no audio in here, only words");
        EXPECT_TRUE(writer.WriteFile(path));
        auto load = engine::RoutineScheduler::Start(
            0, host::ResourceMgr::Instance().LoadBundle("audio.ab"));
        // The bundle opens on a worker thread.
        for (int i = 0; i < 5000 && load.IsRunning(); ++i) {
            app.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(host::ResourceMgr::Instance().IsLoaded("audio.ab"));
    }
    ~AudioBundle() {
        host::AudioMgr::Instance().Release();
        host::ResourceMgr::Dispose();
        host::ResourceMgr::SetFilePathSource({});
        engine::AudioDevice::tap().Stop();
    }

private:
    testing_support::TempDir dir_;
};

}  // namespace audio_rig
