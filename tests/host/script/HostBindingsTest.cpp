// The script-facing host classes, driven from inline Lua in a state with every host class
// registered (as LuaMgr registers them), on the virtual clock where routines are involved.

#include "host/script/HostBindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/scene/GameObject.h"
#include "host/config/DynamicCfgCall.h"
#include "host/config/GamesCfgUtil.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/script/LuaSceneObject.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using engine::LogSeverity;

// Adds nothing to Component: the routine tests just need some live component to assign to
// SceneRunner.
class Runner final : public engine::Component {};

// Shared setup for the binding tests: a private folder, an engine app, a Lua state with the host
// classes and a log capture. Errors that the state hands to its reporter collect in errors_, one
// per line, so a test can check that its callbacks raised none.
class HostBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(
            dir_, {"data", "data/StreamingAssets", "writable", {"writable"}, false});
        lua_.SetErrorReporter([this](const std::string& e) { errors_ += e + "\n"; });
        testing_support::HostSandbox::FreshGameMgr([] { return std::string(); });
        host::GameMgr::Instance();  // chooses the run mode; then the test's mode is set
        host::GameMgr::RunModeData().ResourceMode = "FileSystem";
        host::RegisterHostClasses(lua_);
    }
    void TearDown() override {
        // The Lua stack has to be empty after each test, so a binding that leaves a value behind
        // fails here even when its results were right.
        EXPECT_EQ(lua_gettop(lua_.L()), 0) << "unbalanced stack";
        // A test may have installed lambdas that capture its own locals by reference. Those locals
        // are gone by now, so the source is replaced before anything can call through it.
        host::DynamicCfgCall::SetSource({});
        // This switch lives outside the fixture and can be set from Lua, so it would otherwise
        // carry over into the next test.
        host::_l::isDebug = false;
        testing_support::HostSandbox::Leave();
    }

    // Runs `chunk` and returns its results joined by "|" (or "error: <first line>").
    std::string Run(const std::string& chunk) {
        auto r = lua_.DoString(chunk);
        // Cutting at the first line break drops a traceback. When there is no line break, find
        // gives npos and substr keeps the whole text.
        if (!r.ok) return "error: " + r.error.substr(0, r.error.find('\n'));
        std::string out;
        for (std::size_t i = 0; i < r.results.size(); ++i) {
            const engine::LuaValue& v = r.results[i];
            if (i > 0) out += "|";
            if (v.IsNil()) {
                out += "nil";
            } else if (v.Type() == engine::LuaType::Boolean) {
                out += v.AsBool() ? "true" : "false";
            } else {
                // Numbers come out as text here, so an integer result can be compared directly
                // with "2147483647". An empty string adds nothing, which is why some expected
                // texts end in a bar.
                out += v.AsString("?");
            }
        }
        return out;
    }
    // Frames until `done` (a global) is true, at most `limit`.
    void StepUntil(const char* global, int limit = 100000) {
        // The global is read before each step, so one that is already true costs no frame, and one
        // not yet set counts as false. Reaching the limit is not reported, so callers must check
        // the outcome afterwards. The default allows 100000 frames of 0.02 s, which is 2000 s of
        // virtual time.
        for (int i = 0; i < limit && !lua_.GetGlobal(global).AsBool(); ++i)
            app_.Step(1, 0.02f);
    }
    // Call this before starting a routine from Lua: host routines run on SceneRunner, and a start
    // without one is refused.
    void UseRunner() {
        engine::GameObject* holder = engine::GameObject::Create("runner");
        host::GameMgr::Instance().SceneRunner = holder->AddComponent<Runner>();
    }

    testing_support::TempDir dir_;
    engine::App app_;
    engine::LuaState lua_;
    engine::LogCapture log_;
    std::string errors_;
};

TEST_F(HostBindingsTest, PlatformUtilAnswersFromTheDesktopAndHidesTheAnalyticsCalls) {
    // math.type tells Lua integers from floats, so this also pins that the version code arrives as
    // an integer. The value is the largest signed 32-bit number.
    EXPECT_EQ(Run("local p = PlatformUtil.Instance\n"
                  "return p:getVersionCode(), math.type(p:getVersionCode()), p:getVersionName(),\n"
                  "       p:getChannel(), p:getSimInfo(), p:isAvilible('x'), p:getBattery()"),
              "2147483647|integer|1.0.0|guanfang|pc|false|0");
    // The test fixes just the shape, digits, an asterisk and digits, such as 1920*1080, so it
    // holds on any screen size. In a Lua pattern %* stands for a literal asterisk.
    EXPECT_EQ(Run("local r = PlatformUtil.Instance:getRatio() return r:match('^%d+%*%d+$') ~= nil"),
              "true");
    // Operations without results run, the two wxLogin shapes included.
    EXPECT_EQ(Run("local p = PlatformUtil.Instance\n"
                  "p:vibrate(10) p:toast('t') p:wechatLogin('a', 'b') p:wxLogin()\n"
                  "p:rewardVideoPlayV2('s', 'p', 't', 'u') p:wechatShare('pic', 1)\n"
                  "p:initOneKeyLogin() p:getOneKeyLoginToken() return 'ok'"),
              "ok");
    // The names are read as fields and not called: a method that was not registered reads as nil,
    // whereas calling it would raise an error.
    EXPECT_EQ(Run("local p = PlatformUtil.Instance\n"
                  "return p.startRangers, p.rangersSendRegister, p.rangersSendPurchase"),
              "nil|nil|nil");
    // An argument of the wrong type must raise a Lua error that names the class and method, so a
    // script author can find the call.
    const std::string bad = Run("PlatformUtil.Instance:vibrate('long')");
    EXPECT_NE(bad.find("PlatformUtil:vibrate: bad argument"), std::string::npos) << bad;
}

// Covers the tag in both its raw and its trimmed form, then the entrance records. The record
// starts with 2 upgrade servers; AddServer appends two from separate arguments and one from a
// table, giving 5. GetUrl counts from zero, so GetUrl(3) is the fourth entry, u2, and an index
// past the end, such as 99, falls back to the first entry.
TEST_F(HostBindingsTest, GamesCfgUtilExposesTheTagAndEveryQueryButRangers) {
    // The line break is deliberate: the gameTag field keeps it, while getGameTag returns the tag
    // without it.
    dir_.Write("GameTag.txt", "CedarK\n");
    // With the data folder set to HostClient/Assets, the tag file written above lies two levels
    // higher, in the root of the temporary folder.
    engine::PlatformInfo::SetFolders(dir_.str() + "HostClient/Assets", dir_.str() + "packaged",
                                     dir_.str() + "writable");
    // Comes after the file and folders are in place, so the instance used next is built from them
    // and not left over from earlier.
    host::GamesCfgUtil::Dispose();
    EXPECT_EQ(Run("local g = GamesCfgUtil.Instance\n"
                  "return g.gameTag, g:getGameTag(), g:getPlatformTag(), g:getSkinTag(),\n"
                  "       g:getBundleId(), g.getRangersAppId"),
              "CedarK\n|CedarK|kuaishou|Cedar|com.brightkite.cedar|nil");
    // Assigning the field from Lua changes the host's own object and not a copy, which the C++
    // read that follows confirms.
    EXPECT_EQ(Run("GamesCfgUtil.Instance.gameTag = 'edited' return GamesCfgUtil.Instance.gameTag"),
              "edited");
    EXPECT_EQ(host::GamesCfgUtil::Instance().gameTag, "edited");

    // Entrance records: fields, the URL rule, and AddServer in its shapes.
    EXPECT_EQ(Run("local e = GamesCfgUtil.Instance:getDeployServerCfg()\n"
                  "local n = #e.UpgradeServers\n"
                  "e:AddServer('u1', 'u2') e:AddServer({'u3'})\n"
                  "return e.ResVer, e.ClientVer, n, #e.UpgradeServers, e:GetUrl(n + 1),\n"
                  "       e:GetUrl(99) == e.UpgradeServers[1]"),
              "0|2147483647|2|5|u2|true");
    EXPECT_EQ(
        Run("local e = GamesCfgUtil.Instance:getReleaseServerCfg()\n"
            "e.ResVer = 9 return e.ResVer, GamesCfgUtil.Instance:getReleaseServerCfg().ResVer"),
        "9|0");  // every query builds a fresh record
}

// Follows one configuration record through reads, changes and saves made from Lua. The source
// lambdas stand in for the host's storage, and the write counter shows which calls save.
TEST_F(HostBindingsTest, DynamicCfgCallGivesTablesAndChangesTheRecord) {
    host::DynamicCfg cfg;
    cfg.ResVer = 5;
    cfg.DbVer = 3;
    cfg.InitUpdateGateway(7, "10.0.0.2", 4100);
    host::EntranceConfig entrance;
    entrance.ClientVer = 12;
    int writes = 0;
    host::DynamicCfgCall::Source source;
    // Hands out a pointer to the local record, so changes made from Lua land in cfg and can be
    // checked directly at the end.
    source.dynamicCfg = [&cfg] { return &cfg; };
    source.writeDynamicCfg = [&writes] { ++writes; };
    source.entranceConfig = [&entrance] { return &entrance; };
    source.entrance = [] { return std::string("PreDeploy"); };
    host::DynamicCfgCall::SetSource(source);

    EXPECT_EQ(Run("local g = DynamicCfgCall.GetGateway() return g.Tag, g.Ip, g.Port"),
              "7|10.0.0.2|4100");
    // The table combines two records: ClientVer 12 comes from the entrance configuration, while
    // ResVer 5 and DbVer 3 come from the dynamic one.
    EXPECT_EQ(Run("local c = DynamicCfgCall.GetDynamicCfg()\n"
                  "return c.ClientVer, c.ResVer, c.DbVer, c.Channel, DynamicCfgCall.GetEntrance()"),
              "12|5|3|guanfang|PreDeploy");
    // Together the three calls clear the port to 0 and lower ResVer from 5 to 4 and ClientVer from
    // 12 to 11. The tables are fetched again afterwards to see the new values.
    EXPECT_EQ(
        Run("DynamicCfgCall.ClearGateway() DynamicCfgCall.FallbackResVer()\n"
            "DynamicCfgCall.RepairGame()\n"
            "return DynamicCfgCall.GetGateway().Port, DynamicCfgCall.GetDynamicCfg().ResVer,\n"
            "       DynamicCfgCall.GetDynamicCfg().ClientVer"),
        "0|4|11");
    // Three changing calls have run, yet the record was saved once. Resetting ResVer below adds
    // the second write.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Run("DynamicCfgCall.ResetResVer() return DynamicCfgCall.IsTester(), "
                  "DynamicCfgCall.GetNoticeMsg()"),
              "false|");
    EXPECT_EQ(cfg.ResVer, 0);
    EXPECT_EQ(writes, 2);
}

TEST_F(HostBindingsTest, AppMgrHousekeepingAndItsRoutineOnTheRunner) {
    // The file has to exist first, otherwise its absence after DelCfgFile would prove nothing.
    dir_.Write("writable/dynamicCfgData.dat", "{}");
    EXPECT_EQ(Run("return AppMgr.DelCfgFile(), math.type(AppMgr.AppNetLevel())"), "true|integer");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "writable/dynamicCfgData.dat"));

    // Without a runner the routine cannot start; with one it runs on the virtual clock.
    EXPECT_EQ(Run("return AppMgr.DelDownloadInPacket(function() failed = true end)"), "false");
    UseRunner();
    // The result true says that the routine was started, not that it has finished. Its outcome
    // arrives later through the callback, which sets done to end the stepping.
    EXPECT_EQ(Run("done = false\n"
                  "return AppMgr.DelDownloadInPacket(function() failed = true done = true end)"),
              "true");
    StepUntil("done");
    EXPECT_TRUE(lua_.GetGlobal("failed").AsBool()) << "no packaged constRes.dat: error called";
}

TEST_F(HostBindingsTest, LogFacadeFormatsArgumentsAndSharesItsSwitches) {
    // With printing off the line is dropped, so the log must stay free of it.
    EXPECT_EQ(Run("_l.l('invisible') return _l.isPrint, _l.isDebug"), "false|false");
    EXPECT_FALSE(log_.Contains("invisible"));
    EXPECT_EQ(Run("_l.isPrint = true _l.isDebug = true return _l.isPrint"), "true");
    // The Lua fields and the C++ variables are the same switches, so the assignments made in Lua
    // show up here.
    EXPECT_TRUE(host::_l::isPrint);
    EXPECT_TRUE(host::_l::isDebug);

    // Placeholders are filled in just when arguments follow the text, so the first line keeps its
    // {0}. In the second, 1, 2.5 and 'three' fill their places, nil becomes empty text and true
    // becomes True, giving "1+2.5=three  True" with two spaces around the gap.
    Run("_l.l('kept {0} braces')\n"
        "_l.l('{0}+{1}={2} {3} {4}', 1, 2.5, 'three', nil, true)\n"
        "_l.w('warn {0}', 'x')\n"
        "_l.e('error {0}', 42)\n"
        "_l.ltag('network', 'tagged {0}', 'y')\n"
        "_l.l('bad {5}', 1)\n"
        "_l.printBytes('\\1\\2\\3\\255', 9)\n"
        "_l.l(12.5)");
    EXPECT_TRUE(log_.Contains(LogSeverity::Info, "kept {0} braces"));
    EXPECT_TRUE(log_.Contains(LogSeverity::Info, "1+2.5=three  True"));
    EXPECT_TRUE(log_.Contains(LogSeverity::Warning, "warn x"));
    EXPECT_TRUE(log_.Contains(LogSeverity::Error, "error 42"));
    EXPECT_TRUE(log_.Contains(LogSeverity::Info, "tagged y"));
    // Index 5 with a single argument cannot be filled. The text is logged unchanged with a note
    // about the format error, and nothing is raised into the script.
    EXPECT_TRUE(log_.Contains("bad {5} [format error:"));
    // The call asked for 9 bytes of a string that has 4, so the count is cut to the real length.
    EXPECT_TRUE(log_.Contains("len:4,[1,2,3,255,]"));
    EXPECT_TRUE(log_.Contains("12.5"));
    EXPECT_EQ(errors_, "");

    // An action that was never recorded reads as 0 and not as nil.
    EXPECT_EQ(Run("return math.type(_l.time('k', 'm')), _l.getAction('never')"), "integer|0");
    // A number passes as log text, as 12.5 did above, but a table is refused with an error.
    EXPECT_NE(Run("_l.l({})").find("string expected, got table"), std::string::npos);
}

TEST_F(HostBindingsTest, FileUtilsReadsWritesAndResolvesLikeTheHost) {
    dir_.Write("A/scripts/s.lua", "x");
    // The search path ends in a slash, and the full path expected below is exactly this text
    // followed by the script's relative name.
    host::GameMgr::Instance().SearchPaths = {dir_.str() + "A/"};
    const std::string w = dir_.str() + "writable/";
    lua_.SetGlobal("W", w);
    // Reading a missing file gives an empty string and no error, hence the bar at the end of the
    // expected text.
    EXPECT_EQ(Run("local f = FileUtils.Instance\n"
                  "return f.WritablePath == W, f:WriteFile(W .. 'a.txt', 'text'), f:ReadFile(W .. "
                  "'a.txt'),\n"
                  "       f:ExistFile(W .. 'a.txt'), f:ReadFile(W .. 'none.txt')"),
              "true|true|text|true|");
    // Bytes are Lua strings, with zeros kept; a missing file gives nil.
    EXPECT_EQ(Run("local f = FileUtils.Instance\n"
                  "f:WriteBytes(W .. 'b.bin', 'a\\0b')\n"
                  "return #f:GetBytesFromFile(W .. 'b.bin'), f:GetBytesFromFile(W .. 'none')"),
              "3|nil");
    // Two results for the out parameter.
    EXPECT_EQ(Run("return FileUtils.Instance:GetLuaFullPath('scripts/s.lua')"),
              dir_.str() + "A/scripts/s.lua|true");
    // When no search path holds the script, the name comes back unchanged and the second result is
    // false, so callers must test that result and not the path.
    EXPECT_EQ(Run("return FileUtils.Instance:GetLuaFullPath('scripts/none.lua')"),
              "scripts/none.lua|false");
    // 1536 bytes divided by 1024 is 1.5, shown with two decimals, while 0 stays plain bytes.
    // ToNetSize works both as a static call and on the instance, and deleting a folder that does
    // not exist counts as success.
    EXPECT_EQ(Run("return FileUtils.ToNetSize(1536), FileUtils.Instance:ToNetSize(0),\n"
                  "       FileUtils.Instance:DeleteDic(W .. 'nothing'), FileUtils.HostPath ~= nil"),
              "1.50KB|0B|true|true");
    EXPECT_EQ(Run("return FileUtils.Instance.GetCacheLuaFile"), "nil");
}

// Starts four routines before stepping any frame, so they are in progress together. Each reports
// through its own global.
TEST_F(HostBindingsTest, FileUtilsRoutinesRunOnTheRunnerAndPickTheHandlerShape) {
    UseRunner();
    dir_.Write("writable/body.txt", "hello body");
    lua_.SetGlobal("URL", "file://" + dir_.str() + "writable/body.txt");
    lua_.SetGlobal("W", dir_.str() + "writable/");
    // This handler declares one parameter and therefore receives the file's text.
    EXPECT_EQ(Run("return FileUtils.Instance:onloadData(URL, function(text) asText = text "
                  "doneText = true end, nil)"),
              "true");
    // Same call, but the handler declares two parameters, so it receives the address and the
    // bytes. The number of declared parameters is all that tells the two shapes apart.
    Run("FileUtils.Instance:onloadData(URL, function(path, data) asBytes = path .. '=' .. data "
        "doneBytes = true end, nil)");
    // The success handler sets nothing, so doneFail can become true just through the failure
    // handler.
    Run("FileUtils.Instance:onloadData(URL .. '.missing', function() end, function() doneFail = "
        "true end)");
    Run("FileUtils.Instance:DownloadFile(10, URL, W .. 'copy.txt', function(p) percent = p end,\n"
        "  function(ok) downloaded = ok doneDownload = true end)");
    // Frames spent waiting for one global also advance the other routines, so the later waits may
    // end at once.
    for (const char* done : {"doneText", "doneBytes", "doneFail", "doneDownload"})
        StepUntil(done);
    EXPECT_EQ(lua_.GetGlobal("asText").AsString(), "hello body");
    EXPECT_EQ(lua_.GetGlobal("asBytes").AsString(),
              "file://" + dir_.str() + "writable/body.txt=hello body");
    EXPECT_TRUE(lua_.GetGlobal("doneFail").AsBool());
    EXPECT_TRUE(lua_.GetGlobal("downloaded").AsBool());
    EXPECT_EQ(dir_.Read("writable/copy.txt"), "hello body");
    EXPECT_EQ(errors_, "");
}

TEST_F(HostBindingsTest, LoadedTexturesReachLuaAsUserdataAndGoBackToTheHost) {
    UseRunner();
    // Two pixels in one row with four bytes each, 2 x 1 x 4 = 8 values: an opaque red one and an
    // opaque green one.
    const engine::Texture2D texture("t", 2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    // Stops the test here if the picture cannot be written, since the load below depends on it.
    ASSERT_TRUE(
        host::FileUtils::Instance().SaveTextureToFile(texture, dir_.str() + "writable/t.png"));
    lua_.SetGlobal("W", dir_.str() + "writable/");
    // Both handlers set done, so a failed load ends the wait early and then shows up as a missing
    // size. Inside the handler the texture goes back to a host method, which proves that the
    // userdata is still recognised as a Texture2D.
    Run("FileUtils.Instance:onloadImage('file://' .. W .. 't.png', function(path, tex)\n"
        "  size = tex.width .. 'x' .. tex.height\n"
        "  saved = FileUtils.Instance:SaveTextureToFile(tex, W .. 'copy.png')\n"
        "  done = true end, function() done = true end)");
    StepUntil("done");
    EXPECT_EQ(lua_.GetGlobal("size").AsString(), "2x1");
    EXPECT_TRUE(lua_.GetGlobal("saved").AsBool());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "writable/copy.png"));
    EXPECT_EQ(errors_, "");
    // A plain table in place of the texture must raise an error naming the expected type before
    // anything is saved.
    EXPECT_NE(Run("return FileUtils.Instance:SaveTextureToFile({}, W .. 'x.png')")
                  .find("Texture2D expected"),
              std::string::npos);
}

TEST_F(HostBindingsTest, Md5UtilHashesTextsBytesAndFiles) {
    dir_.Write("writable/m.txt", "abc");
    lua_.SetGlobal("F", dir_.str() + "writable/m.txt");
    // The second argument of GetFromBytes is a zero-based start and the third a length: 'xabc'
    // from 1 and 'abcx' from 0 for 3 both hash "abc", the same bytes that the file holds.
    EXPECT_EQ(Run("return Md5Util.GetFromString(''), Md5Util.GetFromBytes('xabc', 1),\n"
                  "       Md5Util.GetFromBytes('abcx', 0, 3) == Md5Util.GetMD5HashFromFile(F),\n"
                  "       Md5Util.GetMD5HashFromFile(F .. '.none')"),
              "d41d8cd98f00b204e9800998ecf8427e|900150983cd24fb0d6963f7d28e17f72|true|");
}

TEST_F(HostBindingsTest, DestroyedSceneObjectsAreSeenAsGoneFromLua) {
    // These two small classes are registered by the test itself, just enough to look up an object
    // and read its name.
    lua_.Class("GameObject").Property<engine::GameObject>("name", [](engine::GameObject& g) {
        return g.name();
    });
    // Returning a Ref lets Lua hold the object without keeping it alive, and a Ref to nothing
    // arrives as nil, as the lookup of 'Nobody' shows.
    lua_.Class("Scene").Static("Find", [](const std::string& name) {
        return engine::Ref<engine::GameObject>(engine::GameObject::Find(name));
    });
    engine::GameObject* object = engine::GameObject::Create("Hero");
    EXPECT_EQ(Run("hero = Scene.Find('Hero') return hero.name, Scene.Find('Nobody')"), "Hero|nil");
    engine::Object::Destroy(object);
    // Destroy takes effect with the frame, so one step is needed before Lua can see the object as
    // gone.
    app_.Step(1, 0.02f);
    // Converting a destroyed object to text still works, while reading a property of it raises an
    // error.
    EXPECT_EQ(Run("return tostring(hero)"), "GameObject (destroyed)");
    EXPECT_NE(Run("return hero.name").find("GameObject object has been destroyed"),
              std::string::npos);
}

}  // namespace
