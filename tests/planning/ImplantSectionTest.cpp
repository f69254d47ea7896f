// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantSection.h"
#include "planning/OrthodonticMiniscrew.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::planning {
namespace {

DentalImplant implant(double diameter, double length)
{
    DentalImplant i;
    i.diameter = diameter;
    i.length = length;
    return i; // centre (0, 0, 0), axis +z
}

PlaneAxes axialAt(double z)
{
    return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

PlaneAxes sagittalAt(double x)
{
    return {{x, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
}

double maxAbsX(const std::vector<core::Vec2>& points)
{
    double m = 0;
    for (const core::Vec2& p : points)
        m = std::max(m, std::abs(p.x));
    return m;
}

TEST(ImplantSectionTest, SmoothCutsAgainstHandComputedShapes)
{
    // Perpendicular, 1 mm above the apex: inside the 2 mm cap, radius 2 sqrt(1 - 0.5^2).
    const ImplantSection nearApex = ImplantSection::make(implant(4, 10), 48, axialAt(-4), 0, 2);
    ASSERT_EQ(nearApex.outline.size(), 48u);
    for (const core::Vec2& p : nearApex.outline)
        EXPECT_NEAR(p.length(), 2.0 * std::sqrt(0.75), 1e-12);
    EXPECT_EQ(nearApex.axisT, -4);

    // Parallel to the axis: 2.5 mm away misses, 1.5 mm away cuts a strip of half-width sqrt(4 - 2.25).
    EXPECT_TRUE(ImplantSection::make(implant(4, 10), 48, sagittalAt(2.5), 0, 2).outline.empty());
    const ImplantSection strip = ImplantSection::make(implant(4, 10), 48, sagittalAt(1.5), 0, 2);
    // Samples near the rounded apex whose circle does not reach the plane are left out.
    ASSERT_EQ(strip.outline.size() % 2, 0u);
    ASSERT_GE(strip.outline.size(), 4u);
    EXPECT_NEAR(maxAbsX(strip.outline), std::sqrt(4 - 2.25), 1e-12);
    EXPECT_EQ(strip.axisT, 0);
    for (const core::Vec2& p : strip.outline) {
        // Each point is where the body's circle at height y meets the plane x = 1.5.
        const double r = ImplantSection::bodyRadius(implant(4, 10), p.y, 2);
        EXPECT_NEAR(p.x * p.x, r * r - 1.5 * 1.5, 1e-9) << p.y;
    }
    // The rounded apex narrows the strip: no chord at the apex end is wider than the cap allows.
    EXPECT_LT(std::abs(strip.outline.front().x), std::sqrt(4 - 2.25));

    // An inset bigger than the radius leaves nothing.
    EXPECT_TRUE(ImplantSection::make(implant(0.8, 10), 48, axialAt(0), 0.45, 2).outline.empty());

    // Far beyond the platform: the axis point is clamped to the platform.
    const ImplantSection beyond = ImplantSection::make(implant(4, 10), 48, axialAt(100), 0, 2);
    EXPECT_TRUE(beyond.outline.empty());
    EXPECT_EQ(beyond.axisT, 5);
    EXPECT_EQ(beyond.axisUV, (core::Vec2{0, 0}));

    // A 45-degree plane through the centre: the cut is an ellipse-like band whose
    // widest chord is the full radius.
    const double h = std::sqrt(0.5);
    const PlaneAxes oblique{{0, 0, 0}, {1, 0, 0}, {0, h, h}, {0, -h, h}};
    const ImplantSection tilted = ImplantSection::make(implant(4, 10), 48, oblique, 0, 2);
    ASSERT_FALSE(tilted.outline.empty());
    EXPECT_NEAR(maxAbsX(tilted.outline), 2.0, 1e-9);
    EXPECT_EQ(tilted.axisT, 0);
}

TEST(ImplantSectionTest, BodyRadius)
{
    const DentalImplant i = implant(4, 10);
    EXPECT_EQ(ImplantSection::bodyRadius(i, -5.1, 2), 0);
    EXPECT_EQ(ImplantSection::bodyRadius(i, 5.1, 2), 0);
    EXPECT_EQ(ImplantSection::bodyRadius(i, -5, 2), 0);
    EXPECT_EQ(ImplantSection::bodyRadius(i, 0, 2), 2);
    EXPECT_EQ(ImplantSection::bodyRadius(i, -3, 2), 2);
    EXPECT_EQ(ImplantSection::bodyRadius(implant(4, 1), -0.5, 2), 0); // cap limited to the length
}

DentalImplant screwValue()
{
    OrthodonticMiniscrew screw;
    screw.entryMM = {0, 0, 0};
    screw.direction = {0, 0, -1}; // into the bone along -z: the implant axis is +z
    screw.size = {1.6, 8};
    return screw.asImplant(); // centre (0, 0, -4); head above z = 0
}

TEST(ImplantSectionTest, MiniscrewSlotOpenings)
{
    const DentalImplant screw = screwValue();
    const auto parts = MiniscrewProfile::parts(1.6, 8);
    const double slotBottom = parts[2].upper - 0.65 * (parts[2].upper - parts[2].lower);

    const auto atSlotBottom = ImplantSection::miniscrew(screw, axialAt(-4 + slotBottom));
    ASSERT_FALSE(atSlotBottom.empty());
    for (const ImplantSection& s : atSlotBottom)
        EXPECT_TRUE(s.openings.empty());

    // Through the axis along e1 (= x for an axis along z): the head shows both arms.
    const auto lengthwise = ImplantSection::miniscrew(screw, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
    const ImplantSection& head = lengthwise.back();
    ASSERT_EQ(head.openings.size(), 2u);
    double reach = 0;
    for (const auto& opening : head.openings)
        reach = std::max(reach, maxAbsX(opening));
    EXPECT_NEAR(reach, 0.78 * parts[2].radius, 1e-9);

    // Above the slot bottom a perpendicular plane cuts both arms as rectangles.
    const auto inSlot = ImplantSection::miniscrew(screw, axialAt(-4 + parts[2].upper - 0.1));
    EXPECT_EQ(inSlot.back().openings.size(), 2u);
    EXPECT_EQ(inSlot.back().openings[0].size(), 4u);
}

TEST(ImplantSectionTest, ThreadedBodyCuts)
{
    const DentalImplant screw = screwValue();
    const auto parts = MiniscrewProfile::parts(1.6, 8);
    const MiniscrewProfile::Part& body = parts[0];

    // Perpendicular: 72 points on the thread radius.
    const auto across = ImplantSection::miniscrew(screw, axialAt(-4 + 1.0));
    ASSERT_EQ(across.front().outline.size(), 72u);
    for (int k = 0; k < 72; ++k) {
        const double phi = 2 * std::numbers::pi * k / 72;
        EXPECT_NEAR(across.front().outline[static_cast<std::size_t>(k)].length(),
                    MiniscrewProfile::threadRadius(1.0, phi, body.lower, body.upper, body.radius, body.apexHeight),
                    1e-12);
    }

    // Through the axis: left and right edges of every ring.
    const auto through = ImplantSection::miniscrew(screw, sagittalAt(0));
    EXPECT_EQ(through.front().outline.size(), 2u * (267 + 1));

    // A plane parallel to the axis between groove and crest radius grazes the thread:
    // separate pieces, one per run of slices that reach it.
    const auto grazing = ImplantSection::miniscrew(screw, sagittalAt(0.75));
    std::size_t bodyPieces = 0;
    for (const ImplantSection& s : grazing)
        if (!s.outline.empty())
            ++bodyPieces;
    EXPECT_GE(bodyPieces, 4u);

    // Missing the screw entirely: every part gives an empty outline.
    for (const ImplantSection& s : ImplantSection::miniscrew(screw, sagittalAt(5)))
        EXPECT_TRUE(s.outline.empty());

    // An oblique plane: every point of the body's cut lies on the threaded surface, at the
    // thread radius of its own height and angle around the axis (the ring of 36 samples it is
    // found between is off by far less than the thread is deep).
    const core::Vec3 n = core::Vec3{0.9, 0, 0.35}.normalized();
    const core::Vec3 u{0, 1, 0};
    const PlaneAxes oblique{{0.1, 0, -4.2}, u, n.cross(u), n};
    const core::Vec3 e1 = core::Vec3{0, 1, 0}.cross(core::Vec3{0, 0, 1}); // the screw's own cross axes
    const core::Vec3 e2 = core::Vec3{0, 0, 1}.cross(e1);
    const auto cut = ImplantSection::miniscrew(screw, oblique);
    ASSERT_GT(cut.size(), 2u);
    std::size_t onThread = 0;
    for (std::size_t i = 0; i + 2 < cut.size(); ++i) // the neck and the head come last
        for (const core::Vec2& p : cut[i].outline) {
            const core::Vec3 x = oblique.origin + oblique.u * p.x + oblique.v * p.y - screw.centerMM;
            const core::Vec3 radial{x.x, x.y, 0};
            const double phi = std::atan2(radial.dot(e2), radial.dot(e1));
            EXPECT_NEAR(radial.length(),
                        MiniscrewProfile::threadRadius(x.z, phi, body.lower, body.upper, body.radius, body.apexHeight),
                        0.06)
                << p.x << ", " << p.y;
            ++onThread;
        }
    EXPECT_GT(onThread, 150u);
}

} // namespace
} // namespace quor::planning
