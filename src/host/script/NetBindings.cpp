#include "host/script/NetBindings.h"

#include <memory>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/core/GameMgr.h"
#include "host/net/process/InstructionBrideg.h"
#include "host/net/protocol/ErrorCode.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/SendAdapteType.h"
#include "host/net/script/NotifyCenter.h"
#include "host/net/transport/CommunicationType.h"
#include "host/script/LuaMgr.h"

namespace host {
namespace {

void BindBridge(engine::LuaState& state) {
    using B = InstructionBrideg;
    engine::LuaClass bridge = state.Class("InstructionBrideg");
    bridge.Singleton<B>([] { return B::Instance().get(); })
        .Method<B>("initCommunication",
                   [](B& b, const std::string& ip, std::int32_t port, const std::string& url,
                      CommunicationType type) { b.initCommunication(ip, port, url, type); })
        .Method<B>("initSessionId", &B::initSessionId)
        .Method<B>("Connect", [](B& b, std::int64_t retry) { b.Connect(retry); })
        .Method<B>("Connect", [](B& b, std::int64_t retry,
                                 std::int32_t timeout) { b.Connect(retry, timeout); })
        .Method<B>("Connect", [](B& b, std::int64_t retry, std::int32_t notify,
                                 std::int32_t timeout) { b.Connect(retry, notify, timeout); })
        .Method<B>("CancelConnect", &B::CancelConnect)
        .Method<B>("ReConnect", &B::ReConnect)
        .Method<B>("isConnect", &B::isConnect)
        .Method<B>("ChangedBackend", &B::ChangedBackend)
        .Method<B>("StartHeart", &B::StartHeart)
        .Method<B>("GetHeartTime", &B::GetHeartTime)
        .Method<B>("SendHeart", &B::SendHeart)
        .Method<B>("Dispose", &B::Dispose);
}

void BindConstants(engine::LuaState& state) {
    using N = NetConstants;
    engine::LuaClass c = state.Class("NetConstants");
    c.StaticProperty(
         "SESSION_ID", [] { return N::SESSION_ID.Get(); },
         [](const std::string& v) { N::SESSION_ID.Set(v); })
        .StaticProperty(
            "MERGE_PACKECT_TIME", [] { return N::MERGE_PACKECT_TIME.load(); },
            [](std::int32_t v) { N::MERGE_PACKECT_TIME.store(v); })
        .StaticProperty(
            "DEVICE_ID", [] { return N::DEVICE_ID.Get(); },
            [](const std::string& v) { N::DEVICE_ID.Set(v); })
        .StaticProperty(
            "CURRENT_UI_TAG", [] { return N::CURRENT_UI_TAG.Get(); },
            [](const std::string& v) { N::CURRENT_UI_TAG.Set(v); })
        .StaticProperty(
            "PROTOCOL_INDEX", [] { return N::PROTOCOL_INDEX.load(); },
            [](std::int32_t v) { N::PROTOCOL_INDEX.store(v); })
        .StaticProperty("MODULE_SYS", [] { return static_cast<std::int32_t>(N::MODULE_SYS); });
    const std::pair<const char*, std::int16_t> actions[] = {
        {"ACTION_SYNC", N::ACTION_SYNC},
        {"ACTION_SYS_ERROR", N::ACTION_SYS_ERROR},
        {"ACTION_HEART", N::ACTION_HEART},
        {"ACTION_HEART_CALLBACK", N::ACTION_HEART_CALLBACK},
        {"ACTION_CONNECT_SUCCESS", N::ACTION_CONNECT_SUCCESS},
        {"ACTION_CONNECT_FAIL", N::ACTION_CONNECT_FAIL},
        {"ACTION_NET_DISCONNECT", N::ACTION_NET_DISCONNECT},
        {"ACTION_SERVER_NET_DISCONNECT", N::ACTION_SERVER_NET_DISCONNECT},
        {"ACTION_LOGOUT", N::ACTION_LOGOUT},
        {"ACTION_NOT_LOGINED", N::ACTION_NOT_LOGINED},
        {"ACTION_HTTP_CONNECT_SUCCESS", N::ACTION_HTTP_CONNECT_SUCCESS},
        {"ACTION_OFFLINE", N::ACTION_OFFLINE},
        {"ACTION_ONLINE", N::ACTION_ONLINE},
        {"ACTION_CLIENT_THROW_LOG", N::ACTION_CLIENT_THROW_LOG},
        {"ACTION_CONNECTED_IP", N::ACTION_CONNECTED_IP},
        {"ACTION_RECONNECT_SUCCESS", N::ACTION_RECONNECT_SUCCESS},
    };
    for (const auto& [name, value] : actions) {
        const std::int32_t v = value;
        c.StaticProperty(name, [v] { return v; });
    }
}

void BindEnums(engine::LuaState& state) {
    state.Enum<CommunicationType>("CommunicationType", {{"HTTP", 0}, {"HTTPS", 1}, {"SOCKET", 2}});
    state.Enum<SendAdapteType>("SendAdapteType", {{"DILIGENT", 0}, {"LAZY", 1}});
    state.Enum<ErrorCode>("ErrorCode", {{"RERTART", 0},
                                        {"RECEIVE_DATA_ERROR", 1},
                                        {"TIMEOUT", 2},
                                        {"NET_DISC", 3},
                                        {"SOCKET_CLOSE", 4},
                                        {"HEART_TIMEOUT", 5},
                                        {"NET_DISC_TRY_FAIL", 6},
                                        {"SHOW_OK", 100},
                                        {"SHOW_POP", 101}});
}

void BindNotice(engine::LuaState& state) {
    engine::LuaClass notice = state.Class("NoticeMssage");
    notice
        .Static("New",
                [](std::int32_t code, const std::string& description) {
                    return NoticeMssage::Make(code, description);
                })
        .Field<NoticeMssage>("code", &NoticeMssage::code)
        .Field<NoticeMssage>("description", &NoticeMssage::description)
        .Property<NoticeMssage>("MsgId", [](NoticeMssage& n) { return n.MsgId; })
        .Method<NoticeMssage>("ToString", [](NoticeMssage& n) { return n.ToString(); });
}

}  // namespace

void BindNetwork(engine::LuaState& state) {
    BindBridge(state);
    BindConstants(state);
    BindEnums(state);
    BindNotice(state);
    NotifyCenter::SetLuaState(&state);
    LuaMgr::SetFrameHook([] { NotifyCenter::Instance()->Tick(); });
    GameMgr::SetTeardownStep(TeardownStep::NotifyCenter, [] { NotifyCenter::Dispose(); });
    GameMgr::SetTeardownStep(TeardownStep::InstructionBrideg, [] {
        if (auto bridge = InstructionBrideg::Current()) bridge->Dispose();
    });
}

}  // namespace host
