#pragma once
// ObjectPool and ListPool: small reuse pools for plain values (here the lists of images that
// emoji texts show). Not the pool of scene objects made from templates (host::ObjectPool in
// host/resources): these live in host::widgets.
//
// ObjectPool<T> keeps released items on a stack: Get pops the last released one (or makes a new
// one) and runs the get action; Release runs the release action and pushes the item. Items
// travel as unique pointers, so an item cannot be released twice.
// ListPool<T> is one shared ObjectPool of std::vector<T> whose release action clears the list.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <stack>
#include <utility>
#include <vector>

namespace host::widgets {

template <typename T>
class ObjectPool {
public:
    using Item = std::unique_ptr<T>;
    using Action = std::function<void(T&)>;

    ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
        : actionOnGet_(std::move(actionOnGet)), actionOnRelease_(std::move(actionOnRelease)) {}

    // Items made by the pool, handed out now, and waiting on the stack.
    int countAll() const { return countAll_; }
    int countActive() const { return countAll_ - countInactive(); }
    int countInactive() const { return static_cast<int>(stack_.size()); }

    Item Get() {
        Item item;
        if (stack_.empty()) {
            item = std::make_unique<T>();
            ++countAll_;
        } else {
            item = std::move(stack_.top());
            stack_.pop();
        }
        if (actionOnGet_) actionOnGet_(*item);
        return item;
    }

    // Takes the item back (nullptr is ignored).
    void Release(Item item) {
        if (!item) return;
        if (actionOnRelease_) actionOnRelease_(*item);
        stack_.push(std::move(item));
    }

private:
    std::stack<Item> stack_;
    Action actionOnGet_;
    Action actionOnRelease_;
    int countAll_ = 0;
};

template <typename T>
class ListPool {
public:
    using List = std::vector<T>;
    static std::unique_ptr<List> Get() { return Pool().Get(); }
    static void Release(std::unique_ptr<List> list) { Pool().Release(std::move(list)); }
    static ObjectPool<List>& Pool() {
        static ObjectPool<List> pool({}, [](List& list) { list.clear(); });
        return pool;
    }
};

}  // namespace host::widgets
