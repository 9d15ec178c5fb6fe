-- The sample's card flow as a game team tests it: hostscript --project on the built sample
-- (its bundles loaded as at start-up), the card template and scripts found by name.

local cards = require("sample.cards")

local view = LuaCall.LoadPrefab(cards.TEMPLATE, cards.SCRIPT, {id = 7})
check(view ~= nil and view.id == 7 and view.starts == 1, "the card binds its script from the bundle")
check(view and view.Label ~= nil and view.Label.name == "Label" and view.Icon.name == "Icon",
      "the template wires its label and icon")
check(view and not view.gameObject.name:find("(Clone)", 1, true), "named without (Clone)")

local result
cards.run(function(ok) result = ok end, FileUtils.Instance.WritablePath)
for _ = 1, 120 do
    if result ~= nil then break end
    step(1)
end
check(result == true, "the card flow ends well")
local text = GTools.readTxtFile(FileUtils.Instance.WritablePath .. "cards/cards.txt")
check(select(2, text:gsub("\n", "")) == 3, "one line per card in the writable folder")
check(GameObject.Find("UiPrefabPool") == nil or not GameObject.Find("UiPrefabPool").activeSelf,
      "the pool was released")

-- Loading bundles the content already holds: progress counts each completion, then the end.
local counts, finished = {}, 0
LuaCall.LoadBundlesAsync({"scene/loginscene.ab", "scene/mainscene.ab", "scene/gamescene.ab"},
    function(n) counts[#counts + 1] = n end, function() finished = finished + 1 end)
for _ = 1, 30 do
    if finished > 0 then break end
    step(1)
end
check(table.concat(counts, ",") == "1,2,3" and finished == 1,
      "progress 1, 2, 3 then finished once: " .. table.concat(counts, ","))

-- A bundle loaded again after an unload: the load runs on the engine's workers and advances
-- with the frames that step() runs, as in the login scene (real time bounds the wait).
LuaCall.UnloadBundle({"scene/mainscene.ab"})
local reloaded, until_ = 0, os.time() + 10
LuaCall.LoadBundlesAsync({"scene/mainscene.ab"}, function() end,
    function() reloaded = reloaded + 1 end)
while reloaded == 0 and os.time() < until_ do step(1) end
check(reloaded == 1, "an unloaded bundle loads again while frames run")
