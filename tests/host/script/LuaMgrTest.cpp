/*
 * Exercises the Lua manager from start to teardown by writing scripts into a temporary folder,
 * calling Init and reading the outcome back from Lua globals, the captured log or log.txt. Frames
 * advance when a test steps the application, so timed work happens at exact game times. Teardown
 * has two stages: DisposeLua stops events at once, while the proxy object goes at the end of the
 * next stepped frame and takes the manager instance with it. The manager, run mode and hooks are
 * process-wide, so the fixture resets them around the tests, and files or run mode settings that
 * Init depends on must be in place before it is called.
 */
#include "host/script/LuaMgr.h"

#include <gtest/gtest.h>

#include <lua5.3/lua.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/app/App.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"
#include "host/resources/ScriptArchive.h"
#include "host/resources/ScriptEventHook.h"
#include "host/script/LuaSvrGameObject.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using engine::LogSeverity;
using host::GameMgr;
using host::LuaMgr;

// A fresh application on the virtual clock, fresh folder roots under a temporary folder, and
// the run mode FileSystem with the search paths A/ and B/.
class LuaMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(
            dir_, {"data", "data/StreamingAssets", "writable", {"writable"}});
        testing_support::HostSandbox::FreshGameMgr([] { return std::string(); });
        // The order counts: A/ is searched before B/, so a module present in both comes from A/.
        GameMgr::Instance().SearchPaths = {dir_.str() + "A/", dir_.str() + "B/"};
        GameMgr::RunModeData().ResourceMode = "FileSystem";
        GameMgr::RunModeData().ConfigType = "Local";
    }
    void TearDown() override {
        LuaMgr::SetFrameHook({});  // hooks of a test capture its locals
        if (LuaMgr::HasInstance()) {
            // A proxy object means that Init has run. DisposeLua leaves its destruction to the end
            // of the frame, so one step is needed to complete the teardown.
            if (LuaMgr::Instance().getObj() != nullptr) {
                LuaMgr::Instance().DisposeLua();
                app_.Step(1, 0.5f);
            }
            // Asked again because the proxy's destruction drops the instance, and an unguarded
            // Instance() would make a new manager just to dispose it.
            if (LuaMgr::HasInstance()) LuaMgr::Instance().Dispose();
        }
        LuaMgr::SetStateSetup({});
        host::ScriptEventHook::Set({});
        testing_support::HostSandbox::Leave();
    }

    void Main(const std::string& lua) { dir_.Write("A/main.lua", lua); }
    // Needs a state, so Init must have run: Env() is null before that and after a completed
    // teardown.
    engine::LuaValue Global(const char* name) { return LuaMgr::Instance().Env()->GetGlobal(name); }
    // Runs `lua` in the manager's state and returns its first result.
    engine::LuaValue Eval(const std::string& lua) {
        // A failing chunk is recorded as a test failure without stopping the test. A chunk that
        // returns nothing gives a default LuaValue, so callers can read the result without a
        // check.
        auto r = LuaMgr::Instance().Env()->DoString(lua);
        EXPECT_TRUE(r.ok) << r.error;
        return r.results.empty() ? engine::LuaValue() : r.results[0];
    }
    // Counts log lines that contain the fragment, not occurrences: a line that holds it twice adds
    // 1.
    int Count(const std::string& fragment) {
        int n = 0;
        for (const auto& line : log_.Lines())
            n += line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the log capture goes first, then the application,
    // and the folder outlives both.
    testing_support::TempDir dir_;
    engine::App app_;
    engine::LogCapture log_;
};

// The brackets make calls countable: one appInit call with an empty string gives "[]", two would
// give "[][]". The handler records the first of pos, msg and data that is set, so LoadResError
// with pos "[0x2]" is stored as "LoadResError:[0x2]".
constexpr const char* kRecordingMain = R"lua(
    events = {}
    function appInit(arg) initArgs = (initArgs or "") .. "[" .. arg .. "]" end
    function CSCallLuaFun(t) events[#events + 1] = t.funName .. ":" .. tostring(t.pos or t.msg or t.data) end
    function greet(s) return "hello " .. s end
)lua";

TEST_F(LuaMgrTest, InitRunsMainThenAppInitBetweenTheBanners) {
    Main(kRecordingMain);
    LuaMgr::Instance().Init();

    EXPECT_FALSE(LuaMgr::IS_LUA_DISPOSE);
    EXPECT_EQ(Global("initArgs").AsString(), "[]");
    const auto lines = log_.Lines();
    // -1 stands for a banner that was not found. With begin checked to be at least 0, end > begin
    // also proves that the end banner was logged, and lines[begin] is a valid index.
    int begin = -1, end = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i].text ==
            "\n===================================== app init begin "
            "======================================")
            begin = i;
        if (lines[i].text ==
            "====================================== app init end "
            "======================================\n")
            end = i;
    }
    ASSERT_GE(begin, 0);
    EXPECT_GT(end, begin);
    EXPECT_EQ(lines[begin].severity, LogSeverity::Warning);

    engine::GameObject* proxy = LuaMgr::Instance().getObj();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->name(), "LuaSvrProxy");
    EXPECT_TRUE(proxy->survivesSceneLoad());
    EXPECT_NE(proxy->GetComponent<host::LuaSvrGameObject>(), nullptr);
}

TEST_F(LuaMgrTest, GlobalsAreAbsentWithoutStateOrDefinition) {
    // No Init has run yet, so there is no state to look in; the getters answer with an invalid
    // function instead of failing.
    EXPECT_FALSE(LuaMgr::Instance().getGlobalFun("greet").Valid());
    EXPECT_FALSE(LuaMgr::Instance().getGlobalTableFun("CSCallLuaFun").Valid());

    Main(kRecordingMain);
    LuaMgr::Instance().Init();
    engine::LuaFunction greet = LuaMgr::Instance().getGlobalFun("greet");
    ASSERT_TRUE(greet.Valid());
    EXPECT_EQ(greet.Call(std::string("lua")).results.at(0).AsString(), "hello lua");
    EXPECT_TRUE(LuaMgr::Instance().getGlobalTableFun("CSCallLuaFun").Valid());
    EXPECT_FALSE(LuaMgr::Instance().getGlobalFun("missing").Valid());
    EXPECT_FALSE(LuaMgr::Instance().getGlobalFun("events").Valid());  // a table, not a function
}

// The four main scripts fail at different stages: while compiling, at the lookup of appInit,
// inside appInit, and while main itself runs. In all of them Init returns normally with a state
// and a proxy, and the missing end banner is what tells a failed start from a good one.
TEST_F(LuaMgrTest, InitFailuresGoToTheSingleFileLogAndKeepWhatWasSetUp) {
    struct Case {
        const char* main;
        const char* fragment;
    } cases[] = {
        {"this is not lua", "main"},
        {"x = 1", "appInit is not defined"},
        {"function appInit() error('boom in appInit') end", "boom in appInit"},
        {"error('main failed')", "main failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main);
        Main(c.main);
        host::SingleLogMgr::Dispose();
        LuaMgr::Instance().Init();
        EXPECT_FALSE(LuaMgr::IS_LUA_DISPOSE);
        EXPECT_NE(LuaMgr::Instance().Env(), nullptr);
        EXPECT_NE(LuaMgr::Instance().getObj(), nullptr);
        const std::string report = dir_.Read("writable/log.txt");
        EXPECT_NE(report.find(c.fragment), std::string::npos) << report;
        EXPECT_EQ(Count("app init end"), 0);
        // Completes the teardown so that the next case starts without this one's proxy and state.
        // Clearing the capture keeps the banner count of one case out of the next.
        LuaMgr::Instance().DisposeLua();
        app_.Step(1, 0.5f);
        log_.Clear();
    }
}

// The dots of a module name become folders, so 'a.b.c' is looked up as a/b/c.lua below each search
// path. It exists in B/ alone and is found there, while 'x.y' exists in both and comes from A/.
TEST_F(LuaMgrTest, FileSystemLoaderFindsDottedNamesInSearchOrderAndCachesThem) {
    Main("function appInit() end");
    dir_.Write("B/a/b/c.lua", "return 'from B'");
    dir_.Write("B/x/y.lua", "return 'y from B'");
    dir_.Write("A/x/y.lua", "return 'y from A'");
    LuaMgr::Instance().Init();

    EXPECT_EQ(Eval("return require 'a.b.c'").AsString(), "from B");
    EXPECT_EQ(Eval("return require 'x.y'").AsString(), "y from A");

    // A second load of the same name (a second object bound to the script) is served from the
    // cache, not from the changed file.
    dir_.Write("B/a/b/c.lua", "return 'changed'");
    // The loader is called directly because a second require would be answered from package.loaded
    // without reaching it. The "?" makes an absent result fail the comparison.
    EXPECT_EQ(LuaMgr::Instance().luaLoader("a.b.c").value_or("?"), "return 'from B'");
}

TEST_F(LuaMgrTest, MissingLooseFileGivesAnEmptyModuleAfterOneErrorLine) {
    Main("function appInit() end");
    LuaMgr::Instance().Init();
    log_.Clear();
    // Lua's require gives true for a module whose chunk returns nothing, so "true" shows that an
    // empty chunk ran and that the missing file raised no error in the calling script.
    EXPECT_EQ(Eval("return tostring(require 'no.such')").AsString(), "true");
    EXPECT_EQ(Count("加载lua文件错误，文件不存在:no.such"), 1);
    EXPECT_TRUE(log_.Contains(LogSeverity::Error, "加载lua文件错误，文件不存在:no.such"));
}

TEST_F(LuaMgrTest, ConfigEntitiesComeFromBundleLoadingOnlyWithServerConfig) {
    Main("function appInit() end");
    dir_.Write("A/Cfg/ItemConfigEntity.lua", "return 'loose entity'");
    dir_.Write("A/Cfg/Other.lua", "return 'loose other'");
    // Archive entries are named by the dotted module name behind the prefix "Assets.Modular.", so
    // 'Cfg.Other' is stored as "Assets.Modular.Cfg.Other". That entry also has a loose twin, which
    // wins even with server configuration, because its name lacks the ConfigEntity ending of the
    // other two.
    const std::string archive = host::ScriptArchive::Write(
        {{"Assets.Modular.Cfg.ItemConfigEntity", "return 'server entity'"},
         {"Assets.Modular.Cfg.Other", "return 'server other'"},
         {"Assets.Modular.Cfg.OnlyServerConfigEntity", "return 'only on the server'"}},
        host::ScriptArchive::Endian::Big);
    dir_.Write("writable/7.bytes", archive);
    host::ResourceMgr::Instance().cacheConfigEntity(dir_.str() + "writable/7.bytes");

    struct Case {
        const char* configType;
        const char* module;
        const char* expected;
    } cases[] = {
        {"Server", "Cfg.ItemConfigEntity", "server entity"},
        {"Server", "Cfg.OnlyServerConfigEntity", "only on the server"},
        {"Server", "Cfg.Other", "loose other"},
        {"Local", "Cfg.ItemConfigEntity", "loose entity"},
    };
    for (const auto& c : cases) {
        GameMgr::RunModeData().ConfigType = c.configType;
        // Init is repeated for each case to start from a new state. 'Cfg.ItemConfigEntity' is
        // required in the first and the last case with different results, so a module kept from an
        // earlier case would spoil the last one.
        LuaMgr::Instance().Init();
        EXPECT_EQ(Eval(std::string("return require '") + c.module + "'").AsString(), c.expected)
            << c.configType << " " << c.module;
    }
}

TEST_F(LuaMgrTest, BundleModeServesOnlyWhatBundleLoadingHolds) {
    dir_.Write("writable/7.bytes",
               host::ScriptArchive::Write({{"Assets.Modular.main", "function appInit() end"},
                                           {"Assets.Modular.game.packed", "return 'packed'"}},
                                          host::ScriptArchive::Endian::Big));
    // Must come before Init, since in this mode the main module itself is read from the archive.
    host::ResourceMgr::Instance().cacheConfigEntity(dir_.str() + "writable/7.bytes");
    dir_.Write("A/game/loose.lua", "return 'loose'");
    GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    LuaMgr::Instance().Init();
    // The end banner proves that main was found in the archive and that its appInit ran without an
    // error.
    ASSERT_EQ(Count("app init end"), 1);

    EXPECT_EQ(Eval("return require 'game.packed'").AsString(), "packed");
    // Run without Eval, which would record the expected error as a test failure. Unlike the
    // loose-file mode, where a missing file gives an empty module, this mode lets require fail.
    auto r = LuaMgr::Instance().Env()->DoString("return require 'game.loose'");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("module 'game.loose' not found"), std::string::npos) << r.error;
}

// The wait is measured from the last run and must be exceeded, not just reached: at 2.0 the
// difference is exactly 2.0 and nothing runs, at 2.5 it does. The next run is therefore not at
// 4.5, again exactly 2.0 later, but at 5.0.
TEST_F(LuaMgrTest, HousekeepingRunsOnlyAfterMoreThanTwoGameSeconds) {
    Main("function appInit() end");
    LuaMgr::Instance().Init();
    int hookCalls = 0;  // installed after Init, which lets the network install its own
    LuaMgr::SetFrameHook([&hookCalls] { ++hookCalls; });

    // Frames of 0.5 s: game time 0.5, 1.0, ... exactly.
    struct Step {
        double time;
        double lastGC;
    } steps[] = {{0.5, 0},   {1.0, 0},   {1.5, 0},   {2.0, 0},  {2.5, 2.5},
                 {3.0, 2.5}, {4.0, 2.5}, {4.5, 2.5}, {5.0, 5.0}};
    for (const auto& s : steps) {
        // The table skips some frames, so a row may need several steps: from 3.0 to 4.0 takes two.
        // Multiples of 0.5 are exact in binary, which allows the comparisons without a tolerance.
        while (engine::Time::timeAsDouble() < s.time)
            app_.Step(1, 0.5f);
        EXPECT_EQ(LuaMgr::Instance().LastGCTime(), s.lastGC) << "at " << s.time;
    }
    EXPECT_EQ(hookCalls, engine::Time::frameCount());
}

TEST_F(LuaMgrTest, EventsReachCSCallLuaFunAndAreDroppedAfterDisposeLua) {
    // Before the main module defined the handler: dropped silently.
    LuaMgr::Instance().Call2Lua("backKey", std::vector<std::pair<std::string, std::string>>{});

    Main(kRecordingMain);
    LuaMgr::Instance().Init();
    // The event name is written into the table that the caller passes, not into a copy, so the
    // caller sees funName in its own table afterwards.
    engine::LuaTable touch = LuaMgr::Instance().Env()->NewTable();
    touch.Set("data", "[1,2]");
    LuaMgr::Instance().Call2Lua("screenTouch", touch);
    EXPECT_EQ(touch.GetString("funName"), "screenTouch");
    // The resources' events go the same way.
    host::ScriptEventHook::Call2Lua("LoadResError", {{"pos", "[0x2]"}});
    host::ScriptEventHook::Call2Lua("abDownloadError", {{"msg", "bundle x"}});
    EXPECT_EQ(Eval("return table.concat(events, ';')").AsString(),
              "screenTouch:[1,2];LoadResError:[0x2];abDownloadError:bundle x");

    bool tornDown = false;
    GameMgr::SetTeardownStep(host::TeardownStep::NotifyCenter, [&tornDown] { tornDown = true; });
    engine::LuaFunction held = LuaMgr::Instance().getGlobalFun("greet");
    LuaMgr::Instance().DisposeLua();
    LuaMgr::Instance().Call2Lua("backKey", std::vector<std::pair<std::string, std::string>>{});
    host::ScriptEventHook::Call2Lua("LoadResError", {{"pos", "[0x1]"}});
    // The state is still open here and can be asked. The count stays at 3 because both events sent
    // after DisposeLua were dropped, although IS_LUA_DISPOSE turns true only when the proxy goes.
    EXPECT_EQ(Eval("return #events").AsInt(), 3);
    EXPECT_FALSE(LuaMgr::IS_LUA_DISPOSE);

    app_.Step(1, 0.5f);  // the proxy goes at the end of the frame
    EXPECT_TRUE(LuaMgr::IS_LUA_DISPOSE);
    EXPECT_TRUE(tornDown);
    EXPECT_TRUE(log_.Contains("destroy in luaMgr"));
    EXPECT_FALSE(LuaMgr::HasInstance());
    EXPECT_FALSE(held.Valid());  // the state was disposed
    // Instance() makes a new manager here, one without a state, so the HasInstance check has to
    // come before this line.
    EXPECT_EQ(LuaMgr::Instance().Env(), nullptr);
    EXPECT_FALSE(LuaMgr::Instance().getGlobalFun("greet").Valid());
}

TEST_F(LuaMgrTest, EventFieldsArriveWithTheirLuaTypesAtAnyStackDepth) {
    // math.type tells integers from floats and gives nil for a value that is not a number, in
    // which case type supplies the name. Reading a fixed list of keys keeps the output in order
    // and also shows the field that arrives as nil.
    Main(R"lua(
        function appInit() end
        function CSCallLuaFun(t)
            local parts = {}
            for _, k in ipairs({ "i", "e", "f", "b", "c", "null", "s", "v", "value", "none" }) do
                local v = t[k]
                parts[#parts + 1] = k .. "=" .. (math.type(v) or type(v)) .. ":" ..
                    (type(v) == "table" and tostring(v.x) or tostring(v))
            end
            last = t.funName .. " " .. table.concat(parts, " ") .. " #s=" .. #t.s
        end
    )lua");
    LuaMgr::Instance().Init();
    enum class Code { Seven = 7 };
    // Text has to travel with its length: this string holds a zero byte in the middle, and the
    // view below ends after "viewed" with more characters following instead of a terminator.
    const std::string withZero("a\0b", 3);
    const std::string_view unterminated = std::string_view("viewed-and-more").substr(0, 6);
    engine::LuaTable table = LuaMgr::Instance().Env()->NewTable();
    table.Set("x", 5);
    // A null text pointer arrives as an empty string, whereas a plain nullptr, the field "none"
    // below, arrives as nil.
    const char* nullText = nullptr;
    lua_State* L = LuaMgr::Instance().Env()->L();

    // 0: no value on the stack below the event; 15: the stack is checked and grown first.
    for (int depth : {0, 15}) {
        for (int i = 0; i < depth; ++i)
            lua_pushinteger(L, i);
        LuaMgr::Instance().Call2Lua("typed", {{"i", std::int64_t{1} << 40},
                                              {"e", Code::Seven},
                                              {"f", 2.5},
                                              {"b", false},
                                              {"c", "text"},
                                              {"null", nullText},
                                              {"s", withZero},
                                              {"v", unterminated},
                                              {"value", engine::LuaValue(table)},
                                              {"none", nullptr}});
        EXPECT_EQ(lua_gettop(L), depth) << "the stack is left as it was";
        // Removes the filler integers, so that the checks and the next depth start from an empty
        // stack.
        lua_settop(L, 0);
        using namespace std::string_literals;
        // The s suffix builds a std::string of the full literal; as a plain C string the expected
        // text would end at the zero byte inside "a\0b".
        EXPECT_EQ(Global("last").AsString(),
                  "typed i=integer:1099511627776 e=integer:7 f=float:2.5 b=boolean:false "
                  "c=string:text null=string: s=string:a\0b v=string:viewed value=table:5 "
                  "none=nil:nil #s=3"s)
            << "depth " << depth;
    }
}
TEST_F(LuaMgrTest, ProxyDestroyedWithoutDisposeLuaKeepsTheStateOpen) {
    Main(kRecordingMain);
    LuaMgr::Instance().Init();
    engine::LuaFunction held = LuaMgr::Instance().getGlobalFun("greet");
    // Destroying the proxy directly drops the manager as DisposeLua does, but leaves the Lua state
    // open, so functions taken from it can still be called until the next Init.
    engine::Object::Destroy(LuaMgr::Instance().getObj());
    app_.Step(1, 0.5f);

    EXPECT_TRUE(LuaMgr::IS_LUA_DISPOSE);
    EXPECT_FALSE(LuaMgr::HasInstance());
    ASSERT_TRUE(held.Valid());  // scripts still held by dying objects keep working
    EXPECT_EQ(held.Call(std::string("again")).results.at(0).AsString(), "hello again");

    // The next start makes a new state and lets the old one go.
    LuaMgr::Instance().Init();
    EXPECT_FALSE(held.Valid());
    EXPECT_FALSE(LuaMgr::IS_LUA_DISPOSE);
}

TEST_F(LuaMgrTest, ExistingProxyIsReusedWithoutNewFrameHooks) {
    // Init finds the proxy by its name and uses it as it is, without adding the component. No
    // frame hook runs for such an object, hence 0 calls after three frames.
    engine::GameObject* existing = engine::GameObject::Create("LuaSvrProxy");
    Main("function appInit() end");
    LuaMgr::Instance().Init();
    int hookCalls = 0;  // installed after Init, which lets the network install its own
    LuaMgr::SetFrameHook([&hookCalls] { ++hookCalls; });

    EXPECT_EQ(LuaMgr::Instance().getObj(), existing);
    EXPECT_EQ(existing->GetComponent<host::LuaSvrGameObject>(), nullptr);
    app_.Step(3, 0.5f);
    EXPECT_EQ(hookCalls, 0);
}

TEST_F(LuaMgrTest, ProxyComponentStopsItsRoutinesBeforeOnDestroyAndLogsQuit) {
    engine::GameObject* object = engine::GameObject::Create("probe");
    auto* component = object->AddComponent<host::LuaSvrGameObject>();
    // The routine never ends by itself, so it can only stop because the component stops it. The
    // lambda captures nothing, so the running coroutine does not depend on the temporary closure.
    engine::RoutineHandle routine = component->StartRoutine([]() -> engine::Routine {
        for (;;)
            co_await engine::NextFrame();
    });
    ASSERT_TRUE(routine.IsRunning());
    // Starts as true so that the test also fails when onDestroy is not called at all.
    bool runningAtDestroy = true;
    component->onDestroy = [&] { runningAtDestroy = routine.IsRunning(); };
    engine::Object::Destroy(object);
    app_.Step(1, 0.5f);
    EXPECT_FALSE(runningAtDestroy);

    // The probe is already destroyed, so a second live component is needed to receive the quit.
    engine::GameObject::Create("quitter")->AddComponent<host::LuaSvrGameObject>();
    engine::App::Quit();
    app_.Step(1, 0.5f);
    EXPECT_TRUE(log_.Contains("OnApplicationQuit"));
}

}  // namespace
