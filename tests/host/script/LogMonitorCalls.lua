-- The log monitor and flow collection operations as a game script calls them: none of them
-- raises, whatever the values, before or after the collector is configured, and with no
-- monitor configured the log monitor calls do nothing.

local function quiet(name, f, ...)
    local ok, err = pcall(f, ...)
    check(ok, name .. " raised: " .. tostring(err))
end

local forms = {
    {"3 values", "shop", "buy", 1001},
    {"ival", "shop", "buy", 1001, 5},
    {"negative ival", "shop", "buy", 1001, -2147483648},
    {"lval", "shop", "buy", 1001, 2147483648},
    {"huge lval", "shop", "buy", 1001, math.maxinteger},
    {"float", "shop", "buy", 1001, 2.5},
    {"sval", "shop", "buy", 1001, "gold"},
    {"odd fourth value", "shop", "buy", 1001, {}},
    {"full record", "shop", "buy", 1001, 1, "a", 2, "b", 3, "ext"},
    {"full record, loose types", 1, nil, "x", "y", 2, nil, {}, 4.5, false},
}

local function collectAll(when)
    for _, form in ipairs(forms) do
        quiet("Collect (" .. form[1] .. ", " .. when .. ")", LuaCall.Collect,
              table.unpack(form, 2, #form))
    end
end

collectAll("before CollectInit")
quiet("CollectInit", LuaCall.CollectInit, "app", "secret", "http://127.0.0.1:9/collect")
quiet("second CollectInit", LuaCall.CollectInit, "other", "other", "http://127.0.0.1:9/other")
collectAll("after CollectInit")

quiet("LogMonitorInit without an address", LuaCall.LogMonitorInit)
quiet("SetLogMonitorName without a monitor", LuaCall.SetLogMonitorName, "player one")
