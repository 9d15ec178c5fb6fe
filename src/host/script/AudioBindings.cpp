// AudioMgr for the scripts: the property Instance (which makes the player when none exists)
// and every operation of the facade; PlayAudioType as a global table of numbers.
//
//   AudioMgr.Instance:PlayMusic("audio/bgm.mp3", true, 0)
//   AudioMgr.Instance:SetAcousticsVolume(0.5)

#include <string>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "host/audio/AudioMgr.h"
#include "host/script/HostBindings.h"

namespace host {
namespace {

// A resource path must be a string. The binding's own string reading takes nil as "", which
// would let a script's missing path pass as a path that plays nothing.
std::string PathArg(const engine::LuaValue& path, const char* operation) {
    if (path.Type() != engine::LuaType::String) {
        throw engine::LuaArgError(std::string("AudioMgr.") + operation +
                                  ": the resource path must be a string");
    }
    return path.AsString();
}

}  // namespace

void BindAudioMgr(engine::LuaState& state) {
    using A = AudioMgr;
    state.Class("AudioMgr")
        .Singleton<A>([] { return &A::Instance(); })
        .Method<A>("PlayMusic",
                   [](A& a, const engine::LuaValue& path, bool isLoop, float delayTime) {
                       a.PlayMusic(PathArg(path, "PlayMusic"), isLoop, delayTime);
                   })
        .Method<A>("PlayAcoustics",
                   [](A& a, const engine::LuaValue& path, bool isLoop, float delayTime) {
                       a.PlayAcoustics(PathArg(path, "PlayAcoustics"), isLoop, delayTime);
                   })
        .Method<A>("SetMusciVolume", &A::SetMusciVolume)
        .Method<A>("SetAcousticsVolume", &A::SetAcousticsVolume)
        .Method<A>("StopMusic", &A::StopMusic)
        .Method<A>("StopAllAcoustics", &A::StopAllAcoustics)
        .Method<A>("StopAcoustics",
                   [](A& a, const engine::LuaValue& path) {
                       a.StopAcoustics(PathArg(path, "StopAcoustics"));
                   })
        .Method<A>("PauseMusic", &A::PauseMusic)
        .Method<A>("ResumeMusic", &A::ResumeMusic)
        .Method<A>("IsMusicPlaying", &A::IsMusicPlaying)
        .Method<A>("GetPlayingMusicPath", &A::GetPlayingMusicPath)
        .Method<A>("Release", &A::Release);
    state.Enum<PlayAudioType>("PlayAudioType",
                              {{"Music", static_cast<int>(PlayAudioType::Music)},
                               {"Acoustics", static_cast<int>(PlayAudioType::Acoustics)}});
}

}  // namespace host
