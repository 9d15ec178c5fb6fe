-- What the script debugger's inspection tool lists, in the documented format.

local infos = LuaDebugTool.GetValueInfos({10, x = "a", t = {}})
check(#infos == 3, "one record per entry")
check(infos[1].name == "1" and infos[1].valueType == "number" and infos[1].valueStr == "10"
      and infos[1].isValue == true, "a number entry")
check(infos[2].name == "t" and infos[2].valueType == "table" and infos[2].isValue == false,
      "a table entry opens further")
check(infos[3].name == "x" and infos[3].valueStr == "a", "keys sorted, numbers first")

check(LuaDebugTool.GetInsType({1, 2}) == LuaIdeDebugInsTypeEnum.List, "a sequence is a list")
check(LuaDebugTool.GetInsType({1, y = 2}) == LuaIdeDebugInsTypeEnum.KeyValue, "a mixed table")
check(LuaDebugTool.GetInsType(5) == LuaIdeDebugInsTypeEnum.None, "a number")

local go = GameObject.new("Inspected")
check(LuaDebugTool.GetInsType(go) == LuaIdeDebugInsTypeEnum.KeyValue, "a host object")
local byName = {}
for _, info in ipairs(LuaDebugTool.GetValueInfos(go)) do byName[info.name] = info end
check(byName.name and byName.name.valueStr == "Inspected" and byName.name.isValue,
      "a host object's properties")
check(byName.transform and byName.transform.valueType == "Transform" and not byName.transform.isValue,
      "its transform opens further")
local found = LuaDebugTool.Search(go, "activeSelf")
check(found.key == "activeSelf" and found.value == true and found.luaValueInfo.valueStr == "true",
      "search by key")
GameObject.DestroyImmediate(go)
local gone = LuaDebugTool.GetValueInfos(go)
check(#gone > 0 and gone[1].valueType == "error", "a destroyed object lists its errors, no fault")
