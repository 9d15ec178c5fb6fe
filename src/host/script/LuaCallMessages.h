#pragma once
// The message schema registration operations of the LuaCall script API: a script registers
// each schema with AddMessage and then one call per field, and display names with
// AddActionAlias. They forward to MessageMgr and log its errors there.
//
// Main thread (called from Lua).

#include <cstdint>
#include <string>

namespace engine {
class LuaClass;
}

namespace host {

class LuaCallMessages {
public:
    // Registers a script schema; false when the id is taken.
    static bool AddMessage(std::int32_t msgId, const std::string& name, std::int32_t version);
    // Each adds one field (type code in brackets); false when refused (unknown schema,
    // field number taken or outside 0..31).
    static bool AddMessageIntField(std::int32_t msgId, const std::string& name, std::int32_t index,
                                   std::int32_t defaultVal);  // 1
    static bool AddMessageLongField(std::int32_t msgId, const std::string& name, std::int32_t index,
                                    std::int32_t defaultVal);  // 6
    static bool AddMessageSyintField(std::int32_t msgId, const std::string& name,
                                     std::int32_t index, std::int32_t defaultVal);  // 3
    static bool AddMessageStringField(std::int32_t msgId, const std::string& name,
                                      std::int32_t index, const std::string& defaultVal);  // 2
    static bool AddMessageObjectField(std::int32_t msgId, const std::string& name,
                                      std::int32_t index, std::int32_t fieldMsgId);  // 4
    static bool AddMessageListField(std::int32_t msgId, const std::string& name, std::int32_t index,
                                    std::int32_t fieldMsgId);  // 5
    static bool AddMessageIntArrayField(std::int32_t msgId, const std::string& name,
                                        std::int32_t index);  // 7
    static bool AddMessageStringArrayField(std::int32_t msgId, const std::string& name,
                                           std::int32_t index);  // 0
    // isMod 1: a module alias; any other value: an action alias.
    static void AddActionAlias(std::int32_t isMod, std::int32_t actionId, const std::string& name);
    // The merging sender's period in milliseconds.
    static void SetMergePackectTime(std::int32_t time);

    // Adds these operations to the LuaCall class. A refused field raises a Lua error in the
    // calling script (after the registry's log line); the first field stays.
    static void Bind(engine::LuaClass& luaCall);
};

}  // namespace host
