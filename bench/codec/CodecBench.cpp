// Round trips of one representative game message between a Lua table and bytes: the host's
// schema codec (ConvCsharp, Gen, Parse, then the table built on the stack as the network's
// delivery builds it, PushLua) beside lua-cjson (encode, decode) and
// lua-mpack (pack, unpack), all on the same Lua 5.3 state. Reported per benchmark:
// items_per_second (round trips per second), bytes (encoded size) and integers_kept (1 when
// integers come back as Lua integers, 0 when they come back as floats), allocs_per_op (C++ heap
// allocations per round trip) and, for the host codec, vsCjson: its round trips per second over
// lua-cjson's in the same run (both by the thread's CPU time).
#include <benchmark/benchmark.h>
#include <lua5.3/lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchSupport.h"
#include "engine/lua/LuaState.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using W = host::WireFormat;

constexpr const char* kMessage = R"lua(
    return {
        id = 123456, level = 42, delta = -3500, stamp = 1700000000123,
        name = "player-one", title = "dragon slayer",
        tags = { "vip", "guild", "daily" },
        items = {
            { slot = 1, count = 20, label = "potion" },
            { slot = 2, count = 1, label = "sword" },
            { slot = 3, count = 7, label = "arrow" },
        },
    }
)lua";

constexpr const char* kIntegersKept = R"lua(
    local t = ...
    return math.type(t.id) == "integer" and math.type(t.stamp) == "integer"
        and math.type(t.items[1].count) == "integer"
)lua";

void AddField(int msgId, const char* name, int index, int tag, int nested = 0) {
    host::MessageFieldInfo f;
    f.name = name;
    f.index = index;
    f.fieldTag = tag;
    f.msgId = nested;
    host::MessageMgr::Instance().AddMessageFieldInfo(msgId, f);
}

void RegisterSchemas() {
    static const bool done = [] {
        for (auto [id, name] : {std::pair{5001, "Player"}, std::pair{5002, "Item"}}) {
            auto info = std::make_shared<host::MessageInfo>();
            info->msgId = id;
            info->name = name;
            host::MessageMgr::Instance().AddMessageInfo(info);
        }
        AddField(5001, "id", 1, W::INT);
        AddField(5001, "level", 2, W::INT);
        AddField(5001, "delta", 3, W::SYINT);
        AddField(5001, "stamp", 4, W::LONG);
        AddField(5001, "name", 5, W::STRING);
        AddField(5001, "title", 6, W::STRING);
        AddField(5001, "tags", 7, W::STRING_ARRAY);
        AddField(5001, "items", 8, W::LIST, 5002);
        AddField(5002, "slot", 1, W::INT);
        AddField(5002, "count", 2, W::INT);
        AddField(5002, "label", 3, W::STRING);
        return true;
    }();
    (void)done;
}

struct Fixture {
    engine::LuaState lua;
    engine::LuaTable message;
    // The host codec's byte buffer, reset and rewritten by every round trip, as the network's
    // merging sender rewrites one frame buffer for every frame (lua-cjson likewise keeps its
    // encode buffer between calls). The message objects and their lists are made anew each
    // round trip; their memory comes from the codec's per-thread caches.
    host::IoBuffer io{0};
    Fixture() { message = lua.DoString(kMessage).results.at(0).AsTable(); }
    bool IntegersKept(const engine::LuaTable& t) {
        lua.SetGlobal("t", t);
        auto check = lua.DoString(std::string("local f = function(...) ") + kIntegersKept +
                                  " end; return f(t)");
        return check.ok && check.results.at(0).AsBool();
    }
};

// The host's half of a round trip after the bytes: the message parsed and its table built on the
// Lua stack, as the network's delivery builds it for the handler. `keep`: the table is returned
// as a held table (for the checks after the loop) instead of being dropped like lua-cjson's.
engine::LuaTable ParseAndBuild(Fixture& fx, host::IoBuffer& io, bool keep) {
    host::DefMessage back(5001, 1);
    back.Parse(io);
    if (keep) return back.ConvLua(fx.lua);
    lua_State* L = fx.lua.L();
    back.PushLua(L);
    lua_pop(L, 1);
    return {};
}

// One round trip of each codec is a function of its own, so that a profiler (callgrind's
// per-call inclusive counts) sees exactly the work of one round trip.
[[gnu::noinline]] engine::LuaTable HostRoundTrip(Fixture& fx, size_t* bytes, bool keep = false) {
    host::DefMessage out(5001, 1);
    out.ConvCsharp(fx.message);
    host::IoBuffer& io = fx.io;
    io.Reset();
    out.Gen(io);
    *bytes = static_cast<size_t>(io.Length());
    io.Position(0);  // the bytes are read back from where they were written
    return ParseAndBuild(fx, io, keep);
}

[[gnu::noinline]] void AnchorRoundTrip(lua_State* L, int enc, int dec,
                                       const engine::LuaTable& message, size_t* bytes) {
    lua_pushvalue(L, enc);
    message.Ref().Push(L);
    lua_call(L, 1, 1);
    *bytes = lua_rawlen(L, -1);
    lua_pushvalue(L, dec);
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
}

void BM_HostCodec(benchmark::State& state) {
    RegisterSchemas();
    Fixture fx;
    size_t bytes = 0;
    engine::LuaTable last;
    const bench::AllocWindow allocs;
    const bench::ThreadCpuTimer timer;
    for (auto _ : state)
        HostRoundTrip(fx, &bytes);
    const double perOp = timer.Seconds() / static_cast<double>(state.iterations());
    last = HostRoundTrip(fx, &bytes, true);
    allocs.Report(state, static_cast<double>(state.iterations()));
    bench::ReportRateVsPeer(state, "vsCjson", "cjson", perOp);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["integers_kept"] = fx.IntegersKept(last) ? 1 : 0;
}

// Encodes and decodes through a Lua C module's two functions, called with the C API.
void RunAnchor(benchmark::State& state, const char* module, const char* encode,
               const char* decode) {
    Fixture fx;
    lua_State* L = fx.lua.L();
    auto loaded = fx.lua.DoString(std::string("return require '") + module + "'");
    if (!loaded.ok) {
        state.SkipWithError(("cannot load " + std::string(module) + ": " + loaded.error).c_str());
        return;
    }
    engine::LuaTable mod = loaded.results.at(0).AsTable();
    mod.Ref().Push(L);
    lua_getfield(L, -1, encode);
    lua_getfield(L, -2, decode);
    const int enc = lua_gettop(L) - 1;
    const int dec = lua_gettop(L);
    size_t bytes = 0;
    const bench::AllocWindow allocs;
    const bench::ThreadCpuTimer timer;
    for (auto _ : state)
        AnchorRoundTrip(L, enc, dec, fx.message, &bytes);
    bench::RecordFloor(module, timer.Seconds() / static_cast<double>(state.iterations()));
    allocs.Report(state, static_cast<double>(state.iterations()));
    lua_pushvalue(L, enc);
    fx.message.Ref().Push(L);
    lua_call(L, 1, 1);
    lua_pushvalue(L, dec);
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    engine::LuaTable back(engine::LuaRef::FromStack(L, -1));
    lua_settop(L, 0);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["integers_kept"] = fx.IntegersKept(back) ? 1 : 0;
}

void BM_LuaCjson(benchmark::State& state) {
    RunAnchor(state, "cjson", "encode", "decode");
}
void BM_LuaMpack(benchmark::State& state) {
    RunAnchor(state, "mpack", "pack", "unpack");
}

// The host codec and lua-cjson in alternating blocks of kBlock round trips on the same state, so
// that both run under the same collector state, caches and clock: vsCjson is lua-cjson's thread
// CPU time over the host codec's (above 1: the host codec makes more round trips per second).
constexpr int kBlock = 64;

void BM_HostVsCjsonInterleaved(benchmark::State& state) {
    RegisterSchemas();
    Fixture fx;
    lua_State* L = fx.lua.L();
    auto loaded = fx.lua.DoString("return require 'cjson'");
    if (!loaded.ok) {
        state.SkipWithError(("cannot load cjson: " + loaded.error).c_str());
        return;
    }
    loaded.results.at(0).AsTable().Ref().Push(L);
    lua_getfield(L, -1, "encode");
    lua_getfield(L, -2, "decode");
    const int enc = lua_gettop(L) - 1;
    const int dec = lua_gettop(L);
    size_t bytes = 0;
    double hostSeconds = 0, cjsonSeconds = 0;
    for (auto _ : state) {
        const bench::ThreadCpuTimer clock;
        for (int i = 0; i < kBlock; ++i)
            HostRoundTrip(fx, &bytes);
        const double host = clock.Seconds();
        for (int i = 0; i < kBlock; ++i)
            AnchorRoundTrip(L, enc, dec, fx.message, &bytes);
        cjsonSeconds += clock.Seconds() - host;
        hostSeconds += host;
    }
    lua_settop(L, 0);
    const double trips = static_cast<double>(state.iterations()) * kBlock;
    state.counters["host_ns"] = hostSeconds / trips * 1e9;
    state.counters["cjson_ns"] = cjsonSeconds / trips * 1e9;
    state.counters["vsCjson"] = cjsonSeconds / hostSeconds;
}

// The peers first: the host codec's ratio reads lua-cjson's figure of the same run.
BENCHMARK(BM_LuaCjson);
BENCHMARK(BM_LuaMpack);
BENCHMARK(BM_HostCodec);
BENCHMARK(BM_HostVsCjsonInterleaved);

}  // namespace
