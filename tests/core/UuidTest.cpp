// SPDX-License-Identifier: LicenseRef-Quor
#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace quor::core {
namespace {

// Checks that random UUIDs carry the version and variant digits and do not repeat, and that
// parsing accepts lower case, prints upper case and refuses malformed text.
TEST(UuidTest, RandomUuidsAreVersion4AndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = Uuid::random().toString();
        ASSERT_EQ(text.size(), 36u);
        // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version; index 19 opens the
        // fourth, where the variant bits 10xx allow only 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UuidTest, ParseRoundTripsAndRejectsMalformedText)
{
    const auto parsed = Uuid::parse("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toString(), "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    for (const char* bad : {"", "0a1b2c3d4e5f40618273-94a5b6c7d8e9x", "0a1b2c3d-4e5f-4061-8273-94a5b6c7d8eg",
                            "0a1b2c3d-4e5f-4061-8273_94a5b6c7d8e9", "../../etc/passwd"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

} // namespace
} // namespace quor::core
