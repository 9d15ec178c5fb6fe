#pragma once
// The host's handle of a Lua table.
//
// A default-constructed table, or one whose state has closed, is not Valid(): reads then
// return nil or the given default and writes do nothing. All access is raw (no metamethods),
// so no operation here can run script code or raise a Lua error. Copies refer to the same
// table. Use on the state's owner thread only; copying and destroying are safe anywhere.
// Include "engine/lua/LuaValue.h" for the LuaValue forms of Get/Set/ForEach.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/lua/LuaRef.h"

namespace engine {

class LuaValue;
enum class LuaType;

class LuaTable {
public:
    LuaTable() = default;
    explicit LuaTable(LuaRef ref) : ref_(std::move(ref)) {}

    bool Valid() const { return ref_.Valid(); }
    const LuaRef& Ref() const { return ref_; }

    LuaValue Get(std::string_view key) const;
    LuaValue Get(std::int64_t index) const;
    LuaType TypeOf(std::string_view key) const;
    bool Has(std::string_view key) const;

    // Typed reads: the value converted the binding's way, or `def` when absent or of another
    // type. Integers: an integer, or a float with an integral value (truncated otherwise);
    // strings: a string, or a number in Lua's text form.
    std::int64_t GetInt(std::string_view key, std::int64_t def = 0) const;
    double GetNumber(std::string_view key, double def = 0) const;
    std::string GetString(std::string_view key, std::string_view def = {}) const;
    bool GetBool(std::string_view key, bool def = false) const;
    LuaTable GetTable(std::string_view key) const;  // not Valid() when absent
    LuaTable GetTable(std::int64_t index) const;

    void Set(std::string_view key, const LuaValue& value) const;
    void Set(std::int64_t index, const LuaValue& value) const;

    // The raw length (border of the array part), 0 when not Valid().
    std::int64_t Length() const;

    // Calls `visit(key, value)` for every entry, in Lua's traversal order, until it returns
    // false. The table must not gain keys during the walk.
    void ForEach(
        const std::function<bool(const LuaValue& key, const LuaValue& value)>& visit) const;

private:
    LuaRef ref_;
};

}  // namespace engine
