/*
 * Passes audio calls on to the one AudioPlayer held in a static reference. Callers start from
 * Instance(), the only place here that makes a player, and Release() destroys it. _isRelease and
 * audioPlayer together tell the next Instance() whether a new one is due.
 */
#include "host/audio/AudioMgr.h"

#include "engine/scene/GameObject.h"

namespace host {

engine::Ref<AudioPlayer> AudioMgr::audioPlayer;
// Starts as true so that the first Instance() makes a player.
bool AudioMgr::_isRelease = true;
AudioMgr* AudioMgr::_instance = nullptr;

AudioMgr& AudioMgr::Instance() {
    if (!_instance) _instance = new AudioMgr;  // never discarded: scripts may keep it
    // A player that went with its objects (the application ended) counts as released too.
    if (_isRelease || !audioPlayer) {
        engine::GameObject* object = engine::GameObject::Create("AudioPlayer");
        audioPlayer = object->AddComponent<AudioPlayer>();
        engine::Object::DontDestroyOnLoad(object);
        _isRelease = false;
    }
    return *_instance;
}

void AudioMgr::PlayMusic(const std::string& resPath, bool isLoop, float delayTime) {
    // The pointer is fetched anew in every operation and not kept, because the player can vanish
    // between two calls, through Release or together with its scene objects.
    if (AudioPlayer* player = audioPlayer.get()) player->PlayMusic(resPath, isLoop, delayTime);
}

void AudioMgr::PlayAcoustics(const std::string& resPath, bool isLoop, float delayTime) {
    if (AudioPlayer* player = audioPlayer.get()) player->PlayAcoustics(resPath, isLoop, delayTime);
}

void AudioMgr::SetMusciVolume(float t) {
    if (AudioPlayer* player = audioPlayer.get()) player->SetMusciVolume(t);
}

void AudioMgr::SetAcousticsVolume(float t) {
    if (AudioPlayer* player = audioPlayer.get()) player->SetAcousticsVolume(t);
}

void AudioMgr::StopMusic() {
    if (AudioPlayer* player = audioPlayer.get()) player->StopMusic();
}

void AudioMgr::StopAllAcoustics() {
    if (AudioPlayer* player = audioPlayer.get()) player->StopAllAcoustics();
}

void AudioMgr::StopAcoustics(const std::string& path) {
    if (AudioPlayer* player = audioPlayer.get()) player->StopAcoustics(path);
}

void AudioMgr::PauseMusic() {
    if (AudioPlayer* player = audioPlayer.get()) player->PauseMusic();
}

void AudioMgr::ResumeMusic() {
    if (AudioPlayer* player = audioPlayer.get()) player->ResumeMusic();
}

bool AudioMgr::IsMusicPlaying() const {
    const AudioPlayer* player = audioPlayer.get();
    return player && player->IsMusicPlaying();
}

std::string AudioMgr::GetPlayingMusicPath() const {
    const AudioPlayer* player = audioPlayer.get();
    return player ? player->GetPlayingMusicPath() : std::string();
}

// ReleaseAll runs while the player is still alive, since it stops the sources and destroys the
// nodes through the player's own lists; only then does the player's object go. A second call finds
// no player and just sets the same state again.
void AudioMgr::Release() {
    if (AudioPlayer* player = audioPlayer.get()) {
        player->ReleaseAll();
        engine::Object::DestroyImmediate(player->gameObject());
    }
    audioPlayer = nullptr;
    _isRelease = true;
}

}  // namespace host
