/*
 * Drives the audio manager on a running App and judges it by what the mixer puts out as well as by
 * the player's own lists. The fixture loads a bundle of short clips, a test calls the facade,
 * RunFor advances frames, and the captured output is then measured for peak level or length of
 * sound. An effect's node moves between playingAcousticsList while it is in use and acousticsQueue
 * once it is free. The facade and its player are static, so the bundle's destructor releases them
 * after a test. A fresh player has both volumes at zero, which is why tests that want sound set a
 * volume first.
 */
#include "host/audio/AudioMgr.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "host/audio/AudioRigHost.h"

namespace host {
namespace {

using audio_rig::BufferSeconds;
using audio_rig::Capture;
using audio_rig::kBgm;
using audio_rig::kClick;
using audio_rig::kTone;
using audio_rig::kToneMp3;
using audio_rig::RunFor;

class AudioMgrTest : public ::testing::Test {
protected:
    // The App and the bundle are built before this runs. A failed assertion here skips the test
    // body, so no test measures a device that did not open.
    void SetUp() override { ASSERT_TRUE(engine::AudioDevice::Open()); }

    AudioMgr& mgr() { return AudioMgr::Instance(); }
    // Dereferences the static player, so after a Release mgr() has to be called first: Instance()
    // is what makes the new player.
    AudioPlayer& player() { return *AudioMgr::audioPlayer.get(); }
    engine::AudioSource* SourceOf(engine::GameObject* node) {
        return node->GetComponent<engine::AudioSource>();
    }
    // The player's children named "AudioNode" (nodes that never played).
    int UnusedNodes() {
        // Counting by name works because playing a clip renames its node to the clip's path.
        int count = 0;
        engine::Transform* root = player().transform();
        for (int i = 0; i < root->childCount(); ++i)
            count += root->GetChild(i)->gameObject()->name() == AudioPlayer::kNodeName;
        return count;
    }
    int Nodes() { return player().transform()->childCount(); }
    // What the tap captures over `seconds`, from one mixer buffer after the start on.
    Capture Listen(double seconds) {
        // Dropping the first buffer keeps sound mixed around the start out of the result, so a
        // volume set just before the call is not measured at its old level.
        engine::AudioDevice::tap().Start();
        RunFor(app, seconds);
        return Capture::Take().Slice(BufferSeconds());
    }

    engine::App app;
    // Has to stay below app: its constructor steps the App until the bundle is loaded, and members
    // are destroyed in reverse, so its destructor releases the player while the App still exists.
    audio_rig::AudioBundle bundle{app};
    // The level of assets/audio/bgm.mp3 at full volume.
    const float bgm = audio_rig::ClipPeak("music.mp3");
};

TEST_F(AudioMgrTest, MusicPlaysAtTheStoredVolumeFromZero) {
    mgr().PlayMusic(kBgm, true, 0);
    EXPECT_TRUE(mgr().IsMusicPlaying());
    EXPECT_EQ(mgr().GetPlayingMusicPath(), kBgm);
    EXPECT_EQ(player().musicPlayer->name(), kBgm);
    EXPECT_TRUE(SourceOf(player().musicPlayer)->isStreaming());
    EXPECT_EQ(Listen(0.15).peak(), 0.0f);  // no volume set yet: silent, yet playing
    EXPECT_TRUE(mgr().IsMusicPlaying());

    // Setting the volume reaches music that is already playing; no second PlayMusic is needed.
    mgr().SetMusciVolume(0.5f);
    EXPECT_NEAR(Listen(0.2).peak(), 0.5f * bgm, 0.03f);
    // The whole clip was never decoded: the music streams from its encoded bytes.
    EXPECT_EQ(SourceOf(player().musicPlayer)->clip()->cache(), nullptr);
}

TEST_F(AudioMgrTest, SecondMusicReplacesTheFirstAndUnknownPathsChangeNothing) {
    mgr().SetMusciVolume(1);
    mgr().PlayMusic(kBgm, true, 0);
    RunFor(app, 0.05);
    // A path that is not in the bundle must not stop the running music, and an unknown effect must
    // not take a place in the playing list.
    mgr().PlayMusic("assets/audio/none.mp3", false, 0);
    EXPECT_EQ(mgr().GetPlayingMusicPath(), kBgm);
    mgr().PlayAcoustics("assets/audio/none.wav", false, 0);
    EXPECT_TRUE(player().playingAcousticsList.empty());
    EXPECT_GT(Listen(0.1).peak(), 0.9f);

    mgr().PlayMusic(kToneMp3, false, 0);
    EXPECT_EQ(player().musicPlayer->name(), kToneMp3);
    // The new music does not loop, so 0.5 s of listening holds the whole 0.25 s tone and then
    // silence. The slice from 0.35 s on leaves 0.1 s of slack after the expected end.
    const Capture capture = Listen(0.5);
    // Only the 0.25 s tone sounds; the looping music would have gone on.
    EXPECT_NEAR(capture.soundSeconds(), 0.25, 0.05);
    EXPECT_EQ(capture.Slice(0.35).peak(), 0.0f);
    EXPECT_FALSE(mgr().IsMusicPlaying());
    // Music that ran out by itself counts as not playing, and its path is no longer reported.
    EXPECT_EQ(mgr().GetPlayingMusicPath(), "");
}

TEST_F(AudioMgrTest, DamagedClipsPlayNothingWithOneErrorEach) {
    mgr().SetMusciVolume(1);
    mgr().SetAcousticsVolume(1);
    // Healthy looping music runs throughout, so the checks can show that a clip that fails to
    // decode neither replaces nor stops it.
    mgr().PlayMusic(kBgm, true, 0);
    const auto errors = [](const engine::LogCapture& log) {
        int count = 0;
        for (const engine::LogLine& line : log.Lines())
            count += line.severity == engine::LogSeverity::Error;
        return count;
    };
    for (const char* path :
         {"assets/audio/cut.wav", "assets/audio/empty.mp3", "assets/audio/text.mp3"}) {
        {
            // The inner block ends this capture before the one for the music begins, so each count
            // covers a single call.
            engine::LogCapture log;
            mgr().PlayAcoustics(path, false, 0);
            EXPECT_EQ(errors(log), 1) << path;
        }
        engine::LogCapture log;
        mgr().PlayMusic(path, false, 0);
        EXPECT_EQ(errors(log), 1) << path;
        EXPECT_TRUE(player().playingAcousticsList.empty()) << path;
        EXPECT_EQ(mgr().GetPlayingMusicPath(), kBgm) << path;
    }
    EXPECT_GT(Listen(0.1).peak(), 0.9f * bgm);
}

TEST_F(AudioMgrTest, AcousticsVolumeZeroStopsEffectsAndLaterVolumesApplyToNewOnes) {
    mgr().SetAcousticsVolume(1);
    // The effects loop and could not end by themselves, so an empty playing list below can only
    // come from the volume of zero.
    for (int i = 0; i < 3; ++i)
        mgr().PlayAcoustics(kBgm, true, 0);
    ASSERT_EQ(player().playingAcousticsList.size(), 3u);
    mgr().SetAcousticsVolume(0);
    EXPECT_TRUE(player().playingAcousticsList.empty());
    // Stopped nodes are handed to the free queue, not destroyed.
    EXPECT_EQ(player().acousticsQueue.size(), 3u);
    for (engine::GameObject* node : player().acousticsQueue)
        EXPECT_FALSE(SourceOf(node)->isPlaying());

    mgr().SetAcousticsVolume(0.8f);
    EXPECT_EQ(Listen(0.05).peak(), 0.0f);  // the stopped effects stay stopped
    mgr().PlayAcoustics(kBgm, true, 0);
    // One of the three free nodes is taken for the new effect, which leaves two.
    EXPECT_EQ(player().acousticsQueue.size(), 2u);
    EXPECT_NEAR(Listen(0.15).peak(), 0.8f * bgm, 0.03f);
}

TEST_F(AudioMgrTest, AcousticsVolumeAppliesAtOnceToPlayingEffects) {
    mgr().SetAcousticsVolume(1);
    mgr().PlayAcoustics(kBgm, true, 0);
    mgr().PlayAcoustics(kBgm, true, 0);
    RunFor(app, 0.05);
    // With two effects at 0.3 the mix reaches about 0.6 of the clip's level. That stays below full
    // scale, so the sum can be read from the peak.
    mgr().SetAcousticsVolume(0.3f);
    for (engine::GameObject* node : player().playingAcousticsList)
        EXPECT_FLOAT_EQ(SourceOf(node)->volume(), 0.3f);
    // Both play the same tone in step, so their mix peaks at twice one effect's level.
    EXPECT_NEAR(Listen(0.15).peak(), 0.6f * bgm, 0.05f);
}

TEST_F(AudioMgrTest, StopAcousticsStopsEveryEffectOfThePath) {
    mgr().SetAcousticsVolume(0.5f);
    // The click is started between two effects of the same path, so a stop that ended at the first
    // match, or stopped everything, would fail the size check below.
    mgr().PlayAcoustics(kBgm, true, 0);
    mgr().PlayAcoustics(kClick, true, 0);
    mgr().PlayAcoustics(kBgm, true, 0);
    RunFor(app, 0.05);
    mgr().StopAcoustics(kBgm);
    ASSERT_EQ(player().playingAcousticsList.size(), 1u);
    EXPECT_EQ(player().playingAcousticsList[0]->name(), kClick);
    mgr().StopAcoustics(kClick);
    EXPECT_EQ(player().acousticsQueue.size(), 3u);
    EXPECT_EQ(Listen(0.1).peak(), 0.0f);
}

TEST_F(AudioMgrTest, EndedEffectIsRecycledAndItsNodeReused) {
    mgr().SetAcousticsVolume(1);
    mgr().PlayAcoustics(kClick, false, 0);
    // One node is for music and one for the click. The count is kept to show later that the second
    // effect adds none.
    const int nodes = Nodes();
    EXPECT_EQ(UnusedNodes(), 1);  // only the music node has not played
    // The click lasts 0.08 s, so 0.3 s leaves time for it to end and for a later frame to recycle
    // its node.
    RunFor(app, 0.3);
    EXPECT_TRUE(player().playingAcousticsList.empty());
    ASSERT_EQ(player().acousticsQueue.size(), 1u);
    engine::GameObject* freed = player().acousticsQueue.front();
    mgr().PlayAcoustics(kTone, false, 0);
    EXPECT_EQ(player().playingAcousticsList.back(), freed);
    EXPECT_EQ(freed->name(), kTone);
    EXPECT_EQ(Nodes(), nodes);
}

TEST_F(AudioMgrTest, DelayedEffectWaitsSilentlyWithoutBeingRecycled) {
    mgr().SetAcousticsVolume(1);
    // The tap starts before the effect is requested, so the silence at the head of the capture is
    // the delay itself.
    engine::AudioDevice::tap().Start();
    mgr().PlayAcoustics(kTone, false, 0.2f);
    // At 0.15 s the 0.2 s delay is still running. The source makes no sound yet, but the node must
    // not be taken for an ended effect and recycled.
    RunFor(app, 0.15);
    EXPECT_EQ(player().playingAcousticsList.size(), 1u);
    EXPECT_TRUE(player().acousticsQueue.empty());
    // The run now totals 0.7 s, enough for the delay of 0.2 s, the tone of 0.25 s and the
    // recycling after it.
    RunFor(app, 0.55);
    const Capture capture = Capture::Take();
    // The start waits for the first frame after the delay.
    EXPECT_NEAR(capture.silenceBefore(), 0.2, 0.06);
    EXPECT_NEAR(capture.soundSeconds(), 0.25, BufferSeconds() + 0.01);
    EXPECT_TRUE(player().playingAcousticsList.empty());  // recycled once it ended

    mgr().PlayAcoustics(kTone, false, -3);  // a negative delay starts at once
    // 0.1 s is shorter than the 0.25 s tone, so the effect is still at index 0 when its time is
    // read.
    RunFor(app, 0.1);
    EXPECT_GT(SourceOf(player().playingAcousticsList[0])->time(), 0.0f);
}

TEST_F(AudioMgrTest, PausedMusicResumesWhereItStoppedAtTheStoredVolume) {
    mgr().SetMusciVolume(1);
    mgr().PlayMusic(kBgm, true, 0);
    RunFor(app, 0.3);
    mgr().PauseMusic();
    EXPECT_FALSE(mgr().IsMusicPlaying());
    // Paused music is reported like no music at all, although its node and position are kept for
    // ResumeMusic.
    EXPECT_EQ(mgr().GetPlayingMusicPath(), "");
    engine::AudioSource* source = SourceOf(player().musicPlayer);
    const float held = source->time();
    EXPECT_GT(held, 0.2f);
    // A volume set during the pause must not start the sound again, yet it has to be the level
    // heard after the resume.
    mgr().SetMusciVolume(0.4f);
    EXPECT_EQ(Listen(0.15).peak(), 0.0f);
    mgr().ResumeMusic();
    EXPECT_TRUE(mgr().IsMusicPlaying());
    EXPECT_EQ(mgr().GetPlayingMusicPath(), kBgm);
    EXPECT_NEAR(Listen(0.15).peak(), 0.4f * bgm, 0.03f);
    EXPECT_GT(source->time(), held);
    // About 0.15 s is played after the resume. Had the position also moved during the 0.15 s
    // listened to while paused, it would be near held + 0.3. The 1 s clip does not wrap in this
    // time.
    EXPECT_LT(source->time(), held + 0.3f);
}

TEST_F(AudioMgrTest, LoopingMusicGoesOnAcrossSceneLoadsAndApplicationPause) {
    engine::SceneManager::AddSceneSource("Next", [] {
        return std::make_shared<const engine::SceneAsset>("Next", nlohmann::json::parse(R"(
            {"objects": [{"name": "Thing"}]})"));
    });
    mgr().SetMusciVolume(0.5f);
    mgr().PlayMusic(kBgm, true, 0);
    RunFor(app, 0.5);
    ASSERT_TRUE(engine::SceneManager::LoadScene("Next"));
    // The frame after LoadScene lets the load take effect; the player has to outlive the old
    // scene.
    app.Step();
    EXPECT_TRUE(AudioMgr::audioPlayer);
    RunFor(app, 2.6);  // past three lengths of the 1 s clip
    EXPECT_TRUE(mgr().IsMusicPlaying());
    EXPECT_NEAR(Listen(0.1).peak(), 0.5f * bgm, 0.03f);

    engine::App::SetPaused(true);
    EXPECT_EQ(Listen(0.3).peak(), 0.0f);
    // Pausing the application silences the output but is not PauseMusic: the music still counts as
    // playing and goes on without a resume call.
    EXPECT_TRUE(mgr().IsMusicPlaying());
    engine::App::SetPaused(false);
    EXPECT_NEAR(Listen(0.1).peak(), 0.5f * bgm, 0.03f);
    // Scene sources are static, so this one would otherwise stay registered for later tests.
    engine::SceneManager::RemoveSceneSource("Next");
}

TEST_F(AudioMgrTest, ReleaseDropsThePlayerAndAKeptFacadeActsOnNothing) {
    AudioMgr& kept = mgr();
    kept.SetMusciVolume(1);
    kept.SetAcousticsVolume(1);
    kept.PlayMusic(kBgm, true, 0);
    kept.PlayAcoustics(kClick, false, 0);
    // The Ref turns false once its object is destroyed, so it can be tested after the release,
    // where a raw pointer would dangle.
    const engine::Ref<AudioPlayer> old = AudioMgr::audioPlayer;
    kept.Release();
    EXPECT_TRUE(AudioMgr::_isRelease);
    EXPECT_FALSE(old);
    // The kept reference is still valid, but calls through it must not bring a player back. Only
    // Instance() does that, further down.
    kept.PlayMusic(kBgm, true, 0);
    kept.PlayAcoustics(kClick, false, 0);
    kept.SetMusciVolume(1);
    kept.StopAcoustics(kClick);
    kept.ResumeMusic();
    EXPECT_FALSE(kept.IsMusicPlaying());
    EXPECT_EQ(kept.GetPlayingMusicPath(), "");
    EXPECT_EQ(Listen(0.1).peak(), 0.0f);

    mgr();  // a new player
    EXPECT_FALSE(AudioMgr::_isRelease);
    EXPECT_EQ(player()._musicVolume, 0.0f);
    EXPECT_EQ(player()._acousticsVolume, 0.0f);
    EXPECT_EQ(engine::GameObject::Find("AudioPlayer"), player().gameObject());
    // A new player starts with a single child, the music node; effect nodes are added when effects
    // are played.
    EXPECT_EQ(Nodes(), 1);
    EXPECT_EQ(UnusedNodes(), 1);
    for (engine::GameObject* object : engine::World::AllObjects())
        EXPECT_NE(object->name(), kBgm) << "a node of the old player is left";

    // NaN must not be stored: the volume reads back as 0. A value above the range is clamped, so 7
    // becomes 1.
    mgr().SetMusciVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(player()._musicVolume, 0.0f);
    mgr().SetAcousticsVolume(7);
    EXPECT_EQ(player()._acousticsVolume, 1.0f);
}

}  // namespace
}  // namespace host
