-- TouchEventListener with Lua callbacks through real touches, and a PageView moving on the
-- virtual clock (60 frames per second).

local function ui(name, parent, component)
    local go = GameObject.new(name)
    LuaCall.AddComponent(go, component or "Image")
    if parent then go.transform:SetParent(parent.transform, false) end
    return go
end

local canvas = ui("Canvas", nil, "Canvas")
LuaCall.AddComponent(canvas, "GraphicRaycaster")
-- Two elements covering the whole screen; "Top" is drawn above "Bottom".
local bottom = ui("Bottom", canvas)
local top = ui("Top", canvas)
for _, go in ipairs({bottom, top}) do go.transform.sizeDelta = Vector2.new(20000, 20000) end

local listener = TouchEventListener.AddOn(top)
check(TouchEventListener.AddOn(top) == listener, "AddOn gives the object's one listener")
check(top:GetComponent("TouchEventListener") == listener, "GetComponent gives the same handle")
check(listener.swallowTouches == true, "touches are swallowed by default")

local seen = {}
local function onClick(go, tag, event)
    seen[#seen + 1] = {go = go, tag = tag, x = event.position.x, y = event.position.y}
end
listener.onClick = onClick
check(listener.onClick == onClick, "the callback field reads back the function")
local touches = {}
listener.onTouch = function(go, tag) touches[#touches + 1] = tag end
local below = 0
TouchEventListener.AddOn(bottom).onClick = function() below = below + 1 end

local function tap(x, y)
    touch("began", x, y); step(1)
    touch("ended", x, y); step(2)
end

step(1)
tap(10, 20)
check(#seen == 1, "one click: " .. #seen)
check(seen[1] and seen[1].go == top and seen[1].tag == "onClick", "the click names its object and tag")
check(seen[1] and seen[1].x == 10 and seen[1].y == 20, "the event carries the position")
check(table.concat(touches, " ") == "onDown onUp onClick", "onTouch sees every event: " .. table.concat(touches, " "))
check(below == 0, "a swallowed touch stays on top")

listener.swallowTouches = false
tap(10, 20)
check(below == 1, "passed through, the element below reacts too")
check(#seen == 2, "and the listener still reports it")

listener.onClick = nil
check(listener.onClick == nil, "a cleared callback reads as nil")
tap(10, 20)
check(#seen == 2, "no callback, no report")

-- A PageView over five pages: pageTo moves there in half a second (smooting 2).
local view = ui("Pages", canvas)
view.transform.sizeDelta = Vector2.new(100, 100)
local scroll = LuaCall.AddComponent(view, "ScrollRect")
local content = ui("Content", view)
scroll.content = content.transform
scroll.inertia = false
for i = 1, 5 do GameObject.new("Page" .. i).transform:SetParent(content.transform, false) end
local pages = LuaCall.AddComponent(view, "PageView")
pages:Init(false)
local turns = {}
pages.pageTurn = function(index) turns[#turns + 1] = index end
local posList = pages.posList
check(#posList == 5 and posList[2] == 0.25 and posList[5] == 1, "five pages at quarter steps")
check(pages:GetPageIndex() == 0, "Init shows page 0")

pages:pageTo(2, true)
check(pages:GetPageIndex() == 2 and #turns == 1 and turns[1] == 2, "pageTo reports the new page")
step(15)
local halfway = scroll.horizontalNormalizedPosition
check(halfway > 0.05 and halfway < 0.5, "on its way after a quarter second: " .. halfway)
step(16)
check(math.abs(scroll.horizontalNormalizedPosition - 0.5) < 0.01,
      "arrived at page 2: " .. scroll.horizontalNormalizedPosition)
check(pages.stopMove, "and stopped")

pages:pageTo(7, true)
check(pages:GetPageIndex() == 2 and #turns == 1, "an unknown page changes nothing")
pages:pageTo(4, false)
check(pages:GetPageIndex() == 4 and #turns == 1, "a jump sets the page without pageTurn")
check(math.abs(scroll.horizontalNormalizedPosition - 1) < 0.01, "at once")
pages:Dispose()
check(pages:GetPageIndex() == -1 and pages.pageTurn == nil, "Dispose forgets the pages")
