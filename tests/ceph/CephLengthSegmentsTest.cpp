// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLengthSegments.h"

#include <gtest/gtest.h>

namespace quor::ceph {
namespace {

const core::Vec2 kSize{1000, 500};

TEST(CephLengthSegmentsTest, EndPointHitsPreferTheNearestThenTheEarliest)
{
    // Ends at layer points (100, 100), (300, 100) and (100, 100), (100, 200).
    const std::vector<CephLengthSegment> segments{{{0.1, 0.2}, {0.3, 0.2}}, {{0.1, 0.2}, {0.1, 0.4}}};
    EXPECT_FALSE(hitCephLengthEndpoint({}, {0, 0}, kSize));
    EXPECT_EQ(hitCephLengthEndpoint(segments, {100, 111.9}, kSize), (CephLengthEnd{0, false}));
    EXPECT_FALSE(hitCephLengthEndpoint(segments, {100, 112}, kSize));
    EXPECT_EQ(hitCephLengthEndpoint(segments, {295, 100}, kSize), (CephLengthEnd{0, true}));
    EXPECT_EQ(hitCephLengthEndpoint(segments, {100, 195}, kSize), (CephLengthEnd{1, true}));
    // a of the first segment and a of the second coincide: the earlier wins.
    EXPECT_EQ(hitCephLengthEndpoint(segments, {100, 100}, kSize), (CephLengthEnd{0, false}));
}

TEST(CephLengthSegmentsTest, LabelsSitAboveTheSegment)
{
    struct Case {
        core::Vec2 a, b, label;
    };
    const Case cases[] = {
        {{0.1, 0.2}, {0.3, 0.2}, {200, 86}},  // left to right: above
        {{0.3, 0.2}, {0.1, 0.2}, {200, 86}},  // right to left: above as well
        {{0.1, 0.2}, {0.1, 0.4}, {86, 150}},  // drawn downwards: left
        {{0.1, 0.4}, {0.1, 0.2}, {114, 150}}, // drawn upwards: right
        {{0.5, 0.5}, {0.5, 0.5}, {500, 250}}, // zero length: at its point
    };
    for (const Case& c : cases) {
        const core::Vec2 p = cephLengthLabelPosition(c.a, c.b, kSize);
        EXPECT_NEAR(p.x, c.label.x, 1e-6);
        EXPECT_NEAR(p.y, c.label.y, 1e-6);
    }
    EXPECT_EQ(cephLengthTickNormal({1, 1}, {1, 1}), (core::Vec2{0, 0}));
    EXPECT_EQ(cephLengthLabels({{{0, 0}, {0.3, 0.4}}}, 100, 100, 0.1, 0.1), std::vector<std::string>{"5.0 мм"});
    EXPECT_TRUE(cephLengthLabels({}, 100, 100, 0.1, 0.1).empty());
}

} // namespace
} // namespace quor::ceph
