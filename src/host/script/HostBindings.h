#pragma once
// The script-facing host classes, registered as Lua globals named after each class (see the
// script interface in docs/architecture.md). Each family binds itself from its own file; the
// classes' own folders know nothing of Lua.
//
//   PlatformUtil    PlatformBindings.cpp   PlatformUtil.Instance:getDeviceId() ...
//   GamesCfgUtil    ConfigBindings.cpp     GamesCfgUtil.Instance.gameTag, :getGameName() ...
//   EntranceConfig  ConfigBindings.cpp     the records the server queries return
//   DynamicCfgCall  ConfigBindings.cpp     DynamicCfgCall.GetGateway() ...
//   AppMgr          ConfigBindings.cpp     AppMgr.DelCfgFile() ...
//   _l              LogBindings.cpp        _l.l("x {0}", 1), _l.isPrint = true ...
//   FileUtils       FileUtilsBindings.cpp  FileUtils.Instance:ReadFile(p) ...
//   Md5Util         Md5Bindings.cpp        Md5Util.GetFromString(s) ...
//   LuaCall         LuaCallBinding.cpp     LuaCall.AddMessage(...) ...
//   AudioMgr        AudioBindings.cpp      AudioMgr.Instance:PlayMusic(p, true, 0) ...
//   WebUtil         WebUtilBindings.cpp    WebUtil.RequestText(url, action, progress) ...
//   WebViewUtil     WebViewBindings.cpp    WebViewUtil.Open(uri, Vector4.new(0, 0, 0, 0), f) ...
//   GameObject ...  SceneBindings.cpp      obj.transform, Vector3.new(1, 2, 3) ...
//
// Byte arrays cross as Lua strings. Frame routines that an operation starts run on the
// application manager's routine runner (GameMgr::StartRoutine); such operations return true
// when the routine started. Main thread only, like the state.

namespace engine {
class LuaState;
}

namespace host {

// Registers every class above in `state`.
void RegisterHostClasses(engine::LuaState& state);

void BindPlatformUtil(engine::LuaState& state);
void BindConfigClasses(engine::LuaState& state);
void BindLogFacade(engine::LuaState& state);
void BindFileUtils(engine::LuaState& state);
void BindMd5Util(engine::LuaState& state);
void BindAudioMgr(engine::LuaState& state);
// WebUtil and the AssetBundle and AudioClip faces of its results (WebUtilBindings.cpp).
void BindWebUtil(engine::LuaState& state);
void BindWebViewUtil(engine::LuaState& state);
// GameObject, Transform, RectTransform, Component, LuaBehaviour, UpdateListener and the values
// Vector2, Vector3, Color, Rect, Bounds (SceneBindings.cpp).
void BindSceneClasses(engine::LuaState& state);
// GTools, its StringList and Mesh, and ScreenMgr (GToolsBindings.cpp).
void BindGTools(engine::LuaState& state);

}  // namespace host
