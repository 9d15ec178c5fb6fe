/*
 * Checks one box, built from centre and size, for containment, overlap and growth.
 */
#include "engine/base/Bounds.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineBounds, ContainsIntersectsAndGrows) {
    engine::Bounds b{{0, 0, 0}, {2, 2, 2}};
    EXPECT_TRUE(b.Contains({1, 1, 1}));
    EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
    EXPECT_TRUE(b.Intersects({{2, 0, 0}, {2, 2, 2}}));  // touching faces
    EXPECT_FALSE(b.Intersects({{3.5f, 0, 0}, {2, 2, 2}}));
    // Only the largest x moves, from 1 to 3; the minimum stays.
    b.Encapsulate({3, 0, 0});
    EXPECT_EQ(b.min(), (engine::Vector3{-1, -1, -1}));
    EXPECT_EQ(b.max(), (engine::Vector3{3, 1, 1}));
}

}  // namespace
