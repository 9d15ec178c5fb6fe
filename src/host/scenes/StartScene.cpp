/*
 * Runs a script-driven scene: Awake sets up the services and the cipher key, Start gets the Lua
 * side going, and from then on engine events are turned into named script calls through LuaMgr. A
 * LOGIN scene creates the Lua state inside a routine, while the other scene types call straight
 * into a state made earlier. Update measures the frame rate into showFps, which OnGUI draws, and
 * the pause handler uses backendTime to tell the scripts how long the application was away.
 */
#include "host/scenes/StartScene.h"

#include <string>

#include <fmt/format.h>
#include <lua5.3/lua.hpp>

#include "engine/app/Time.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/Screen.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/GUILayout.h"
#include "engine/ui/InputField.h"
#include "host/core/GameMgr.h"
#include "host/logging/LogSender.h"
#include "host/logging/_l.h"
#include "host/net/process/InstructionBrideg.h"
#include "host/net/script/NotifyCenter.h"
#include "host/platform/PlatformUtil.h"
#include "host/resources/ResourceMgr.h"
#include "host/script/LuaMgr.h"
#include "host/util/API.h"
#include "host/util/CEnc.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

// Platform codes of GameMgr: 1 iOS, 2 Android and the desktop host.
bool HandlesBackground(int platform) {
    // Any other code switches off both users of this test: the Escape key in Update and the pause
    // handling.
    return platform == 1 || platform == 2;
}

}  // namespace

void StartScene::Register() {
    engine::ComponentRegistry::Register<StartScene>("StartScene")
        .Field("sceneType", &StartScene::sceneType);
}

StartScene::StartScene() {
    RegisterMessage("PlatformCallback", &StartScene::PlatformCallback);
    RegisterMessage("PlatformErrorMsg", &StartScene::PlatformErrorMsg);
}

std::int64_t StartScene::NowTicks() {
    // Seconds times 1e7 gives the ticks, and the cast cuts off the rest: 1.5 s becomes 15000000.
    return static_cast<std::int64_t>(engine::Time::realtimeAsDouble() * 1e7);
}

void StartScene::Awake() {
    _l::time("appstart", "awake begin");
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
    const auto key = API::GetKey();
    CEnc::SetKey(key ? &*key : nullptr);
    FileUtils::Instance();
    LogSender::Instance().Init();
    // A starting value, so that a resume without an earlier pause counts from the creation of this
    // scene and not from zero.
    backendTime = NowTicks();
    _l::time("appstart", "awake end");
}

void StartScene::Start() {
    GameMgr::Instance().SceneRunner = this;
    if (sceneType == SceneType::LOGIN) {
        StartRoutine([this] { return InitLua(); }, "StartScene.InitLua");
    } else {
        StartScripts();
    }
    const std::string& objectName = gameObject()->name();
    _l::l("=======setDefaultCallHostObjectName:{0}========", objectName);
    PlatformUtil::Instance().setDefaultCallHostObjectName(objectName);
}

engine::Routine StartScene::InitLua() {
    LuaMgr::Instance().Init();
    // Must follow Init, since the global function is looked up in the state that Init sets up.
    StartScripts();
    co_await engine::WaitForEndOfFrame();
}

void StartScene::StartScripts() {
    const std::string funName = sceneType == SceneType::LOADING ? "loadingScene" : "main";
    engine::LuaFunction fn = LuaMgr::Instance().getGlobalFun(funName);
    if (!fn.Valid()) {
        _l::e("StartScene: the scripts define no function '{0}'", funName);
        return;
    }
    fn.Call(SceneTypeName(sceneType));
}

void StartScene::Update() {
    ResourceMgr::Instance().Update();
    if (HandlesBackground(GameMgr::Instance().Platform) &&
        engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        LuaMgr::Instance().Call2Lua("backKey", {});
    }
    // The first frame only sets the baseline: without it the first measurement would count from
    // lastUpdate = 0 and take in the whole start-up time. The return also skips the touch check
    // for that frame.
    if (firstTime) {
        firstTime = false;
        lastUpdate = engine::Time::realtimeSinceStartup();
        frames = 0;
        return;
    }
    MeasureFrameRate();
    if (engine::Input::touchCount() > 0) {
        const engine::Touch touch = engine::Input::GetTouch(0);
        if (touch.phase == engine::TouchPhase::Began) {
            const std::string data = fmt::format("[{},{}]", touch.position.x, touch.position.y);
            LuaMgr::Instance().Call2Lua("screenTouch", {{"data", data}});
        }
    }
}

void StartScene::MeasureFrameRate() {
    ++frames;
    const float now = engine::Time::realtimeSinceStartup();
    const float elapsed = now - lastUpdate;
    // Both limits must be exceeded, so the earliest measurement comes at frame 11. At a steady 40
    // frames per second, 11 frames take 0.275 s and give 11 / 0.275 = 40; at higher rates the time
    // limit is the one that decides.
    if (elapsed <= updateInterval || frames <= requiredFrames) return;
    fps = static_cast<float>(frames) / elapsed;
    lastUpdate = now;
    frames = 0;
    // The ping of a bridge that exists; asking for one here must not start the network.
    const auto bridge = InstructionBrideg::Current();
    const std::int64_t ping = bridge ? bridge->GetHeartTime() : 0;
    // HasInstance is asked first so that the display does not bring a Lua manager into being.
    // LUA_GCCOUNT reports whole kilobytes, and it is read only while the state is not being
    // disposed of.
    engine::LuaState* env = LuaMgr::HasInstance() ? LuaMgr::Instance().Env() : nullptr;
    if (LuaMgr::IS_LUA_DISPOSE.load() || env == nullptr) {
        showFps = fmt::format("\r\nFPS:{0:.1f}, PING:{1}", fps, ping);
    } else {
        showFps = fmt::format("\r\nFPS:{0:.1f}, PING:{1},Lua Memory:{2}KB", fps, ping,
                              lua_gc(env->L(), LUA_GCCOUNT, 0));
    }
}

void StartScene::OnGUI() {
    // The box is drawn above the canvases; headless, the line also goes to the log once per
    // measurement.
    if (!_l::isPrint.load() || showFps.empty()) return;
    engine::GUILayout::BeginHorizontal();
    engine::GUILayout::Space(70);
    engine::GUILayout::Box(showFps);
    engine::GUILayout::EndHorizontal();
    // Two measurements in a row that format to the same text leave a single log line.
    if (showFps != lastShown_) {
        lastShown_ = showFps;
        _l::l(showFps);
    }
}

void StartScene::OnApplicationPause(bool paused) {
    const bool focus = !paused;
    _l::l("OnApplicationPause:{0}", focus ? "True" : "False");
    GameMgr& game = GameMgr::Instance();
    if (game.CurrentUIScene.empty() || game.CurrentUIScene == "Login" ||
        !HandlesBackground(game.Platform)) {
        return;
    }
    // Back in the foreground: the log monitor connection may have died meanwhile.
    if (!paused) LogSender::Instance().Reconnect();
    NotifyCenter::OnApplicationPause(paused);
    if (paused) {
        backendTime = NowTicks();
        LuaMgr::Instance().Call2Lua("appFocus", {{"focus", focus}});
    } else {
        // 10000 ticks make one millisecond: 3 s away is 30000000 ticks, which the scripts receive
        // as 3000.
        const std::int64_t hideTime = (NowTicks() - backendTime) / 10000;
        LuaMgr::Instance().Call2Lua("appFocus", {{"hideTime", hideTime}, {"focus", focus}});
    }
}

void StartScene::OnApplicationFocus(bool focused) {
    if (sceneType != SceneType::LOGIN && engine::InputField::focused() != nullptr)
        _l::l("输入框获取焦点中");
}

void StartScene::PlatformCallback(const std::string& msg) {
    _l::l("==============PlatformCallback param:" + msg);
    LuaMgr::Instance().Call2Lua("platformCallback", {{"data", msg}});
}

void StartScene::PlatformErrorMsg(const std::string& msg) {
    _l::l("==============PlatformErrorMsg param:" + msg);
    LuaMgr::Instance().Call2Lua("platformErrorMsg", {{"data", msg}});
}

}  // namespace host
