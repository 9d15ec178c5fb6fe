#pragma once
// StartScene: the one component of every script-driven scene ("LoginScene", "MainScene", the
// game scenes and "LoadingScene"). It starts the scripts, runs the host's per-frame work and
// hands the host events to the scripts through LuaMgr::Call2Lua ("CSCallLuaFun"):
//
//   first frame   becomes GameMgr's scene runner; in a LOGIN scene creates the Lua state
//                 (LuaMgr::Init) first; calls "loadingScene" (LOADING) or "main" with the scene
//                 type's name; names this object as the platform bridge's callback target.
//   every frame   ResourceMgr::Update; Escape -> "backKey" {}; the frame rate (measured once
//                 more than 0.25 s and more than 10 frames have passed) and the FPS/PING line;
//                 a touch that has just begun -> "screenTouch" {data = "[x,y]"}.
//   pause/resume  outside the login interface scene and on Android, iOS or the desktop: the
//                 network goes to the background / foreground (NotifyCenter::OnApplicationPause)
//                 and the scripts get "appFocus" {focus, hideTime (ms in the background)}.
//   focus         gaining or losing the application focus while an input field has the focus,
//                 in any scene but the login scene, logs "输入框获取焦点中"; nothing else.
//   messages      "PlatformCallback" / "PlatformErrorMsg" -> "platformCallback" /
//                 "platformErrorMsg" {data = msg}.
//
// Time in the background is measured on the engine's real-time clock (the virtual clock in
// tests). NOT thread safe: main thread only.

#include <cstdint>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "host/core/SceneType.h"

namespace host {

class StartScene : public engine::Component {
public:
    static constexpr int requiredFrames = 10;
    static constexpr float updateInterval = 0.25f;

    // Registers the component type "StartScene" with its field "sceneType" (a number).
    static void Register();

    SceneType sceneType = SceneType::LOGIN;
    float fps = 0;
    std::string showFps;
    int frames = 0;
    bool firstTime = true;
    float lastUpdate = 0;
    // 100-nanosecond ticks of the real-time clock when the application was last paused.
    std::int64_t backendTime = 0;

    void PlatformCallback(const std::string& msg);
    void PlatformErrorMsg(const std::string& msg);

    // The current real-time clock in 100-nanosecond ticks.
    static std::int64_t NowTicks();

    StartScene();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    void StartScripts();
    void MeasureFrameRate();
    engine::Routine InitLua();
    std::string lastShown_;
};

}  // namespace host
