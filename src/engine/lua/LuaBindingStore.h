#pragma once
// Internal to the binding: what a state keeps on the C++ side for its bound classes.
//
//   - the class names in use, each stored once, so that every registration and every overload
//     set refers to its class by a stable pointer instead of carrying its own copy;
//   - the overload sets, one per bound name, found again by (scope, kind, member) when a
//     later registration adds an overload under the same name. The scope is the class name's
//     stable pointer for class-level names and the host type's key for object members.
//
// A state binds a few hundred names once, at start-up, and drops them all together when it
// closes, so the sets and their index are carved from one growing arena instead of one heap
// block each. Sets have stable addresses (closures in the state point at them) until
// ClearSets, which the state runs when it closes; the arena's memory and the names go with the
// store. Owner thread only, like the state.

#include <cstddef>
#include <forward_list>
#include <functional>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/lua/LuaOverload.h"

namespace engine::detail {

class LuaBindingStore {
public:
    LuaBindingStore() = default;
    LuaBindingStore(const LuaBindingStore&) = delete;
    LuaBindingStore& operator=(const LuaBindingStore&) = delete;

    // The stored copy of `name` (added on first use).
    const std::string& ClassName(std::string_view name) {
        auto it = classNames_.find(name);
        if (it == classNames_.end()) it = classNames_.emplace(name).first;
        return *it;
    }

    // The set bound under (scope, kind, member); `created` tells whether it was made now.
    LuaOverloadSet& Set(const void* scope, LuaMemberKind kind, std::string_view member,
                        bool& created) {
        if (index_.empty()) index_.reserve(kExpectedNames);
        auto [entry, inserted] = index_.try_emplace(Key{scope, kind, member}, nullptr);
        created = inserted;
        if (!inserted) return *entry->second;
        try {
            LuaOverloadSet& set = sets_.emplace_front(&arena_);
            set.member = member;
            // The key viewed the caller's text; from now on it views the set's own copy of it.
            entry->first.member = set.member;
            entry->second = &set;
            return set;
        } catch (...) {
            index_.erase(entry);  // no entry without its set
            throw;
        }
    }

    // Drops every set (the state closed: no closure points at them any more). The class
    // names stay, as LuaClass handles may still refer to them.
    void ClearSets() {
        index_.clear();
        sets_.clear();
    }

private:
    // The host binds about 250 names; the index is sized for them at the first one.
    static constexpr std::size_t kExpectedNames = 256;

    struct Key {
        const void* scope;
        LuaMemberKind kind;
        mutable std::string_view member;  // re-pointed once, to the same text
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            const std::size_t h = std::hash<std::string_view>{}(k.member);
            return h ^ (std::hash<const void*>{}(k.scope) * 31 + static_cast<std::size_t>(k.kind));
        }
    };

    // Declared first: destroyed last, after everything carved from it.
    std::pmr::monotonic_buffer_resource arena_{16 * 1024};
    std::pmr::forward_list<LuaOverloadSet> sets_{&arena_};  // nodes never move
    std::pmr::unordered_map<Key, LuaOverloadSet*, KeyHash> index_{&arena_};
    std::set<std::string, std::less<>> classNames_;
};

}  // namespace engine::detail
