// SPDX-License-Identifier: LicenseRef-Quor
#include "render/LruCache.h"
#include "render/SizeKeyedPool.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::render {
namespace {

// Covers two bounded stores that differ in what they drop when full: LruCache drops the entry
// unused for longest, SizeKeyedPool the one whose key sorts first, however recently it was used.
// The pool also creates missing entries through a callback and hands the dropped one back to its
// caller.
TEST(LruCacheTest, EvictsTheLeastRecentlyUsed)
{
    LruCache<int, std::string> cache(8);
    for (int i = 0; i < 8; ++i)
        cache.insert(i, std::to_string(i));
    cache.insert(8, "8");
    EXPECT_FALSE(cache.contains(0)); // the ninth evicts the first
    EXPECT_EQ(cache.size(), 8u);

    LruCache<int, std::string> touched(8);
    for (int i = 0; i < 8; ++i)
        touched.insert(i, std::to_string(i));
    // A lookup counts as use: 0 moves to the recent end, which leaves 1 as the oldest.
    EXPECT_EQ(touched.find(0), "0"); // touching the first before the ninth
    touched.insert(8, "8");
    EXPECT_TRUE(touched.contains(0));
    EXPECT_FALSE(touched.contains(1));
    EXPECT_FALSE(touched.find(42).has_value());
}

TEST(LruCacheTest, ReinsertingAKeyReplacesItAndClearEmpties)
{
    LruCache<int, int> cache(2);
    cache.insert(1, 10);
    cache.insert(2, 20);
    cache.insert(1, 11); // 1 is now the most recent
    cache.insert(3, 30);
    EXPECT_EQ(cache.find(1), 11);
    EXPECT_FALSE(cache.contains(2));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.contains(1));
}

TEST(SizeKeyedPoolTest, ASeventhSizeEvictsTheFirstInKeyOrder)
{
    SizeKeyedPool<int> pool(6);
    int made = 0;
    // Targets are numbered in the order they are made, so (10, 5) holds 1, (12, 5) holds 3 and the
    // seventh size gets 7.
    const auto make = [&]() -> std::optional<int> { return ++made; };
    for (int w = 10; w < 16; ++w)
        EXPECT_FALSE(pool.acquire(w, 5, make)->evicted.has_value());
    const auto hit = pool.acquire(12, 5, make);
    EXPECT_EQ(hit->target, 3);
    // Still six: a hit hands out the stored target without calling make.
    EXPECT_EQ(made, 6);

    const auto seventh = pool.acquire(20, 5, make);
    ASSERT_TRUE(seventh->evicted.has_value());
    EXPECT_EQ(*seventh->evicted, 1); // (10, 5) came first in key order
    EXPECT_EQ(seventh->target, 7);
    EXPECT_EQ(pool.size(), 6u);

    // A new size that sorts first is itself the one dropped, yet still handed out.
    const auto smallest = pool.acquire(1, 1, make);
    EXPECT_EQ(smallest->target, 8);
    // Target and evicted are the same object here, so a caller may release the evicted one only
    // once it has finished with the target.
    EXPECT_EQ(smallest->evicted, 8);
    EXPECT_FALSE(pool.contains(1, 1));
}

TEST(SizeKeyedPoolTest, AFailedMakeLeavesThePoolAlone)
{
    SizeKeyedPool<int> pool(4);
    // An empty result from make is passed on as an empty acquire, and no entry is left under that
    // size.
    EXPECT_FALSE(pool.acquire(3, 3, [] { return std::optional<int>(); }).has_value());
    EXPECT_EQ(pool.size(), 0u);
    std::vector<int> released;
    pool.acquire(1, 1, [] { return std::optional<int>(5); });
    pool.clear([&](const int& target) { released.push_back(target); });
    EXPECT_EQ(released, std::vector<int>{5});
    EXPECT_EQ(pool.size(), 0u);
}

} // namespace
} // namespace quor::render
