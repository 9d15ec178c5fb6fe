// DefMessage <-> Lua tables: the script side of script messages. Works on the raw Lua stack
// (raw access only, so no script code runs and no Lua error can be raised here) and wraps
// the finished table in an engine::LuaTable.
#include <lua5.3/lua.hpp>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "host/logging/_l.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace host {
namespace {

using W = WireFormat;

void PushString(lua_State* L, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
}

void PushMessage(lua_State* L, const Message& msg, int depth, MessageInfoPtr info = nullptr,
                 int extraFields = 0);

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
                lua_Integer k = 0;
                MessageInfoPtr cached;  // elements share a schema: look it up once
                for (const auto& element : *list) {
                    if (!element) continue;
                    if (!cached || cached->msgId != element->MsgId)
                        cached = MessageMgr::Instance().Get(element->MsgId);
                    PushMessage(L, *element, depth + 1, cached);
                    lua_rawseti(L, -2, ++k);
                }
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
            lua_pushnil(L);
            return;
    }
}

// Pushes the table of any message: a script message from its map, a built-in through its
// members. Always pushes exactly one table.
void PushMessage(lua_State* L, const Message& msg, int depth, MessageInfoPtr info,
                 int extraFields) {
    const ValueMap* values = msg.Values();
    const bool script = const_cast<Message&>(msg).AsDef() != nullptr;
    if (!info && !(script && values == nullptr)) info = MessageMgr::Instance().Get(msg.MsgId);
    // Sized for "msgId" and every field up front: growing a table rehashes it.
    const int fieldCount = info ? static_cast<int>(info->Fields().size()) : 0;
    lua_createtable(L, 0, fieldCount + 1 + std::max(extraFields, 0));
    lua_pushliteral(L, "msgId");
    lua_pushinteger(L, msg.MsgId);
    lua_rawset(L, -3);
    if (script && values == nullptr) return;
    if (!info) {
        _l::e("conv lua can't find msgId:{0}", msg.MsgId);
        return;
    }
    if (depth > Message::kMaxNesting) {
        _l::e("消息体[{0}]嵌套过深", msg.MsgId);
        return;
    }
    lua_checkstack(L, 8);
    for (const auto& f : info->Fields()) {
        // A fresh table: a raw set is what lua_setfield would do. The schema's name strings stay
        // put, so Lua's string cache finds them by address without hashing them again.
        engine::PushText(L, f.name);
        if (script) {
            PushFieldValue(L, f, values->Find(f.name), depth);
        } else {
            const MsgValue v = f.GetValue(const_cast<Message*>(&msg));
            PushFieldValue(L, f, IsNull(v) ? nullptr : &v, depth);
        }
        lua_rawset(L, -3);
    }
}

std::int64_t ToInteger(lua_State* L, int idx) {
    int isnum = 0;
    const lua_Integer i = lua_tointegerx(L, idx, &isnum);
    if (isnum) return i;
    if (lua_type(L, idx) == LUA_TNUMBER) {
        const lua_Number n = lua_tonumber(L, idx);
        if (std::isfinite(n) && n > -9.2233720368547758e18 && n < 9.2233720368547758e18)
            return static_cast<std::int64_t>(n);
    }
    return 0;  // not a number: the binding reads 0
}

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

void FillFromTable(lua_State* L, int table, DefMessage& msg, int depth,
                   const MessageInfo* info = nullptr);

std::shared_ptr<DefMessage> NestedFromTable(lua_State* L, int table, std::int32_t msgId, int depth,
                                            const MessageInfo* info = nullptr) {
    lua_pushliteral(L, "ver");
    std::int32_t ver = 1;
    if (lua_rawget(L, table) != LUA_TNIL) ver = static_cast<std::int32_t>(ToInteger(L, -1));
    lua_pop(L, 1);
    auto nested = std::make_shared<DefMessage>(msgId, ver);
    FillFromTable(L, table, *nested, depth + 1, info);
    return nested;
}

void FillFromTable(lua_State* L, int table, DefMessage& msg, int depth, const MessageInfo* known) {
    MessageInfoPtr held;
    const MessageInfo* info = known;
    if (info == nullptr) {
        held = MessageMgr::Instance().Get(msg.MsgId);
        info = held.get();
    }
    if (info == nullptr) return;
    if (depth > Message::kMaxNesting) {
        _l::e("消息体[{0}]嵌套过深", msg.MsgId);
        return;
    }
    if (!msg.values) msg.values.emplace();
    msg.values->Reserve(info->Fields().size());
    lua_checkstack(L, 8);
    for (const auto& f : info->Fields()) {
        engine::PushText(L, f.name);  // found by address in Lua's string cache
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
            case W::INT_ARRAY: {
                std::vector<std::string> strings;
                std::vector<std::int32_t> ints;
                if (lua_istable(L, v)) {
                    const auto n = static_cast<lua_Integer>(lua_rawlen(L, v));
                    if (f.fieldTag == W::STRING_ARRAY) {
                        strings.reserve(static_cast<size_t>(n));
                    } else {
                        ints.reserve(static_cast<size_t>(n));
                    }
                    for (lua_Integer k = 1; k <= n; ++k) {
                        lua_rawgeti(L, v, k);
                        if (f.fieldTag == W::STRING_ARRAY) {
                            strings.push_back(ToString(L, -1));
                        } else {
                            ints.push_back(static_cast<std::int32_t>(ToInteger(L, -1)));
                        }
                        lua_pop(L, 1);
                    }
                }
                if (f.fieldTag == W::STRING_ARRAY) {
                    msg.values->Set(f.name, std::move(strings));
                } else {
                    msg.values->Set(f.name, std::move(ints));
                }
                break;
            }
            case W::OBJECT:
                if (lua_istable(L, v))
                    msg.values->Set(f.name, MessagePtr(NestedFromTable(L, v, f.msgId, depth)));
                break;
            case W::LIST: {
                std::vector<MessagePtr> list;
                if (lua_istable(L, v)) {
                    const auto n = static_cast<lua_Integer>(lua_rawlen(L, v));
                    const MessageInfoPtr nested = MessageMgr::Instance().Get(f.msgId);
                    list.reserve(static_cast<size_t>(n));
                    for (lua_Integer k = 1; k <= n; ++k) {
                        lua_rawgeti(L, v, k);
                        if (lua_istable(L, -1))
                            list.push_back(
                                NestedFromTable(L, lua_gettop(L), f.msgId, depth, nested.get()));
                        lua_pop(L, 1);
                    }
                }
                msg.values->Set(f.name, std::move(list));
                break;
            }
            default:
                break;  // only codes 0..7 can be registered
        }
        lua_settop(L, v - 1);
    }
}

void Deliver(const std::shared_ptr<engine::LuaFunction>& fn,
             const std::function<void(const engine::LuaTable&)>& target, const MessagePtr& data) {
    if (!data || !target) return;
    engine::LuaState* state = fn ? fn->State() : nullptr;
    if (state == nullptr) return;
    engine::LuaTable table;
    if (DefMessage* def = data->AsDef()) {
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
    return engine::LuaTable(engine::LuaRef::FromStack(L, -1));
}

void DefMessage::PushLua(lua_State* L, int extraFields) const {
    PushMessage(L, *this, 0, nullptr, extraFields);
}

void DefMessage::ConvCsharp(const engine::LuaTable& msg) {
    lua_State* L = msg.Ref().MainThread();
    if (L == nullptr) return;
    engine::LuaStackGuard guard(L);
    msg.Ref().Push(L);
    if (!lua_istable(L, -1)) return;
    FillFromTable(L, lua_gettop(L), *this, 0);
}

void DefMessage::SetCallback(const engine::LuaFunction& callBack) {
    luaCallback_ = std::make_shared<engine::LuaFunction>(callBack);
    LuaResponseCallback = [fn = luaCallback_](const engine::LuaTable& table) { fn->Call(table); };
    ResponseCallback = [fn = luaCallback_, target = LuaResponseCallback](const MessagePtr& data) {
        Deliver(fn, target, data);
    };
}

void DefMessage::callback(const MessagePtr& msgData) {
    Deliver(luaCallback_, LuaResponseCallback, msgData);
}

}  // namespace host
