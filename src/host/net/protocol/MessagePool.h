#pragma once
// Per-thread caches that let the codec build and drop script messages without heap traffic in
// the steady state. Two kinds of memory are kept:
//
//   list storage   a list value (the vector of a LIST, INT_ARRAY or STRING_ARRAY field) that
//                  dies inside a value map gives its vector, emptied with its capacity kept, to
//                  the cache of the thread it dies on; the codec takes a new list from there
//                  (ListCache<T>::Take).
//   message blocks script messages made by MakeDefMessage live in one block with their
//                  shared_ptr control block (std::allocate_shared); when the last reference
//                  drops, the block joins the free list of the thread that dropped it.
//
// Threads: every cache belongs to one thread and is touched by that thread alone (no lock, no
// atomic). A message built on the network thread and dropped on the main thread simply gives
// its memory to the main thread's caches. A thread's caches are freed when the thread ends;
// memory released after that (during the thread's or the program's exit) goes to the heap.
//
// Bounds, per thread: at most kMaxCachedBlocks free blocks of each block size (one size for
// script messages), and at most kMaxCachedLists vectors of each element type, each holding at
// most kMaxListBytes of storage (a larger one is freed, not kept). What does not fit goes back
// to the heap.

#include <cstddef>
#include <cstdint>
#include <memory>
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

namespace detail {
// Running totals behind CachedBlocks and CachedLists.
inline thread_local std::size_t tCachedBlocks = 0;
inline thread_local std::size_t tCachedLists = 0;
}  // namespace detail

// What the calling thread keeps right now, over all block sizes and element types (for tests
// and diagnostics).
inline std::size_t CachedBlocks() {
    return detail::tCachedBlocks;
}
inline std::size_t CachedLists() {
    return detail::tCachedLists;
}

// Free blocks of `Size` bytes, a singly linked list threaded through the blocks themselves.
// A block in the list is poisoned under AddressSanitizer, so a use after release is reported
// even though the memory is not returned to the heap.
template <std::size_t Size>
class BlockCache {
    static_assert(Size >= sizeof(void*));

public:
    static void* Take() {
        if (!tGone && tList.head != nullptr) {
            Node* node = tList.head;
            GH_POOL_UNPOISON(node, Size);
            tList.head = node->next;
            --tList.count;
            --detail::tCachedBlocks;
            return node;
        }
        return ::operator new(Size);
    }
    static void Give(void* p) noexcept {
        if (tGone || tList.count >= kMaxCachedBlocks) {
            ::operator delete(p, Size);
            return;
        }
        auto* node = ::new (p) Node{tList.head};
        GH_POOL_POISON(node, Size);
        tList.head = node;
        ++tList.count;
        ++detail::tCachedBlocks;
    }

private:
    struct Node {
        Node* next;
    };
    struct List {
        Node* head = nullptr;
        std::size_t count = 0;
        ~List() {
            tGone = true;
            while (head != nullptr) {
                Node* node = head;
                GH_POOL_UNPOISON(node, Size);
                head = node->next;
                ::operator delete(node, Size);
                --detail::tCachedBlocks;
            }
            count = 0;
        }
    };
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
        if (!tGone && tList.count > 0) {
            v = std::move(tList.slots[--tList.count]);
            --detail::tCachedLists;
        }
        if (n > v.capacity()) v.reserve(n);
        return v;
    }
    // Empties `v` (its elements are destroyed first, which may give nested lists and blocks
    // back) and keeps its storage when there is room; `v` is left empty either way.
    static void Give(std::vector<T>& v) noexcept {
        v.clear();
        if (v.capacity() == 0) return;
        if (tGone || tList.count >= kMaxCachedLists || v.capacity() * sizeof(T) > kMaxListBytes) {
            std::vector<T>().swap(v);
            return;
        }
        tList.slots[tList.count++] = std::move(v);
        v = std::vector<T>();
        ++detail::tCachedLists;
    }

private:
    struct List {
        std::vector<T> slots[kMaxCachedLists];
        std::size_t count = 0;
        ~List() {
            tGone = true;
            detail::tCachedLists -= count;
            count = 0;
        }
    };
    static inline thread_local List tList;
    static inline thread_local bool tGone = false;
};

}  // namespace pool

// A new script message (id, version, empty value map) in a pooled block.
std::shared_ptr<DefMessage> MakeDefMessage(std::int32_t msgId = 0, std::int32_t ver = 1);

}  // namespace host
