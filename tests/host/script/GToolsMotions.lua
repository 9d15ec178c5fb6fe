-- GTools' scene helpers and motions on the virtual clock (60 frames per second).

local dt = 1 / 60

-- trackTarget: already within minDis reports true at once, without moving.
local a = GameObject.new("mover")
local target = GameObject.new("target")
a.transform.position = Vector3.new(0.2, 0, 0)
local result
GTools.trackTarget(a, target, {}, function(ok) result = ok end)
step(1)
check(result == true, "a target within 0.5 is reached at once")
check((a.transform.position - Vector3.new(0.2, 0, 0)).magnitude < 1e-6, "and the object did not move")

-- It moves at moveSpeed and lands on the aim point (target + deviation).
result = nil
target.transform.position = Vector3.new(10, 0, 0)
GTools.trackTarget(a, target, {moveSpeed = 60, deviation = Vector3.new(0, 1, 0), minDis = 0.01},
                   function(ok) result = ok end)
step(5)
check(result == nil, "still on its way after 5 frames")
step(10)
check(result == true, "arrived")
check((a.transform.position - Vector3.new(10, 1, 0)).magnitude < 0.01, "on the aim point: " .. tostring(a.transform.position))

-- A destroyed mover, and a destroyed target, report false and end the entry.
for _, which in ipairs({"go", "goTarget"}) do
    local go, goal = GameObject.new("m"), GameObject.new("t")
    goal.transform.position = Vector3.new(100, 0, 0)
    local calls = {}
    GTools.trackTarget(go, goal, {moveSpeed = 1}, function(ok) calls[#calls + 1] = ok end)
    step(1)
    GameObject.Destroy(which == "go" and go or goal)
    step(3)
    check(#calls == 1 and calls[1] == false, "destroyed " .. which .. " reports false once")
end

-- throwTarget lands on the ground at the computed time, within a frame.
local ball = GameObject.new("ball")
ball.transform.position = Vector3.new(0, 1, 0)
local landed
local frames = 0
GTools.throwTarget(ball, Vector3.new(4, 0, 0), {throwHeight = 3}, function() landed = frames end)
local expected = math.sqrt(2 * 2 / 9.8) + math.sqrt(2 * 3 / 9.8)
while landed == nil and frames < 300 do
    step(1)
    frames = frames + 1
end
check(landed ~= nil and math.abs(landed * dt - expected) <= 2 * dt,
      "landed after " .. tostring(landed) .. " frames, expected " .. expected .. " s")
check(math.abs(ball.transform.position.x - 4) < 0.2, "near the target point: " .. ball.transform.position.x)

-- Gravity that is not below 0 is refused at once, nothing moved.
local still = GameObject.new("still")
still.transform.position = Vector3.new(0, 2, 0)
local refused = false
GTools.throwTarget(still, Vector3.new(1, 0, 0), {gravity = 0}, function() refused = true end)
check(refused, "gravity 0 calls back at once")
step(2)
check(still.transform.position == Vector3.new(0, 2, 0), "and moves nothing")

-- A peak below the start height is the start height: no rise, no NaN.
local low = GameObject.new("low")
low.transform.position = Vector3.new(0, 5, 0)
local done = false
GTools.throwTarget(low, Vector3.new(1, 0, 1), {throwHeight = 1}, function() done = true end)
step(120)
check(done and low.transform.position.y <= 0 and low.transform.position.x == low.transform.position.x,
      "falls from its own height")

-- Children: destroyChildrens at once, destroyChildByName at the end of the frame.
local root = GameObject.new("root")
for _, n in ipairs({"item1", "item2", "other"}) do
    GameObject.new(n).transform:SetParent(root.transform, false)
end
local deep = GameObject.new("Deep")
deep.transform:SetParent(root.transform:GetChild(2), false)
check(GTools.findChildGameObject(root, "deep") == deep, "breadth-first search ignoring case")
check(GTools.findChildGameObject(root, "root") == nil, "the parent itself is not searched")
check(GTools.findChildGameObject(nil, "x") == nil, "no parent, nothing")
local kids = GTools.getChildrens(root)
check(#kids == 3 and kids[1].name == "item1", "direct children in order")
GTools.destroyChildByName(root, "item")
check(root.transform.childCount == 3 and not kids[1].activeSelf, "deactivated, still there")
step(1)
check(root.transform.childCount == 1 and not GTools.isGameObjectValid(kids[1]),
      "gone at the end of the frame")
GTools.destroyChildrens(root)
check(root.transform.childCount == 0 and not GTools.isGameObjectValid(kids[3]), "gone at once")
check(GTools.isGameObjectValid(root) and not GTools.isGameObjectValid(nil), "validity")

-- Lists and rectangles.
local list = GTools.getEmptyListString()
list:Add("a")
list:Add("b")
check(list.Count == 2 and list:Get(1) == "b", "the host list")
check(GTools.getArrayLength(list) == 2 and GTools.getArrayLength({"x"}) == 1, "either array")
check(GTools.stringFormat("{0}-{1}", list) == "a-b", "formatting from a host list")
local parts = GTools.splitString("a, b", ",")
check(type(parts) == "table" and parts[2] == "b", "splitString gives a sequence")
local panel = GTools.createGameobjectWithRect("panel", nil)
check(panel.transform.parent == nil and panel.transform.sizeDelta == Vector2.new(0, 0), "a root")
local mesh = GTools.DrawSectorMesh(1, 0.5, 8)
check(mesh.vertexCount == 5 and #mesh.triangles == 12, "sector mesh")
check(not pcall(GTools.getChildrens, 5), "a number is no scene object")
