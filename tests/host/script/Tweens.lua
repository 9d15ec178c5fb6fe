-- Tweens from the scripts on the virtual clock (60 frames per second): GlideTools and
-- GlideExtend with Lua callbacks, the tween handle, sequences, the enumerations and
-- JumpingNumber.

local function near(a, b) return math.abs(a - b) < 1e-4 end
local function at(go, x, y, z)
    local p = go.transform.localPosition
    return near(p.x, x) and near(p.y, y) and near(p.z, z)
end

check(Ease.Linear == 1 and Ease.InQuad == 5 and Ease.OutQuad == 6 and Ease.InOutBounce == 31,
      "Ease numbers")
check(LoopType.Yoyo == 1 and RotateMode.LocalAxisAdd == 3 and PathType.CatmullRom == 1 and
      PathMode.Sidescroller2D == 3, "the other enumerations")

-- A local move calls completeHander(go, param) once at the end; trailing arguments may go.
local go = GameObject.new("mover")
local done = {}
local tw = GlideTools.DOLocalMove(go, Vector3.new(3, 0, 0), 0.5,
                                  function(obj, param) done[#done + 1] = {obj, param} end,
                                  "p", Ease.Linear)
check(tw ~= nil and tw.isActive and tw.duration == 0.5, "a tween handle")
step(15)
check(#done == 0 and at(go, 1.5, 0, 0), "halfway after 15 frames")
step(20)
check(#done == 1 and done[1][1] == go and done[1][2] == "p", "completed once with (go, param)")
check(at(go, 3, 0, 0) and not tw.isActive, "on the end, and the tween is over")
check(GlideTools.DOMove(go, Vector3.new(0, 0, 0), 0.5) ~= nil, "optional arguments left out")
step(40)

-- Tof: onUpdate(value, 0) while running, then (to, 1) once.
local calls = {}
GlideTools.Tof(0, 10, 0.25, function(v, last) calls[#calls + 1] = {v, last} end, Ease.Linear)
step(30)
local finals = 0
for i, c in ipairs(calls) do
    if c[2] == 1 then finals = finals + 1 end
    if i < #calls then check(c[2] == 0 and c[1] < 10, "running call " .. i) end
end
check(finals == 1 and calls[#calls][1] == 10, "one final call with the end value")

-- A sequence: DOScale with asSequence gives its completion to the sequence.
local s = GameObject.new("scaled")
local order = {}
local seq = GlideTools.CreateSequence(function(obj, param) order[#order + 1] = "seq:" .. param end,
                                      "x", s)
local scale = GlideTools.DOScale(s, Vector3.new(2, 2, 2), 0.2, function() order[#order + 1] = "scale" end,
                                 nil, Ease.Linear, 1, LoopType.Restart, true, 0)
GlideTools.SeAppendTw(seq, scale)
GlideTools.CallFunC(seq, function(param) order[#order + 1] = "call:" .. param end, 7)
step(30)
check(table.concat(order, ",") == "call:7,seq:x", "sequence order: " .. table.concat(order, ","))
check(near(s.transform.localScale.x, 2), "scaled")

-- The handle: chaining, loops, kill with and without completing.
local h = GameObject.new("handle")
local ends = 0
local chained = GlideTools.DOLocalMove(h, Vector3.new(1, 0, 0), 0.1, nil, nil, Ease.Linear)
    :SetLoops(2, LoopType.Yoyo):SetDelay(0.1):OnComplete(function() ends = ends + 1 end)
step(30)
check(ends == 1 and at(h, 0, 0, 0), "yoyo twice after a delay: back home, one completion")
local killed = GlideTools.DOLocalMove(h, Vector3.new(5, 0, 0), 1, function() ends = ends + 1 end)
step(6)
GlideTools.KillTweener(killed)
step(60)
check(ends == 1 and h.transform.localPosition.x < 5, "killed without completing")
local completed = GlideTools.DOLocalMove(h, Vector3.new(5, 0, 0), 1, function() ends = ends + 1 end)
step(1)
completed:Kill(true)
check(ends == 2 and at(h, 5, 0, 0), "killed with completing")

local paused = GlideTools.DOLocalMove(h, Vector3.new(5, 1, 0), 0.5, nil, nil, Ease.Linear)
paused:Pause()
step(10)
check(near(h.transform.localPosition.y, 0) and not paused.isPlaying, "paused")
paused:Play():SetEase(GlideTools.CreateAnimationCurve(2, {0, 1}, {0, 1}, {1, 1}, {1, 1}))
step(15)
check(near(h.transform.localPosition.y, 0.5) and paused.isPlaying, "played on with a curve ease: " .. h.transform.localPosition.y)
step(20)

-- Bad input: a wrong enumeration value names the valid ones; NaN is refused with nil.
local ok, err = pcall(GlideTools.DOLocalMove, h, Vector3.new(0, 0, 0), 1, nil, nil, 99)
check(not ok and tostring(err):find("invalid Ease value 99", 1, true) ~= nil, "bad ease: " .. tostring(err))
ok, err = pcall(GlideTools.DOLocalMove, "nope", Vector3.new(0, 0, 0), 1)
check(not ok and tostring(err):find("DOLocalMove", 1, true) ~= nil, "wrong type names the operation: " .. tostring(err))
check(GlideTools.DOLocalMove(h, Vector3.new(0 / 0, 0, 0), 1) == nil, "NaN target refused")
check(GlideTools.Tof(0, 1, math.huge) == nil, "infinite duration refused")

-- GlideExtend and the curve functions.
local c = GameObject.new("curve")
GlideExtend.DOCatmullRom(c.transform, {Vector3.new(0, 0, 0), Vector3.new(1, 1, 0), Vector3.new(2, 0, 0)}, 0, 0.2)
step(20)
check(at(c, 2, 0, 0), "on the last point")
local b = GlideExtend.bezierat3(Vector3.new(0, 0, 0), Vector3.new(1, 2, 0), Vector3.new(2, 0, 0), 0.5)
check(near(b.x, 1) and near(b.y, 1), "bezierat3")
local stepsSeen = {}
GlideExtend.DOStepPath(c.transform, {Vector3.new(2, 1, 0), Vector3.new(3, 1, 0)}, 0.2,
                       function(obj, param) stepsSeen[#stepsSeen + 1] = obj == c and param end, "w")
step(20)
check(#stepsSeen == 3 and stepsSeen[1] == "w", "a call at each waypoint change")
check(GlideExtend.DOCatmullRom(c.transform, {}, 0, 1) == nil, "no points: nothing started")
local curve = GlideTools.CreateAnimationCurve(3, {0, 0.5, 1}, {0, 1, 0}, {0, 0})
check(curve == nil, "mismatched tangents give nothing")
curve = GlideTools.CreateAnimationCurve(3, {0, 0.5, 1}, {0, 1, 0})
check(curve ~= nil and curve.length == 3 and near(curve:Evaluate(0.5), 1), "a curve")

-- JumpingNumber: cells made from the script, a rolling change to 12 with a completion.
local row = GameObject.new("row")
local n = LuaCall.AddComponent(row, "JumpingNumber")
local shown, spare = {}, {}
for i = 1, 2 do
    shown[i] = LuaCall.AddComponent(GameObject.new("d" .. i), "Text")
    spare[i] = LuaCall.AddComponent(GameObject.new("s" .. i), "Text")
end
check(n == JumpingNumber.Get(row) and n == row:GetComponent("JumpingNumber") and n.gameObject == row,
      "the component reaches the script under its class")
n._numbers = shown
n._unactiveNumbers = spare
step(1)
local completes = 0
n.OnComplete = function() completes = completes + 1 end
n.duration = 0.2
n:Change(0, 12)
check(n._speed == 3 and n._isJumping, "speed " .. n._speed)
step(60)
check(completes == 1 and n._curNumber == 12 and n.number == 12 and not n._isJumping, "rolled to 12")
n.number = 20
check(n._fromNumber == 12 and n._toNumber == 20, "the number property rolls from the shown one")
