/*
 * Plays sources through the device's mixer and judges them by the sound that reaches the tap as
 * well as by the state they report. The fixture opens the device and holds the App. A typical test
 * creates a source on a new game object, starts the tap, runs frames in wall time and takes the
 * captured samples to measure their peak or length. As mixing goes on in real time, the limits
 * leave room for a mixer buffer or a few frames.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/app/Time.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/audio/AudioRig.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

using audio_rig::BufferSeconds;
using audio_rig::Capture;
using audio_rig::Clip;
using audio_rig::RunFor;

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AudioDevice::Open()); }
    // The tap is reached through a static call and outlives the fixture, so a capture left running
    // would carry on into the next test.
    void TearDown() override { AudioDevice::tap().Stop(); }

    // The caller does not own the returned pointer. A source is ended by destroying its game
    // object and running a step, after which the pointer must not be used.
    AudioSource* Source(const std::shared_ptr<const AudioClip>& clip, const char* name = "s") {
        auto* source = GameObject::Create(name)->AddComponent<AudioSource>();
        source->SetClip(clip);
        return source;
    }

    // As a member, the App exists before SetUp opens the device and until TearDown has stopped the
    // tap.
    App app;
};

TEST_F(AudioSourceTest, ToneOfEveryFormatSoundsForItsLength) {
    for (const char* file : {"tone.wav", "tone.ogg", "tone.mp3"}) {
        const auto clip = Clip(file);
        ASSERT_TRUE(clip) << file;
        AudioSource* source = Source(clip);
        AudioDevice::tap().Start();
        source->Play();
        EXPECT_TRUE(source->isPlaying()) << file;
        // Longer than the 0.25 s tone, so the source also has time to notice that its clip has
        // ended.
        RunFor(app, 0.6);
        const Capture capture = Capture::Take();
        EXPECT_NEAR(capture.soundSeconds(), 0.25, BufferSeconds()) << file;
        EXPECT_FALSE(source->isPlaying()) << file << " still playing after its end";
        // The step carries out the destruction, so the next format starts without this source.
        Object::Destroy(source->gameObject());
        app.Step();
    }
}

TEST_F(AudioSourceTest, ClipIsDecodedOnceAndSharedBySources) {
    const auto clip = Clip("tone.wav");
    AudioSource* first = Source(clip, "a");
    AudioSource* second = Source(clip, "b");
    first->Play();
    // Taken after the first Play, so the check below shows that the second Play did not replace
    // the decoded data.
    const auto chunk = AudioDevice::ChunkFor(*clip);
    second->Play();
    EXPECT_EQ(AudioDevice::ChunkFor(*clip), chunk);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
}

TEST_F(AudioSourceTest, VolumeIsClampedAndAppliesAtOnce) {
    AudioSource* source = Source(Clip("music.mp3"));
    source->SetLoop(true);
    source->SetVolume(0.5f);
    AudioDevice::tap().Start();
    source->Play();
    RunFor(app, 0.25);
    // The first buffer is cut off because it may have been mixed before the change took effect.
    // The expected peak is the clip's own decoded peak times the volume.
    EXPECT_NEAR(Capture::Take().Slice(BufferSeconds()).peak(),
                0.5f * audio_rig::ClipPeak("music.mp3"), 0.03f);

    source->SetVolume(0.3f);
    RunFor(app, 0.15);
    // This depends on Take handing over only what arrived since the previous Take; otherwise the
    // earlier part at 0.5 would still set the peak.
    EXPECT_NEAR(Capture::Take().Slice(BufferSeconds()).peak(),
                0.3f * audio_rig::ClipPeak("music.mp3"), 0.03f);

    struct Case {
        float set;
        float read;
    };
    // NaN comes last so that its result is the volume in force for the silence check below. The
    // source goes on playing at volume 0.
    for (const Case c : {Case{2.0f, 1.0f}, Case{-1.0f, 0.0f},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        source->SetVolume(c.set);
        EXPECT_EQ(source->volume(), c.read) << c.set;
    }
    RunFor(app, 0.1);
    EXPECT_EQ(Capture::Take().Slice(BufferSeconds()).peak(), 0.0f);  // NaN: silent
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceTest, DelayedStartCountsAsPlayingAndSoundsLater) {
    AudioSource* source = Source(Clip("tone.wav"));
    AudioDevice::tap().Start();
    source->PlayDelayed(0.2f);
    RunFor(app, 0.1);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    // With the 0.1 s before, this makes 0.65 s, enough for the 0.2 s delay and the 0.25 s tone.
    RunFor(app, 0.55);
    const Capture capture = Capture::Take();
    // The start waits for the first frame after the delay.
    EXPECT_NEAR(capture.silenceBefore(), 0.2, 0.06);
    EXPECT_NEAR(capture.soundSeconds(), 0.25, BufferSeconds());

    // A time scale of 0 does not hold the delay back; a negative delay starts at once.
    Time::SetTimeScale(0);
    source->PlayDelayed(0.05f);
    RunFor(app, 0.2);
    EXPECT_GT(source->time(), 0.0f);
    // The time scale is static, so it has to be set back or later tests would run with time
    // stopped.
    Time::SetTimeScale(1);
    source->PlayDelayed(-1);
    EXPECT_TRUE(source->isPlaying());
    app.Step();
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceTest, PauseKeepsThePositionAndResumeGoesOn) {
    AudioSource* source = Source(Clip("music.mp3"));
    source->SetLoop(true);
    source->Play();
    RunFor(app, 0.3);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    const float held = source->time();
    EXPECT_GT(held, 0.15f);
    // The tap starts after the pause, so apart from the buffer cut off below only silence may
    // arrive.
    AudioDevice::tap().Start();
    RunFor(app, 0.2);
    EXPECT_EQ(Capture::Take().Slice(BufferSeconds()).peak(), 0.0f);
    EXPECT_EQ(source->time(), held);
    source->Resume();
    EXPECT_TRUE(source->isPlaying());
    RunFor(app, 0.1);
    EXPECT_GT(source->time(), held);
    // The upper bound shows that paused time is not counted: with the 0.2 s pause included, the
    // position would be near held + 0.3.
    EXPECT_LT(source->time(), held + 0.2f);
    EXPECT_GT(Capture::Take().peak(), 0.5f);
}

TEST_F(AudioSourceTest, ApplicationPauseHoldsTheOutputAndKeepsPlaying) {
    AudioSource* streamed = Source(Clip("music.mp3"), "music");
    streamed->SetStream(true);
    streamed->SetLoop(true);
    AudioSource* decoded = Source(Clip("music.mp3"), "effect");
    decoded->SetLoop(true);
    streamed->Play();
    decoded->Play();
    ASSERT_TRUE(streamed->isStreaming());
    RunFor(app, 0.2);
    App::SetPaused(true);
    const float streamedAt = streamed->time(), decodedAt = decoded->time();
    AudioDevice::tap().Start();
    RunFor(app, 0.3);
    EXPECT_EQ(Capture::Take().Slice(BufferSeconds()).peak(), 0.0f);
    // Unlike a source's own Pause, a paused application leaves isPlaying true.
    EXPECT_TRUE(streamed->isPlaying());
    EXPECT_TRUE(decoded->isPlaying());
    EXPECT_NEAR(decoded->time(), decodedAt, 0.001f);
    // The streamed position gets a whole buffer of tolerance, the decoded one only a millisecond.
    EXPECT_NEAR(streamed->time(), streamedAt, BufferSeconds());
    // The pause is set through a static call and must be lifted before the test ends, or later
    // tests would stay silent.
    App::SetPaused(false);
    RunFor(app, 0.1);
    EXPECT_GT(Capture::Take().Slice(BufferSeconds()).peak(), 0.5f);
    EXPECT_GT(decoded->time(), decodedAt);
    EXPECT_LT(decoded->time(), decodedAt + 0.2f);
}

TEST_F(AudioSourceTest, OneSourceStreamsAndAnotherMarkedOnePlaysDecoded) {
    AudioSource* first = Source(Clip("music.mp3"), "first");
    AudioSource* second = Source(Clip("tone.mp3"), "second");
    first->SetStream(true);
    second->SetStream(true);
    first->Play();
    second->Play();
    EXPECT_TRUE(first->isStreaming());
    // Only one source streams at a time. The second falls back to decoded playback, and it streams
    // only when played again after the first has stopped.
    EXPECT_FALSE(second->isStreaming());
    EXPECT_TRUE(second->isPlaying());
    // The streamed clip was never decoded whole.
    EXPECT_EQ(first->clip()->cache(), nullptr);
    first->Stop();
    second->Play();
    EXPECT_TRUE(second->isStreaming());
}

TEST_F(AudioSourceTest, ManySourcesPlayAtOnceAndDestroyingOneStopsIt) {
    std::vector<AudioSource*> sources;
    const auto clip = Clip("music.mp3");
    for (int i = 0; i < 40; ++i) {
        sources.push_back(Source(clip));
        // Forty copies of the same clip at 0.01 add up to a peak of at most about 0.4, below full
        // scale.
        sources.back()->SetVolume(0.01f);
        sources.back()->SetLoop(true);
        sources.back()->Play();
    }
    app.Step();
    for (AudioSource* source : sources)
        EXPECT_TRUE(source->isPlaying());
    for (AudioSource* source : sources)
        Object::Destroy(source->gameObject());
    // Destruction takes effect in this step, before the tap starts to listen.
    app.Step();
    AudioDevice::tap().Start();
    RunFor(app, 0.1);
    EXPECT_EQ(Capture::Take().Slice(BufferSeconds()).peak(), 0.0f);
}

TEST_F(AudioSourceTest, ClipOfNoSamplesOrUndecodableBytesPlaysNothing) {
    LogCapture log;
    // The first 44 bytes are the WAV header, whose last four give the length of the data chunk.
    std::string header = audio_rig::ClipBytes("tone.wav").substr(0, 44);
    header.replace(40, 4, std::string(4, '\0'));  // a data chunk of no bytes
    const auto empty = DecodeWav("empty", header).asset;
    ASSERT_TRUE(empty);
    ASSERT_EQ(empty->samples(), 0u);
    AudioSource* source = Source(empty);
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(log.Lines().empty());

    // A header that promised samples over bytes that do not decode: one error, nothing plays.
    source->SetClip(
        std::make_shared<const AudioClip>("broken", AudioEncoding::Wav, "not a wave", 1, 8000, 80));
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    app.Step();
    EXPECT_FALSE(source->isPlaying());
    // Play and the step after it log one line between them, so the failure is not reported again
    // with each frame.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LogSeverity::Error, "broken"));
}

TEST_F(AudioSourceTest, RecorderWritesWhatTheMixerPlayedAsWav) {
    testing_support::TempDir dir;
    const auto path = (dir / "out.wav").string();
    {
        // The recorder lives only in this block, and the file is read back after it is gone.
        AudioRecorder recorder(path);
        ASSERT_TRUE(recorder.ok());
        AudioSource* source = Source(Clip("tone.wav"));
        source->Play();
        RunFor(app, 0.4);
    }
    const std::string bytes = dir.Read("out.wav");
    const auto clip = DecodeWav("out", bytes);
    ASSERT_TRUE(clip) << clip.error;
    const AudioSpec spec = AudioDevice::spec();
    EXPECT_EQ(clip.asset->channels, spec.channels);
    EXPECT_EQ(clip.asset->frequency, spec.frequency);
    EXPECT_EQ(bytes.substr(34, 2), std::string("\x10\0", 2));  // 16 bits
    // The length follows the time recorded, not the 0.25 s tone, so the silence after the tone is
    // in the file too.
    EXPECT_NEAR(clip.asset->length(), 0.4, 0.1);
    const AudioSamples samples = clip.asset->Decode();
    float peak = 0;
    for (float s : samples.samples)
        peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.9f);
}

}  // namespace
}  // namespace engine
