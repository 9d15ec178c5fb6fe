/*
 * Answers queries and changes by calling the callbacks of one stored Source. Most methods go
 * through Cfg(), which gives the record or null, and those that must persist a change call Write()
 * afterwards. Where a callback is empty, the method uses GameMgr, an empty value or does nothing.
 */
#include "host/config/DynamicCfgCall.h"

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/platform/PlatformUtil.h"

namespace host {
namespace {

// The static is built on first use, so a call during static initialization finds a valid, empty
// Source.
DynamicCfgCall::Source& Current() {
    static DynamicCfgCall::Source source;
    return source;
}

DynamicCfg* Cfg() {
    // Calling an empty std::function throws, hence the test before each call.
    return Current().dynamicCfg ? Current().dynamicCfg() : nullptr;
}

void Write() {
    if (Current().writeDynamicCfg) Current().writeDynamicCfg();
}

}  // namespace

void DynamicCfgCall::SetSource(Source source) {
    // Replaces the whole set: a member left empty in the new Source loses its earlier callback.
    Current() = std::move(source);
}

std::string DynamicCfgCall::GetEntrance() {
    return Current().entrance ? Current().entrance() : GameMgr::RunModeData().Entrance;
}

void DynamicCfgCall::ClearGateway() {
    if (DynamicCfg* cfg = Cfg()) cfg->GatewayServer = GatewayServer{};
}

GatewayServer DynamicCfgCall::GetGateway() {
    DynamicCfg* cfg = Cfg();
    return cfg ? cfg->GatewayServer : GatewayServer{};
}

DynamicCfgCall::DynamicCfgInfo DynamicCfgCall::GetDynamicCfg() {
    DynamicCfgInfo info;
    if (Current().entranceConfig) {
        if (EntranceConfig* entrance = Current().entranceConfig())
            info.ClientVer = entrance->ClientVer;
    }
    // The two records are looked up independently, so ClientVer can be filled while the other
    // versions stay 0, and the reverse.
    if (DynamicCfg* cfg = Cfg()) {
        info.ResVer = cfg->ResVer;
        info.DbVer = cfg->DbVer;
        info.CfgVer = cfg->CfgVer;
    }
    info.Platform = Current().platform ? Current().platform() : GameMgr::Instance().Platform;
    info.Channel = PlatformUtil::Instance().getChannel();
    info.DeviceId = PlatformUtil::Instance().getDeviceId();
    return info;
}

void DynamicCfgCall::FallbackResVer() {
    if (DynamicCfg* cfg = Cfg()) {
        cfg->ResVer -= 1;
        Write();
    }
}

void DynamicCfgCall::ResetResVer() {
    if (DynamicCfg* cfg = Cfg()) {
        cfg->ResVer = 0;
        Write();
    }
}

void DynamicCfgCall::RepairGame() {
    if (!Current().entranceConfig) return;
    if (EntranceConfig* entrance = Current().entranceConfig()) entrance->ClientVer -= 1;
}

bool DynamicCfgCall::IsTester() {
    return Current().isTester ? Current().isTester() : false;
}

std::string DynamicCfgCall::GetNoticeMsg() {
    return Current().noticeMsg ? Current().noticeMsg() : std::string();
}

void DynamicCfgCall::ShowScreenLog() {
    // An installed callback has the last word: when it returns false the warning follows, and
    // GameMgr's viewer is not tried.
    if (Current().showScreenLog) {
        if (Current().showScreenLog()) return;
    } else if (auto& viewer = GameMgr::Instance().LogViewer) {
        viewer->SetEnabled(true);
        if (viewer->gameObject()) viewer->gameObject()->SetActive(true);
        return;
    }
    engine::Log::Warning("未找到屏幕日志");
}

}  // namespace host
