// PlatformUtil for the scripts: the property Instance and every operation of the platform
// bridge except the three Rangers analytics calls (startRangers, rangersSendRegister,
// rangersSendPurchase), which the scripts do not reach.

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/platform/PlatformUtil.h"
#include "host/script/HostBindings.h"

namespace host {

void BindPlatformUtil(engine::LuaState& state) {
    using P = PlatformUtil;
    state.Class("PlatformUtil")
        .Singleton<P>([] { return &P::Instance(); })
        .Method<P>("setDefaultCallHostObjectName", &P::setDefaultCallHostObjectName)
        .Method<P>("copy2Clipboard", &P::copy2Clipboard)
        .Method<P>("pasteByClipboard", &P::pasteByClipboard)
        .Method<P>("vibrate", &P::vibrate)
        .Method<P>("getDeviceId", &P::getDeviceId)
        .Method<P>("getImei", &P::getImei)
        .Method<P>("getLocalMac", &P::getLocalMac)
        .Method<P>("getAndroidId", &P::getAndroidId)
        .Method<P>("getGameTag", &P::getGameTag)
        .Method<P>("getChannel", &P::getChannel)
        .Method<P>("isAvilible", &P::isAvilible)
        .Method<P>("jumpApp", &P::jumpApp)
        .Method<P>("getVersionCode", &P::getVersionCode)
        .Method<P>("getVersionName", &P::getVersionName)
        .Method<P>("wechatLogin", &P::wechatLogin)
        .Method<P>("wechatPay", &P::wechatPay)
        .Method<P>("wechatShare", &P::wechatShare)
        .Method<P>("wxLogin", &P::wxLogin)
        .Method<P>("toast", &P::toast)
        .Method<P>("getEntrance", &P::getEntrance)
        .Method<P>("wxAppPay", &P::wxAppPay)
        .Method<P>("jumpWeChatMiniProgram", &P::jumpWeChatMiniProgram)
        .Method<P>("aliAppPay", &P::aliAppPay)
        .Method<P>("rewardVideoPlay", &P::rewardVideoPlay)
        .Method<P>("rewardVideoPlayV2", &P::rewardVideoPlayV2)
        .Method<P>("installPackage", &P::installPackage)
        .Method<P>("getPackageSha1", &P::getPackageSha1)
        .Method<P>("getBattery", &P::getBattery)
        .Method<P>("getBatteryCharge", &P::getBatteryCharge)
        .Method<P>("checkIsRunningInEmulator", &P::checkIsRunningInEmulator)
        .Method<P>("getSimInfo", &P::getSimInfo)
        .Method<P>("getPhoneModel", &P::getPhoneModel)
        .Method<P>("getRatio", &P::getRatio)
        .Method<P>("initOneKeyLogin", &P::initOneKeyLogin)
        .Method<P>("getOneKeyLoginToken", &P::getOneKeyLoginToken);
}

}  // namespace host
