#pragma once
// The log monitor and flow collection operations of the LuaCall script API:
//   LuaCall.LogMonitorInit()                 starts the log monitor sender (LogSender.Init)
//   LuaCall.SetLogMonitorName(name)          the client name the monitor shows
//   LuaCall.CollectInit(appId, appSecret, url)
//   LuaCall.Collect(module, tag, playerId)
//   LuaCall.Collect(module, tag, playerId, value)    a string is sval, an integer in the
//                                            32-bit range ival, any other number lval
//   LuaCall.Collect(module, tag, playerId, ival, sval, ival1, sval1, lval, ext)
// Arguments are read tolerantly (a value of another kind gives the default), so none of these
// raises a Lua error.
//
// Main thread (called from Lua).

#include <cstdint>
#include <string>

namespace engine {
class LuaClass;
class LuaValue;
}  // namespace engine

namespace host {

class LuaCallLogging {
public:
    // The 4-argument Collect: dispatches on the Lua type of `value`.
    static void CollectValue(const std::string& module, const std::string& tag,
                             std::int32_t playerId, const engine::LuaValue& value);

    static void Bind(engine::LuaClass& luaCall);
};

}  // namespace host
