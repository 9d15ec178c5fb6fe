#pragma once
// AudioPlayer: the component that plays the game's music and sound effects ("acoustics").
//
// It sits on the scene object "AudioPlayer", which survives scene loads. Its children are the
// nodes that play: the music node, and effect nodes that are handed out from a free queue and
// recycled once their sound has ended. A node is named "AudioNode" until it first plays, then
// after the resource path of the clip it last played; that name tells what plays. Each node
// carries one engine::AudioSource (added on first use); the music node's source streams its
// clip.
//
// Clips come from bundle loading (ResourceMgr::LoadAudioClip) by resource path, or in the
// loose-file mode (where bundle loading gives nothing) from the installed loose-file resolver
// by their path below the data folder; a path that
// gives no clip plays nothing, and music that plays goes on. Volumes are stored clamped to
// 0..1 (NaN counts as 0) and are 0 until set. Volume changes take effect at once; there are
// no fades.
//
// NOT thread safe: main thread only.

#include <deque>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace host {

// The two channels of the audio manager.
enum class PlayAudioType { Music = 0, Acoustics = 1 };

class AudioPlayer : public engine::Component {
public:
    // The name of effect and music nodes that have not played yet.
    static constexpr const char* kNodeName = "AudioNode";

    float _musicVolume = 0;
    float _acousticsVolume = 0;
    engine::GameObject* musicPlayer = nullptr;
    std::deque<engine::GameObject*> acousticsQueue;         // free effect nodes
    std::vector<engine::GameObject*> playingAcousticsList;  // handed out, in starting order

    // Replaces what plays on the music channel; starts after `delayTime` real seconds (0 or
    // less: at once).
    void PlayMusic(const std::string& resPath, bool isLoop, float delayTime);
    // Plays an effect on a free node (a new one when none is free).
    void PlayAcoustics(const std::string& resPath, bool isLoop, float delayTime);
    void SetMusciVolume(float t);
    // 0 stops every effect; another value applies to the effects that play and to new ones.
    void SetAcousticsVolume(float t);
    void StopMusic();
    void StopAllAcoustics();
    // Stops every effect whose node carries `respath`.
    void StopAcoustics(const std::string& respath);
    void PauseMusic();
    // Goes on from where PauseMusic held the music, at the music volume stored now.
    void ResumeMusic();
    bool IsMusicPlaying() const;
    // The music node's name while the music plays, otherwise "".
    std::string GetPlayingMusicPath() const;
    void StopAll();
    // Stops everything and destroys every node; the player itself stays.
    void ReleaseAll();

protected:
    void Awake() override;
    void Update() override;

private:
    engine::AudioSource* SourceOf(engine::GameObject* node) const;
    engine::GameObject* NewNode();
    // Stops, unlists and frees the effects that `which` selects, from the last to the first.
    template <typename Which>
    void StopAcousticsWhere(Which which);
};

}  // namespace host
