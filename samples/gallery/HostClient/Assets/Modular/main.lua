-- The gallery's script: it sets the toolkit's properties on the gallery's objects through the
-- scripts' face of the toolkit, so the screen shows values that came from Lua (the section
-- "ScriptSection" at the bottom says what the script set).

local function component(path, type)
    local names = {}
    for name in string.gmatch(path, "[^/]+") do names[#names + 1] = name end
    local go = GameObject.Find(names[1])
    if go == nil then return nil end
    local t = go.transform
    for i = 2, #names do
        t = t:Find(names[i])
        if t == nil then return nil end
    end
    return t.gameObject:GetComponent(type)
end

function appInit()
    local summary = component("Canvas/ScriptSection", "Text")
    local bar = component("Canvas/FilledBar", "Image")
    local dropdown = component("Canvas/Dropdown", "Dropdown")
    local ok = component("Canvas/ButtonOk", "Button")
    local okLabel = component("Canvas/ButtonOk/Text", "Text")
    local scroll = component("Canvas/ScrollView", "ScrollRect")
    local more = GameObject.Find("Canvas").transform:Find("ButtonMore")

    -- A bar at 90 %, in gold.
    if bar then
        bar.fillAmount = 0.9
        bar.color = Color.new(1, 0.78, 0.2, 1)
    end
    -- Options of the script's own, the third one chosen.
    if dropdown then
        dropdown.options = {"脚本选项一", "脚本选项二", "脚本选项三"}
        dropdown.value = 2
    end
    -- The first button says "开始" and reports its clicks in the summary line.
    if okLabel then okLabel.text = "开始" end
    if ok and summary then
        ok.onClick:AddListener(function() summary.text = "脚本收到点击：开始" end)
    end
    -- The grid scrolled to its middle once its first layout has given it a size: a frame hook
    -- that waits two frames, then removes itself.
    if scroll then
        local hook = LuaCall.AddComponent(scroll.gameObject, "UpdateListener")
        local frames = 0
        hook.luaUpdate = function()
            frames = frames + 1
            if frames < 2 then return end
            scroll.verticalNormalizedPosition = 0.5
            hook.luaUpdate = nil
        end
    end
    -- The last button half transparent.
    if more then
        local group = LuaCall.AddComponent(more.gameObject, "CanvasGroup")
        group.alpha = 0.5
    end
    if summary then
        summary.text = "脚本设置：进度 90%，第三项，“开始”，网格居中"
        summary.color = Color.new(0.55, 1, 0.55, 1)
    end
    LuaCall.Log("gallery: the script set the toolkit's properties")
end
