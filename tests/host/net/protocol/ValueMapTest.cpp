// The value map of script messages: its first entries live inside the map, the rest on the heap;
// order, values, copies and moves must not care where an entry lives.
#include "host/net/protocol/MessageValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::MsgValue;
using host::ValueMap;

// A text longer than the small-string buffer, so a lost or doubled entry shows under ASan.
std::string LongText(size_t i) {
    return "a text long enough to live on the heap, number " + std::to_string(i);
}

// "k" + the number (appended piecewise: GCC 12 misreports literal + string at -O3).
std::string Key(size_t i) {
    std::string key = "k";
    key += std::to_string(i);
    return key;
}

ValueMap Filled(size_t n) {
    ValueMap map;
    for (size_t i = 0; i < n; ++i) {
        const std::string key = Key(i);
        if (i % 3 == 0) {
            map.Set(key, LongText(i));
        } else if (i % 3 == 1) {
            map.Set(key, static_cast<std::int32_t>(i));
        } else {
            map.Set(key, std::vector<std::string>{LongText(i), "x"});
        }
    }
    return map;
}

void ExpectFilled(const ValueMap& map, size_t n) {
    ASSERT_EQ(map.Size(), n);
    size_t i = 0;
    for (const auto& entry : map.Entries()) {
        EXPECT_EQ(entry.first, Key(i));
        const MsgValue* found = map.Find(entry.first);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &entry.second);
        if (i % 3 == 0) {
            EXPECT_EQ(std::get<std::string>(entry.second), LongText(i));
        } else if (i % 3 == 1) {
            EXPECT_EQ(std::get<std::int32_t>(entry.second), static_cast<int>(i));
        } else {
            EXPECT_EQ(std::get<std::vector<std::string>>(entry.second)[0], LongText(i));
        }
        ++i;
    }
}

TEST(ValueMapTest, OrderAndValuesSurviveGrowthCopiesAndMoves) {
    const size_t inlineCount = ValueMap::kInlineEntries;
    for (const size_t n : {size_t{0}, size_t{3}, inlineCount, inlineCount + 1, 3 * inlineCount}) {
        SCOPED_TRACE("entries: " + std::to_string(n));
        ValueMap map = Filled(n);
        ExpectFilled(map, n);

        ValueMap copy(map);
        ExpectFilled(copy, n);
        ExpectFilled(map, n);

        ValueMap moved(std::move(copy));
        ExpectFilled(moved, n);
        EXPECT_EQ(copy.Size(), 0u);  // a moved-from map is empty and usable
        copy.Set("again", std::int32_t{1});
        EXPECT_EQ(std::get<std::int32_t>(*copy.Find("again")), 1);

        // Assignment over maps of another size, inline and on the heap.
        ValueMap small = Filled(2);
        small = map;
        ExpectFilled(small, n);
        ValueMap large = Filled(3 * inlineCount + 5);
        large = std::move(small);
        ExpectFilled(large, n);
        large = Filled(inlineCount + 2);
        ExpectFilled(large, inlineCount + 2);
    }
}

TEST(ValueMapTest, SetReplacesInPlaceAndAddRefusesAPresentKey) {
    ValueMap map = Filled(ValueMap::kInlineEntries + 4);
    map.Set("k1", std::string("replaced"));
    EXPECT_EQ(map.Size(), ValueMap::kInlineEntries + 4);
    EXPECT_EQ(map.Entries()[1].first, "k1");
    EXPECT_EQ(std::get<std::string>(map.Entries()[1].second), "replaced");
    EXPECT_FALSE(map.Add("k10", std::int32_t{5}));
    EXPECT_TRUE(map.Add("new", std::int32_t{5}));
    EXPECT_EQ(map.Entries().back().first, "new");
}

}  // namespace
