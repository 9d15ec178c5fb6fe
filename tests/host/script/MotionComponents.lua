-- The motion widgets' script face on the virtual clock (60 frames per second):
-- GlideTools.DOColor on a material, GameObjectShake and GravityAnimation as component classes.

local function near(a, b) return math.abs(a - b) < 1e-4 end

-- DOColor tints the material and calls completeHander(mat, param) once at the end.
local mat = Material.new(Shader.Find("Frame/UI/Grey"))
mat.name = "tinted"
mat.color = Color.new(0, 0, 0, 1)
local ended = {}
local tw = GlideTools.DOColor(mat, Color.new(1, 0.5, 0, 1), 0.2,
                              function(m, param) ended[#ended + 1] = {m.name, param} end, "p")
check(tw ~= nil and tw.isActive, "a colour tween")
step(6)
check(mat.color.r > 0 and mat.color.r < 1, "halfway: " .. mat.color.r)
step(10)
check(near(mat.color.r, 1) and near(mat.color.g, 0.5) and near(mat.color.b, 0), "the end colour")
check(#ended == 1 and ended[1][1] == "tinted" and ended[1][2] == "p",
      "completed once with (mat, param)")
local quiet = GlideTools.DOColor(mat, Color.new(0, 0, 1, 1), 0.1, function() ended[#ended + 1] = 0 end,
                                 nil, true, 0.05)
step(20)
check(quiet ~= nil and #ended == 1 and near(mat.color.b, 1), "asSequence leaves the call to a sequence")
check(GlideTools.DOColor(nil, Color.new(1, 1, 1, 1), 0.1) == nil, "no material: nothing started")
local ok, err = pcall(GlideTools.DOColor, "nope", Color.new(1, 1, 1, 1), 0.1)
check(not ok and tostring(err):find("DOColor", 1, true) ~= nil, "wrong type: " .. tostring(err))

-- GameObjectShake: its four fields, and Shake jittering then putting the object back.
local go = GameObject.new("shaken")
go.transform.localPosition = Vector3.new(1, 2, 3)
local shake = LuaCall.AddComponent(go, "GameObjectShake")
check(shake == go:GetComponent("GameObjectShake") and shake.gameObject == go, "a component class")
check(near(shake.shakeRate.x, 0.1) and near(shake.shakeTime, 0.5) and near(shake.shakeDertaTime, 0.1)
      and shake.shakeChildPath == "", "the defaults")
shake.shakeRate = Vector3.new(1, 1, 1)
shake.shakeTime = 0.3
shake.shakeDertaTime = 0.05
check(near(shake.shakeRate.y, 1) and near(shake.shakeTime, 0.3), "fields written")
check(shake:Shake() == true, "started")
local moved = false
for _ = 1, 12 do
    step(1)
    local p = go.transform.localPosition
    moved = moved or not (near(p.x, 1) and near(p.y, 2) and near(p.z, 3))
end
step(30)
local p = go.transform.localPosition
check(moved and near(p.x, 1) and near(p.y, 2) and near(p.z, 3), "jittered, then put back")
shake.shakeChildPath = "no/such/child"
check(shake:Shake() == false, "a path that names no child starts nothing")

-- GravityAnimation: every field reads back what was written; target (its own transform once
-- awake) takes a transform.
local g = LuaCall.AddComponent(GameObject.new("parallax"), "GravityAnimation")
check(g == g.gameObject:GetComponent("GravityAnimation"), "a component class")
check(g.target == g.transform and near(g.change, 0.01) and near(g.speed, 0.3), "the defaults")
local fields = {isReverseX = true, isReverseY = true, maxX = 40, minX = -40, maxY = 20, minY = -20,
                change = 0.05, speed = 0.5, meanX = 1.5, meanY = 2.5}
for k, v in pairs(fields) do g[k] = v end
for k, v in pairs(fields) do
    check(type(v) == "boolean" and g[k] == v or near(g[k], v), k .. " reads back")
end
g.lastAttitude = Vector2.new(0.25, -0.5)
check(near(g.lastAttitude.x, 0.25) and near(g.lastAttitude.y, -0.5), "lastAttitude reads back")
g.target = go.transform
check(g.target == go.transform, "target reads back")
g.target = nil
check(g.target == nil, "target cleared")
ok, err = pcall(function() g.target = shake end)
check(not ok and tostring(err):find("GravityAnimation.target", 1, true) ~= nil,
      "another component type: " .. tostring(err))
step(5)
