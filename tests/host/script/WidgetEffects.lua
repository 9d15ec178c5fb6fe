-- The text and image widgets driven from a script on the virtual clock (60 frames per second):
-- components added by name arrive under their own class.

-- Texture scrolling on real time: half a unit per second, brought back by 1 past 1.
local water = GameObject.new("water")
LuaCall.AddComponent(water, "MeshRenderer")
local uv = LuaCall.AddComponent(water, "UVAnimation")
uv.uvOffsetSpeed = Vector2.new(0.5, 0)
step(60)
check(math.abs(uv.offset.x - 0.5) < 0.01, "half a unit after a second: " .. tostring(uv.offset))
step(90)
check(math.abs(uv.offset.x - 0.25) < 0.01, "wrapped past 1: " .. tostring(uv.offset))

-- A ring set up by the script; without a sprite every point is a hit.
local ring = LuaCall.AddComponent(GameObject.new("ring"), "CircleUIImage")
ring.fill = false
ring.thickness = 8
ring.fillPercent = 0.5
step(1)
check(ring.fill == false and ring.thickness == 8 and ring.fillPercent == 0.5, "ring settings")
check(ring:IsRaycastLocationValid(Vector2.new(0, 0)), "no sprite: every point hits")
local ok, err = pcall(function() ring.segements = "many" end)
check(not ok and tostring(err):find("segements") ~= nil, "a wrong type names the field: " .. tostring(err))

-- A blur animated on game time reaches its target and stops.
local blur = LuaCall.AddComponent(GameObject.new("camera"), "GaussianBlur")
blur:AnimSetBlurSize(0, 3, 0.5)
step(15)
check(blur.BlurSize > 0 and blur.BlurSize < 3, "half way: " .. blur.BlurSize)
step(30)
check(blur.BlurSize == 3, "at the target: " .. blur.BlurSize)

-- An emoji text keeps codes whose images no bundle holds, and reads the settings of _C.Emoji.
_C = {Emoji = {imgPath = "Res/Emoji/{0}.png", abPath = "res/emoji.ab"}}
local chat = LuaCall.AddComponent(GameObject.new("chat"), "EmojiText")
chat.text = "你好/101"
step(2)
check(chat:getRealText() == "你好/101" and chat.shownText == "你好/101", "the code stays as typed")

-- An underline's click handler is a Lua function; setting nil removes it.
local link = GameObject.new("link")
LuaCall.AddComponent(link, "Text")
local line = LuaCall.AddComponent(link, "TextUnderLine")
local handler = function() end
line.ClickEvent = handler
check(line.ClickEvent == handler, "the handler reads back")
line.ClickEvent = nil
check(line.ClickEvent == nil, "and can be removed")
