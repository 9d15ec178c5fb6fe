#pragma once
// The network operations of the LuaCall script API: sending script messages (merged, or with a
// response callback over HTTP), the routing and marking calls of the notification center, the
// interface tag of the heartbeat, foreground/background, the connection test, a table
// diagnostic, and the client error report (an operation of a LuaCall object: `LuaCall.New()`).
// They forward to NotifyCenter and InstructionBrideg.
//
// Main thread (called from Lua).

#include <cstdint>
#include <string>

namespace engine {
class LuaClass;
class LuaTable;
class LuaStackTable;
class LuaFunction;
}  // namespace engine

namespace host {

class LuaCallNetwork {
public:
    // The message id is `action`; the version is msg.ver (required: a missing "ver" is a Lua
    // error in the calling script and nothing is sent). Always true. The table is read where it
    // lies on the stack (the message is built before the call returns).
    static bool sendMessage(std::int32_t module, std::int32_t action,
                            const engine::LuaStackTable& msg);
    // The same with a response callback (version 1 without "ver"); the answer arrives as a table.
    static bool sendMessage(std::int32_t module, std::int32_t action,
                            const engine::LuaStackTable& msg, const engine::LuaFunction& callback);
    static void luaTableTest(const std::string& name, const engine::LuaTable& msg);

    // Adds these operations (and the LuaCall object with ClientThrowErrorLog) to the class.
    static void Bind(engine::LuaClass& luaCall);
};

}  // namespace host
