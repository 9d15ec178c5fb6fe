/*
 * Carries script calls to the network layer, mostly through NotifyCenter. Both sendMessage
 * overloads settle the version first and then share SendWith, which builds a message from the Lua
 * table, attaches the callback if there is one and gives the message away. Bind adds small
 * forwarding lambdas for routing, interface tags and connection state. The error report is the
 * exception among the bindings, as it needs an object made by New.
 */
#include "host/script/LuaCallNetwork.h"

#include <memory>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackTable.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "host/logging/_l.h"
#include "host/net/process/InstructionBrideg.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessagePool.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/script/NotifyCenter.h"

namespace host {
namespace {

// The object the scripts create for the error report (the class has no state).
struct LuaCallObject {
    void ClientThrowErrorLog(const std::string& msg) {
        NotifyCenter::Instance()->ClientThrowErrorLog(msg);
    }
};

// Builds and sends in a fixed order: the table is converted and the callback set while the message
// is still owned here, since the move into Send gives it up. A null callback means the plain form.
bool SendWith(std::int32_t module, std::int32_t action, const engine::LuaStackTable& msg,
              std::int32_t ver, const engine::LuaFunction* callback) {
    auto message = MakeDefMessage(action, ver);  // from the thread's message cache
    message->ConvCsharp(msg);
    // An invalid function is treated like no callback, so the message is still sent.
    if (callback != nullptr && callback->Valid()) message->SetCallback(*callback);
    NotifyCenter::Instance()->Send(module, action, std::move(message));
    return true;
}

}  // namespace

bool LuaCallNetwork::sendMessage(std::int32_t module, std::int32_t action,
                                 const engine::LuaStackTable& msg) {
    if (!msg.Valid()) throw engine::LuaArgError("sendMessage: msg must be a table");
    // Checked before GetInt so that a missing version stops the call instead of being read as a
    // number.
    if (!msg.Has("ver")) throw engine::LuaArgError("sendMessage: msg.ver is missing");
    return SendWith(module, action, msg, static_cast<std::int32_t>(msg.GetInt("ver")), nullptr);
}

bool LuaCallNetwork::sendMessage(std::int32_t module, std::int32_t action,
                                 const engine::LuaStackTable& msg,
                                 const engine::LuaFunction& callback) {
    if (!msg.Valid()) throw engine::LuaArgError("sendMessage: msg must be a table");
    // A table with ver = 3 sends version 3; one without ver sends version 1, where the overload
    // without a callback raises an error.
    const auto ver = static_cast<std::int32_t>(msg.GetInt("ver", 1));
    return SendWith(module, action, msg, ver, &callback);
}

void LuaCallNetwork::luaTableTest(const std::string& name, const engine::LuaTable& msg) {
    // The diagnostic looks at the table stored under `name` inside msg, not at msg itself.
    const engine::LuaTable table = msg.GetTable(name);
    _l::l("luaTableTest:" + std::to_string(table.Length()));
    // The first pass logs keys, including those outside the array part.
    table.ForEach([](const engine::LuaValue& key, const engine::LuaValue&) {
        _l::l("item:" + key.AsString());
        return true;
    });
    // The second pass logs values at indices 1 to Length, as Lua arrays start at 1. For {"a", "b"}
    // it logs item:a and then item:b; string keys appear only in the first pass.
    for (std::int64_t k = 1; k <= table.Length(); ++k)
        _l::l("item:" + table.Get(k).AsString());
}

void LuaCallNetwork::Bind(engine::LuaClass& luaCall) {
    using SendPlain = bool (*)(std::int32_t, std::int32_t, const engine::LuaStackTable&);
    using SendCallback = bool (*)(std::int32_t, std::int32_t, const engine::LuaStackTable&,
                                  const engine::LuaFunction&);
    // The casts are needed because the address of an overloaded function is ambiguous without a
    // target type.
    luaCall.Static("sendMessage", static_cast<SendPlain>(&LuaCallNetwork::sendMessage))
        .Static("sendMessage", static_cast<SendCallback>(&LuaCallNetwork::sendMessage))
        .Static("AddMergeSendAction",
                [](std::int32_t action) { NotifyCenter::Instance()->AddSendLazyActionId(action); })
        .Static("AddCsharpHandleActionTag",
                [](std::int32_t module, std::int32_t action) {
                    NotifyCenter::Instance()->AddActionTag(module, action);
                })
        .Static("AddModuleType",
                [](std::int32_t moduleId, const std::string& serverType) {
                    NotifyCenter::Instance()->PutModuleServer(moduleId, serverType);
                })
        .Static("SyncModuleTag",
                [](const std::string& serverType, std::int32_t serverTag) {
                    NotifyCenter::Instance()->SyncModuleServerTag(serverType, serverTag);
                })
        .Static("SetUiTag",
                [](const std::string& uiTag) { NetConstants::CURRENT_UI_TAG.Set(uiTag); })
        .Static("SendUiTag",
                [](const std::string& uiTag) {
                    // The tag is set before SendHeart so that the heartbeat sent at once reports
                    // the new interface; SetUiTag only stores it.
                    NetConstants::CURRENT_UI_TAG.Set(uiTag);
                    InstructionBrideg::Instance()->SendHeart();
                })
        .Static("Online", [] { NotifyCenter::Instance()->Online(); })
        .Static("Offline", [] { NotifyCenter::Instance()->Offline(); })
        .Static("NetTest",
                [](const std::string& ip, std::int32_t port, const engine::LuaFunction& callback) {
                    std::function<void(int)> done;
                    // Without a valid callback `done` stays an empty std::function, and the test
                    // is started all the same.
                    if (callback.Valid()) done = callback.As<int>();
                    NotifyCenter::Instance()->NetTest(ip, port, std::move(done));
                })
        .Static("luaTableTest", &LuaCallNetwork::luaTableTest)
        .Static("New", [] { return std::make_shared<LuaCallObject>(); })
        .Method<LuaCallObject>("ClientThrowErrorLog", &LuaCallObject::ClientThrowErrorLog);
}

}  // namespace host
