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
//   Camera ...      CameraBindings.cpp     Camera.main:WorldToScreenPoint(p), Material ...
//   Text ...        ToolkitBindings.cpp    label.text = "开始", button.onClick:AddListener(f)
//   TouchEventListener, RockerEventListener, UIDrag, UIDropDown, PageView, ScrollRect
//                   TouchBindings.cpp      TouchEventListener.AddOn(go).onClick = f ...
//   Rotate ... FontGeter, Font
//                   BehaviourBindings.cpp  go:GetComponent("AutoDestroy").lifeTime = 2 ...
//   QRCodeMaker, Texture2D
//                   QRCodeBindings.cpp     QRCodeMaker.GenerateQRImageConstantSize(s, w, h)
//   Tween, Ease ... TweenBindings.cpp      tw:Kill(true), tw:SetLoops(2, LoopType.Yoyo) ...
//   GlideTools ...  GlideBindings.cpp      GlideTools.DOLocalMove(go, v, 0.5, fn, p, Ease.InQuad)
//   JumpingNumber   JumpingNumberBindings.cpp  JumpingNumber.Get(go):Change(0, 100) ...
//   GameObjectShake JumpingNumberBindings.cpp  go:GetComponent("GameObjectShake"):Shake()
//   GravityAnimation JumpingNumberBindings.cpp go:GetComponent("GravityAnimation").speed = 1
//   EmojiText       EmojiTextBindings.cpp  t.text = "hi/101", t:getRealText()
//   LetterSpace ... TextEffectBindings.cpp LetterSpace, TextUnderLine, LinePosition
//   UIGroupDark ... ImageEffectBindings.cpp UIGroupDark, UIGroupGrey, BaseUIImage,
//                                          CircleUIImage, GaussianBlur, UVAnimation
// Widget components arrive under their own class from GameObject:GetComponent (see
// ComponentClasses.h).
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
// Camera, Shader, Material, MeshFilter, MeshRenderer, Canvas, RenderMode, QualitySettings
// (CameraBindings.cpp).
void BindCameraClasses(engine::LuaState& state);
// Text, Image, RawImage, Button, Dropdown, ScrollRect, CanvasGroup and their events
// (ToolkitBindings.cpp).
void BindToolkitClasses(engine::LuaState& state);
// The widget families (their component types are registered with the component registry too).
void BindTouchWidgets(engine::LuaState& state);
void BindBehaviourWidgets(engine::LuaState& state);
void BindQRCodeMaker(engine::LuaState& state);
// Tween (the handle of every tween), AnimationCurve and the enumerations Ease, LoopType,
// RotateMode, PathType, PathMode (TweenBindings.cpp).
void BindTweens(engine::LuaState& state);
// GlideTools and GlideExtend (GlideBindings.cpp).
void BindGlideTools(engine::LuaState& state);
// JumpingNumber (JumpingNumberBindings.cpp); registers the motion widgets' component types.
void BindJumpingNumber(engine::LuaState& state);
// GameObjectShake and GravityAnimation (JumpingNumberBindings.cpp).
void BindMotionComponents(engine::LuaState& state);
// EmojiText, with the settings source that reads "_C".Emoji (EmojiTextBindings.cpp).
void BindEmojiText(engine::LuaState& state);
// LetterSpace, TextUnderLine and LinePosition (TextEffectBindings.cpp).
void BindTextEffects(engine::LuaState& state);
// The image and colour effects (ImageEffectBindings.cpp).
void BindImageEffects(engine::LuaState& state);

}  // namespace host
