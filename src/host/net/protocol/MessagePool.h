#pragma once
// Caches that let the codec build and drop script messages without heap traffic in the steady
// state. Two kinds of memory are kept:
//
//   list storage   a list value (the vector of a LIST, INT_ARRAY or STRING_ARRAY field) that
//                  dies inside a value map gives its vector, emptied with its capacity kept, to
//                  the cache of the thread it dies on; the codec takes a new list from there
//                  (ListCache<T>::Take).
//   message blocks script messages made by MakeDefMessage live in one block with their
//                  shared_ptr control block (std::allocate_shared); when the last reference
//                  drops, the block joins the free list of the thread that dropped it.
//
// Threads: every thread has its own caches, touched by that thread alone (no lock, no atomic).
// Messages are often built on one thread and dropped on another (parsed on the network thread,
// delivered on the main thread): a thread whose cache is full hands half of it to a shared
// depot, and a thread whose cache is empty takes a batch from there, under the depot's lock
// (once per batch, not per message). A thread's caches are freed when the thread ends; memory
// released after that (during the thread's or the program's exit) goes to the heap.
//
// Bounds: per thread at most kMaxCachedBlocks free blocks of each block size (one size for
// script messages) and kMaxCachedLists vectors of each element type, each vector holding at
// most kMaxListBytes of storage (a larger one is freed, not kept); the depot holds at most
// kMaxDepotChains * kMaxCachedBlocks / 2 blocks of each size and kMaxDepotLists vectors of each
// element type. What does not fit goes back to the heap.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/net/protocol/MessageValue.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GH_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define GH_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define GH_POOL_POISON(p, n) ((void)(p), (void)(n))
#define GH_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace host {

class DefMessage;

namespace pool {

inline constexpr std::size_t kMaxCachedBlocks = 64;
inline constexpr std::size_t kMaxCachedLists = 16;
inline constexpr std::size_t kMaxListBytes = 1024;
// The shared depot between threads: at most this many chains of kMaxCachedBlocks / 2 blocks of
// each block size, and this many vectors of each element type.
inline constexpr std::size_t kMaxDepotChains = 8;
inline constexpr std::size_t kMaxDepotLists = 64;

namespace detail {
// Running totals behind CachedBlocks and CachedLists.
inline thread_local std::size_t tCachedBlocks = 0;
inline thread_local std::size_t tCachedLists = 0;
// The same for the shared depots (changed under their locks, read anywhere).
inline std::atomic<std::size_t> gDepotBlocks{0};
inline std::atomic<std::size_t> gDepotLists{0};
}  // namespace detail

// What the calling thread keeps right now, over all block sizes and element types (for tests
// and diagnostics).
inline std::size_t CachedBlocks() {
    return detail::tCachedBlocks;
}
inline std::size_t CachedLists() {
    return detail::tCachedLists;
}
// What the shared depots hold right now, over all block sizes and element types.
inline std::size_t DepotBlocks() {
    return detail::gDepotBlocks.load(std::memory_order_relaxed);
}
inline std::size_t DepotLists() {
    return detail::gDepotLists.load(std::memory_order_relaxed);
}

// Free blocks of `Size` bytes, a singly linked list threaded through the blocks themselves.
// A block in the list is poisoned under AddressSanitizer (all but its link), so a use after
// release is reported even though the memory is not returned to the heap.
template <std::size_t Size>
class BlockCache {
    static_assert(Size >= sizeof(void*));

public:
    static void* Take() {
        if (tGone) return ::operator new(Size);
        if (tList.head == nullptr) Refill();
        if (tList.head == nullptr) return ::operator new(Size);
        Node* node = tList.head;
        tList.head = node->next;
        GH_POOL_UNPOISON(node, Size);
        --tList.count;
        --detail::tCachedBlocks;
        return node;
    }
    static void Give(void* p) noexcept {
        if (!tGone && tList.count >= kMaxCachedBlocks) Spill();
        if (tGone || tList.count >= kMaxCachedBlocks) {
            ::operator delete(p);
            return;
        }
        auto* node = ::new (p) Node{tList.head};
        Poison(node);
        tList.head = node;
        ++tList.count;
        ++detail::tCachedBlocks;
    }

private:
    struct Node {
        Node* next;
    };
    static constexpr std::size_t kBatch = kMaxCachedBlocks / 2;
    // Chains of kBatch blocks that one thread left and another takes, under a lock taken once
    // per chain. Never destroyed (a thread may still release blocks during the program's exit);
    // it stays reachable, so its blocks are not reported as leaks.
    struct Depot {
        std::mutex mutex;
        Node* heads[kMaxDepotChains] = {};
        std::size_t chains = 0;
    };
    struct List {
        Node* head = nullptr;
        std::size_t count = 0;
        ~List() {
            tGone = true;
            while (head != nullptr) {
                Node* node = head;
                head = node->next;
                GH_POOL_UNPOISON(node, Size);
                ::operator delete(node);
                --detail::tCachedBlocks;
            }
            count = 0;
        }
    };

    static Depot& SharedDepot() {
        static Depot* depot = new Depot;
        return *depot;
    }
    // Poisons a cached block but its link: the leak checker does not look into poisoned memory,
    // and must find the blocks of the depot's chains through their links.
    static void Poison(Node* node) {
        GH_POOL_POISON(reinterpret_cast<unsigned char*>(node) + sizeof(Node), Size - sizeof(Node));
    }
    // A full list hands its first kBatch blocks to the depot when the depot has room.
    static void Spill() noexcept {
        Depot& depot = SharedDepot();
        std::lock_guard lock(depot.mutex);
        if (depot.chains == kMaxDepotChains) return;
        Node* last = tList.head;
        for (std::size_t i = 1; i < kBatch; ++i)
            last = last->next;
        depot.heads[depot.chains++] = tList.head;
        tList.head = last->next;
        last->next = nullptr;
        tList.count -= kBatch;
        detail::tCachedBlocks -= kBatch;
        detail::gDepotBlocks.fetch_add(kBatch, std::memory_order_relaxed);
    }
    // An empty list takes a chain from the depot when there is one.
    static void Refill() {
        Depot& depot = SharedDepot();
        std::lock_guard lock(depot.mutex);
        if (depot.chains == 0) return;
        tList.head = depot.heads[--depot.chains];
        tList.count = kBatch;
        detail::tCachedBlocks += kBatch;
        detail::gDepotBlocks.fetch_sub(kBatch, std::memory_order_relaxed);
    }

    static inline thread_local List tList;
    // Set once the thread's list is destroyed: later releases go to the heap. A plain flag, so
    // it can still be read after the list's destructor has run.
    static inline thread_local bool tGone = false;
};

// An allocator for std::allocate_shared whose single-object allocations come from the
// calling thread's BlockCache of that size.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n == 1) return static_cast<T*>(BlockCache<sizeof(T)>::Take());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1) {
            BlockCache<sizeof(T)>::Give(p);
        } else {
            std::allocator<T>().deallocate(p, n);
        }
    }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
};

// Emptied vectors of element type T, capacity kept, in a fixed array (the cache itself makes
// no allocation).
template <typename T>
class ListCache {
public:
    // An empty vector with room for at least `n` elements: a cached one when there is one.
    static std::vector<T> Take(std::size_t n = 0) {
        std::vector<T> v;
        if (!tGone) {
            if (tList.count == 0) Move(SharedDepot(), tList);
            if (tList.count > 0) {
                v = std::move(tList.slots[--tList.count]);
                --detail::tCachedLists;
            }
        }
        if (n > v.capacity()) v.reserve(n);
        return v;
    }
    // Empties `v` (its elements are destroyed first, which may give nested lists and blocks
    // back) and keeps its storage when there is room; `v` is left empty either way.
    static void Give(std::vector<T>& v) noexcept {
        v.clear();
        if (v.capacity() == 0) return;
        if (!tGone && v.capacity() * sizeof(T) <= kMaxListBytes) {
            if (tList.count == kMaxCachedLists) Move(tList, SharedDepot());
            if (tList.count < kMaxCachedLists) {
                tList.slots[tList.count++] = std::move(v);
                v = std::vector<T>();
                ++detail::tCachedLists;
                return;
            }
        }
        std::vector<T>().swap(v);
    }

private:
    template <std::size_t N>
    struct Slots {
        std::vector<T> slots[N];
        std::size_t count = 0;
    };
    struct List : Slots<kMaxCachedLists> {
        ~List() {
            tGone = true;
            detail::tCachedLists -= this->count;
            this->count = 0;
        }
    };
    // Vectors that one thread left and another takes, half a thread's cache at a time under
    // one lock. Never destroyed, as BlockCache's depot.
    struct Depot {
        std::mutex mutex;
        Slots<kMaxDepotLists> list;
    };
    static Depot& SharedDepot() {
        static Depot* depot = new Depot;
        return *depot;
    }
    template <std::size_t A, std::size_t B>
    static void MoveSlots(Slots<A>& from, Slots<B>& to) noexcept {
        for (std::size_t i = 0; i < kMaxCachedLists / 2 && from.count > 0 && to.count < B; ++i)
            to.slots[to.count++] = std::move(from.slots[--from.count]);
    }
    static void Move(Depot& depot, List& list) noexcept {
        std::lock_guard lock(depot.mutex);
        const std::size_t before = list.count;
        MoveSlots(depot.list, list);
        detail::tCachedLists += list.count - before;
        detail::gDepotLists.fetch_sub(list.count - before, std::memory_order_relaxed);
    }
    static void Move(List& list, Depot& depot) noexcept {
        std::lock_guard lock(depot.mutex);
        const std::size_t before = list.count;
        MoveSlots(list, depot.list);
        detail::tCachedLists -= before - list.count;
        detail::gDepotLists.fetch_add(before - list.count, std::memory_order_relaxed);
    }

    static inline thread_local List tList;
    static inline thread_local bool tGone = false;
};

}  // namespace pool

// A new script message (id, version, empty value map) in a pooled block.
std::shared_ptr<DefMessage> MakeDefMessage(std::int32_t msgId = 0, std::int32_t ver = 1);

}  // namespace host
