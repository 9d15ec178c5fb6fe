/*
 * Runs a Lua chunk that turns one value into flat records for a debugger view to list. Its
 * describe function builds the records for both GetValueInfos and Search, apart from those for
 * failing getters. Table entries are read with next, rawget and rawlen, so no index metamethod
 * runs; host objects are read through the __getters table of their metatable. Getters run under
 * pcall, so one that raises costs only its own entry.
 */
#include "host/script/LuaDebugTool.h"

#include "engine/lua/LuaState.h"

namespace host {
namespace {

// Written in Lua: it walks tables and class getters, which is the scripts' own ground.
constexpr const char* kDebugTool = R"lua(
LuaIdeDebugInsTypeEnum = {KeyValue = 0, List = 1, None = 2}
local Kind = LuaIdeDebugInsTypeEnum
local tool = {}

local function classOf(v)
  local mt = getmetatable(v)
  if type(mt) == "table" and type(rawget(mt, "__name")) == "string" then return rawget(mt, "__name") end
  return nil
end

local function describe(name, v)
  local t = type(v)
  local info = {name = tostring(name), valueType = t, isValue = true}
  if t == "table" or t == "userdata" then
    info.valueType = classOf(v) or t
    info.valueStr = tostring(v)
    info.isValue = false
  elseif t == "function" then
    info.valueStr = "function"
    info.isValue = false
  else
    info.valueStr = tostring(v)
  end
  return info
end

local function keyBefore(a, b)
  local ta, tb = type(a), type(b)
  local order = {number = 1, string = 2}
  local oa, ob = order[ta] or 3, order[tb] or 3
  if oa ~= ob then return oa < ob end
  if oa < 3 then return a < b end
  return ta < tb
end

local function getters(v)
  local mt = getmetatable(v)
  return type(mt) == "table" and rawget(mt, "__getters") or nil
end

function tool.GetValueInfos(v)
  local out = {}
  if type(v) == "table" then
    local keys = {}
    for k in next, v do keys[#keys + 1] = k end
    table.sort(keys, keyBefore)
    for _, k in ipairs(keys) do out[#out + 1] = describe(k, rawget(v, k)) end
  elseif type(v) == "userdata" then
    local g = getters(v)
    if type(g) == "table" then
      local names = {}
      for k in pairs(g) do names[#names + 1] = k end
      table.sort(names)
      for _, n in ipairs(names) do
        local ok, value = pcall(g[n], v)
        if ok then
          out[#out + 1] = describe(n, value)
        else
          out[#out + 1] = {name = n, valueType = "error", valueStr = tostring(value), isValue = true}
        end
      end
    end
  end
  return out
end

function tool.GetInsType(v)
  if type(v) == "table" then
    local n = rawlen(v)
    if n > 0 and next(v, n) == nil then
      local count = 0
      for _ in next, v do count = count + 1 end
      if count == n then return Kind.List end
    end
    return Kind.KeyValue
  end
  if type(v) == "userdata" and type(getters(v)) == "table" then return Kind.KeyValue end
  return Kind.None
end

function tool.Search(v, key)
  local value
  if type(v) == "table" then
    value = rawget(v, key)
  elseif type(v) == "userdata" then
    local ok, got = pcall(function() return v[key] end)
    if ok then value = got end
  end
  return {value = value, key = key, luaValueInfo = describe(key, value)}
end

LuaDebugTool = tool
)lua";

}  // namespace

// Running the chunk sets the globals LuaDebugTool and LuaIdeDebugInsTypeEnum, and a second run
// replaces both with new tables. GetInsType needs the entry count to equal rawlen: {10, 20} has 2
// and 2 and is a List, while {10, 20, x = 1} has 3 entries against 2 and is KeyValue.
void BindLuaDebugTool(engine::LuaState& state) {
    state.DoString(kDebugTool, "=LuaDebugTool");
}

}  // namespace host
