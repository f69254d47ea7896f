// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLandmark.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quor::ceph {
namespace {

// Checks that the landmark catalogue, its enum order and its text codes agree, so that a position,
// an enumerator and a code each lead back to the same landmark. The second test separates the
// codes that are parsed from the display codes, which the parser refuses where the two differ.
TEST(CephLandmarkTest, CodesRoundTripInCatalogueOrder)
{
    const auto& all = allCephLandmarks();
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all.front(), CephLandmark::S);
    EXPECT_EQ(all.back(), CephLandmark::PogS);
    std::set<std::string> codes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(cephLandmarkIndex(all[i]), i);
        const std::string code(cephLandmarkCode(all[i]));
        codes.insert(code);
        EXPECT_EQ(cephLandmarkFromCode(code), all[i]) << code;
        EXPECT_FALSE(cephLandmarkTitle(all[i]).empty());
        EXPECT_FALSE(cephLandmarkHint(all[i]).empty());
    }
    // The set drops duplicates, so 50 entries here prove that no two landmarks share a code.
    EXPECT_EQ(codes.size(), 50u);
    EXPECT_LT(CephLandmark::U1E, CephLandmark::L1E);
    EXPECT_LT(CephLandmark::L6, CephLandmark::U6D);
    EXPECT_LT(CephLandmark::U6D, CephLandmark::L6D);
    EXPECT_EQ(cephLandmarkTitle(CephLandmark::Xi), "Xi (Ricketts)");
    EXPECT_EQ(cephLandmarkHint(CephLandmark::S), "Центр турецкого седла");
}

TEST(CephLandmarkTest, CodesAreExactAndDisplayCodesDiffer)
{
    EXPECT_EQ(cephLandmarkFromCode("PogS"), CephLandmark::PogS);
    EXPECT_EQ(cephLandmarkFromCode("Pog"), CephLandmark::Pog);
    // Matching is exact in case and does no trimming. "Pog'" is what PogS displays, yet it does
    // not parse back to it.
    for (const char* text : {"pogs", "pog", " Pog", "Pog'", "s", "N'", ""})
        EXPECT_FALSE(cephLandmarkFromCode(text)) << text;
    EXPECT_EQ(cephDisplayCode(CephLandmark::PogS), "Pog'");
    EXPECT_EQ(cephDisplayCode(CephLandmark::Ns), "N'");
    EXPECT_EQ(cephDisplayCode(CephLandmark::Pog), "Pog");
    EXPECT_EQ(cephDisplayCode(CephLandmark::N), "N");
}

} // namespace
} // namespace quor::ceph
