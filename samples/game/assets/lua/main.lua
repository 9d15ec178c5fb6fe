-- The sample game's scripts: they log what the host hands them, switch from the login scene to
-- the main scene once, and quit the application there.

local switched = false

-- script/frame.ab carries the content version: 1 packaged, 2 after the upgrade download.
local function contentVersion()
    local ok, content = pcall(require, "content")
    if ok and type(content) == "table" then return tostring(content.version) end
    return "unknown"
end

function appInit(arg)
    LuaCall.Log("sample: appInit(" .. tostring(arg) .. ")")
end

function main(sceneType)
    LuaCall.Log("sample: main(" .. tostring(sceneType) .. "), content version " .. contentVersion())
    if not switched then
        switched = true
        LuaCall.Log("sample: switching to MainScene")
        LuaCall.Trun2NextScene("MainScene", "scene/mainscene.ab", "", "加载中")
    else
        LuaCall.Log("sample: quitting")
        LuaCall.ExitApp()
    end
end

function loadingScene(sceneType)
    LuaCall.Log("sample: loadingScene(" .. tostring(sceneType) .. ")")
end

function CSCallLuaFun(data)
    local name = type(data) == "table" and tostring(data.funName) or tostring(data)
    LuaCall.Log("sample: CSCallLuaFun(" .. name .. ")")
end

function netReceiveHandle(...)
    local parts = {}
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    LuaCall.Log("sample: netReceiveHandle(" .. table.concat(parts, ", ") .. ")")
end
