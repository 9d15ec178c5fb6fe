/*
 * Runs chunks in a LuaState and checks the values, errors, modules, tables and function references
 * that cross between Lua and C++. The fixture collects every reported error, so tests can check
 * both the returned result and what the reporter received, and it requires an empty Lua stack at
 * the end. The last two tests build their own states, because they are about what happens to held
 * references when the state closes or when another thread drops them. Tick is called by the thread
 * that owns the state.
 */
#include "engine/lua/LuaState.h"

#include <gtest/gtest.h>
#include <lua5.3/lua.hpp>

#include <map>
#include <thread>

namespace {

using engine::LuaFunction;
using engine::LuaState;
using engine::LuaTable;
using engine::LuaType;
using engine::LuaValue;

class LuaStateTest : public ::testing::Test {
protected:
    LuaStateTest() {
        // Keeps the messages in order, so a test can prove that an error was reported exactly once
        // or that none was.
        lua.SetErrorReporter([this](const std::string& e) { reported.push_back(e); });
    }
    void TearDown() override {
        // lua_gettop needs an open state. A value left on the stack by a wrapper call would show
        // here as a count above zero.
        if (lua.IsOpen()) {
            EXPECT_EQ(lua_gettop(lua.L()), 0) << "the Lua stack is unbalanced";
        }
    }
    LuaState lua;
    std::vector<std::string> reported;
};

TEST_F(LuaStateTest, ChunkResultsKeepIntegersApartFromFloats) {
    // 2^53 is a whole number, but the ^ operator in Lua 5.3 gives a float, so it must come back as
    // Number. The nil in the middle still counts as a result, hence six.
    auto r = lua.DoString("return 3, 3.0, 2^53, 'x', nil, true", "chunk");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.results.size(), 6u);
    EXPECT_EQ(r.results[0].Type(), LuaType::Integer);
    EXPECT_EQ(r.results[0].AsInt(), 3);
    EXPECT_EQ(r.results[1].Type(), LuaType::Number);
    // The text keeps the ".0", so a float with an integral value can still be told from the
    // integer 3.
    EXPECT_EQ(r.results[1].AsString(), "3.0");
    EXPECT_EQ(r.results[2].Type(), LuaType::Number);
    EXPECT_EQ(r.results[3].AsString(), "x");
    EXPECT_TRUE(r.results[4].IsNil());
    EXPECT_TRUE(r.results[5].AsBool());
    // The standard libraries are open.
    EXPECT_TRUE(lua.DoString("return string.format('%d', math.maxinteger) .. os.time()").ok);
}

TEST_F(LuaStateTest, ErrorsComeBackWithChunkNameAndTraceback) {
    // inner is called without "return", so it is no tail call, and the frame of outer is still
    // there for the traceback to name.
    auto r = lua.DoString(
        "local function inner() error('boom') end\n"
        "local function outer() inner() end\n"
        "outer()",
        "chunk");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("[string \"chunk\"]:1: boom"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("stack traceback:"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("outer"), std::string::npos) << r.error;
    // The reporter gets the same text as the caller, once for each failure and not once for each
    // Lua frame.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], r.error);

    auto syntax = lua.DoString("return +", "broken");
    EXPECT_FALSE(syntax.ok);
    EXPECT_NE(syntax.error.find("[string \"broken\"]"), std::string::npos);

    // The error value is a table with no text of its own, so the message has to describe its type.
    auto nonString = lua.DoString("error({})");
    EXPECT_FALSE(nonString.ok);
    EXPECT_NE(nonString.error.find("table value"), std::string::npos) << nonString.error;
}

TEST_F(LuaStateTest, SearcherServesModulesBeforeLuaFiles) {
    // require passes the module name to the chunk, so "name = ..." stores "a.b.c" and shows that
    // the chunk received it. The text of "bad" is found but can't be compiled.
    std::map<std::string, std::string> modules = {
        {"a.b.c", "return { name = ... }"},
        {"empty", ""},
        {"bad", "return +"},
    };
    int asked = 0;
    lua.AddSearcher([&](const std::string& name) -> std::optional<std::string> {
        ++asked;
        auto it = modules.find(name);
        // nullopt means "not mine" and lets Lua try its next searcher. An empty string is
        // different: it is a module that was found and has no code.
        if (it == modules.end()) return std::nullopt;
        return it->second;
    });
    auto r = lua.DoString(
        "local m = require 'a.b.c'; local again = require 'a.b.c'\n"
        "return m.name, m == again, require 'empty'");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.results[0].AsString(), "a.b.c");
    EXPECT_TRUE(r.results[1].AsBool());
    // The empty chunk returns nothing, and require then stores and returns true for the module.
    EXPECT_TRUE(r.results[2].AsBool());  // an empty chunk is an empty module
    EXPECT_EQ(asked, 2);                 // the second require is served by package.loaded

    auto missing = lua.DoString("require 'nowhere'");
    EXPECT_FALSE(missing.ok);
    // The message collects the answers of all searchers, so the host's line and Lua's "no file"
    // lines appear together.
    EXPECT_NE(missing.error.find("no host module 'nowhere'"), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("no file"), std::string::npos);  // Lua's own search went on

    auto bad = lua.DoString("require 'bad'");
    EXPECT_FALSE(bad.ok);
    // A module that is found but doesn't compile ends the search with its own error and isn't
    // treated as missing.
    EXPECT_NE(bad.error.find("error loading module 'bad'"), std::string::npos) << bad.error;
}

TEST_F(LuaStateTest, TablesReadAndWriteByKeyAndIndex) {
    LuaTable t = lua.NewTable();
    t.Set("i", 7);
    t.Set("f", 1.5);
    t.Set("s", "text");
    t.Set("b", true);
    t.Set(1, "one");
    t.Set(2, "two");
    LuaTable inner = lua.NewTable();
    inner.Set("x", 1);
    t.Set("inner", inner);
    // The global and the C++ handle refer to one table, so what the script writes below is seen
    // through t without fetching it again.
    lua.SetGlobal("t", t);

    auto r = lua.DoString("return math.type(t.i), t.f, t.s, t.b, #t, t.inner.x");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.results[0].AsString(), "integer");
    EXPECT_EQ(r.results[1].AsNumber(), 1.5);
    // Only the entries 1 and 2 count for the length; the string keys don't.
    EXPECT_EQ(r.results[4].AsInt(), 2);
    EXPECT_EQ(r.results[5].AsInt(), 1);

    ASSERT_TRUE(lua.DoString("t.fromLua = 'yes'; t[3] = 'three'").ok);
    EXPECT_EQ(t.GetString("fromLua"), "yes");
    EXPECT_EQ(t.Length(), 3);
    EXPECT_EQ(t.Get(3).AsString(), "three");
    EXPECT_EQ(t.GetInt("i"), 7);
    EXPECT_EQ(t.GetInt("absent", -1), -1);
    EXPECT_EQ(t.GetInt("s", -1), -1);  // another type gives the default
    EXPECT_EQ(t.GetString("i"), "7");  // numbers read as text
    EXPECT_TRUE(t.Has("b"));
    EXPECT_FALSE(t.Has("nothing"));
    EXPECT_EQ(t.TypeOf("inner"), LuaType::Table);
    EXPECT_EQ(t.GetTable("inner").GetInt("x"), 1);
    EXPECT_EQ(t.Get("inner"), LuaValue(inner));  // the same table by identity

    std::map<std::string, std::string> seen;
    t.ForEach([&](const LuaValue& k, const LuaValue& v) {
        seen[k.AsString()] = v.Type() == LuaType::Table ? "table" : v.AsString();
        return true;
    });
    // Seven entries were set from C++ (i, f, s, b, 1, 2, inner) and two from Lua (fromLua, 3),
    // which makes nine. Integer keys appear as text, so index 1 is found under "1".
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen["1"], "one");
    EXPECT_EQ(seen["inner"], "table");
}

// Strings pushed from one reused buffer read back as its current text, and a text with a zero
// inside keeps its full length.
TEST_F(LuaStateTest, PushedTextsKeepTheirBytes) {
    lua_State* L = lua.L();
    std::string buffer = "first";
    // The first three texts have the same length and pass through the same buffer, and "firsu"
    // differs from "first" in its last byte only. Comparing address, length or leading bytes would
    // not be enough to notice the change. The explicit length 3 keeps the zero byte, where a plain
    // literal would end.
    const std::vector<std::string> texts = {"first", "other", "firsu", std::string("a\0b", 3), ""};
    for (const std::string& text : texts) {
        buffer = text;
        engine::PushText(L, buffer);
        size_t len = 0;
        const char* got = lua_tolstring(L, -1, &len);
        // The text is copied before the pop, because the pointer is only sure to be valid while
        // the string is on the stack.
        EXPECT_EQ(std::string(got, len), text);
        lua_pop(L, 1);
    }
}

TEST_F(LuaStateTest, TableAccessIsRawAndNeverRunsMetamethods) {
    // Both metamethods raise an error, so a read or write that went through them could not pass
    // unnoticed.
    ASSERT_TRUE(lua.DoString("guarded = setmetatable({}, { __index = function() error('no') end,"
                             " __newindex = function() error('no') end })")
                    .ok);
    LuaTable t = lua.GetGlobal("guarded").AsTable();
    EXPECT_TRUE(t.Get("x").IsNil());
    t.Set("x", 1);
    EXPECT_EQ(t.GetInt("x"), 1);
    // An error swallowed inside Get or Set would still have reached the reporter.
    EXPECT_TRUE(reported.empty());
}

TEST_F(LuaStateTest, HeldFunctionsOfEveryShapeSurviveCollection) {
    // record joins its arguments with '|' and appends their count, so the call with 2 and "t" is
    // stored as "2|t#2" and the call without arguments as "#0".
    ASSERT_TRUE(lua.DoString("calls = {}\n"
                             "function record(...) calls[#calls + 1] = table.concat({...}, '|')"
                             " .. '#' .. select('#', ...) end\n"
                             "function sumTable(t) return t.a + t.b end")
                    .ok);
    LuaFunction record = lua.GetGlobalFunction("record");
    LuaFunction sum = lua.GetGlobalFunction("sumTable");
    ASSERT_TRUE(record.Valid());
    // Removes the global names, so only the C++ references can keep the two functions alive
    // through the collections.
    ASSERT_TRUE(lua.DoString("record = nil; sumTable = nil").ok);
    lua.Tick();  // a full collection: the held references keep the functions
    lua.Tick();

    // As gives a callable with fixed parameter types; the five shapes are called once each and
    // must arrive in this order.
    auto none = record.As<>();
    auto withInt = record.As<int>();
    auto withFloat = record.As<float>();
    auto withString = record.As<std::string>();
    auto withIntString = record.As<int, std::string>();
    none();
    withInt(4);
    // 0.5 is exact in binary, so widening the float doesn't change the text "0.5" expected below.
    withFloat(0.5f);
    withString("s");
    withIntString(2, "t");
    LuaTable arg = lua.NewTable();
    arg.Set("a", 2);
    arg.Set("b", 40);
    auto r = sum.Call(arg);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.results[0].AsInt(), 42);

    auto calls = lua.DoString("return table.concat(calls, ',')");
    EXPECT_EQ(calls.results[0].AsString(), "#0,4#1,0.5#1,s#1,2|t#2");

    LuaFunction copy = record;
    EXPECT_TRUE(copy.Call(1).ok);
    // A default-made function belongs to no state, and calling it returns a failure.
    EXPECT_FALSE(LuaFunction().Call().ok);
}

TEST_F(LuaStateTest, FailingCallbackReportsWithTraceback) {
    ASSERT_TRUE(lua.DoString("function fail(x) error('bad ' .. x) end").ok);
    auto r = lua.GetGlobalFunction("fail").Call("input");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("bad input"), std::string::npos);
    EXPECT_NE(r.error.find("stack traceback:"), std::string::npos);
    // A function called from C++ reports once, just as a failing chunk does.
    EXPECT_EQ(reported.size(), 1u);
}

TEST(LuaStateLifetime, HeldValuesOutlivingTheStateAreInert) {
    // Declared outside the inner block so that they are destroyed after the state they point into.
    LuaFunction fn;
    LuaTable table;
    {
        LuaState lua;
        ASSERT_TRUE(lua.DoString("function f() return 1 end").ok);
        fn = lua.GetGlobalFunction("f");
        table = lua.NewTable();
        table.Set("k", 1);
        ASSERT_TRUE(fn.Call().ok);
    }
    // From here each use must answer without touching the closed state: calls fail, reads give nil
    // or zero, and writes do nothing.
    EXPECT_FALSE(fn.Valid());
    EXPECT_FALSE(fn.Call().ok);
    EXPECT_FALSE(table.Valid());
    EXPECT_TRUE(table.Get("k").IsNil());
    table.Set("k", 2);  // does nothing
    EXPECT_EQ(table.Length(), 0);
    LuaFunction copy = fn;  // copies and destruction stay safe
    EXPECT_EQ(copy.State(), nullptr);

    LuaState closing;
    LuaTable early = closing.NewTable();
    // An explicit Close has the same effect on held values as destroying the state, and a second
    // Close is harmless.
    closing.Close();
    EXPECT_FALSE(early.Valid());
    EXPECT_FALSE(closing.DoString("return 1").ok);
    closing.Close();
}

TEST(LuaStateThreads, ReferencesDroppedOnOtherThreadsAreReleasedByTheOwner) {
    LuaState lua;
    ASSERT_TRUE(lua.DoString("function f() return 1 end").ok);
    std::vector<LuaFunction> held;
    for (int i = 0; i < 100; ++i)
        held.push_back(lua.GetGlobalFunction("f"));
    // Copied before the vector is moved away, so one reference to the function stays with this
    // thread.
    LuaFunction other = held.front();
    std::thread worker([moved = std::move(held), &other]() mutable {
        EXPECT_FALSE(other.Call().ok);  // calls belong to the owner thread
        // Drops a hundred references on a thread that must not touch the Lua state; their release
        // has to wait for the owner.
        moved.clear();
    });
    // The join makes sure all the references were dropped before Tick runs on the owner thread.
    worker.join();
    lua.Tick();
    // Releasing the worker's references must not free the function, which other still holds.
    EXPECT_TRUE(other.Call().ok);
    EXPECT_EQ(lua_gettop(lua.L()), 0);
}

}  // namespace
