-- The gallery's script: it sets the toolkit's properties on the gallery's objects through the
-- scripts' face of the toolkit, so the screen shows values that came from Lua (the section
-- "ScriptSection" at the bottom says what the script set), and it drives the tweens section:
-- three objects on looping tweens and a rolling number.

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

-- The tweens section: a square moving to and fro along its track, one shrinking and growing,
-- one turning for ever, and a JumpingNumber on the scene's digit cells (empty until it writes
-- them), rolling from 0 to 2026 once the component has started.
local function startTweens()
    local section = GameObject.Find("Canvas").transform:Find("TweenSection")
    if section == nil then return end
    local function child(name)
        local t = section:Find(name)
        return t and t.gameObject
    end
    local mover, scaler, spinner = child("Mover"), child("Scaler"), child("Spinner")
    if mover then
        local tw = GlideTools.DOLocalMove(mover, Vector3.new(140, 55, 0), 1.2, nil, nil,
                                          Ease.InOutSine)
        if tw then tw:SetLoops(-1, LoopType.Yoyo) end
    end
    if scaler then
        GlideTools.DOScale(scaler, Vector3.new(0.4, 0.4, 1), 1.0, nil, nil, Ease.InOutQuad, -1,
                           LoopType.Yoyo)
    end
    if spinner then
        GlideTools.DORotation(spinner, Vector3.new(0, 0, 360), 3, nil, nil, Ease.Linear, -1,
                              LoopType.Restart, false, 0, RotateMode.FastBeyond360)
    end
    local row = section:Find("Number")
    if row == nil then return end
    local number = LuaCall.AddComponent(row.gameObject, "JumpingNumber")
    local shown, spare = {}, {}
    for i = 0, 3 do
        shown[#shown + 1] = row:Find("Digit" .. i).gameObject:GetComponent("Text")
        spare[#spare + 1] = row:Find("Spare" .. i).gameObject:GetComponent("Text")
    end
    number._numbers = shown
    number._unactiveNumbers = spare
    number.duration = 0.8
    -- The component reads its cells when it starts (next frame): change it after that.
    local hook = LuaCall.AddComponent(row.gameObject, "UpdateListener")
    local frames = 0
    hook.luaUpdate = function()
        frames = frames + 1
        if frames < 2 then return end
        hook.luaUpdate = nil
        number:Change(0, 2026)
    end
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
    startTweens()
    LuaCall.Log("gallery: the script set the toolkit's properties")
end
