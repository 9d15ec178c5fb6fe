/*
 * Drives a scene's sound through the audio manager: volumes and looping music at start, then one
 * effect per frame in which a touch begins, with the Lua manager started on request.
 */
#include "GalleryDirector.h"

#include "engine/input/Input.h"
#include "engine/scene/ComponentRegistry.h"
#include "host/audio/AudioMgr.h"
#include "host/core/GameMgr.h"
#include "host/script/LuaMgr.h"

namespace gamehost {

void GalleryDirector::Register() {
    engine::ComponentRegistry::Register<GalleryDirector>("GalleryDirector")
        .Field("music", &GalleryDirector::music)
        .Field("effect", &GalleryDirector::effect)
        .Field("musicVolume", &GalleryDirector::musicVolume)
        .Field("scripts", &GalleryDirector::scripts);
}

void GalleryDirector::Awake() {
    host::GameMgr::RunModeData().ResourceMode = "FileSystem";
}

void GalleryDirector::Start() {
    host::AudioMgr& audio = host::AudioMgr::Instance();
    audio.SetMusciVolume(musicVolume);
    audio.SetAcousticsVolume(1.0f);
    if (!music.empty()) audio.PlayMusic(music, true, 0);
    if (scripts) {
        // Making the application manager reads the run-mode file; the gallery stays loose.
        host::GameMgr& game = host::GameMgr::Instance();
        // Set again because creating the manager can replace the value from Awake; the search
        // paths and the Lua start that follow depend on it.
        host::GameMgr::RunModeData().ResourceMode = "FileSystem";
        game.InitSearchPath();
        host::LuaMgr::Instance().Init();
    }
}

void GalleryDirector::Update() {
    if (effect.empty()) return;
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        if (engine::Input::GetTouch(i).phase == engine::TouchPhase::Began) {
            host::AudioMgr::Instance().PlayAcoustics(effect, false, 0);
            // One effect is enough for a frame: two fingers landing together play it once.
            return;
        }
    }
}

}  // namespace gamehost
