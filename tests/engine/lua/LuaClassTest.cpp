/*
 * Binds C++ functions, object members and enumerations to Lua names, then calls them from small
 * scripts and checks what comes back. A test registers through the fixture's state first, because
 * its scripts look the names up as globals; Run then turns a chunk's first result or its error
 * into one string to compare. Host objects live in the test body and reach Lua through getters,
 * weak pointers or shared pointers, so changing them between two scripts shows who owns what.
 * Globals set by one script stay visible to the next in the same test, and some tests rely on
 * that.
 */
#include "engine/lua/LuaClass.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/lua/LuaStackTable.h"
#include "engine/lua/LuaState.h"

namespace {

using engine::LuaState;
using engine::LuaTable;
using engine::LuaValue;

struct Counter {
    int value = 0;
    std::string label = "counter";
    // Returns the new total, not the amount added; the sums expected from Twice below depend on
    // this.
    int Add(int n) { return value += n; }
    std::string Describe() const { return label + "=" + std::to_string(value); }
};

struct Widget {
    std::string name;
    std::string Name() const { return name; }
};

// Counts the live Tracked objects. It must be back at zero after a failing call, which shows that
// the C++ frame was unwound and not jumped over.
int gAlive = 0;
struct Tracked {
    Tracked() { ++gAlive; }
    ~Tracked() { --gAlive; }
};

class LuaClassTest : public ::testing::Test {
protected:
    LuaClassTest() {
        // Many scripts here fail on purpose and are checked through the text Run returns, so the
        // reporter drops the messages.
        lua.SetErrorReporter([](const std::string&) {});
    }
    void TearDown() override {
        // A test may close the state itself, and then there is no stack left to inspect. Otherwise
        // every binding call must have left the stack as it found it.
        if (lua.IsOpen()) {
            EXPECT_EQ(lua_gettop(lua.L()), 0) << "unbalanced stack";
        }
    }

    // Runs `chunk` and returns its first result as text, or "error: ..." with the message.
    std::string Run(const std::string& chunk) {
        auto r = lua.DoString(chunk);
        // Keeps only the first line, which drops the traceback. Without a newline find gives npos
        // and substr keeps the whole message.
        if (!r.ok) return "error: " + r.error.substr(0, r.error.find('\n'));
        // A chunk without results gives "", and so does one whose first result is nil, so an
        // absent member reads as empty text.
        return r.results.empty() ? "" : r.results[0].AsString();
    }

    LuaState lua;
};

TEST_F(LuaClassTest, OverloadsAreChosenByCountThenByType) {
    // One name gets six functions. Four of them take one argument and can only be told apart by
    // type; the argument count alone settles the other two. The value 1 would fit both int and
    // double and must go to int, while 2.5 has no integer value and must go to double.
    lua.Class("Pick")
        .Static("f", [](int) { return std::string("int"); })
        .Static("f", [](double) { return std::string("float"); })
        .Static("f", [](const std::string&) { return std::string("string"); })
        .Static("f", [](LuaTable) { return std::string("table"); })
        .Static("f", [](int, const std::string&) { return std::string("int,string"); })
        .Static("f", [] { return std::string("none"); });

    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"return Pick.f(1)", "int"},
        {"return Pick.f(2.5)", "float"},
        {"return Pick.f('x')", "string"},
        {"return Pick.f({})", "table"},
        {"return Pick.f(3, 'x')", "int,string"},
        {"return Pick.f()", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), c.expected) << c.call;

    // No candidate takes three arguments, so the message gives the count. With one argument four
    // candidates remain and none fits a boolean, so the next message lists the argument types
    // instead of blaming one position.
    EXPECT_NE(Run("return Pick.f(1, 2, 3)").find("wrong number of arguments to 'Pick.f' (3 given)"),
              std::string::npos);
    EXPECT_NE(Run("return Pick.f(true)").find("no overload of 'Pick.f' takes (boolean)"),
              std::string::npos);
    // A single candidate of that count names the bad argument.
    EXPECT_NE(
        Run("return Pick.f(true, 'x')").find("bad argument #1 (number expected, got boolean)"),
        std::string::npos);
}

// A name is found again by class (or host type) and kind, whichever handle registers it; the
// same name elsewhere is a different binding.
TEST_F(LuaClassTest, OverloadsJoinAcrossHandlesAndNamesStayApart) {
    // A and B both bind a static "f". The later call on a fresh handle for A must add an overload
    // to A.f and leave B.f with its int version only, which is why B.f('x') fails further down.
    lua.Class("A").Static("f", [](int) { return std::string("A.f int"); });
    lua.Class("B").Static("f", [](int) { return std::string("B.f int"); });
    lua.Class("A").Static("f", [](const std::string&) { return std::string("A.f string"); });
    // The method "f" is kept apart from the static "f" of the same class: A.f(1) gives "A.f int",
    // while the same argument on a Counter object gives "A:f int".
    lua.Class("A")
        .Method<Counter>("f", [](Counter&, int) { return std::string("A:f int"); })
        .StaticProperty("f2", [] { return std::string("A.f2"); });
    // Object members belong to the host type: a second class binding it adds overloads.
    lua.Class("B").Method<Counter>(
        "f", [](Counter&, const std::string&) { return std::string("A:f string"); });
    Counter counter;
    // The second argument names the member that yields the object, so scripts write Holder.c here.
    // Without it the SingletonMethods test below reads the object from Instance.
    lua.Class("Holder").Singleton<Counter>([&counter] { return &counter; }, "c");

    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"return A.f(1)", "A.f int"},        {"return A.f('x')", "A.f string"},
        {"return B.f(1)", "B.f int"},        {"return A.f2", "A.f2"},
        {"return Holder.c:f(1)", "A:f int"}, {"return Holder.c:f('x')", "A:f string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), c.expected) << c.call;
    // Messages name the class that bound the name first: "Class.op" or "Class:op".
    EXPECT_NE(Run("return B.f('x')").find("B.f: bad argument #1"), std::string::npos)
        << Run("return B.f('x')");
    // The object is reached through Holder and one overload came from B, yet the message says A:f,
    // because A bound "f" for Counter first.
    EXPECT_NE(Run("return Holder.c:f({})").find("no overload of 'A:f' takes (table)"),
              std::string::npos)
        << Run("return Holder.c:f({})");
}

// Far more names than a state expects still reach their own functions, and a closed state
// takes no more registrations.
TEST_F(LuaClassTest, ManyNamesEachReachTheirOwnFunction) {
    // The names are spread over seven classes, a hundred in each: op699 lands in Many6, since 699
    // % 7 is 6. Each function returns its own index, so a mixed-up lookup shows as a wrong number.
    constexpr int kNames = 700;
    for (int i = 0; i < kNames; ++i) {
        lua.Class("Many" + std::to_string(i % 7)).Static("op" + std::to_string(i), [i] {
            return i;
        });
    }
    // Counts the mismatches inside Lua. A name that is missing altogether raises an error, so Run
    // would return an error text and not "0".
    EXPECT_EQ(Run("local bad = 0\n"
                  "for i = 0, 699 do\n"
                  "  if _G['Many' .. (i % 7)]['op' .. i]() ~= i then bad = bad + 1 end\n"
                  "end\n"
                  "return bad"),
              "0");

    // The handle is taken before Close and used after it. It must still know its class name, while
    // registering through it does nothing.
    engine::LuaClass kept = lua.Class("Many0");
    lua.Close();
    kept.Static("late", [] { return 1; });  // a no-op on a closed state
    EXPECT_EQ(kept.Name(), "Many0");
    EXPECT_FALSE(lua.DoString("return 1").ok);
}

TEST_F(LuaClassTest, ArgumentsAreCheckedAndIntegersStayIntegers) {
    lua.Class("M")
        .Static("add", [](std::int64_t a, std::int64_t b) { return a + b; })
        .Static("half", [](double a) { return a / 2; })
        .Static("join", [](std::vector<std::string> parts) {
            std::string out;
            for (auto& p : parts)
                out += p;
            return out;
        });
    // Joins the subtype and the value, so "integer5" proves that the sum came back as a Lua
    // integer and not as 5.0.
    EXPECT_EQ(Run("return math.type(M.add(2, 3)) .. M.add(2, 3)"), "integer5");
    EXPECT_EQ(Run("return M.add(2.0, 3)"), "5");  // a float with an integral value is accepted
    // 9007199254740993 is 2^53 + 1, which a double can't hold. A detour through floating point
    // would return 9007199254740992.
    EXPECT_EQ(Run("return M.add(9007199254740993, 0)"), "9007199254740993");
    EXPECT_EQ(Run("return M.half(3)"), "1.5");
    EXPECT_EQ(Run("return M.join({'a', 'b', 'c'})"), "abc");
    // A string is not converted to a number here; the message names the function, the position and
    // both types.
    const std::string bad = Run("return M.add('x', 1)");
    EXPECT_NE(bad.find("M.add: bad argument #1 (number expected, got string)"), std::string::npos)
        << bad;
    // The element number counts from 1 as in Lua: 'a' is element 1 and the table is element 2.
    EXPECT_NE(Run("return M.join({'a', {}})").find("array element 2"), std::string::npos);
}

// A table parameter read in place: the same raw reads and integer rules as LuaTable, nil for an
// absent table, and a clear error for a value of another type.
TEST_F(LuaClassTest, StackTableArgumentsAreReadInPlace) {
    // The three outcomes stay distinct: "none" for a nil table, "absent" for a missing key, and -1
    // for a key whose value is not an integer. The case with __index must give "absent", since a
    // raw read doesn't follow the metatable.
    lua.Class("T").Static("ver", [](const engine::LuaStackTable& t, const std::string& key) {
        if (!t.Valid()) return std::string("none");
        return t.Has(key) ? std::to_string(t.GetInt(key, -1)) : std::string("absent");
    });
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"return T.ver({ver = 3}, 'ver')", "3"},
        {"return T.ver({ver = 4.0}, 'ver')", "4"},
        {"return T.ver({ver = 'x'}, 'ver')", "-1"},
        {"return T.ver({}, 'ver')", "absent"},
        {"return T.ver(setmetatable({}, {__index = {ver = 1}}), 'ver')", "absent"},
        {"return T.ver(nil, 'ver')", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), c.expected) << c.call;
    EXPECT_NE(Run("return T.ver(5, 'ver')").find("table expected, got number"), std::string::npos);
}

TEST_F(LuaClassTest, SingletonMethodsPropertiesAndFields) {
    Counter counter;
    Counter* current = &counter;
    // The getter captures the pointer variable by reference, so assigning to current later changes
    // the object scripts see without registering again.
    lua.Class("Counter")
        .Singleton<Counter>([&current] { return current; })
        .Method<Counter>("Add", &Counter::Add)
        .Method<Counter>("Describe", &Counter::Describe)
        .Method<Counter>("Twice", [](Counter& c, int n) { return c.Add(n) + c.Add(n); })
        .Field<Counter>("value", &Counter::value)
        .Property<Counter>("label", [](Counter& c) { return c.label; })
        .StaticProperty("version", [] { return 3; });

    // The calls build on each other. Add(2) makes the value 2, the field write sets it to 10, and
    // Twice(1) returns 11 + 12 = 23 and leaves 12 for Describe.
    EXPECT_EQ(Run("return Counter.Instance:Add(2)"), "2");
    EXPECT_EQ(Run("Counter.Instance.value = 10; return Counter.Instance.value"), "10");
    EXPECT_EQ(counter.value, 10);
    EXPECT_EQ(Run("return Counter.Instance:Twice(1)"), "23");
    EXPECT_EQ(Run("return Counter.Instance:Describe()"), "counter=12");
    EXPECT_EQ(Run("return Counter.Instance.label"), "counter");
    EXPECT_EQ(Run("return Counter.version"), "3");
    // label was bound with a getter only, so writing it fails, unlike the field value, which is
    // written straight into the C++ object.
    EXPECT_NE(Run("Counter.Instance.label = 'x'").find("no writable member 'label'"),
              std::string::npos);
    EXPECT_NE(Run("Counter.version = 4").find("Counter.version is read-only"), std::string::npos)
        << Run("Counter.version = 4");
    EXPECT_EQ(Run("Counter.extra = 5; return Counter.extra"), "5");  // plain fields stay possible
    EXPECT_TRUE(Run("return Counter.Instance.nothing").empty());
    // '.' instead of ':' is an error, not a crash.
    EXPECT_NE(Run("return Counter.Instance.Add(2)").find("wrong number of arguments"),
              std::string::npos);
    // With '.' the first argument takes the place of the object, so 2 is checked as a Counter and
    // refused. With a single argument the count is already wrong.
    EXPECT_NE(Run("return Counter.Instance.Add(2, 3)").find("Counter expected, got number"),
              std::string::npos);

    // The single instance is looked up at every use: a new instance takes over, none is gone.
    Counter fresh;
    current = &fresh;
    // fresh starts at 0, so the result is 1. An object remembered from the earlier calls would
    // have given 13.
    EXPECT_EQ(Run("return Counter.Instance:Add(1)"), "1");
    current = nullptr;
    EXPECT_NE(Run("return Counter.Instance:Add(1)").find("Counter object has been destroyed"),
              std::string::npos);
}

TEST_F(LuaClassTest, StaticPropertiesReadAndWrite) {
    int level = 1;
    lua.Class("Settings")
        .StaticProperty(
            "level", [&level] { return level; }, [&level](int v) { level = v; });
    // One statement uses both directions: the getter reads 1, the setter stores 5, and the second
    // read goes through the getter again.
    EXPECT_EQ(Run("Settings.level = Settings.level + 4; return Settings.level"), "5");
    EXPECT_EQ(level, 5);
}

enum class Transport { HTTP = 1, SOCKET = 2 };

TEST_F(LuaClassTest, EnumerationsAreTablesOfIntegersAndBadValuesAreRefused) {
    // Registers the values under a Lua name that differs from the C++ type name. Error messages
    // use the Lua name and list the registered pairs.
    lua.Enum<Transport>("CommunicationType", {{"HTTP", 1}, {"SOCKET", 2}});
    lua.Class("Net").Static("Use", [](Transport t) { return static_cast<int>(t) * 10; });
    // In Lua "and" returns its second operand when the first is true, so this one result checks
    // the value of SOCKET and the subtype of HTTP.
    EXPECT_EQ(Run("return CommunicationType.SOCKET == 2 and math.type(CommunicationType.HTTP)"),
              "integer");
    EXPECT_EQ(Run("return Net.Use(CommunicationType.SOCKET)"), "20");
    EXPECT_NE(
        Run("return Net.Use(7)")
            .find("bad argument #1 (invalid CommunicationType value 7; valid: HTTP=1, SOCKET=2)"),
        std::string::npos)
        << Run("return Net.Use(7)");
}

TEST_F(LuaClassTest, UserdataKnowsWhenItsObjectIsGone) {
    auto widget = std::make_shared<Widget>();
    widget->name = "w1";
    lua.Class("Widget").Method<Widget>("Name", &Widget::Name);
    // Find hands out a weak pointer, so Lua doesn't own that widget. Make hands over a shared
    // pointer, which makes Lua an owner.
    lua.Class("Scene")
        .Static("Find", [&widget]() { return std::weak_ptr<Widget>(widget); })
        .Static("Make", [] { return std::make_shared<Widget>(Widget{"made"}); })
        .Static("NameOf", [](Widget& w) { return w.name; });

    // w is a global on purpose: the scripts below use the same userdata again after the C++ object
    // is gone.
    ASSERT_EQ(Run("w = Scene.Find(); return w:Name()"), "w1");
    EXPECT_EQ(Run("return Scene.NameOf(w)"), "w1");
    EXPECT_EQ(Run("return tostring(Scene.Find() == w)"), "true");
    // Drops the only owner, which expires the weak pointer behind w. Method calls and reference
    // parameters must then raise an error, while tostring still works.
    widget.reset();
    EXPECT_NE(Run("return w:Name()").find("Widget object has been destroyed"), std::string::npos);
    EXPECT_NE(Run("return Scene.NameOf(w)").find("Widget object has been destroyed"),
              std::string::npos);
    EXPECT_EQ(Run("return tostring(w)"), "Widget (destroyed)");
    // Lua's own reference keeps a shared object alive until it is collected.
    EXPECT_EQ(Run("m = Scene.Make(); collectgarbage(); return m:Name()"), "made");
    EXPECT_NE(Run("return Scene.NameOf({})").find("Widget expected, got table"), std::string::npos);
}

TEST_F(LuaClassTest, CppFailuresBecomeLuaErrorsAfterDestructorsRan) {
    lua.Class("Risky")
        .Static("Throw",
                [] {
                    // The exception has to destroy both locals before it becomes a Lua error. A
                    // Lua error raised by longjmp from inside this frame would skip their
                    // destructors and leave gAlive at 1.
                    Tracked alive;
                    std::vector<std::string> owned(10, "resource");
                    throw std::runtime_error("host failure");
                })
        .Static("CallBack", [](engine::LuaFunction f) {
            Tracked alive;
            // The failure arrives as a result with ok false, so this function runs on to its
            // normal return and alive is destroyed there.
            auto r = f.Call(1);  // a Lua error inside stays inside the protected call
            return r.ok ? std::string("ok") : std::string("caught");
        });
    const std::string thrown = Run("Risky.Throw()");
    EXPECT_NE(thrown.find("host failure"), std::string::npos) << thrown;
    EXPECT_EQ(gAlive, 0);
    EXPECT_EQ(Run("return Risky.CallBack(function(x) error('inner') end)"), "caught");
    EXPECT_EQ(Run("return Risky.CallBack(function(x) return x end)"), "ok");
    EXPECT_EQ(gAlive, 0);
    // pcall in the script sees the error as a normal Lua error.
    EXPECT_EQ(Run("local ok, e = pcall(Risky.Throw); return tostring(ok) .. ':' .. "
                  "tostring(e:find('host failure') ~= nil)"),
              "false:true");
}

}  // namespace
