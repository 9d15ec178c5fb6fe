/*
 * Forwards the script's log monitor and flow collection calls to two singletons, LogSender and
 * CollectMgr. Bind unwraps the Lua arguments in small lambdas, so the singletons receive plain C++
 * strings and integers. The Collect form with one extra value goes through CollectValue, whose
 * look at the Lua type decides which CollectMgr overload runs; the other two forms call CollectMgr
 * directly.
 */
#include "host/script/LuaCallLogging.h"

#include <cmath>
#include <limits>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaValue.h"
#include "host/logging/CollectMgr.h"
#include "host/logging/LogSender.h"

namespace host {
namespace {

using engine::LuaValue;

// The binding's rule for integer parameters: any integer, cast.
std::int32_t Int32(const LuaValue& value) {
    // Keeps the low 32 bits, so 4294967297 arrives as 1 and no range error is raised.
    return static_cast<std::int32_t>(value.AsInt());
}

bool FitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void LuaCallLogging::CollectValue(const std::string& module, const std::string& tag,
                                  std::int32_t playerId, const LuaValue& value) {
    CollectMgr& collector = CollectMgr::Instance();
    switch (value.Type()) {
        case engine::LuaType::String:
            collector.Collect(module, tag, playerId, value.AsString());
            return;
        case engine::LuaType::Integer: {
            const std::int64_t v = value.AsInt();
            // The C++ type of the last argument picks the overload: 5 goes out as an int32_t,
            // 3000000000 stays an int64_t.
            if (FitsInt32(v)) {
                collector.Collect(module, tag, playerId, static_cast<std::int32_t>(v));
            } else {
                collector.Collect(module, tag, playerId, v);
            }
            return;
        }
        case engine::LuaType::Number: {
            const double d = value.AsNumber();
            // A float holding a whole number counts as an integer: 3.0 is sent as the int32_t 3,
            // while 2.5 differs from its trunc and takes the AsInt branch. Infinity equals its own
            // trunc, so isfinite has to be tested before the cast.
            if (std::isfinite(d) && d == std::trunc(d) && FitsInt32(static_cast<std::int64_t>(d))) {
                collector.Collect(module, tag, playerId, static_cast<std::int32_t>(d));
            } else {
                collector.Collect(module, tag, playerId, value.AsInt());
            }
            return;
        }
        default:
            // A nil, boolean or table falls back to the form without a value, so the call is still
            // collected.
            collector.Collect(module, tag, playerId);
    }
}

// The three Collect entries share a name and differ in parameter count: 3, 4 and 9.
void LuaCallLogging::Bind(engine::LuaClass& luaCall) {
    luaCall.Static("LogMonitorInit", [] { LogSender::Instance().Init(); })
        .Static("SetLogMonitorName",
                [](const LuaValue& name) { LogSender::Instance().logClientName(name.AsString()); })
        .Static("CollectInit",
                [](const LuaValue& appId, const LuaValue& appSecret, const LuaValue& url) {
                    CollectMgr::Instance().Init(appId.AsString(), appSecret.AsString(),
                                                url.AsString());
                })
        .Static("Collect",
                [](const LuaValue& module, const LuaValue& tag, const LuaValue& playerId) {
                    CollectMgr::Instance().Collect(module.AsString(), tag.AsString(),
                                                   Int32(playerId));
                })
        .Static("Collect",
                [](const LuaValue& module, const LuaValue& tag, const LuaValue& playerId,
                   const LuaValue& value) {
                    CollectValue(module.AsString(), tag.AsString(), Int32(playerId), value);
                })
        .Static("Collect", [](const LuaValue& module, const LuaValue& tag, const LuaValue& playerId,
                              const LuaValue& ival, const LuaValue& sval, const LuaValue& ival1,
                              const LuaValue& sval1, const LuaValue& lval, const LuaValue& ext) {
            // No dispatch on type here: ival and ival1 are cut to 32 bits, and lval is the one
            // number passed at 64 bits.
            CollectMgr::Instance().Collect(module.AsString(), tag.AsString(), Int32(playerId),
                                           Int32(ival), sval.AsString(), Int32(ival1),
                                           sval1.AsString(), lval.AsInt(), ext.AsString());
        });
}

}  // namespace host
