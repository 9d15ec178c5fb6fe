/*
 * Plays one music track on a node of its own and any number of sound effects on pooled nodes.
 * PlayAcoustics moves a node from acousticsQueue (idle) to playingAcousticsList, or makes one when
 * none is idle; Update and the stop methods move it back. A node's name is the path of its clip,
 * which the lookups by path rely on. Awake must have made the music node before PlayMusic has an
 * effect.
 */
#include "host/audio/AudioPlayer.h"

#include <algorithm>

#include "engine/scene/SceneData.h"
#include "engine/scene/Transform.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/util/API.h"

namespace host {
namespace {

// Bundle loading gives nothing in the loose-file mode: a project of plain files then has its
// clips by path from the installed loose-file resolver.
std::shared_ptr<const engine::AudioClip> LoadClip(const std::string& resPath) {
    if (GameMgr::RunModeData().ResourceMode != "FileSystem")
        return ResourceMgr::Instance().LoadAudioClip(resPath);
    // The cast gives null for an asset of another type, which the callers treat like a missing
    // clip.
    return std::dynamic_pointer_cast<const engine::AudioClip>(
        engine::SceneData::ResolveAsset(resPath, engine::AssetType::AudioClip));
}

float ClampVolume(float t) {
    // For example, 1.5 becomes 1 and -0.2 becomes 0.
    return t > 0 ? std::min(t, 1.0f) : 0.0f;  // NaN counts as 0
}

}  // namespace

void AudioPlayer::Awake() {
    if (!musicPlayer) musicPlayer = NewNode();
}

engine::GameObject* AudioPlayer::NewNode() {
    engine::GameObject* node = engine::GameObject::Create(kNodeName);
    node->transform()->SetParent(transform(), false);
    return node;
}

engine::AudioSource* AudioPlayer::SourceOf(engine::GameObject* node) const {
    return API::AddOrGetComponent<engine::AudioSource>(node);
}

void AudioPlayer::PlayMusic(const std::string& resPath, bool isLoop, float delayTime) {
    auto clip = LoadClip(resPath);
    // Returns before anything is stopped, so a missing clip leaves the current music playing.
    if (!clip || !musicPlayer) return;
    // GetPlayingMusicPath later reads the path back from this name.
    musicPlayer->SetName(resPath);
    engine::AudioSource* source = SourceOf(musicPlayer);
    source->Stop();
    source->SetClip(std::move(clip));
    source->SetVolume(_musicVolume);
    source->SetLoop(isLoop);
    source->SetStream(true);
    source->PlayDelayed(delayTime);
}

void AudioPlayer::PlayAcoustics(const std::string& resPath, bool isLoop, float delayTime) {
    auto clip = LoadClip(resPath);
    if (!clip) return;
    engine::GameObject* node = nullptr;
    if (!acousticsQueue.empty()) {
        node = acousticsQueue.front();
        acousticsQueue.pop_front();
    } else {
        node = NewNode();
    }
    node->SetName(resPath);
    engine::AudioSource* source = SourceOf(node);
    source->SetClip(std::move(clip));
    source->SetVolume(_acousticsVolume);
    source->SetLoop(isLoop);
    source->PlayDelayed(delayTime);
    playingAcousticsList.push_back(node);
}

void AudioPlayer::Update() {
    // Runs backwards because erase shifts only the entries after i, which have been visited
    // already. With A, B and C playing and A and C finished, C is queued first and then A, so the
    // next effect reuses C.
    for (std::size_t i = playingAcousticsList.size(); i-- > 0;) {
        engine::GameObject* node = playingAcousticsList[i];
        if (SourceOf(node)->isPlaying()) continue;
        playingAcousticsList.erase(playingAcousticsList.begin() + static_cast<long>(i));
        acousticsQueue.push_back(node);
    }
}

void AudioPlayer::SetMusciVolume(float t) {
    _musicVolume = ClampVolume(t);
    // While no music plays the volume is just stored; PlayMusic and ResumeMusic apply it.
    if (IsMusicPlaying()) SourceOf(musicPlayer)->SetVolume(_musicVolume);
}

void AudioPlayer::SetAcousticsVolume(float t) {
    _acousticsVolume = ClampVolume(t);
    // Volume 0 stops the effects for good: looping ones too do not come back when the volume is
    // raised. Music at volume 0 is not stopped.
    if (_acousticsVolume == 0) {
        StopAllAcoustics();
        return;
    }
    for (engine::GameObject* node : playingAcousticsList) {
        engine::AudioSource* source = SourceOf(node);
        if (source->isPlaying()) source->SetVolume(_acousticsVolume);
    }
}

// Stops the playing nodes that the test picks and returns them to the idle queue, walking
// backwards for the same reason as Update.
template <typename Which>
void AudioPlayer::StopAcousticsWhere(Which which) {
    for (std::size_t i = playingAcousticsList.size(); i-- > 0;) {
        engine::GameObject* node = playingAcousticsList[i];
        if (!which(node)) continue;
        SourceOf(node)->Stop();
        playingAcousticsList.erase(playingAcousticsList.begin() + static_cast<long>(i));
        acousticsQueue.push_back(node);
    }
}

void AudioPlayer::StopAllAcoustics() {
    StopAcousticsWhere([](engine::GameObject*) { return true; });
}

void AudioPlayer::StopAcoustics(const std::string& respath) {
    // Stops every playing node with this path, as the same effect may be playing several times at
    // once.
    StopAcousticsWhere([&](engine::GameObject* node) { return node->name() == respath; });
}

void AudioPlayer::StopMusic() {
    if (musicPlayer) SourceOf(musicPlayer)->Stop();
}

void AudioPlayer::PauseMusic() {
    if (musicPlayer) SourceOf(musicPlayer)->Pause();
}

void AudioPlayer::ResumeMusic() {
    if (!musicPlayer) return;
    engine::AudioSource* source = SourceOf(musicPlayer);
    // A volume set while the music was held applies now, so that what plays matches
    // _musicVolume.
    source->SetVolume(_musicVolume);
    source->Resume();
}

bool AudioPlayer::IsMusicPlaying() const {
    return musicPlayer && SourceOf(musicPlayer)->isPlaying();
}

std::string AudioPlayer::GetPlayingMusicPath() const {
    return IsMusicPlaying() ? musicPlayer->name() : std::string();
}

void AudioPlayer::StopAll() {
    StopMusic();
    StopAllAcoustics();
}

// StopAll comes first because it moves the playing nodes into acousticsQueue, so the loop over
// that queue destroys them all. Afterwards musicPlayer is null, and PlayMusic does nothing until
// Awake makes a new node.
void AudioPlayer::ReleaseAll() {
    StopAll();
    playingAcousticsList.clear();
    if (musicPlayer) engine::Object::DestroyImmediate(musicPlayer);
    musicPlayer = nullptr;
    for (engine::GameObject* node : acousticsQueue)
        engine::Object::DestroyImmediate(node);
    acousticsQueue.clear();
}

}  // namespace host
