// Script binding and the object pool beside what a user would write without them:
//   - the per-frame calls of 1000 objects bound with "openUpdate" (one World::Update pass: each
//     object's update, then each lateUpdate) vs protected calls of the same Lua functions (each
//     object's own functions with its class table) made directly through the Lua C API, on the
//     same objects in the same iteration: vsDirectFrameCalls against the same 2000 calls (goal:
//     within 1.3x), vsDirectUpdate against the 1000 update calls alone; for comparison also
//     1000 calls of one function on 1000 small tables, and of 1000 separately run chunks;
//   - OutPool + EnterPool of a template of 20 objects vs instantiating and destroying it (goal:
//     at most a fifth of its cost);
//   - the same cycle with the script restarted (OutPool with the script) vs instantiate + fresh
//     bind + destroy (goal: at most half).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <lua5.3/lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/app/App.h"
#include "engine/asset/Asset.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ObjectPool.h"
#include "host/script/LuaBehaviour.h"
#include "host/script/LuaCallObjects.h"
#include "host/script/LuaMgr.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kView = R"lua(
View = {}
function View:start(p) self.n = 0 end
function View:restart(p) self.n = 0 end
function View:update() self.n = self.n + 1 end
function View:lateUpdate() end
function View:ondestroy() end
function View:onAnimEvent(e) end
)lua";

// A template of 20 objects: a root with a LuaBehaviour and 19 children.
nlohmann::json Template() {
    nlohmann::json children = nlohmann::json::array();
    for (int i = 0; i < 19; ++i) {
        std::string name = "Child", id = "c";
        name += std::to_string(i);
        id += std::to_string(i);
        children.push_back({{"name", name}, {"id", id}});
    }
    return {
        {"objects",
         {{{"name", "Piece"},
           {"components",
            {{{"type", "LuaBehaviour"},
              {"fields", {{"injections", {{{"component", ""}, {"value", {{"ref", "c0"}}}}}}}}}}},
           {"children", children}}}}};
}

struct Fixture {
    fs::path root;
    engine::App app;
    std::shared_ptr<engine::TemplateAsset> piece;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "bindingbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "writable");
        fs::create_directories(root / "lua");
        std::ofstream(root / "lua" / "View.lua") << kView;
        std::ofstream(root / "lua" / "main.lua") << "function appInit() end";
        engine::Log::SetConsole(false);
        engine::PlatformInfo::SetFolders((root / "data").string(), (root / "packaged").string(),
                                         (root / "writable").string());
        host::RegisterScriptComponents();
        piece = std::make_shared<engine::TemplateAsset>("Piece", Template());
        auto asset = piece;
        engine::SceneData::SetAssetResolver(
            [asset](std::string_view name,
                    engine::AssetType) -> std::shared_ptr<const engine::Asset> {
                return name == "Piece" ? asset : nullptr;
            });
        host::GameMgr::SetEntranceSource([] { return std::string(); });
        host::GameMgr::Instance().SearchPaths = {(root / "lua").string() + "/"};
        host::GameMgr::RunModeData().ResourceMode = "FileSystem";
        host::GameMgr::RunModeData().ConfigType = "Local";
        host::LuaMgr::Instance().Init();
    }
    ~Fixture() {
        host::ObjectPool::ReleaseAll();
        engine::World::DestroyAll();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& F() {
    static Fixture fixture;
    return fixture;
}

// 1000 objects bound to View with "openUpdate", started.
std::vector<engine::GameObject*> BindObjects() {
    engine::LuaTable param = host::LuaMgr::Instance().Env()->NewTable();
    param.Set("openUpdate", true);
    std::vector<engine::GameObject*> objects;
    for (int i = 0; i < 1000; ++i) {
        auto* object = engine::GameObject::Create("bound");
        object->AddComponent<host::LuaBehaviour>()->BindScript("View", param);
        objects.push_back(object);
    }
    engine::World::Update();  // Start
    return objects;
}

void DestroyObjects(const std::vector<engine::GameObject*>& objects) {
    for (auto* object : objects)
        engine::Object::DestroyImmediate(object);
    engine::World::FlushDestroyed();
}

// For profiling the first pair (no goal): the frame pass over 1000 components that call nothing.
void BM_EmptyUpdatePass(benchmark::State& state) {
    F();
    std::vector<engine::GameObject*> objects;
    for (int i = 0; i < 1000; ++i) {
        auto* object = engine::GameObject::Create("plain");
        object->AddComponent<host::LuaBehaviour>();
        objects.push_back(object);
    }
    engine::World::Update();
    for (auto _ : state)
        engine::World::Update();
    for (auto* object : objects)
        engine::Object::DestroyImmediate(object);
    engine::World::FlushDestroyed();
}
BENCHMARK(BM_EmptyUpdatePass)->Unit(benchmark::kMicrosecond);

void BM_DirectPcalls(benchmark::State& state) {
    F();
    lua_State* L = host::LuaMgr::Instance().Env()->L();
    luaL_dostring(L, kView);
    lua_getglobal(L, "View");
    const int view = lua_gettop(L);
    lua_getfield(L, view, "update");
    const int fn = lua_gettop(L);
    std::vector<int> tables;
    for (int i = 0; i < 1000; ++i) {
        lua_createtable(L, 0, 1);
        lua_pushinteger(L, 0);
        lua_setfield(L, -2, "n");
        tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    for (auto _ : state) {
        for (int ref : tables) {
            lua_pushvalue(L, fn);
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    for (int ref : tables)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_settop(L, view - 1);
}
BENCHMARK(BM_DirectPcalls)->Unit(benchmark::kMicrosecond);

// For profiling the first pair (no goal): direct protected calls as above, but each of the 1000
// tables is the class table of its own run of the chunk (its own closures and prototypes), as
// bound objects have, and each call looks "update" up in its table.
void BM_DirectPcallsOwnChunks(benchmark::State& state) {
    F();
    lua_State* L = host::LuaMgr::Instance().Env()->L();
    const int top = lua_gettop(L);
    std::vector<int> tables;
    for (int i = 0; i < 1000; ++i) {
        lua_newtable(L);
        luaL_loadstring(L, kView);
        lua_pushvalue(L, -2);
        lua_setupvalue(L, -2, 1);
        lua_call(L, 0, 0);
        lua_getfield(L, -1, "View");
        lua_getfield(L, -1, "start");
        lua_pushvalue(L, -2);
        lua_call(L, 1, 0);
        tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        lua_pop(L, 1);
    }
    for (auto _ : state) {
        for (int ref : tables) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushliteral(L, "update");
            lua_rawget(L, -2);
            lua_insert(L, -2);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    for (int ref : tables)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_settop(L, top);
}
BENCHMARK(BM_DirectPcallsOwnChunks)->Unit(benchmark::kMicrosecond);

// Direct protected calls through the Lua C API of registry-held (function, table) pairs.
[[gnu::noinline]] void CallDirectly(lua_State* L, const std::vector<std::pair<int, int>>& calls) {
    for (const auto& [fn, table] : calls) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_rawgeti(L, LUA_REGISTRYINDEX, table);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
}

// The first pair, interleaved on the same 1000 bound objects so that both sides run on the same
// data in the same memory (separately built object sets differ by tens of percent in where
// their tables and closures land). Each iteration times, by the thread's CPU time:
//   - one frame of the world: every bound object's update, then every lateUpdate, through
//     LuaBehaviour (the benchmark's own time);
//   - the same functions of each object's class table called directly with the table: update
//     alone (1000 calls) and update then lateUpdate (the frame's 2000 calls).
// vsDirectUpdate is the frame over the 1000 direct update calls; vsDirectFrameCalls the frame
// over the direct calls of both functions, the binding's own cost (goal: within 1.3x).
void BM_BoundObjectUpdates(benchmark::State& state) {
    F();
    const std::vector<engine::GameObject*> objects = BindObjects();
    lua_State* L = host::LuaMgr::Instance().Env()->L();
    std::vector<std::pair<int, int>> updates;  // (function, table) registry slots
    std::vector<std::pair<int, int>> lateUpdates;
    for (auto* object : objects) {
        const engine::LuaValue view = object->GetComponent<host::LuaBehaviour>()->Evn();
        for (auto* list : {&updates, &lateUpdates}) {
            view.Push(L);
            lua_getfield(L, -1, list == &updates ? "update" : "lateUpdate");
            const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
            list->emplace_back(fn, luaL_ref(L, LUA_REGISTRYINDEX));
        }
    }
    double frameSeconds = 0, updateSeconds = 0, bothSeconds = 0;
    for (auto _ : state) {
        const bench::ThreadCpuTimer frame;
        engine::World::Update();
        const double t1 = frame.Seconds();
        CallDirectly(L, updates);
        const double t2 = frame.Seconds();
        CallDirectly(L, updates);
        CallDirectly(L, lateUpdates);
        const double t3 = frame.Seconds();
        frameSeconds += t1;
        updateSeconds += t2 - t1;
        bothSeconds += t3 - t2;
        state.SetIterationTime(t1);
    }
    state.counters["vsDirectUpdate"] = frameSeconds / updateSeconds;
    state.counters["vsDirectFrameCalls"] = frameSeconds / bothSeconds;
    state.counters["direct_update_us"] =
        updateSeconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["direct_frame_calls_us"] =
        bothSeconds / static_cast<double>(state.iterations()) * 1e6;
    state.SetItemsProcessed(state.iterations() * 1000);
    for (auto* list : {&updates, &lateUpdates}) {
        for (const auto& [fn, table] : *list) {
            luaL_unref(L, LUA_REGISTRYINDEX, fn);
            luaL_unref(L, LUA_REGISTRYINDEX, table);
        }
    }
    DestroyObjects(objects);
}
BENCHMARK(BM_BoundObjectUpdates)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_PoolCycle(benchmark::State& state) {
    F();
    host::ObjectPool& pool = host::ObjectPool::Instance();
    pool.EnterPool("Piece", pool.OutPool("Piece"), false);
    for (auto _ : state) {
        engine::GameObject* object = pool.OutPool("Piece");
        pool.EnterPool("Piece", object, false);
    }
}
BENCHMARK(BM_PoolCycle)->Unit(benchmark::kMicrosecond);

void BM_InstantiateDestroy(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        engine::GameObject* object = engine::SceneData::Instantiate(f.piece);
        engine::Object::DestroyImmediate(object);
        engine::World::FlushDestroyed();
    }
}
BENCHMARK(BM_InstantiateDestroy)->Unit(benchmark::kMicrosecond);

void BM_PoolCycleRestart(benchmark::State& state) {
    F();
    host::ObjectPool& pool = host::ObjectPool::Instance();
    engine::LuaTable param = host::LuaMgr::Instance().Env()->NewTable();
    engine::GameObject* first = pool.OutPool("Piece");
    host::LuaCallObjects::BindOn(*first, "View", param);
    pool.EnterPool("Piece", first, false);
    for (auto _ : state) {
        engine::GameObject* object = pool.OutPool("Piece");
        benchmark::DoNotOptimize(host::LuaCallObjects::BindOn(*object, "View", param));
        pool.EnterPool("Piece", object, false);
    }
}
BENCHMARK(BM_PoolCycleRestart)->Unit(benchmark::kMicrosecond);

void BM_InstantiateFreshBind(benchmark::State& state) {
    Fixture& f = F();
    engine::LuaTable param = host::LuaMgr::Instance().Env()->NewTable();
    for (auto _ : state) {
        engine::GameObject* object = engine::SceneData::Instantiate(f.piece);
        benchmark::DoNotOptimize(host::LuaCallObjects::BindOn(*object, "View", param));
        engine::Object::DestroyImmediate(object);
        engine::World::FlushDestroyed();
    }
}
BENCHMARK(BM_InstantiateFreshBind)->Unit(benchmark::kMicrosecond);

}  // namespace
