-- The sample's card flow: pooled interface objects with a bound script, reused, restarted and
-- released, and the general tools on sample values. Every step logs one line "sample: cards:
-- ...". cards.run(onDone) drives the steps frame by frame and calls onDone(ok) at the end.

local cards = {}

cards.TEMPLATE = "assets/res/view/card.prefab"
cards.SCRIPT = "sample.view.CardView"
local FRAMES = 3

local function log(text)
    LuaCall.Log("sample: cards: " .. text)
end

-- The steps; each returns true when it is done (the next runs on the next frame).
function cards.run(onDone, writableFolder)
    local state = {frame = 0, views = {}, ok = true}
    local canvas = GTools.createGameobjectWithRect("SampleCards", nil)
    local driver = GameObject.new("SampleCardsDriver")
    local listener = LuaCall.AddComponent(driver, "UpdateListener")

    local function finish()
        listener.luaUpdate = nil
        GameObject.Destroy(driver)
        GameObject.Destroy(canvas)
        onDone(state.ok)
    end
    local function expect(cond, what)
        if not cond then
            state.ok = false
            log("FAILED: " .. what)
        end
    end

    local steps = {}
    steps[#steps + 1] = function()
        LuaCall.InitObjectPool()
        LuaCall.PreCreate(cards.TEMPLATE, cards.SCRIPT, {id = 0}, 3, true)
        log("pre-created 3 cards as interface objects")
        for i = 1, 3 do
            local view = LuaCall.OutPool(cards.TEMPLATE, cards.SCRIPT, {openUpdate = true, id = i})
            expect(view ~= nil and view.restarts == 1, "card " .. i .. " restarted out of the pool")
            view.transform:SetParent(canvas.transform, false)
            view.gameObject:SetActive(true)
            state.views[i] = view
        end
        log("took 3 cards out of the pool (restarted, not reloaded) and placed them on the canvas")
        return true
    end
    steps[#steps + 1] = function()
        state.frame = state.frame + 1
        return state.frame >= FRAMES
    end
    steps[#steps + 1] = function()
        for i, view in ipairs(state.views) do
            log(view:report())
            expect(view.updates == FRAMES, "card " .. i .. " counted every frame")
        end
        LuaCall.EnterPool(cards.TEMPLATE, state.views[1].gameObject, true)
        LuaCall.EnterPool(cards.TEMPLATE, state.views[2].gameObject, true)
        local again = LuaCall.OutPool(cards.TEMPLATE, cards.SCRIPT, {openUpdate = true, id = 22})
        expect(again == state.views[2], "the card entered last comes out first, same table")
        log(string.format("returned cards 1 and 2 to the pool; took one out again: same table %s, " ..
            "restarted %d times, id %d", tostring(again == state.views[2]), again.restarts, again.id))
        local fourth = LuaCall.LoadPrefab(cards.TEMPLATE)
        expect(fourth ~= nil and not fourth.name:find("(Clone)", 1, true),
            "a fourth card named without (Clone)")
        log("made a fourth card with LoadPrefab, named " .. tostring(fourth and fourth.name) ..
            " (no \"(Clone)\")")
        fourth.transform:SetParent(canvas.transform, false)
        state.fourth = fourth

        -- Move card 3 onto the fourth card.
        local mover = state.views[3].gameObject
        mover.transform.position = Vector3.new(0, 0, 0)
        fourth.transform.position = Vector3.new(300, 0, 0)
        GTools.trackTarget(mover, fourth, {moveSpeed = 3000, minDis = 0.5}, function(arrived)
            state.tracked = arrived
        end)
        return true
    end
    steps[#steps + 1] = function()
        return state.tracked ~= nil
    end
    steps[#steps + 1] = function()
        local mover = state.views[3].gameObject
        local gap = (mover.transform.position - state.fourth.transform.position).magnitude
        expect(state.tracked == true and gap < 0.5, "card 3 reached its target")
        log(string.format("moved card 3 onto the fourth card with trackTarget: %s (gap %.2f)",
            tostring(state.tracked), gap))

        local icon = GTools.findChildGameObject(state.fourth, "icon")
        local parts = GTools.splitString("hearts, spades;clubs", ",;")
        local color = GTools.getHexToRGBA("#FF8000")
        log(string.format("tools: findChildGameObject(icon)=%s splitString=%d parts (%s) " ..
            "isLettersAndNumbers(card42)=%s checkIDCard(11010519491231002X)=%s " ..
            "getHexToRGBA(#FF8000)=(%.2f, %.2f, %.2f)", icon and icon.name or "nil", #parts,
            table.concat(parts, "|"), tostring(GTools.isLettersAndNumbers("card42")),
            tostring(GTools.checkIDCard("11010519491231002X")), color.r, color.g, color.b))
        expect(icon ~= nil and #parts == 3 and GTools.isLettersAndNumbers("card42") and
            GTools.checkIDCard("11010519491231002X") and color.g > 0.5 and color.g < 0.51,
            "the tools' answers")

        local folder = writableFolder or FileUtils.Instance.WritablePath
        for i, view in ipairs(state.views) do
            GTools.addTextToTxt(folder .. "cards", "cards.txt", view:report() .. "\n")
        end
        local lines = 0
        for _ in GTools.readTxtFile(folder .. "cards/cards.txt"):gmatch("[^\n]+") do
            lines = lines + 1
        end
        log(string.format("appended a line per card to %scards/cards.txt (%d lines now)", folder,
            lines))

        LuaCall.ReleaseObjectPool()
        log("released the object pool")
        return true
    end

    local index = 1
    listener.luaUpdate = function()
        local ok, done = pcall(steps[index])
        if not ok then
            state.ok = false
            log("FAILED: " .. tostring(done))
            finish()
            return
        end
        if done then
            index = index + 1
            if index > #steps then
                log(state.ok and "done" or "done with failures")
                finish()
            end
        end
    end
end

return cards
