/*
 * Fills one Lua state with the script-facing host classes by calling the binder of each family in
 * turn. Control runs straight through in the written order, so an exception that leaves one binder
 * keeps all later families from being registered.
 */
#include "host/script/HostBindings.h"

#include "engine/lua/LuaState.h"
#include "host/script/LuaCallBinding.h"
#include "host/script/LuaDebugTool.h"

namespace host {

void RegisterHostClasses(engine::LuaState& state) {
    BindSceneClasses(state);
    BindCameraClasses(state);
    BindToolkitClasses(state);
    BindGTools(state);
    BindLuaDebugTool(state);
    RegisterLuaCall(state);
    BindPlatformUtil(state);
    BindConfigClasses(state);
    BindLogFacade(state);
    BindFileUtils(state);
    BindMd5Util(state);
    BindAudioMgr(state);
    BindTouchWidgets(state);
    BindBehaviourWidgets(state);
    BindQRCodeMaker(state);
    BindTweens(state);
    BindGlideTools(state);
    BindJumpingNumber(state);
    BindMotionComponents(state);
    BindEmojiText(state);
    BindTextEffects(state);
    BindImageEffects(state);
    BindWebUtil(state);
    BindWebViewUtil(state);
}

}  // namespace host
