#pragma once
// The values a message field holds, and the name -> value map of script messages.
//
//   INT, SYINT -> int32      LONG -> int64         STRING -> string
//   OBJECT -> a message      LIST -> messages      INT_ARRAY -> int32s   STRING_ARRAY -> strings
//
// ValueMap keeps its entries in insertion order (the order ToString shows them in).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

class Message;
using MessagePtr = std::shared_ptr<Message>;

using MsgValue =
    std::variant<std::monostate, std::int32_t, std::int64_t, std::string, MessagePtr,
                 std::vector<MessagePtr>, std::vector<std::int32_t>, std::vector<std::string>>;

inline bool IsNull(const MsgValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (auto* m = std::get_if<MessagePtr>(&v)) return *m == nullptr;
    return false;
}

class ValueMap {
public:
    struct Entry {
        std::string first;      // key
        MsgValue second;        // value
        std::uint32_t sig = 0;  // Signature(first)
    };

    // The value under `key`, or nullptr. The pointer stays good until the next insertion.
    MsgValue* Find(std::string_view key) {
        // Schema-driven access mostly follows insertion order: try the slot after the last
        // hit first, then scan comparing a cheap signature before the bytes.
        const std::uint32_t sig = Signature(key);
        if (hint_ < entries_.size() && entries_[hint_].sig == sig && entries_[hint_].first == key)
            return &entries_[hint_++].second;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].sig == sig && entries_[i].first == key) {
                hint_ = i + 1;
                return &entries_[i].second;
            }
        }
        return nullptr;
    }
    // The same lookup without moving the hint (const readers may share a map).
    const MsgValue* Find(std::string_view key) const {
        const std::uint32_t sig = Signature(key);
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].sig == sig && entries_[i].first == key) return &entries_[i].second;
        }
        return nullptr;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // Stores `value` under `key`, replacing an earlier value; returns the stored value. Any
    // type a MsgValue is made from is taken as it is and built in place (no interim MsgValue).
    template <typename V>
    MsgValue& Set(std::string_view key, V&& value) {
        if (MsgValue* v = Find(key)) {
            *v = std::forward<V>(value);
            return *v;
        }
        return Append(key, std::forward<V>(value));
    }
    // Adds a new key; false (nothing changed) when the key is present.
    bool Add(std::string_view key, MsgValue value) {
        if (Contains(key)) return false;
        Append(key, std::move(value));
        return true;
    }
    size_t Size() const { return entries_.size(); }
    void Reserve(size_t n) { entries_.reserve(n); }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    static std::uint32_t Signature(std::string_view key) {
        if (key.empty()) return 0;
        return (static_cast<std::uint32_t>(key.size()) << 16) ^
               (static_cast<std::uint32_t>(static_cast<unsigned char>(key.front())) << 8) ^
               static_cast<unsigned char>(key.back());
    }
    template <typename V>
    MsgValue& Append(std::string_view key, V&& value) {
        Entry& e = entries_.emplace_back();
        e.first.assign(key.data(), key.size());
        e.second = std::forward<V>(value);
        e.sig = Signature(key);
        hint_ = entries_.size();
        return e.second;
    }

    std::vector<Entry> entries_;
    size_t hint_ = 0;
};

}  // namespace host
