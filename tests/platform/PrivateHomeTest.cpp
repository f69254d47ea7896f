// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quor::platform {
namespace {

namespace fs = std::filesystem;

// Every test process runs in a home of its own, so the program's folders that
// tests create never land in the user's real ones.
TEST(PrivateHomeTest, TheProgramsFoldersLieInThisProcesssOwnHome)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(fs::path(home).filename().string().starts_with("quor-test-home-")) << home;
    for (const fs::path& folder : {AppPaths::importsFolder(), AppPaths::applicationSupportFolder(), AppPaths::studyLibraryFolder()})
        EXPECT_TRUE(folder.string().starts_with(std::string(home) + "/")) << folder;
}

} // namespace
} // namespace quor::platform
