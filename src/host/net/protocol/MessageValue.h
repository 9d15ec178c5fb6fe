#pragma once
// The values a message field holds, and the name -> value map of script messages.
//
//   INT, SYINT -> int32      LONG -> int64         STRING -> string
//   OBJECT -> a message      LIST -> messages      INT_ARRAY -> int32s   STRING_ARRAY -> strings
//
// ValueMap keeps its entries in insertion order (the order ToString shows them in). The first
// kInlineEntries entries live inside the map itself: a message of a few fields makes no heap
// allocation for its map. The storage of a list value that dies with its map is kept for reuse
// (MessagePool.h).

#include <cstdint>
#include <memory>
#include <new>
#include <span>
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

namespace pool {
// Gives the storage of a list value (LIST, INT_ARRAY, STRING_ARRAY) to the calling thread's list
// cache and leaves the value empty; see MessagePool.h.
void RecycleValue(MsgValue& value) noexcept;
inline bool HoldsList(const MsgValue& v) {
    return v.index() >= 5;  // the three vector alternatives come last
}
}  // namespace pool

inline bool IsNull(const MsgValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (auto* m = std::get_if<MessagePtr>(&v)) return *m == nullptr;
    return false;
}

class ValueMap {
public:
    // Provided rather than defaulted: a value-initialised map (optional::emplace(), ValueMap())
    // would otherwise be zero-filled first, inline entry storage included.
    ValueMap() noexcept {}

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
    std::span<const Entry> Entries() const { return {entries_.begin(), entries_.size()}; }

    static constexpr size_t kInlineEntries = 8;

private:
    // A vector of entries whose first kInlineEntries slots are part of the object; beyond that
    // the entries move to a heap array that grows by doubling.
    class EntryList {
    public:
        EntryList() = default;
        EntryList(const EntryList& other) { CopyFrom(other); }
        EntryList(EntryList&& other) noexcept { MoveFrom(other); }
        EntryList& operator=(const EntryList& other) {
            if (this != &other) {
                Clear();
                CopyFrom(other);
            }
            return *this;
        }
        EntryList& operator=(EntryList&& other) noexcept {
            if (this != &other) {
                Clear();
                MoveFrom(other);
            }
            return *this;
        }
        ~EntryList() { Clear(); }

        size_t size() const { return size_; }
        Entry* begin() { return data_; }
        const Entry* begin() const { return data_; }
        Entry& operator[](size_t i) { return data_[i]; }
        const Entry& operator[](size_t i) const { return data_[i]; }
        void reserve(size_t n) {
            if (n > capacity_) Grow(n);
        }
        // The new entry is built in place from its parts: the key and the value initialise the
        // members directly (no default-built entry assigned to, no moved temporaries).
        template <typename V>
        Entry& emplace_back(std::string_view key, V&& value, std::uint32_t sig) {
            if (size_ == capacity_) Grow(capacity_ * 2);
            Entry* e = new (data_ + size_)
                Entry{std::string(key.data(), key.size()), MsgValue(std::forward<V>(value)), sig};
            ++size_;
            return *e;
        }

    private:
        Entry* Inline() { return std::launder(reinterpret_cast<Entry*>(inline_)); }
        bool OnHeap() const { return capacity_ > kInlineEntries; }
        void Grow(size_t n) {
            auto* grown = static_cast<Entry*>(::operator new(n * sizeof(Entry)));
            for (size_t i = 0; i < size_; ++i) {
                new (grown + i) Entry(std::move(data_[i]));
                data_[i].~Entry();
            }
            if (OnHeap()) ::operator delete(data_);
            data_ = grown;
            capacity_ = n;
        }
        // Leaves the list empty and inline. A list value gives its storage to the thread's
        // list cache on the way, for the next message to reuse.
        void Clear() {
            for (size_t i = 0; i < size_; ++i) {
                if (pool::HoldsList(data_[i].second)) pool::RecycleValue(data_[i].second);
                data_[i].~Entry();
            }
            if (OnHeap()) ::operator delete(data_);
            data_ = Inline();
            size_ = 0;
            capacity_ = kInlineEntries;
        }
        // Both expect this list empty and inline.
        void CopyFrom(const EntryList& other) {
            reserve(other.size_);
            for (size_t i = 0; i < other.size_; ++i)
                new (data_ + i) Entry(other.data_[i]);
            size_ = other.size_;
        }
        void MoveFrom(EntryList& other) {
            if (other.OnHeap()) {
                data_ = std::exchange(other.data_, other.Inline());
                capacity_ = std::exchange(other.capacity_, kInlineEntries);
                size_ = std::exchange(other.size_, 0);
                return;
            }
            for (size_t i = 0; i < other.size_; ++i)
                new (data_ + i) Entry(std::move(other.data_[i]));
            size_ = other.size_;
            other.Clear();
        }

        alignas(Entry) unsigned char inline_[kInlineEntries * sizeof(Entry)];
        Entry* data_ = Inline();
        size_t size_ = 0;
        size_t capacity_ = kInlineEntries;
    };

    static std::uint32_t Signature(std::string_view key) {
        if (key.empty()) return 0;
        return (static_cast<std::uint32_t>(key.size()) << 16) ^
               (static_cast<std::uint32_t>(static_cast<unsigned char>(key.front())) << 8) ^
               static_cast<unsigned char>(key.back());
    }
    template <typename V>
    MsgValue& Append(std::string_view key, V&& value) {
        Entry& e = entries_.emplace_back(key, std::forward<V>(value), Signature(key));
        hint_ = entries_.size();
        return e.second;
    }

    EntryList entries_;
    size_t hint_ = 0;
};

}  // namespace host
