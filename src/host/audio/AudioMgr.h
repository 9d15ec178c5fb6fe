#pragma once
// AudioMgr: the scripts' facade of the audio manager. Instance() creates the player (the scene
// object "AudioPlayer" with its AudioPlayer component, kept across scene loads) when none
// exists; every other operation forwards to the player and, while no player exists (after
// Release, for a caller that kept the facade), acts on nothing: nothing plays,
// IsMusicPlaying is false and GetPlayingMusicPath is "". The facade itself is never discarded;
// after Release the next Instance() makes a new player with both volumes at 0.
//
// NOT thread safe: main thread only.

#include <string>

#include "engine/scene/Ref.h"
#include "host/audio/AudioPlayer.h"

namespace host {

class AudioMgr {
public:
    // The player that does the work; gone (null) while none exists.
    static engine::Ref<AudioPlayer> audioPlayer;
    // True while no player exists: from the start, and again after Release.
    static bool _isRelease;
    static AudioMgr* _instance;

    static AudioMgr& Instance();

    void PlayMusic(const std::string& resPath, bool isLoop, float delayTime);
    void PlayAcoustics(const std::string& resPath, bool isLoop, float delayTime);
    void SetMusciVolume(float t);
    void SetAcousticsVolume(float t);
    void StopMusic();
    void StopAllAcoustics();
    void StopAcoustics(const std::string& path);
    void PauseMusic();
    void ResumeMusic();
    bool IsMusicPlaying() const;
    std::string GetPlayingMusicPath() const;
    // Stops everything, destroys the player with its nodes and marks the facade released.
    void Release();

private:
    AudioMgr() = default;
};

}  // namespace host
