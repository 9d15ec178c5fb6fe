#pragma once
// The message of the Lua scripts: fields live in a name -> value map described by a
// script-registered schema, and convert to and from Lua tables.
//
// ConvLua, ConvCsharp and callback touch the Lua state and belong to the main thread; the
// rest follows Message (built on one thread, then handed on).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/net/protocol/Message.h"

struct lua_State;

namespace engine {
class LuaState;
class LuaTable;
class LuaStackTable;
class LuaFunction;
}  // namespace engine

namespace host {

class DefMessage : public Message {
public:
    DefMessage() : Message(0, 1) {}
    // Initialised: id, version and an empty value map.
    DefMessage(std::int32_t msgId, std::int32_t ver) { init(msgId, ver); }

    void init(std::int32_t msgId, std::int32_t ver) override;
    std::string ToString() const override;
    ValueMap* Values() override { return values ? &*values : nullptr; }
    DefMessage* AsDef() override { return this; }

    // Created by init; absent before.
    std::optional<ValueMap> values;
    // The Lua callback of the response (see SetCallback).
    std::function<void(const engine::LuaTable&)> LuaResponseCallback;

    // Accessors; a value of another kind is logged and gives the default.
    const MsgValue* Get(const std::string& name) const;
    std::int32_t GetI(const std::string& name) const;
    std::string GetS(const std::string& name) const;
    std::shared_ptr<DefMessage> GetObj(const std::string& name) const;
    const std::vector<MessagePtr>* GetList(const std::string& name) const;
    // Stores a value under `name` (creating the map when absent).
    void Set(const std::string& name, MsgValue value);

    // A new Lua table in `state` with "msgId" and each schema field by name (defaults for
    // absent ones); an invalid table when the state is closed. `setId` has no effect.
    // `extraFields` sizes the table for that many more keys the caller adds (no rehash then).
    engine::LuaTable ConvLua(engine::LuaState& state, bool setId = true, int extraFields = 0) const;
    // The same table pushed onto the stack of L (main thread), for a caller that hands it
    // straight to a Lua call; needs room for 8 more slots.
    void PushLua(lua_State* L, int extraFields = 0) const;
    // Fills the value map from a Lua table by the schema of MsgId (nothing without one).
    void ConvCsharp(const engine::LuaTable& msg);
    // The same from a table argument of a bound call, read in place.
    void ConvCsharp(const engine::LuaStackTable& msg);
    // Stores the Lua callback and makes ResponseCallback deliver responses to it.
    void SetCallback(const engine::LuaFunction& callBack);
    // Delivers a response: a script message as its ConvLua table, exactly a notice as a table
    // of "msgId", "code" and "description"; anything else is ignored.
    void callback(const MessagePtr& msgData);

private:
    std::shared_ptr<engine::LuaFunction> luaCallback_;
};

}  // namespace host
