// The Lua manager beside the same work written directly against the Lua 5.3 C API:
//   - one call from the host into a Lua handler with a 5-field table (the shape of every host
//     and network event): LuaMgr::Call2Lua vs lua_createtable + lua_setfield + lua_pcall on
//     the same state;
//   - creating the state and loading 50 modules from the configuration script archive held by
//     bundle loading: LuaMgr::Init (with every host class registered, the proxy, "main" and
//     "appInit") vs luaL_newstate + a C searcher over the same archive (teardown not timed).
// The call pair prints allocs_per_op (C++ heap allocations per call), and the host's call
// vsCApi: its time per call over the direct one's, measured just before it in the same run, both
// by the thread's CPU time. The last benchmarks take the start-up apart (the state alone, the
// host classes alone) for profiling; they have no goal of their own.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <lua5.3/lua.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/resources/ScriptArchive.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaMgr.h"

namespace {

namespace fs = std::filesystem;

constexpr int kModules = 50;

std::string ModuleSource(int i) {
    std::string s = "local M = {}\n";
    s += "M.id = " + std::to_string(i) + "\n";
    s += "M.items = {";
    for (int k = 0; k < 20; ++k)
        s += "{id = " + std::to_string(k) + ", name = 'item" + std::to_string(k) + "'},";
    s += "}\n";
    s += "function M.find(id) for _, it in ipairs(M.items) do if it.id == id then return it end "
         "end end\n";
    s += "function M.total() local n = 0 for _, it in ipairs(M.items) do n = n + it.id end "
         "return n end\n";
    s += "return M\n";
    return s;
}

constexpr const char* kMain = R"lua(
    mods = {}
    for i = 1, 50 do mods[i] = require("mod.m" .. i) end
    function appInit() end
    local count = 0
    function CSCallLuaFun(t) if t.funName then count = count + t.action end end
)lua";

// A scratch project in the bundle mode with the archive "<tmp>/writable/7.bytes".
struct Fixture {
    fs::path root;
    std::string archivePath;
    std::vector<host::ScriptArchive::Entry> entries;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "scriptbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "writable");
        entries.push_back({"Assets.Modular.main", kMain});
        for (int i = 1; i <= kModules; ++i)
            entries.push_back({"Assets.Modular.mod.m" + std::to_string(i), ModuleSource(i)});
        archivePath = (root / "writable" / "7.bytes").string();
        std::ofstream(archivePath, std::ios::binary)
            << host::ScriptArchive::Write(entries, host::ScriptArchive::Endian::Big);
        engine::Log::SetConsole(false);
        engine::PlatformInfo::SetFolders((root / "data").string(), (root / "packaged").string(),
                                         (root / "writable").string());
        host::GameMgr::SetEntranceSource([] { return std::string(); });
        host::GameMgr::Instance();
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// --- one call with a 5-field table ---------------------------------------------------------

int Traceback(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

using ScriptMap = std::map<std::string, std::string>;

int MapSearcher(lua_State* L) {
    auto* scripts = static_cast<ScriptMap*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = luaL_checkstring(L, 1);
    auto it = scripts->find(name);
    if (it == scripts->end()) {
        lua_pushfstring(L, "\n\tno module '%s'", name);
        return 1;
    }
    const std::string chunk = std::string("@") + name;
    if (luaL_loadbuffer(L, it->second.data(), it->second.size(), chunk.c_str()) != LUA_OK)
        return lua_error(L);
    lua_pushstring(L, name);
    return 2;
}

// The C API counterpart of LuaMgr::Init in the bundle mode: the archive read into a map, a
// state with a searcher over it, "main" required and "appInit" called.
lua_State* NewDirectState(const std::string& archivePath, ScriptMap& scripts,
                          benchmark::State& state) {
    std::ifstream in(archivePath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    host::ScriptArchive::Read(
        bytes, host::ScriptArchive::Endian::Big,
        [&scripts](std::string name, std::string data) {
            scripts.emplace(std::move(name), std::move(data));
        },
        host::ScriptArchive::kConfigPrefix);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = n; i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushlightuserdata(L, &scripts);
    lua_pushcclosure(L, MapSearcher, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    lua_pushcfunction(L, Traceback);
    luaL_loadstring(L, "require 'main'");
    if (lua_pcall(L, 0, 0, -2) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    lua_settop(L, 0);
    lua_getglobal(L, "appInit");
    lua_pushstring(L, "");
    lua_pcall(L, 1, 0, 0);
    lua_settop(L, 0);
    return L;
}

// The same call written against the C API, on the Lua manager's own state: the same heap (so
// the same garbage-collection work per created table), only the calling code differs.
// One call of the handler with the 5-field table, written against the C API.
[[gnu::noinline]] void CallDirectly(lua_State* L, int handler) {
    lua_pushcfunction(L, Traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, 3);
    lua_setfield(L, -2, "module");
    lua_pushinteger(L, 7);
    lua_setfield(L, -2, "action");
    lua_pushinteger(L, 1200);
    lua_setfield(L, -2, "msgId");
    lua_pushstring(L, "payload");
    lua_setfield(L, -2, "body");
    lua_pushstring(L, "netReceive");
    lua_setfield(L, -2, "funName");
    if (lua_pcall(L, 1, 0, -3) != LUA_OK) lua_pop(L, 1);
    lua_pop(L, 1);
}

[[gnu::noinline]] void CallThroughLuaMgr() {
    // The fifth field is funName.
    host::LuaMgr::Instance().Call2Lua(
        "netReceive", {{"module", 3}, {"action", 7}, {"msgId", 1200}, {"body", "payload"}});
}

// The Lua manager started on the archive, with its handler "CSCallLuaFun" held for the direct
// calls; disposed at the end of the benchmark.
struct CallSession {
    engine::App app;
    lua_State* L = nullptr;
    int handler = LUA_NOREF;

    CallSession() {
        host::ResourceMgr::Instance().cacheConfigEntity(Shared().archivePath);
        host::LuaMgr::Instance().Init();
        L = host::LuaMgr::Instance().Env()->L();
        lua_getglobal(L, "CSCallLuaFun");
        handler = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~CallSession() {
        luaL_unref(L, LUA_REGISTRYINDEX, handler);
        host::LuaMgr::Instance().DisposeLua();
        app.Step(1);
    }
};

void BM_CApi_Call5Fields(benchmark::State& state) {
    CallSession session;
    lua_State* L = session.L;
    const int handler = session.handler;
    const bench::AllocWindow allocs;
    const bench::ThreadCpuTimer timer;
    for (auto _ : state)
        CallDirectly(L, handler);
    bench::RecordFloor("call5", timer.Seconds() / static_cast<double>(state.iterations()));
    allocs.Report(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CApi_Call5Fields);

void BM_LuaMgr_Call2Lua5Fields(benchmark::State& state) {
    const CallSession session;
    const bench::AllocWindow allocs;
    const bench::ThreadCpuTimer timer;
    for (auto _ : state)
        CallThroughLuaMgr();
    const double perOp = timer.Seconds() / static_cast<double>(state.iterations());
    allocs.Report(state, static_cast<double>(state.iterations()));
    bench::ReportVsFloor(state, "vsCApi", "call5", perOp);
}
BENCHMARK(BM_LuaMgr_Call2Lua5Fields);

// The pair again in alternating blocks of 64 calls on the same state, so that both run under the
// same collector state and clock (the separate figures above swing with where the collector's
// cycle stands): vsCApi is the host call's thread CPU time over the direct call's.
void BM_Call5FieldsInterleaved(benchmark::State& state) {
    constexpr int kBlock = 64;
    CallSession session;
    lua_State* L = session.L;
    const int handler = session.handler;
    double hostSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        const bench::ThreadCpuTimer clock;
        for (int i = 0; i < kBlock; ++i)
            CallDirectly(L, handler);
        const double direct = clock.Seconds();
        for (int i = 0; i < kBlock; ++i)
            CallThroughLuaMgr();
        hostSeconds += clock.Seconds() - direct;
        directSeconds += direct;
    }
    const double calls = static_cast<double>(state.iterations()) * kBlock;
    state.counters["host_ns"] = hostSeconds / calls * 1e9;
    state.counters["capi_ns"] = directSeconds / calls * 1e9;
    state.counters["vsCApi"] = hostSeconds / directSeconds;
}
BENCHMARK(BM_Call5FieldsInterleaved);

// --- a state and 50 modules from the archive ------------------------------------------------

void BM_LuaMgr_InitWith50Modules(benchmark::State& state) {
    Fixture& f = Shared();
    engine::App app;
    for (auto _ : state) {
        // The teardown drops bundle loading, so the archive is read again each time.
        host::ResourceMgr::Instance().cacheConfigEntity(f.archivePath);
        host::LuaMgr::Instance().Init();
        // Teardown (with its last full collection) is not part of the start-up cost.
        state.PauseTiming();
        host::LuaMgr::Instance().DisposeLua();
        app.Step(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LuaMgr_InitWith50Modules)->Unit(benchmark::kMicrosecond);

void BM_CApi_StateWith50Modules(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        ScriptMap scripts;
        lua_State* L = NewDirectState(f.archivePath, scripts, state);
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CApi_StateWith50Modules)->Unit(benchmark::kMicrosecond);

// --- where the start-up cost goes (no goal of their own: the parts of the pair above) ------

// A LuaState (the state, the standard libraries, the binding store) beside the bare C API.
void BM_LuaState_New(benchmark::State& state) {
    for (auto _ : state) {
        auto lua = std::make_unique<engine::LuaState>();
        state.PauseTiming();
        lua.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LuaState_New)->Unit(benchmark::kMicrosecond);

void BM_CApi_NewStateOpenLibs(benchmark::State& state) {
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CApi_NewStateOpenLibs)->Unit(benchmark::kMicrosecond);

// Every host class registered in a fresh state: the part of LuaMgr::Init that the direct
// side does not have (creating and closing the state not timed).
void BM_LuaMgr_RegisterHostClasses(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto lua = std::make_unique<engine::LuaState>();
        state.ResumeTiming();
        host::RegisterHostClasses(*lua);
        state.PauseTiming();
        lua.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LuaMgr_RegisterHostClasses)->Unit(benchmark::kMicrosecond);

}  // namespace
