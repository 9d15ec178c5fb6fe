#pragma once
// A table argument of a bound function, read where it lies on the Lua stack.
//
// A LuaTable parameter takes a registry reference (and its holder) for every call; a function
// that only reads its table during the call, as the network's send does for every message,
// takes this view instead. It is good only while the bound call that received it runs: never
// store it or hand it to another thread. Access is raw, as LuaTable's. An absent argument (nil
// or none) gives a view that is not Valid().

#include <cstdint>
#include <string_view>

struct lua_State;

namespace engine {

class LuaStackTable {
public:
    LuaStackTable() = default;
    // The table at `index` of L (made absolute).
    LuaStackTable(lua_State* L, int index);

    bool Valid() const { return L_ != nullptr; }
    lua_State* State() const { return L_; }
    int Index() const { return index_; }

    bool Has(std::string_view key) const;
    // As LuaTable::GetInt.
    std::int64_t GetInt(std::string_view key, std::int64_t def = 0) const;

private:
    lua_State* L_ = nullptr;
    int index_ = 0;
};

}  // namespace engine
