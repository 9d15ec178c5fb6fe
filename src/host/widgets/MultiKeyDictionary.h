#pragma once
// MultiKeyDictionary: a map from a first key to a map from a second key to the value.
//
// operator[] returns the inner map of the first key, creating an empty one when missing (so
// `dict[a][b] = v` works); ContainsKey(a, b) is true when both keys are present and creates
// nothing. Not thread safe, like std::map.

#include <cstddef>
#include <map>

namespace host {

template <typename K1, typename K2, typename V>
class MultiKeyDictionary {
public:
    using Inner = std::map<K2, V>;

    Inner& operator[](const K1& key1) { return map_[key1]; }

    bool ContainsKey(const K1& key1, const K2& key2) const {
        const auto outer = map_.find(key1);
        return outer != map_.end() && outer->second.find(key2) != outer->second.end();
    }
    bool ContainsKey(const K1& key1) const { return map_.find(key1) != map_.end(); }
    // Removes the value under both keys (the inner map stays); true when there was one.
    bool Remove(const K1& key1, const K2& key2) {
        const auto outer = map_.find(key1);
        return outer != map_.end() && outer->second.erase(key2) > 0;
    }
    bool Remove(const K1& key1) { return map_.erase(key1) > 0; }
    void Clear() { map_.clear(); }
    // Number of first keys.
    std::size_t Count() const { return map_.size(); }

    auto begin() const { return map_.begin(); }
    auto end() const { return map_.end(); }

private:
    std::map<K1, Inner> map_;
};

}  // namespace host
