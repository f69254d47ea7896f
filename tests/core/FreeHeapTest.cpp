// SPDX-License-Identifier: LicenseRef-Quor
#include "core/FreeHeap.h"
#include "support/FreedHeapPages.h"

#include <gtest/gtest.h>

namespace quor::core {
namespace {

TEST(FreeHeapTest, FreedWorkerMemoryLeavesTheResidentSet)
{
    const test::FreedHeapPages freed;
    // Freed, the pages stay in memory: the allocator keeps them for reuse.
    ASSERT_GT(freed.resident(), freed.count() / 2);
    returnFreeHeap();
    EXPECT_EQ(freed.resident(), 0U);
    EXPECT_EQ(freed.kept()[100], 1);
}

} // namespace
} // namespace quor::core
