#pragma once
// LuaDebugTool: what a script debugger shows of a value, for the scripts (a Lua global).
//
//   LuaDebugTool.GetValueInfos(v)  -> sequence of LuaValueInfo records, one per entry:
//       a Lua table: every entry (raw, no metamethods), keys sorted (numbers, then strings, each
//         in order; other keys after, by type name);
//       a host object: every readable property of its class, sorted by name (a property whose
//         getter fails shows valueType "error" and the message);
//       anything else: empty.
//   LuaValueInfo = {name = key as text, valueType = Lua type, or the class name of a host
//       object or of a table with a named metatable, valueStr = tostring(value) ("function" for
//       functions), isValue = true for nil, booleans, numbers and strings, false for what can
//       be opened further (tables, host objects, functions)}
//   LuaDebugTool.GetInsType(v) -> LuaIdeDebugInsTypeEnum: List for a table that is a non-empty
//       sequence and nothing else, KeyValue for other tables and host objects, None otherwise.
//   LuaDebugTool.Search(v, key) -> SearchValueInfo {value = v[key] (raw for tables), key = key,
//       luaValueInfo = the LuaValueInfo of that entry}
//   LuaIdeDebugInsTypeEnum = {KeyValue = 0, List = 1, None = 2}
//
// Example: GetValueInfos({10, x = "a"}) is
//   {{name = "1", valueType = "number", valueStr = "10", isValue = true},
//    {name = "x", valueType = "string", valueStr = "a", isValue = true}}
//
// Main thread only, like the state.

namespace engine {
class LuaState;
}

namespace host {

void BindLuaDebugTool(engine::LuaState& state);

}  // namespace host
