-- A game's start-up chores through the host classes, the way the game scripts do them: the
-- device identity for the login request, the variant's name and entrance servers, the dynamic
-- configuration, a save file in the writable folder and its reload through a frame routine.

local files = FileUtils.Instance
local platform = PlatformUtil.Instance
local variant = GamesCfgUtil.Instance

-- Identity for the login request.
local device = platform:getDeviceId()
check(type(device) == "string" and #device > 0, "the desktop reports a device id")
check(platform:getVersionCode() == 2147483647 and platform:getVersionName() == "1.0.0",
      "the desktop's package version")
local cfg = DynamicCfgCall.GetDynamicCfg()
check(cfg.Channel == platform:getChannel() and cfg.DeviceId == device,
      "the dynamic configuration repeats the bridge's channel and device id")
check(math.type(cfg.ResVer) == "integer" and cfg.Platform == 2, "versions and platform code")
check(DynamicCfgCall.GetGateway().Port == 0, "no gateway is known before the version check")

-- The variant: without a tag file the desktop plays "Lotus".
check(variant.gameTag == "Lotus", "the default tag")
check(variant:getGameName() == "莲花小镇", "the variant's display name")
local deploy = variant:getDeployServerCfg()
check(#deploy.UpgradeServers == 2, "two deploy entrance servers")
for i, url in ipairs(deploy.UpgradeServers) do
    check(url:match("^http://[^/]+:36699/interface$") ~= nil, "entrance URL " .. i .. ": " .. url)
end
check(deploy:GetUrl(1) == deploy.UpgradeServers[2] and deploy:GetUrl(2) == deploy.UpgradeServers[1],
      "attempt 1 takes the fallback, later attempts the primary")

-- A save file in the writable folder.
local folder = files.WritablePath .. "save/"
local save = folder .. "slot1.json"
files:CreateDic(folder)
check(files:WriteFile(save, '{"coins":10}'), "save written")
check(files:ReadFile(save) == '{"coins":10}', "save read back")
check(Md5Util.GetMD5HashFromFile(save) == Md5Util.GetFromString('{"coins":10}'),
      "the save's checksum")

-- Reloaded through the frame routine, as the game loads its remote files.
local loaded
check(files:onloadData("file://" .. save, function(text) loaded = text end,
                       function() loaded = false end), "the routine started")
local frames = 0
while loaded == nil and frames < 100000 do
    step(1)
    frames = frames + 1
end
check(loaded == '{"coins":10}', "the routine handed over the text")

files:DeleteDic(folder, true)
check(not files:ExistDir(folder), "the save folder is gone")
