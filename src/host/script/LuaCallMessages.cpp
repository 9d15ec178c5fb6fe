/*
 * Turns the script's schema registration calls into MessageInfo and MessageFieldInfo records and
 * hands them to the MessageMgr singleton. A schema has to be registered before its fields, because
 * each field call finds it again by msgId alone. The typed field methods differ only in the type
 * code and the defaults they pass to AddField. Their bool result becomes a Lua error through
 * Raising when called from a script, while C++ callers get the bool itself.
 */
#include "host/script/LuaCallMessages.h"

#include "engine/lua/LuaClass.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {

// Common path of the typed field methods. A caller fills the default that fits its type and passes
// 0 or an empty string for the others.
bool AddField(std::int32_t msgId, const std::string& name, std::int32_t index, int fieldTag,
              std::int32_t defaultIVal, const std::string& defaultSVal, std::int32_t fieldMsgId) {
    MessageFieldInfo field;
    field.name = name;
    field.index = index;
    field.fieldTag = fieldTag;
    field.defaultIVal = defaultIVal;
    field.defaultSVal = defaultSVal;
    // Two ids meet here: this one is the schema that an object or list field refers to, while the
    // msgId parameter is the schema being extended.
    field.msgId = fieldMsgId;
    return MessageMgr::Instance().AddMessageFieldInfo(msgId, std::move(field));
}

// A refused field is an error in the registering script.
template <typename... A>
auto Raising(bool (*op)(A...)) {
    // The signature A... is deduced from op, so the wrapper takes the same parameters as the
    // method it wraps. It returns nothing, so a script sees either no result or an error.
    return [op](A... args) {
        if (!op(args...)) throw engine::LuaArgError("message field not added (see the log)");
    };
}

}  // namespace

bool LuaCallMessages::AddMessage(std::int32_t msgId, const std::string& name,
                                 std::int32_t version) {
    // Shared ownership lets the registry keep the record after this call returns.
    auto info = std::make_shared<MessageInfo>();
    info->msgId = msgId;
    info->name = name;
    info->version = version;
    return MessageMgr::Instance().AddMessageInfo(info);
}

bool LuaCallMessages::AddMessageIntField(std::int32_t msgId, const std::string& name,
                                         std::int32_t index, std::int32_t defaultVal) {
    return AddField(msgId, name, index, WireFormat::INT, defaultVal, "", 0);
}

bool LuaCallMessages::AddMessageLongField(std::int32_t msgId, const std::string& name,
                                          std::int32_t index, std::int32_t defaultVal) {
    // The default is a 32-bit parameter even for a LONG field, so a default beyond that range
    // cannot be given here.
    return AddField(msgId, name, index, WireFormat::LONG, defaultVal, "", 0);
}

bool LuaCallMessages::AddMessageSyintField(std::int32_t msgId, const std::string& name,
                                           std::int32_t index, std::int32_t defaultVal) {
    return AddField(msgId, name, index, WireFormat::SYINT, defaultVal, "", 0);
}

bool LuaCallMessages::AddMessageStringField(std::int32_t msgId, const std::string& name,
                                            std::int32_t index, const std::string& defaultVal) {
    // The text default travels in defaultSVal; the integer default is a filler 0.
    return AddField(msgId, name, index, WireFormat::STRING, 0, defaultVal, 0);
}

bool LuaCallMessages::AddMessageObjectField(std::int32_t msgId, const std::string& name,
                                            std::int32_t index, std::int32_t fieldMsgId) {
    return AddField(msgId, name, index, WireFormat::OBJECT, 0, "", fieldMsgId);
}

bool LuaCallMessages::AddMessageListField(std::int32_t msgId, const std::string& name,
                                          std::int32_t index, std::int32_t fieldMsgId) {
    // For a list, fieldMsgId goes into the same msgId slot as for an object field; the type code
    // tells the two apart.
    return AddField(msgId, name, index, WireFormat::LIST, 0, "", fieldMsgId);
}

bool LuaCallMessages::AddMessageIntArrayField(std::int32_t msgId, const std::string& name,
                                              std::int32_t index) {
    // Array fields take no default from the script and name no schema, hence the 0, the empty
    // string and the 0.
    return AddField(msgId, name, index, WireFormat::INT_ARRAY, 0, "", 0);
}

bool LuaCallMessages::AddMessageStringArrayField(std::int32_t msgId, const std::string& name,
                                                 std::int32_t index) {
    return AddField(msgId, name, index, WireFormat::STRING_ARRAY, 0, "", 0);
}

void LuaCallMessages::AddActionAlias(std::int32_t isMod, std::int32_t actionId,
                                     const std::string& name) {
    // The test is for exactly 1, so 2 or -1 also lands in the action aliases. In the module case
    // actionId carries the module's number.
    if (isMod == 1) {
        MessageMgr::Instance().AddModAlias(actionId, name);
    } else {
        MessageMgr::Instance().AddAlias(actionId, name);
    }
}

void LuaCallMessages::SetMergePackectTime(std::int32_t time) {
    // One period is shared by the whole process, so the latest call wins.
    NetConstants::MERGE_PACKECT_TIME.store(time);
}

void LuaCallMessages::Bind(engine::LuaClass& luaCall) {
    // AddMessage is bound without Raising: a taken id comes back to the script as false and does
    // not stop it.
    luaCall.Static("AddMessage", &AddMessage)
        .Static("AddMessageIntField", Raising(&AddMessageIntField))
        .Static("AddMessageLongField", Raising(&AddMessageLongField))
        .Static("AddMessageSyintField", Raising(&AddMessageSyintField))
        .Static("AddMessageStringField", Raising(&AddMessageStringField))
        .Static("AddMessageObjectField", Raising(&AddMessageObjectField))
        .Static("AddMessageListField", Raising(&AddMessageListField))
        .Static("AddMessageIntArrayField", Raising(&AddMessageIntArrayField))
        .Static("AddMessageStringArrayField", Raising(&AddMessageStringArrayField))
        .Static("AddActionAlias", &AddActionAlias)
        .Static("SetMergePackectTime", &SetMergePackectTime);
}

}  // namespace host
