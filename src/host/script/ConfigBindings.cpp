// The game variant, entrance and dynamic configuration classes for the scripts:
//   GamesCfgUtil.Instance        gameTag (read and write) and every GamesCfg query but
//                                getRangersAppId; the three server queries give EntranceConfig
//                                records
//   EntranceConfig               a record: ClientVer, ClientVerStr, ResVer, UpgradeServers
//                                (a list of texts), GetUrl(index), AddServer(url, ...)
//   DynamicCfgCall.X()           the dynamic configuration's script window
//   AppMgr.X()                   housekeeping of the stored state

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "host/config/AppMgr.h"
#include "host/config/DynamicCfgCall.h"
#include "host/config/EntranceConfig.h"
#include "host/config/GamesCfgUtil.h"
#include "host/script/BindingSupport.h"
#include "host/script/HostBindings.h"
#include "host/script/WidgetCallbacks.h"

namespace host {
namespace {

using Record = std::shared_ptr<EntranceConfig>;

// Moves the configuration into a new heap object under shared ownership, the form in which records
// reach the scripts here. Each call makes a separate object, so an AddServer run on one record
// leaves the records of other calls alone.
Record Share(EntranceConfig config) {
    return std::make_shared<EntranceConfig>(std::move(config));
}

// A script gets a record from the three Gen statics below or from GamesCfgUtil's server queries;
// no constructor is registered here. The AddServer forms share one name and differ by the count
// and type of their arguments: AddServer({"a", "b"}) takes the list form, AddServer("a", "b") the
// two-text form, and both hand on the same texts in the same order.
void BindEntranceConfig(engine::LuaState& state) {
    using E = EntranceConfig;
    state.Class("EntranceConfig")
        .Field<E>("ClientVer", &E::ClientVer)
        .Field<E>("ClientVerStr", &E::ClientVerStr)
        .Field<E>("ResVer", &E::ResVer)
        .Field<E>("UpgradeServers", &E::UpgradeServers)
        .Method<E>("GetUrl", &E::GetUrl)
        // AddServer(params string[]): one to four texts, or one list of texts.
        .Method<E>("AddServer",
                   [](E& self, std::vector<std::string> urls) { self.AddServer(urls); })
        .Method<E>("AddServer", [](E& self, const std::string& a) { self.AddServer({a}); })
        .Method<E>("AddServer",
                   [](E& self, const std::string& a, const std::string& b) {
                       self.AddServer({a, b});
                   })
        .Method<E>("AddServer",
                   [](E& self, const std::string& a, const std::string& b, const std::string& c) {
                       self.AddServer({a, b, c});
                   })
        .Method<E>("AddServer",
                   [](E& self, const std::string& a, const std::string& b, const std::string& c,
                      const std::string& d) {
                       // Four is the longest form with separate texts; five or more urls have to
                       // come as one list, through the vector form above.
                       self.AddServer({a, b, c, d});
                   })
        .Static("GenRelease", [] { return Share(E::GenRelease()); })
        .Static("GenPreDeploy", [] { return Share(E::GenPreDeploy()); })
        .Static("GenDeploy", [] { return Share(E::GenDeploy()); });
}

// The scripts work on the host's own GamesCfgUtil object, not on a copy: gameTag is bound as a
// plain field, so an assignment from Lua changes the member itself with no setter in between. The
// server queries go through Share because their results have to arrive as EntranceConfig records.
void BindGamesCfgUtil(engine::LuaState& state) {
    using G = GamesCfgUtil;
    state.Class("GamesCfgUtil")
        .Singleton<G>([] { return &G::Instance(); })
        .Field<G>("gameTag", &G::gameTag)
        .Method<G>("getGameTag", &G::getGameTag)
        .Method<G>("getGameName", &G::getGameName)
        .Method<G>("getPlatformTag", &G::getPlatformTag)
        .Method<G>("getContainSubGame", &G::getContainSubGame)
        .Method<G>("getSkinTag", &G::getSkinTag)
        .Method<G>("getIconName", &G::getIconName)
        .Method<G>("getModulesSkinTag", &G::getModulesSkinTag)
        .Method<G>("getReleaseServerCfg", [](G& g) { return Share(g.getReleaseServerCfg()); })
        .Method<G>("getPreDeployServerCfg", [](G& g) { return Share(g.getPreDeployServerCfg()); })
        .Method<G>("getDeployServerCfg", [](G& g) { return Share(g.getDeployServerCfg()); })
        .Method<G>("getBundleId", &G::getBundleId)
        .Method<G>("getIosTeamId", &G::getIosTeamId)
        .Method<G>("getWechatAppId", &G::getWechatAppId)
        .Method<G>("getWechatAppLinks", &G::getWechatAppLinks)
        .Method<G>("getAlipayAppId", &G::getAlipayAppId)
        .Method<G>("getUrlNotice", &G::getUrlNotice)
        .Method<G>("getUrlUserService", &G::getUrlUserService)
        .Method<G>("getUrlUserPrivacy", &G::getUrlUserPrivacy)
        .Method<G>("getUmengAppkey", &G::getUmengAppkey)
        .Method<G>("getUmengSecret", &G::getUmengSecret)
        .Method<G>("getServerUrl", &G::getServerUrl);
}

void BindDynamicCfgCall(engine::LuaState& state) {
    // The two table-building closures run after this function has returned, so they copy a pointer
    // to the state. The state must stay at the same address for as long as scripts can call them.
    engine::LuaState* lua = &state;
    using D = DynamicCfgCall;
    state.Class("DynamicCfgCall")
        .Static("GetEntrance", &D::GetEntrance)
        .Static("ClearGateway", &D::ClearGateway)
        .Static("GetGateway",
                [lua] {
                    // The table built from this is a snapshot: a script that sets Port on it
                    // changes only the table, and has to call GetGateway again to see a later
                    // gateway.
                    const GatewayServer gateway = D::GetGateway();
                    engine::LuaTable t = lua->NewTable(0, 3);
                    t.Set("Tag", gateway.Tag);
                    t.Set("Ip", gateway.Ip);
                    t.Set("Port", gateway.Port);
                    return t;
                })
        .Static("GetDynamicCfg",
                [lua] {
                    const D::DynamicCfgInfo info = D::GetDynamicCfg();
                    // The 7 matches the seven Set calls below, as the 3 in GetGateway matches Tag,
                    // Ip and Port; keep it in step when a field is added.
                    engine::LuaTable t = lua->NewTable(0, 7);
                    t.Set("ClientVer", info.ClientVer);
                    t.Set("ResVer", info.ResVer);
                    t.Set("DbVer", info.DbVer);
                    t.Set("CfgVer", info.CfgVer);
                    t.Set("Platform", info.Platform);
                    t.Set("Channel", info.Channel);
                    t.Set("DeviceId", info.DeviceId);
                    return t;
                })
        .Static("FallbackResVer", &D::FallbackResVer)
        .Static("ResetResVer", &D::ResetResVer)
        .Static("RepairGame", &D::RepairGame)
        .Static("IsTester", &D::IsTester)
        .Static("GetNoticeMsg", &D::GetNoticeMsg)
        .Static("ShowScreenLog", &D::ShowScreenLog);
}

void BindAppMgr(engine::LuaState& state) {
    state.Class("AppMgr")
        .Static("AppNetLevel", &AppMgr::AppNetLevel)
        .Static("DelCfgFile", &AppMgr::DelCfgFile)
        .Static("DelAllFile", &AppMgr::DelAllFile)
        .Static("DelDownloadInPacket", [](engine::LuaFunction error) {
            // AppMgr::DelDownloadInPacket gives a routine, which StartOnRunner hands to the
            // runner. The script's result tells of the start, not of the end, so the deletion may
            // still be under way when the call returns.
            return binding::StartOnRunner(
                AppMgr::DelDownloadInPacket(binding::ToCallback<>(error)));
        });
}

}  // namespace

// The four binders above are local to this file and are reached only from here. EntranceConfig is
// bound before GamesCfgUtil, whose server queries hand out its records.
void BindConfigClasses(engine::LuaState& state) {
    BindEntranceConfig(state);
    BindGamesCfgUtil(state);
    BindDynamicCfgCall(state);
    BindAppMgr(state);
}

}  // namespace host
