// The list pool of the emoji texts: lists come back cleared and are handed out last in, first
// out; a text gives its list back when it is destroyed.

#include "host/widgets/ListPool.h"

#include <gtest/gtest.h>

#include "host/widgets/EmojiText.h"
#include "host/widgets/WidgetFixture.h"

namespace {

using host::widgets::ListPool;
using host::widgets::ObjectPool;

TEST(ListPool, ReleasedListsComeBackClearedLastInFirstOut) {
    ObjectPool<std::vector<int>> pool({}, [](std::vector<int>& list) { list.clear(); });
    auto a = pool.Get();
    auto b = pool.Get();
    a->push_back(1);
    b->push_back(2);
    const auto* firstAddress = a.get();
    const auto* secondAddress = b.get();
    EXPECT_EQ(pool.countAll(), 2);
    EXPECT_EQ(pool.countActive(), 2);
    pool.Release(std::move(a));
    pool.Release(std::move(b));
    pool.Release(nullptr);
    EXPECT_EQ(pool.countInactive(), 2);
    auto again = pool.Get();
    EXPECT_EQ(again.get(), secondAddress);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(pool.Get().get(), firstAddress);
    EXPECT_EQ(pool.countAll(), 2);  // none made
}

class EmojiListPool : public testing_support::WidgetFixture {};

TEST_F(EmojiListPool, ADestroyedTextGivesItsListBack) {
    auto& pool = ListPool<std::shared_ptr<host::CacheImage>>::Pool();
    auto* text = Child(canvas_, {0, 0}, {100, 40})->AddComponent<host::EmojiText>();
    const int waiting = pool.countInactive();
    engine::Object::DestroyImmediate(text->gameObject());
    EXPECT_EQ(pool.countInactive(), waiting + 1);
}

}  // namespace
