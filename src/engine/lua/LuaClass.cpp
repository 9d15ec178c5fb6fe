/*
 * Publishes host classes in a Lua state and answers the scripts' accesses to them. LuaClass::Add
 * files an overload in a set held by the state's binding store and, for a new name, places one
 * closure in the class table or in a method, getter or setter table. Scripts reach that closure
 * directly or through the __index and __newindex handlers, and LuaDispatch then picks an overload
 * by argument count and types. Host objects travel as userdata boxes that own a LuaObjectRef and
 * carry a type key, which is also the registry key of their metatable.
 */
#include "engine/lua/LuaClass.h"

#include <string>

#include "engine/lua/LuaBindingStore.h"
#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"

namespace engine {
namespace detail {
namespace {

// Names the metatable shared by objects whose type had none when they were pushed; ToBox
// recognises them by it, as they have no __methods.
constexpr const char* kGenericObject = "gh.object";

// Integers and floats are told apart because overloads can differ in just that: (1, 2.5, "a") from
// slot 1 gives "integer, float, string".
std::string ArgTypes(lua_State* L, int from) {
    std::string text;
    for (int i = from; i <= lua_gettop(L); ++i) {
        if (!text.empty()) text += ", ";
        if (lua_type(L, i) == LUA_TNUMBER) {
            text += lua_isinteger(L, i) ? "integer" : "float";
        } else {
            text += luaL_typename(L, i);
        }
    }
    return text;
}

// The box owns its ref. Clearing the pointer makes a second run do nothing, and the other handlers
// read a null ref as a destroyed object.
int ObjectGc(lua_State* L) {
    auto* box = static_cast<LuaUserdataBox*>(lua_touserdata(L, 1));
    if (box != nullptr && box->ref != nullptr) {
        delete box->ref;
        box->ref = nullptr;
    }
    return 0;
}

int ObjectToString(lua_State* L) {
    auto* box = ToBox(L, 1);
    const std::string name = box ? ClassNameOf(L, box->typeKey) : "object";
    void* target = box && box->ref ? box->ref->Target() : nullptr;
    if (target == nullptr) {
        lua_pushfstring(L, "%s (destroyed)", name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", name.c_str(), target);
    }
    return 1;
}

// Two boxes may stand for one host object, so the targets are compared, not the userdata. The null
// test comes first: it proves `a` is set, and with equal targets `b` too, before their type keys
// are read.
int ObjectEq(lua_State* L) {
    auto* a = ToBox(L, 1);
    auto* b = ToBox(L, 2);
    void* ta = a && a->ref ? a->ref->Target() : nullptr;
    void* tb = b && b->ref ? b->ref->Target() : nullptr;
    lua_pushboolean(L, ta != nullptr && ta == tb && a->typeKey == b->typeKey);
    return 1;
}

// __index of objects (upvalue 1: the metatable): methods first, then property getters.
int ObjectIndex(lua_State* L) {
    lua_getfield(L, lua_upvalueindex(1), "__methods");
    lua_pushvalue(L, 2);
    // A method's closure is returned uncalled; the script then calls it with the object as first
    // argument.
    if (lua_rawget(L, -2) != LUA_TNIL) return 1;
    lua_getfield(L, lua_upvalueindex(1), "__getters");
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TNIL) return 1;  // nil: no such member
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);  // a bound getter; its errors propagate as Lua errors
    return 1;
}

// __newindex of objects (upvalue 1: the metatable).
int ObjectNewIndex(lua_State* L) {
    lua_getfield(L, lua_upvalueindex(1), "__setters");
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TNIL) {
        // luaL_tolstring pushes a text for a key of any type and leaves slot 2 unchanged. A
        // property with a getter but no setter ends here too.
        const char* key = luaL_tolstring(L, 2, nullptr);
        lua_getfield(L, lua_upvalueindex(1), "__name");
        return luaL_error(L, "%s has no writable member '%s'", lua_tostring(L, -1), key);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

// __index of class tables (upvalue 1: the class metatable): static property getters.
int StaticIndex(lua_State* L) {
    lua_getfield(L, lua_upvalueindex(1), "__getters");
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TNIL) return 1;
    lua_call(L, 0, 1);
    return 1;
}

// __newindex of class tables: static setters; read-only properties refuse; other keys are
// plain fields of the table.
int StaticNewIndex(lua_State* L) {
    lua_getfield(L, lua_upvalueindex(1), "__setters");
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_getfield(L, lua_upvalueindex(1), "__getters");
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) != LUA_TNIL) {
        const char* key = luaL_tolstring(L, 2, nullptr);
        lua_getfield(L, lua_upvalueindex(1), "__name");
        return luaL_error(L, "%s.%s is read-only", lua_tostring(L, -1), key);
    }
    // Drops the lookup leftovers so that table, key and value are slots 1 to 3. The raw store
    // keeps this handler from calling itself.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// `mt` must be an absolute index: the new table moves the top, so a relative one would point
// elsewhere.
void NewSubTable(lua_State* L, int mt, const char* field) {
    lua_newtable(L);
    lua_setfield(L, mt, field);
}

// Pushes the metatable of a type, creating it (named `name`) when absent.
void PushTypeMetatable(lua_State* L, const void* type, const std::string& name) {
    // The type key's address is the registry key. An existing metatable is kept with its first
    // name, even when another class binds the same type.
    lua_rawgetp(L, LUA_REGISTRYINDEX, type);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 9);  // sized for the nine fields below
    const int mt = lua_gettop(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, mt, "__name");
    NewSubTable(L, mt, "__methods");
    NewSubTable(L, mt, "__getters");
    NewSubTable(L, mt, "__setters");
    // Each handler gets the metatable as its upvalue, so it finds the member tables without a
    // registry lookup.
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, ObjectIndex, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, ObjectNewIndex, 1);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, ObjectGc);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, ObjectToString);
    lua_setfield(L, mt, "__tostring");
    lua_pushcfunction(L, ObjectEq);
    lua_setfield(L, mt, "__eq");
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, type);
}

// Pushes the class table `name` (a global, created when absent).
void PushClassTable(lua_State* L, const std::string& name) {
    // Raw access throughout, so a metatable set on the globals table cannot run script code or
    // hide the class. A global of this name that is not a table is replaced.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L, name.data(), name.size());
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, name.data(), name.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

// Pushes the metatable of the class table on top, creating it when absent.
void PushClassMetatable(lua_State* L, const std::string& name) {
    // Leaves both the class table and, above it, the metatable on the stack.
    const int cls = lua_gettop(L);
    if (lua_getmetatable(L, cls)) return;
    lua_createtable(L, 0, 5);  // sized for the five fields below
    const int mt = lua_gettop(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, mt, "__name");
    NewSubTable(L, mt, "__getters");
    NewSubTable(L, mt, "__setters");
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, StaticIndex, 1);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, StaticNewIndex, 1);
    lua_setfield(L, mt, "__newindex");
    lua_pushvalue(L, mt);
    lua_setmetatable(L, cls);
}

// The closure holds the set's address, so overloads added later are found without binding the name
// again.
void PushDispatch(lua_State* L, LuaOverloadSet& set) {
    lua_pushlightuserdata(L, &set);
    lua_pushcclosure(L, LuaDispatch, 1);
}

}  // namespace

std::string LuaOverloadSet::Name() const {
    std::string name = owner ? *owner : std::string();
    name += separator;
    name.append(member.data(), member.size());
    return name;
}

// The object in slot 1 of a method call is not counted: obj:op(1, 2) has three stack values but
// given = 2, to match the arity from MakeOverload.
int LuaOverloadSet::Dispatch(lua_State* L) const {
    const int given = lua_gettop(L) - (method ? 1 : 0);
    const LuaOverload* only = nullptr;
    int candidates = 0;
    const std::size_t count = Count();
    for (std::size_t i = 0; i < count; ++i) {
        if (At(i).arity != given) continue;
        if (++candidates == 1) only = &At(i);
    }
    try {
        // A single candidate is invoked without asking `matches`, so a wrong type is reported by
        // the argument read itself, which can name the argument, rather than as a missing
        // overload.
        if (candidates == 1) return only->invoke(L);
        for (std::size_t i = 0; i < count; ++i) {
            const LuaOverload& o = At(i);
            if (o.arity == given && o.matches(L)) return o.invoke(L);
        }
    } catch (const LuaArgError& e) {
        // Argument errors do not know which function was called, so the name is put in front here.
        // The two throws below stay outside the try because their texts already contain it.
        throw LuaArgError(Name() + ": " + e.what());
    }
    if (candidates == 0) {
        throw LuaArgError("wrong number of arguments to '" + Name() + "' (" +
                          std::to_string(given) + " given)");
    }
    throw LuaArgError("no overload of '" + Name() + "' takes (" + ArgTypes(L, method ? 2 : 1) +
                      ")");
}

int LuaDispatch(lua_State* L) {
    const auto* set = static_cast<const LuaOverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    return LuaBorder(L, [&]() -> int { return set->Dispatch(L); });
}

// A null ref becomes nil. Otherwise the box takes ownership, and ObjectGc deletes the ref when Lua
// collects the userdata.
void PushObject(lua_State* L, const void* typeKey, std::unique_ptr<LuaObjectRef> ref) {
    if (!ref) {
        lua_pushnil(L);
        return;
    }
    auto* box = static_cast<LuaUserdataBox*>(lua_newuserdata(L, sizeof(LuaUserdataBox)));
    box->ref = ref.release();
    box->typeKey = typeKey;
    lua_rawgetp(L, LUA_REGISTRYINDEX, typeKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        // True only when the metatable is created now; later calls get the existing one, already
        // filled.
        if (luaL_newmetatable(L, kGenericObject)) {
            lua_pushcfunction(L, ObjectGc);
            lua_setfield(L, -2, "__gc");
            lua_pushcfunction(L, ObjectToString);
            lua_setfield(L, -2, "__tostring");
        }
    }
    // Set last: Lua marks a userdata for finalization here, if the metatable has __gc by then, and
    // the box is already filled.
    lua_setmetatable(L, -2);
}

LuaUserdataBox* ToBox(lua_State* L, int index) {
    // Light userdata have another type tag and no box behind them, so they are refused here.
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    // Only our own userdata carry __methods or the generic name.
    lua_getfield(L, -1, "__name");
    const char* name = lua_tostring(L, -1);
    lua_getfield(L, -2, "__methods");
    const bool ours =
        lua_istable(L, -1) || (name != nullptr && std::string(name) == kGenericObject);
    lua_pop(L, 3);
    return ours ? static_cast<LuaUserdataBox*>(lua_touserdata(L, index)) : nullptr;
}

// The text is copied before the pops, so the result does not depend on the Lua string. A type
// without a metatable is called "object".
std::string ClassNameOf(lua_State* L, const void* typeKey) {
    std::string name = "object";
    lua_rawgetp(L, LUA_REGISTRYINDEX, typeKey);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__name");
        if (const char* s = lua_tostring(L, -1)) name = s;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name;
}

// `index` is a stack slot, so in a method call the object is #1 and the first argument #2. A bound
// object is reported by its class name, not as "userdata".
void ThrowArgError(lua_State* L, int index, const char* expected) {
    std::string got;
    if (lua_type(L, index) == LUA_TNONE) {
        got = "no value";
    } else if (auto* box = ToBox(L, index)) {
        got = ClassNameOf(L, box->typeKey);
    } else {
        got = luaL_typename(L, index);
    }
    throw LuaArgError("bad argument #" + std::to_string(index) + " (" + expected +
                      " expected, got " + got + ")");
}

}  // namespace detail

// The name is stored even when the state has no lua_State; the global table then is not created.
// An existing table is reused, so several handles can extend one class.
LuaClass::LuaClass(LuaState& state, std::string_view name)
    : state_(state), name_(&state.Bindings().ClassName(name)) {
    if (lua_State* L = state_.L()) {
        LuaStackGuard guard(L);
        detail::PushClassTable(L, *name_);
    }
}

void LuaClass::Add(detail::LuaMemberKind kind, const void* type, std::string_view member,
                   detail::LuaOverload overload) {
    using Kind = detail::LuaMemberKind;
    lua_State* L = state_.L();
    if (L == nullptr) return;
    // Class-level names belong to the class (one stored name per class), object members to
    // the host type, whichever class binds them.
    const bool objectMember = kind == Kind::Method || kind == Kind::Getter || kind == Kind::Setter;
    // Two classes that bind the same member of one host type therefore share a set, and its owner
    // stays the class that came first.
    const void* scope = objectMember ? type : static_cast<const void*>(name_);
    bool created = false;
    detail::LuaOverloadSet& set = state_.Bindings().Set(scope, kind, member, created);
    // Added before the early return, since a later overload needs nothing more than its place in
    // the set.
    set.Add(std::move(overload));
    if (!created) return;  // the name's closure is in place already
    set.owner = name_;
    set.separator = kind == Kind::Method ? ':' : '.';
    set.method = objectMember;

    LuaStackGuard guard(L);
    switch (kind) {
        case Kind::Static:
            detail::PushClassTable(L, *name_);
            break;
        case Kind::StaticGetter:
        case Kind::StaticSetter:
            detail::PushClassTable(L, *name_);
            detail::PushClassMetatable(L, *name_);
            lua_getfield(L, -1, kind == Kind::StaticGetter ? "__getters" : "__setters");
            break;
        case Kind::Method:
        case Kind::Getter:
        case Kind::Setter:
            detail::PushTypeMetatable(L, type, *name_);
            lua_getfield(L, -1,
                         kind == Kind::Method   ? "__methods"
                         : kind == Kind::Getter ? "__getters"
                                                : "__setters");
            break;
    }
    lua_pushlstring(L, member.data(), member.size());
    detail::PushDispatch(L, set);
    // Raw, so a static operation lands in the class table itself without passing through
    // StaticNewIndex. The table written to is below the name and the closure, hence -3.
    lua_rawset(L, -3);
}

// The object is stored as a plain field of the class table, so reading it calls no getter. Without
// a lua_State the ref is simply destroyed on return.
void LuaClass::SetStaticObject(std::string_view prop, const void* type,
                               std::unique_ptr<LuaObjectRef> ref) {
    lua_State* L = state_.L();
    if (L == nullptr) return;
    LuaStackGuard guard(L);
    detail::PushClassTable(L, *name_);
    lua_pushlstring(L, prop.data(), prop.size());
    detail::PushObject(L, type, std::move(ref));
    lua_rawset(L, -3);
}

// Must run before objects of the type are pushed: PushObject chooses the metatable at that moment,
// and an earlier object keeps the generic one.
void LuaClass::BindTypeKey(const void* type) {
    lua_State* L = state_.L();
    if (L == nullptr) return;
    LuaStackGuard guard(L);
    detail::PushTypeMetatable(L, type, *name_);
}

}  // namespace engine
