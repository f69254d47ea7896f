// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quor::ceph {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

TEST(CephGeometryTest, AnglesAndDistances)
{
    EXPECT_NEAR(*cephAngleAtVertex({1, 0}, {0, 0}, {0, 1}), 90.0, 1e-12);
    EXPECT_NEAR(*cephAngleAtVertex({1, 0}, {0, 0}, {-1, 0}), 180.0, 1e-12);
    // Lines give the acute angle whatever their directions.
    EXPECT_NEAR(*cephAngleBetweenLines({0, 0}, {1, 0}, {0, 0}, {-1, 1}), 45.0, 1e-12);
    EXPECT_NEAR(*cephAngleBetweenVectors({1, 0}, {-1, 1}), 135.0, 1e-12);
    EXPECT_NEAR(*cephAngleBetweenVectors({2, 1}, {1, 2}), (std::atan2(2, 1) - std::atan2(1, 2)) * kDegreesPerRadian, 1e-12);
    // P opposite to R is positive, P on R's side negative.
    EXPECT_NEAR(*cephSignedDistance({5, 3}, {0, 0}, {10, 0}, {0, -7}), 3.0, 1e-12);
    EXPECT_NEAR(*cephSignedDistance({5, -3}, {0, 0}, {10, 0}, {0, -7}), -3.0, 1e-12);
    EXPECT_NEAR(*cephLineDistance({5, -3}, {0, 0}, {10, 0}), 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(cephDistance({0, 0}, {3, 4}), 5.0);
}

TEST(CephGeometryTest, DegenerateArmsGiveNoValue)
{
    EXPECT_FALSE(cephAngleAtVertex({1, 1}, {1, 1}, {1, 1}));
    EXPECT_FALSE(cephAngleAtVertex({2, 1}, {1, 1}, {1, 1}));
    EXPECT_FALSE(cephAngleBetweenLines({0, 0}, {0, 0}, {0, 0}, {1, 0}));
    EXPECT_FALSE(cephAngleBetweenVectors({0, 0}, {1, 0}));
    EXPECT_FALSE(cephSignedDistance({1, 1}, {2, 2}, {2, 2}, {0, 0}));
    EXPECT_FALSE(cephLineDistance({1, 1}, {2, 2}, {2, 2}));
}

TEST(CephGeometryTest, LineIntersection)
{
    const auto meet = cephLineIntersection({0, 0}, {1, 1}, {0, 2}, {1, 1});
    ASSERT_TRUE(meet);
    EXPECT_NEAR(meet->x, 1.0, 1e-12);
    EXPECT_NEAR(meet->y, 1.0, 1e-12);
    EXPECT_FALSE(cephLineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1}));
    EXPECT_FALSE(cephLineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1.0000000001}));
    EXPECT_FALSE(cephLineIntersection({0, 0}, {0, 0}, {0, 1}, {1, 1}));
}

TEST(CephGeometryTest, ConstructionsFollowTheFace)
{
    // FH from Po to Or along +x with N above it: the normal points down the face.
    const auto fh = cephFrankfort({0, 50}, {80, 50}, {90, 20});
    ASSERT_TRUE(fh);
    EXPECT_EQ(fh->normal, (Vec2{0, 1}));
    EXPECT_EQ(fh->foot({30, 10}), (Vec2{30, 50}));
    EXPECT_FALSE(cephFrankfort({1, 1}, {1, 1}, {0, 0}));
    // ANS 5 mm below PNS's level over 50 mm: dips away from N by atan(5/50).
    EXPECT_NEAR(*cephPalatalTilt({0, 50}, {80, 50}, {90, 20}, {90, 80}, {40, 75}), std::atan2(5, 50) * kDegreesPerRadian, 1e-12);
    // The same face mirrored left to right keeps the sign.
    EXPECT_NEAR(*cephPalatalTilt({100, 50}, {20, 50}, {10, 20}, {10, 80}, {60, 75}), std::atan2(5, 50) * kDegreesPerRadian, 1e-12);

    const auto plane = cephFunctionalOcclusalPlane({40, 90}, {40, 92}, {60, 90}, {60, 92}, {90, 20});
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->origin, (Vec2{40, 91}));
    EXPECT_EQ(plane->u, (Vec2{1, 0}));
    EXPECT_EQ(plane->n, (Vec2{0, 1}));
    EXPECT_FALSE(cephFunctionalOcclusalPlane({40, 90}, {40, 92}, {40, 90}, {40, 92}, {90, 20}));

    // Four lines through (50, 50) meet in the Sassouni centre.
    const auto o = cephSassouniCentre({{0, 0}, {100, 100}, {50, 0}, {50, 100}, {0, 50}, {0, 50}, {100, 50}, {100, 50},
                                       {0, 100}, {100, 0}});
    ASSERT_TRUE(o);
    EXPECT_NEAR(o->x, 50.0, 1e-9);
    EXPECT_NEAR(o->y, 50.0, 1e-9);
    // Four parallel lines leave no centre.
    EXPECT_FALSE(cephSassouniCentre({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {0, 3}, {1, 3}}));
}

} // namespace
} // namespace quor::ceph
