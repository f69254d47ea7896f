// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace quor::platform {
namespace {

// Captures log records through a sink to check their subsystem, category, level and message, then
// checks that a logger is one shared object and that private values are masked. The sink belongs
// to the whole process, so a test that sets it must clear it.
TEST(LogTest, LoggersWriteUnderTheSubsystemWithTheirCategory)
{
    std::vector<LogRecord> records;
    setLogCaptureSink([&](const LogRecord& record) { records.push_back(record); });
    Log::dicom().notice("multi-frame file left packed");
    Log::volume().error("2 slices failed to decode");
    Log::tools().notice("x");
    // The sink refers to the local vector and must be gone before that is destroyed.
    setLogCaptureSink(nullptr);

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].subsystem, "Marbelquist2");
    EXPECT_EQ(records[0].category, "dicom");
    EXPECT_EQ(records[1].category, "volume");
    EXPECT_EQ(records[1].level, LogLevel::error);
    EXPECT_EQ(records[1].message, "2 slices failed to decode");
    EXPECT_EQ(records[2].category, "tools");
}

TEST(LogTest, LoggersAreSharedAndSafeUnderConcurrentFirstUse)
{
    const Logger* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot, read only after the joins.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &Log::volume(); });
    for (auto& t : threads)
        t.join();
    for (const Logger* logger : seen)
        EXPECT_EQ(logger, &Log::volume());
}

TEST(LogTest, PrivateValuesAreRedactedUnlessAllowed)
{
    // This variable lets private values through, so the masked text cannot be expected.
    if (std::getenv("QUOR_LOG_PRIVATE"))
        GTEST_SKIP() << "private logging is switched on in this environment";
    EXPECT_EQ(privateValue("Иванов^Иван"), "<private>");
}

} // namespace
} // namespace quor::platform
