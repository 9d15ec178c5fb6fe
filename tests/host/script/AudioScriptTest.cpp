// A game script drives AudioMgr through the Lua binding while the mixer plays in real time on
// the dummy driver; the script asks the test rig what the tap heard.

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/audio/AudioRigHost.h"
#include "host/script/HostBindings.h"

namespace {

// Holds a Lua state with the host classes, an audio bundle and a small Rig class, so that a script
// can both play sounds and measure them. Since the mixer runs in real time, the waits take real
// seconds.
class AudioScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::AudioDevice::Open());
        // Errors that the state hands to its reporter are gathered apart from the error a chunk
        // returns, so a test can require both to be empty.
        lua_.SetErrorReporter([this](const std::string& e) { errors_ += e + "\n"; });
        host::RegisterHostClasses(lua_);
        // Rig.wait(s): frames in real time; Rig.peak(s): the loudest sample the tap hears over
        // the next s seconds (after one mixer buffer).
        lua_.Class("Rig")
            .Static("wait", [this](double seconds) { audio_rig::RunFor(app_, seconds); })
            .Static("peak", [this](double seconds) {
                // The tap records for the whole period, and the slice then drops the first mixer
                // buffer. A change made just before the call thus has one buffer to take effect
                // before the peak is measured.
                engine::AudioDevice::tap().Start();
                audio_rig::RunFor(app_, seconds);
                return audio_rig::Capture::Take().Slice(audio_rig::BufferSeconds()).peak();
            });
    }
    // Runs `chunk`; its error text, or "" when it ran.
    std::string Run(const std::string& chunk) {
        const auto result = lua_.DoString(chunk);
        return result.ok ? "" : result.error;
    }

    // The order of these members matters: the bundle is built with the app, so the app has to come
    // first. Destruction runs backwards, so the Lua state goes before the bundle and the app.
    engine::App app_;
    audio_rig::AudioBundle bundle_{app_};
    engine::LuaState lua_;
    std::string errors_;
};

TEST_F(AudioScriptTest, GameScriptPlaysMusicAndEffectsByPath) {
    // Levels tell the states apart: about 0.5 at half volume, above 0.9 at full volume and exactly
    // 0 in silence. The click is started twice and stopped once, so the silence after it shows
    // that one stop ends both. The volume set during the pause must not be heard until the music
    // resumes. After Release the script still holds its old object, and asking it must give an
    // answer, not an error.
    const std::string script = R"(
        local audio = AudioMgr.Instance
        local bgm, click = "assets/audio/bgm.mp3", "assets/audio/click.wav"
        assert(PlayAudioType.Music == 0 and PlayAudioType.Acoustics == 1)

        audio:SetMusciVolume(0.5)
        audio:SetAcousticsVolume(1)
        audio:PlayMusic(bgm, true, 0)
        assert(audio:IsMusicPlaying() and audio:GetPlayingMusicPath() == bgm)
        local level = Rig.peak(0.15)
        assert(level > 0.4 and level < 0.55, "music at half volume: " .. level)

        audio:PlayAcoustics(click, true, 0)
        audio:PlayAcoustics(click, true, 0)
        Rig.wait(0.05)
        audio:StopAcoustics(click)
        audio:SetMusciVolume(0)
        level = Rig.peak(0.1)
        assert(level == 0, "the effects stopped and the music is silent: " .. level)

        audio:PauseMusic()
        assert(not audio:IsMusicPlaying() and audio:GetPlayingMusicPath() == "")
        audio:SetMusciVolume(1)
        assert(Rig.peak(0.1) == 0, "paused music stays silent")
        audio:ResumeMusic()
        level = Rig.peak(0.1)
        assert(level > 0.9, "resumed at the new volume: " .. level)

        audio:StopMusic()
        assert(not audio:IsMusicPlaying())
        audio:Release()
        assert(not audio:IsMusicPlaying(), "a kept facade acts on nothing")
    )";
    // A failed assert in the script comes back as the text of Run, so the message with the
    // measured level appears in the test output.
    EXPECT_EQ(Run(script), "");
    EXPECT_EQ(errors_, "");
}

TEST_F(AudioScriptTest, BadArgumentsGetAnErrorNamingTheOperation) {
    struct Case {
        const char* call;
        const char* operation;
    };
    const Case cases[] = {
        {"AudioMgr.Instance:PlayMusic(nil, true, 0)", "PlayMusic"},
        {"AudioMgr.Instance:PlayAcoustics({}, false, 0)", "PlayAcoustics"},
        {"AudioMgr.Instance:StopAcoustics(nil)", "StopAcoustics"},
        {"AudioMgr.Instance:SetMusciVolume('loud')", "SetMusciVolume"},
        {"AudioMgr.Instance:SetAcousticsVolume(nil)", "SetAcousticsVolume"},
    };
    // Each call has a wrong first argument: nil, a table, or a word in place of a number. If a
    // call were accepted, Run would return "", the name would not be found in it, and the case
    // would fail as well.
    for (const Case& c : cases) {
        const std::string error = Run(c.call);
        EXPECT_NE(error.find(c.operation), std::string::npos) << c.call << ": " << error;
    }
}

}  // namespace
