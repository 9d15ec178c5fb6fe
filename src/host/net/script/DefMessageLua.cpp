// DefMessage <-> Lua tables: the script side of script messages. Works on the raw Lua stack
// (raw access only, so no script code runs and no Lua error can be raised here) and wraps
// the finished table in an engine::LuaTable.
#include <lua5.3/lua.hpp>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaStackTable.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "host/logging/_l.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/MessagePool.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {

using W = WireFormat;

// The length is passed explicitly, so zero bytes inside the string survive.
void PushString(lua_State* L, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
}

// The key strings of a schema as a Lua array of the state: names[i] is the name of field i
// (1-based, in Fields() order), names[n + 1] is "msgId" and names[n + 2] is "ver" (n fields).
// Built once per state and field list, and kept in a registry table by message id with the
// list's stamp in names[0]: a key is then pushed with one array read, where pushing the C
// string looks it up in Lua's string cache (strlen and strcmp) every time.
constexpr int kMsgIdSlot = 1;  // past the fields
// For a schema of three fields, names[4] is "msgId" and names[5] is "ver".
constexpr int kVerSlot = 2;

// Leaves exactly one new value on the stack, the names array, and returns its absolute index. The
// caller has to remove it, and the index holds only while nothing beneath it is removed.
int PushFieldNames(lua_State* L, const MessageInfo& info) {
    // Only the address matters: it is unique in the process, so it cannot collide with another
    // registry key.
    static const char kCacheKey = 0;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCacheKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        // Storing in the registry pops a value, so a copy is stored and the cache table itself
        // stays on the stack.
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kCacheKey);
    }
    const auto stamp = static_cast<lua_Integer>(info.FieldsStamp());
    if (lua_rawgeti(L, -1, info.msgId) == LUA_TTABLE) {
        // The read pushes a value whether or not the stamp matches, hence the unconditional pop
        // that follows. A different stamp means the field list under this id has changed, and the
        // array is built again.
        const bool current = lua_rawgeti(L, -1, 0) == LUA_TNUMBER && lua_tointeger(L, -1) == stamp;
        lua_pop(L, 1);
        if (current) {
            // Takes the cache table out from under the array, so both ways out of this function
            // leave the same stack.
            lua_remove(L, -2);
            return lua_gettop(L);
        }
    }
    // Drops whatever was found in place of a current array: nil or an outdated one.
    lua_pop(L, 1);
    const auto& fields = info.Fields();
    const auto n = static_cast<lua_Integer>(fields.size());
    // The one hash slot is for names[0], since index 0 lies outside a Lua array part.
    lua_createtable(L, static_cast<int>(n) + kVerSlot, 1);
    for (lua_Integer i = 0; i < n; ++i) {
        PushString(L, fields[static_cast<size_t>(i)].name);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushliteral(L, "msgId");
    lua_rawseti(L, -2, n + kMsgIdSlot);
    lua_pushliteral(L, "ver");
    lua_rawseti(L, -2, n + kVerSlot);
    lua_pushinteger(L, stamp);
    lua_rawseti(L, -2, 0);
    // The copy goes into the cache, replacing an outdated array if there was one; the original is
    // the result.
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, info.msgId);
    lua_remove(L, -2);
    return lua_gettop(L);
}

// `names`: the stack index of info's PushFieldNames array, or 0 to look it up here.
void PushMessage(lua_State* L, const Message& msg, int depth, MessageInfoPtr info = nullptr,
                 int extraFields = 0, int names = 0);

// Pushes exactly one value for every type code. A null `v`, or a value of another type than the
// schema states, gives the default: an empty table for arrays, lists and objects, otherwise the
// field's default string or number.
void PushFieldValue(lua_State* L, const MessageFieldInfo& f, const MsgValue* v, int depth) {
    switch (f.fieldTag) {
        case W::STRING_ARRAY: {
            const auto* list = v ? std::get_if<std::vector<std::string>>(v) : nullptr;
            lua_createtable(L, list ? static_cast<int>(list->size()) : 0, 0);
            if (list) {
                for (size_t i = 0; i < list->size(); ++i) {
                    PushString(L, (*list)[i]);
                    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
                }
            }
            return;
        }
        case W::INT_ARRAY: {
            const auto* list = v ? std::get_if<std::vector<std::int32_t>>(v) : nullptr;
            lua_createtable(L, list ? static_cast<int>(list->size()) : 0, 0);
            if (list) {
                for (size_t i = 0; i < list->size(); ++i) {
                    lua_pushinteger(L, (*list)[i]);
                    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
                }
            }
            return;
        }
        case W::LIST: {
            const auto* list = v ? std::get_if<std::vector<MessagePtr>>(v) : nullptr;
            lua_createtable(L, list ? static_cast<int>(list->size()) : 0, 0);
            if (list) {
                // The absolute index is kept because names arrays come and go above the table
                // while the elements are added.
                const int table = lua_gettop(L);
                lua_Integer k = 0;
                MessageInfoPtr cached;  // elements share a schema: look it up once
                int names = 0;
                for (const auto& element : *list) {
                    // Null elements are left out and `k` counts only those written, so the Lua
                    // array has no holes: a, null, b become entries 1 and 2.
                    if (!element) continue;
                    if (!cached || cached->msgId != element->MsgId) {
                        cached = MessageMgr::Instance().Get(element->MsgId);
                        // Removes the names array of the previous schema before the next one is
                        // pushed; otherwise a list of mixed ids would grow the stack with each
                        // change.
                        lua_settop(L, table);
                        names = cached ? PushFieldNames(L, *cached) : 0;
                    }
                    // A names index other than 0 tells PushMessage that the array belongs to this
                    // loop, so it stays in place for the next element.
                    PushMessage(L, *element, depth + 1, cached, 0, names);
                    lua_rawseti(L, table, ++k);
                }
                lua_settop(L, table);
            }
            return;
        }
        case W::OBJECT: {
            const auto* nested = v ? std::get_if<MessagePtr>(v) : nullptr;
            if (nested && *nested) {
                PushMessage(L, **nested, depth + 1);
            } else {
                lua_newtable(L);
            }
            return;
        }
        case W::STRING: {
            const auto* s = v ? std::get_if<std::string>(v) : nullptr;
            PushString(L, s ? *s : f.defaultSVal);
            return;
        }
        case W::INT:
        case W::SYINT:
        case W::LONG: {
            if (v) {
                if (auto* i = std::get_if<std::int32_t>(v)) {
                    lua_pushinteger(L, *i);
                    return;
                }
                if (auto* l = std::get_if<std::int64_t>(v)) {
                    lua_pushinteger(L, *l);
                    return;
                }
            }
            lua_pushinteger(L, f.defaultIVal);
            return;
        }
        default:
            // Setting a key to nil in the new table simply leaves the key absent.
            lua_pushnil(L);
            return;
    }
}

// Pushes the table of any message: a script message from its map, a built-in through its
// members. Always pushes exactly one table.
void PushMessage(lua_State* L, const Message& msg, int depth, MessageInfoPtr info, int extraFields,
                 int names) {
    const ValueMap* values = msg.Values();
    // A missing map is ambiguous by itself: a built-in message keeps its fields in members, while
    // a script message without a map has no fields set. AsDef tells the two apart.
    const bool script = const_cast<Message&>(msg).AsDef() != nullptr;
    // Such a message becomes a table with "msgId" alone, so no schema is looked up and a missing
    // one is not logged.
    const bool empty = script && values == nullptr;
    if (!info && !empty) info = MessageMgr::Instance().Get(msg.MsgId);
    // Sized for "msgId" and every field up front: growing a table rehashes it.
    const int fieldCount = info ? static_cast<int>(info->Fields().size()) : 0;
    // Asked for again at each nested level, since every level keeps its names array, its table and
    // a key on the stack while it descends.
    lua_checkstack(L, 8);
    // The array is fetched only when fields will really be written. Beyond the nesting limit the
    // table gets no more than its "msgId".
    const bool ownNames = names == 0 && info && !empty && depth <= Message::kMaxNesting;
    if (ownNames) names = PushFieldNames(L, *info);
    // With five fields and two extra ones this asks for 5 + 1 + 2 = 8 entries, so keys added later
    // by the caller need no rehash either.
    lua_createtable(L, 0, fieldCount + 1 + std::max(extraFields, 0));
    if (names != 0) {
        lua_rawgeti(L, names, fieldCount + kMsgIdSlot);
    } else {
        lua_pushliteral(L, "msgId");
    }
    lua_pushinteger(L, msg.MsgId);
    lua_rawset(L, -3);
    // From here on the finished or partial table is on top, so each early return keeps the promise
    // of exactly one pushed table.
    if (empty) return;
    if (!info) {
        _l::e("conv lua can't find msgId:{0}", msg.MsgId);
        return;
    }
    if (depth > Message::kMaxNesting) {
        _l::e("消息体[{0}]嵌套过深", msg.MsgId);
        return;
    }
    lua_Integer slot = 0;
    for (const auto& f : info->Fields()) {
        // A fresh table: a raw set is what lua_setfield would do.
        lua_rawgeti(L, names, ++slot);
        if (script) {
            PushFieldValue(L, f, values->Find(f.name), depth);
        } else {
            const MsgValue v = f.GetValue(const_cast<Message*>(&msg));
            // A null value is passed on as a null pointer, so PushFieldValue applies the field's
            // default as it does for a key missing from a script message.
            PushFieldValue(L, f, IsNull(v) ? nullptr : &v, depth);
        }
        lua_rawset(L, -3);
    }
    // The array lies just below the table; removing it leaves the table as the only thing added.
    if (ownNames) lua_remove(L, names);
}

// Lua itself converts integers, floats with a whole value and strings that spell one. Other floats
// are cut toward zero here, 3.7 to 3 and -3.7 to -3, while the string "3.7" gives 0.
std::int64_t ToInteger(lua_State* L, int idx) {
    int isnum = 0;
    const lua_Integer i = lua_tointegerx(L, idx, &isnum);
    if (isnum) return i;
    if (lua_type(L, idx) == LUA_TNUMBER) {
        const lua_Number n = lua_tonumber(L, idx);
        // Casting a double outside the 64-bit range is undefined in C++, so such numbers,
        // infinities and NaN fall through to 0. The limits are plus and minus 2 to the power 63.
        if (std::isfinite(n) && n > -9.2233720368547758e18 && n < 9.2233720368547758e18)
            return static_cast<std::int64_t>(n);
    }
    return 0;  // not a number: the binding reads 0
}

// Real strings are copied with their full length. Numbers take a separate path because
// lua_tolstring would turn the number on the stack into a string in place. Booleans, tables and
// nil give an empty string.
std::string ToString(lua_State* L, int idx) {
    const int type = lua_type(L, idx);
    if (type == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        return std::string(s, len);
    }
    if (type == LUA_TNUMBER) return engine::LuaValue::FromStack(L, idx).AsString();
    return "";
}

// The array part of the value at `v` (none unless it is a table), each element converted by
// `read`, in a list from the thread's cache.
template <typename T, typename Read>
std::vector<T> ArrayFromTable(lua_State* L, int v, Read read) {
    // The raw length ignores metamethods, and a value that is no table counts as empty. Elements
    // of the wrong type are converted by `read`, not skipped, so positions are kept.
    const size_t n = lua_istable(L, v) ? lua_rawlen(L, v) : 0;
    auto out = pool::ListCache<T>::Take(n);
    for (size_t k = 1; k <= n; ++k) {
        lua_rawgeti(L, v, static_cast<lua_Integer>(k));
        out.push_back(read(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

// `names`: the stack index of the schema's PushFieldNames array, or 0 to look it up here.
void FillFromTable(lua_State* L, int table, DefMessage& msg, int depth,
                   const MessageInfo* info = nullptr, int names = 0);

// A nested message of `msgId` from the table at `table`; `info` and `names` as FillFromTable's
// (both may be absent).
std::shared_ptr<DefMessage> NestedFromTable(lua_State* L, int table, std::int32_t msgId, int depth,
                                            const MessageInfo* info = nullptr, int names = 0) {
    // With the array at hand the key is one array read; without it the literal is pushed, and the
    // lookup below is the same either way.
    if (names != 0 && info != nullptr) {
        lua_rawgeti(L, names, static_cast<lua_Integer>(info->Fields().size()) + kVerSlot);
    } else {
        lua_pushliteral(L, "ver");
    }
    // A table without "ver" gets version 1; one whose "ver" is not a number gets 0 from ToInteger.
    std::int32_t ver = 1;
    if (lua_rawget(L, table) != LUA_TNIL) ver = static_cast<std::int32_t>(ToInteger(L, -1));
    lua_pop(L, 1);
    auto nested = MakeDefMessage(msgId, ver);
    FillFromTable(L, table, *nested, depth + 1, info, names);
    return nested;
}

// Copies the fields named by the schema from the Lua table into the message and leaves the stack
// as it was. `table` must be an absolute index, because values are pushed before it is used. Keys
// the schema does not know are ignored, and without a schema the message stays unchanged.
void FillFromTable(lua_State* L, int table, DefMessage& msg, int depth, const MessageInfo* known,
                   int names) {
    // Keeps the schema alive while the raw pointer `info` is in use. When the schema is passed in,
    // the caller has to hold it for the whole call.
    MessageInfoPtr held;
    const MessageInfo* info = known;
    if (info == nullptr) {
        held = MessageMgr::Instance().Get(msg.MsgId);
        info = held.get();
        names = 0;  // looked up with the schema
    }
    if (info == nullptr) return;
    if (depth > Message::kMaxNesting) {
        _l::e("消息体[{0}]嵌套过深", msg.MsgId);
        return;
    }
    // Created even if the table holds none of the fields, so the message then counts as having an
    // empty map, not as having none.
    if (!msg.values) msg.values.emplace();
    msg.values->Reserve(info->Fields().size());
    lua_checkstack(L, 8);
    const bool ownNames = names == 0;
    if (ownNames) names = PushFieldNames(L, *info);
    lua_Integer slot = 0;
    for (const auto& f : info->Fields()) {
        lua_rawgeti(L, names, ++slot);
        // An absent key leaves the field as it was, so a value set earlier survives. Only nil
        // counts as absent: false in an integer field is stored as 0.
        if (lua_rawget(L, table) == LUA_TNIL) {
            lua_pop(L, 1);
            continue;
        }
        const int v = lua_gettop(L);
        switch (f.fieldTag) {
            case W::INT:
            case W::SYINT:
                msg.values->Set(f.name, static_cast<std::int32_t>(ToInteger(L, v)));
                break;
            case W::LONG:
                msg.values->Set(f.name, ToInteger(L, v));
                break;
            case W::STRING:
                msg.values->Set(f.name, ToString(L, v));
                break;
            case W::STRING_ARRAY:
                msg.values->Set(f.name, ArrayFromTable<std::string>(L, v, ToString));
                break;
            case W::INT_ARRAY:
                msg.values->Set(f.name, ArrayFromTable<std::int32_t>(L, v, [](lua_State* s, int i) {
                                    return static_cast<std::int32_t>(ToInteger(s, i));
                                }));
                break;
            case W::OBJECT:
                // A value that is not a table leaves the field unset, unlike a list, which is then
                // stored empty.
                if (lua_istable(L, v)) {
                    // Held in a local variable because NestedFromTable receives only the raw
                    // pointer.
                    const MessageInfoPtr nested = MessageMgr::Instance().Get(f.msgId);
                    const int nestedNames = nested ? PushFieldNames(L, *nested) : 0;
                    msg.values->Set(f.name, MessagePtr(NestedFromTable(L, v, f.msgId, depth,
                                                                       nested.get(), nestedNames)));
                }
                break;
            case W::LIST: {
                const size_t count = lua_istable(L, v) ? lua_rawlen(L, v) : 0;
                auto list = pool::ListCache<MessagePtr>::Take(count);
                if (lua_istable(L, v)) {
                    const auto n = static_cast<lua_Integer>(count);
                    const MessageInfoPtr nested = MessageMgr::Instance().Get(f.msgId);
                    // Pushed once above the list's table and shared by all elements, instead of
                    // being looked up for each.
                    const int nestedNames = nested ? PushFieldNames(L, *nested) : 0;
                    for (lua_Integer k = 1; k <= n; ++k) {
                        lua_rawgeti(L, v, k);
                        // Elements that are not tables are skipped, so the result can be shorter
                        // than the Lua array: two tables with a number between them give two
                        // messages.
                        if (lua_istable(L, -1))
                            list.push_back(NestedFromTable(L, lua_gettop(L), f.msgId, depth,
                                                           nested.get(), nestedNames));
                        lua_pop(L, 1);
                    }
                }
                msg.values->Set(f.name, std::move(list));
                break;
            }
            default:
                break;  // only codes 0..7 can be registered
        }
        // Drops the field's value together with any names array pushed above it, so each field
        // starts from the same stack height.
        lua_settop(L, v - 1);
    }
    if (ownNames) lua_remove(L, names);
}

// Turns an incoming message into a Lua table and hands it to `target`. `fn` serves only to find
// the Lua state; if it is missing or has no state, the message is not delivered.
void Deliver(const std::shared_ptr<engine::LuaFunction>& fn,
             const std::function<void(const engine::LuaTable&)>& target, const MessagePtr& data) {
    if (!data || !target) return;
    engine::LuaState* state = fn ? fn->State() : nullptr;
    if (state == nullptr) return;
    engine::LuaTable table;
    if (DefMessage* def = data->AsDef()) {
        // The exact type is compared, so a class derived from NoticeMssage would not match and,
        // like other built-in messages, ends in the plain return.
        table = def->ConvLua(*state, false);
    } else if (const Message& msg = *data; typeid(msg) == typeid(NoticeMssage)) {
        const auto& notice = static_cast<const NoticeMssage&>(*data);
        table = state->NewTable(0, 3);
        table.Set("msgId", notice.MsgId);
        table.Set("code", notice.code);
        table.Set("description", notice.description);
    } else {
        return;
    }
    target(table);
}

}  // namespace

engine::LuaTable DefMessage::ConvLua(engine::LuaState& state, bool /*setId*/,
                                     int extraFields) const {
    lua_State* L = state.L();
    if (L == nullptr) return {};
    engine::LuaStackGuard guard(L);
    PushMessage(L, *this, 0, nullptr, extraFields);
    // The reference is taken from the top of the stack before the guard goes out of scope, so the
    // table outlives its stack slot.
    return engine::LuaTable(engine::LuaRef::FromStack(L, -1));
}

// Leaves the table on top of the stack for the caller, who may add keys to it; `extraFields`
// reserves room for them. No reference is made.
void DefMessage::PushLua(lua_State* L, int extraFields) const {
    PushMessage(L, *this, 0, nullptr, extraFields);
}

void DefMessage::ConvCsharp(const engine::LuaTable& msg) {
    lua_State* L = msg.Ref().MainThread();
    if (L == nullptr) return;
    engine::LuaStackGuard guard(L);
    msg.Ref().Push(L);
    // Checked after the push because the reference decides what arrives on the stack; anything but
    // a table leaves the message untouched.
    if (!lua_istable(L, -1)) return;
    FillFromTable(L, lua_gettop(L), *this, 0);
}

void DefMessage::ConvCsharp(const engine::LuaStackTable& msg) {
    lua_State* L = msg.State();
    if (L == nullptr) return;
    engine::LuaStackGuard guard(L);
    // The table is already on the stack and is read where it lies, so no push is needed here.
    FillFromTable(L, msg.Index(), *this, 0);
}

// The lambdas share the function through a shared_ptr and capture no pointer to this message, so
// they stay usable after it is gone and form no ownership cycle with it.
void DefMessage::SetCallback(const engine::LuaFunction& callBack) {
    luaCallback_ = std::make_shared<engine::LuaFunction>(callBack);
    LuaResponseCallback = [fn = luaCallback_](const engine::LuaTable& table) { fn->Call(table); };
    // `target` is a copy taken now. Assigning another LuaResponseCallback later changes what
    // callback() runs, but not what this ResponseCallback runs.
    ResponseCallback = [fn = luaCallback_, target = LuaResponseCallback](const MessagePtr& data) {
        Deliver(fn, target, data);
    };
}

void DefMessage::callback(const MessagePtr& msgData) {
    Deliver(luaCallback_, LuaResponseCallback, msgData);
}

}  // namespace host
