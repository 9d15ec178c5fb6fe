-- The sample game's scripts: they log what the host hands them; in the login scene they connect
-- to the game server named by the gateway answer, log in, start the heartbeat and exchange a few
-- messages (merged over the socket, then with a response callback over HTTP); then they switch
-- to the main scene once and quit the application there. Beside the network exchange they run
-- the card flow of sample.cards (pooled cards with a bound script, and the general tools); the
-- switch to the main scene waits for both.

local cards = require("sample.cards")

local switched = false
local networkDone, cardsDone = false, false

-- The game's sounds (bundle platform/res/audio_res.ab): looping music in the login scene and an
-- effect at every scene switch.
local MUSIC = "Assets/Res/Audio/bgm.mp3"
local SWITCH_EFFECT = "Assets/Res/Audio/click.wav"

-- The messages this game speaks: the login request and its answer (module 2) and the echo test
-- message (module 3, echoed by the local game server).
local MODULE_LOGIN, ACTION_LOGIN, ACTION_LOGIN_ANSWER = 2, 2001, 2002
local MODULE_ECHO, ACTION_ECHO = 3, 50
local MERGED_COUNT, HTTP_COUNT = 3, 2

local net = {
    loggedIn = false,
    merged = 0,    -- merged (LAZY) echoes received
    answers = 0,   -- answers received by the HTTP response callback
    failed = nil,  -- the first failure, when there was one
}

-- script/frame.ab carries the content version: 1 packaged, 2 after the upgrade download.
local function contentVersion()
    local ok, content = pcall(require, "content")
    if ok and type(content) == "table" then return tostring(content.version) end
    return "unknown"
end

local function registerSchemas()
    LuaCall.AddMessage(ACTION_LOGIN, "LoginRequest", 1)
    LuaCall.AddMessageStringField(ACTION_LOGIN, "token", 1, "")
    LuaCall.AddMessageStringField(ACTION_LOGIN, "platform", 2, "")
    LuaCall.AddMessage(ACTION_LOGIN_ANSWER, "LoginAnswer", 1)
    LuaCall.AddMessageIntField(ACTION_LOGIN_ANSWER, "status", 1, 0)
    LuaCall.AddMessageStringField(ACTION_LOGIN_ANSWER, "sessionId", 2, "")
    LuaCall.AddMessageIntField(ACTION_LOGIN_ANSWER, "memberId", 3, 0)
    LuaCall.AddMessage(ACTION_ECHO, "Echo", 1)
    LuaCall.AddMessageIntField(ACTION_ECHO, "n", 1, 0)
    LuaCall.AddMessageStringField(ACTION_ECHO, "text", 2, "")
    LuaCall.AddModuleType(MODULE_LOGIN, "login")
    LuaCall.AddModuleType(MODULE_ECHO, "echo")
end

local function toMainScene()
    if switched then return end
    switched = true
    AudioMgr.Instance:PlayAcoustics(SWITCH_EFFECT, false, 0)
    LuaCall.Log("sample: switching to MainScene")
    LuaCall.Trun2NextScene("MainScene", "scene/mainscene.ab", "Assets/Res/View/LoadingLayer.prefab", "加载中")
end

local function toMainSceneWhenDone()
    if networkDone and cardsDone then toMainScene() end
end

local function fail(what)
    if net.failed then return end
    net.failed = what
    LuaCall.Log("sample: network failed: " .. what)
    toMainScene()
end

-- The HTTP endpoint of the game server: the gateway's host with the port the launcher names in
-- SAMPLE_GAME_HTTP_PORT (the gateway answer carries the socket port only).
local function httpPort()
    return tonumber(os.getenv("SAMPLE_GAME_HTTP_PORT") or "")
end

local function onHttpAnswer(t)
    if t.msgId ~= ACTION_ECHO then  -- a notice (code 3: the exchange failed)
        fail("HTTP answer code " .. tostring(t.code) .. " " .. tostring(t.description))
        return
    end
    net.answers = net.answers + 1
    LuaCall.Log(string.format("sample: HTTP answer %d: n=%s text=%s", net.answers,
        tostring(t.n), tostring(t.text)))
    if net.answers == HTTP_COUNT then
        LuaCall.Log("sample: messages exchanged (" .. MERGED_COUNT .. " merged, " .. HTTP_COUNT ..
            " over HTTP with a callback)")
        networkDone = true
        toMainSceneWhenDone()
    end
end

local function sendOverHttp(gateway)
    local port = httpPort()
    if not port then
        fail("SAMPLE_GAME_HTTP_PORT is not set")
        return
    end
    InstructionBrideg.Instance:initCommunication(gateway.Ip, port, "/game",
        CommunicationType.HTTP)
    LuaCall.Log("sample: sending " .. HTTP_COUNT .. " messages over HTTP to " .. gateway.Ip ..
        ":" .. port)
    for i = 1, HTTP_COUNT do
        LuaCall.sendMessage(MODULE_ECHO, ACTION_ECHO, {ver = 1, n = 100 + i, text = "http" .. i},
            onHttpAnswer)
    end
end

local gateway

local function startNetwork()
    registerSchemas()
    gateway = DynamicCfgCall.GetGateway()
    if gateway.Port == 0 or gateway.Ip == "" then
        fail("no gateway")
        return
    end
    LuaCall.Log("sample: connecting to the game server " .. gateway.Ip .. ":" .. gateway.Port)
    InstructionBrideg.Instance:initCommunication(gateway.Ip, gateway.Port, "",
        CommunicationType.SOCKET)
    InstructionBrideg.Instance:Connect(5000, 0, 2000)
end

local function onConnected()
    LuaCall.Log("sample: connected, logging in")
    LuaCall.sendMessage(MODULE_LOGIN, ACTION_LOGIN,
        {ver = 1, token = "sample-" .. tostring(DynamicCfgCall.GetDynamicCfg().DeviceId),
         platform = "desktop"})
end

local function onLogin(t)
    if t.status ~= 1 then
        fail("login refused (status " .. tostring(t.status) .. ")")
        return
    end
    net.loggedIn = true
    LuaCall.Log("sample: logged in, memberId " .. tostring(t.memberId))
    InstructionBrideg.Instance:StartHeart(1000, 5000)
    LuaCall.Log("sample: heartbeat started")
    cards.run(function(ok)
        LuaCall.Log(ok and "sample: cards shown" or "sample: cards failed")
        cardsDone = true
        toMainSceneWhenDone()
    end)
    for i = 1, MERGED_COUNT do
        LuaCall.sendMessage(MODULE_ECHO, ACTION_ECHO, {ver = 1, n = i, text = "lazy" .. i})
    end
end

local function onEcho(t)
    net.merged = net.merged + 1
    LuaCall.Log(string.format("sample: merged echo %d: n=%s text=%s", net.merged, tostring(t.n),
        tostring(t.text)))
    if net.merged == MERGED_COUNT then sendOverHttp(gateway) end
end

function appInit(arg)
    LuaCall.Log("sample: appInit(" .. tostring(arg) .. ")")
    -- The name the log monitor shows for this client.
    LuaCall.SetLogMonitorName("sample game")
end

-- SAMPLE_ON_DEMAND_BUNDLE names a bundle that the login scene loads on demand (downloaded
-- first when it is missing or stale, with the host's download screen since no progress
-- callback is given).
local function loadOnDemandBundle()
    local name = os.getenv("SAMPLE_ON_DEMAND_BUNDLE")
    if name == nil or name == "" then return end
    LuaCall.Log("sample: loading the bundle " .. name .. " on demand")
    LuaCall.LoadBundlesAsync({name}, nil, function()
        LuaCall.Log("sample: bundle " .. name .. " loaded")
    end)
end

function main(sceneType)
    LuaCall.Log("sample: main(" .. tostring(sceneType) .. "), content version " .. contentVersion())
    if not switched then
        loadOnDemandBundle()
        local audio = AudioMgr.Instance
        audio:SetMusciVolume(0.5)
        audio:SetAcousticsVolume(1)
        audio:PlayMusic(MUSIC, true, 0)
        LuaCall.Log("sample: music " .. audio:GetPlayingMusicPath())
        startNetwork()
    else
        if net.failed then
            LuaCall.Log("sample: the network exchange failed: " .. net.failed)
        end
        LuaCall.Log("sample: quitting")
        LuaCall.ExitApp()
    end
end

function loadingScene(sceneType)
    LuaCall.Log("sample: loadingScene(" .. tostring(sceneType) .. ")")
end

function CSCallLuaFun(data)
    local name = type(data) == "table" and tostring(data.funName) or tostring(data)
    LuaCall.Log("sample: CSCallLuaFun(" .. name .. ")")
end

-- Every instruction and notice from the network arrives here as one table.
function netReceiveHandle(t)
    if type(t) ~= "table" then
        LuaCall.Log("sample: netReceiveHandle(" .. tostring(t) .. ")")
        return
    end
    local module, action = tonumber(t.moduleId), tonumber(t.actionId)
    LuaCall.Log(string.format("sample: netReceiveHandle(module %s, action %s%s)", tostring(module),
        tostring(action), t.code and (", code " .. tostring(t.code)) or ""))
    if module == NetConstants.MODULE_SYS then
        if action == NetConstants.ACTION_CONNECT_SUCCESS then
            if not net.loggedIn then onConnected() end
        elseif action == NetConstants.ACTION_CONNECT_FAIL and not net.loggedIn then
            fail("cannot connect to the game server (" .. tostring(t.description) .. ")")
        end
    elseif module == MODULE_LOGIN and action == ACTION_LOGIN_ANSWER then
        onLogin(t)
    elseif module == MODULE_ECHO and action == ACTION_ECHO and net.loggedIn then
        onEcho(t)
    end
end
