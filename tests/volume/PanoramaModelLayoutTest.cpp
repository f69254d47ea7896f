// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/PanoramaModelLayout.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::volume {
namespace {

using CrossSpan = PanoCrossSectionLayout::ToothSpan;

TEST(PanoCrossSectionLayoutTest, FrameAroundTheTeeth)
{
    const auto both = PanoCrossSectionLayout::crossFrame({{11, 40, 60}, {31, 20, 38}}, true, 100);
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->centerZ, 36.5);
    EXPECT_DOUBLE_EQ(both->heightMM, 63);
    EXPECT_EQ(PanoCrossSectionLayout::crossFrame({{31, 20, 38}}, true, 80), (PanoCrossFrame{42.5, 75}));
    // Head down: heights are mirrored and the centre mirrored back.
    EXPECT_EQ(PanoCrossSectionLayout::crossFrame({{11, 40, 60}, {31, 62, 80}}, false, 100),
              (PanoCrossFrame{100 - 36.5, 63}));
    EXPECT_FALSE(PanoCrossSectionLayout::crossFrame({}, true, 100));
    EXPECT_FALSE(PanoCrossSectionLayout::crossFrame({{11, 40, 60}}, true, 0));
    EXPECT_FALSE(PanoCrossSectionLayout::crossFrame({{11, 40, 60}}, true, std::nan("")));
    EXPECT_FALSE(PanoCrossSectionLayout::crossFrame({{55, 40, 60}}, true, 100)); // a primary tooth only
    // Never more than 120 mm, never more than the volume.
    EXPECT_EQ(PanoCrossSectionLayout::crossFrame({{11, 150, 200}, {31, 0, 10}}, true, 300)->heightMM, 120);
    EXPECT_EQ(PanoCrossSectionLayout::crossFrame({{11, 10, 20}, {31, 0, 5}}, true, 30)->heightMM, 30);
}

TEST(PanoramaModelLayoutTest, PolynomialsAndResampling)
{
    const std::vector<double> t = {-1, -0.5, 0, 0.5, 1};
    std::vector<double> y;
    for (double v : t)
        y.push_back(2 - 3 * v + 0.5 * v * v);
    const auto c = polynomialLeastSquares(t, y, 2);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 2, 1e-9);
    EXPECT_NEAR(c[1], -3, 1e-9);
    EXPECT_NEAR(c[2], 0.5, 1e-9);
    EXPECT_TRUE(polynomialLeastSquares({}, {}, 2).empty());
    // Fewer samples than unknowns: the singular pivots give 0 instead of a division by zero.
    for (double coefficient : polynomialLeastSquares({1.0}, {4.0}, 3))
        EXPECT_TRUE(std::isfinite(coefficient));

    const std::vector<core::Vec2> l = {{0, 0}, {10, 0}, {10, 10}};
    const auto r = resamplePolyline(l, 5);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], (core::Vec2{0, 0}));
    EXPECT_EQ(r[2], (core::Vec2{10, 0}));
    EXPECT_EQ(r[3], (core::Vec2{10, 5}));
    EXPECT_EQ(r[4], (core::Vec2{10, 10}));
    EXPECT_EQ(resamplePolyline({{1, 1}, {1, 1}}, 5).size(), 2u);
    EXPECT_EQ(resamplePolyline(l, 1).size(), 3u);
}

TEST(PanoramaModelLayoutTest, SlotsAndDegrees)
{
    const struct {
        int fdi;
        std::optional<int> slot;
    } cases[] = {{18, 0}, {11, 7}, {21, 8}, {28, 15}, {38, 15}, {41, 7}, {55, std::nullopt}, {10, std::nullopt},
                 {19, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(PanoramaModelLayout::slotOf(c.fdi), c.slot) << c.fdi;
    const std::vector<core::Vec2> means(7);
    EXPECT_EQ(PanoramaModelLayout::fitArchPolynomials({1, 2, 3, 4}, {means.begin(), means.begin() + 4}).degree, 2);
    EXPECT_EQ(PanoramaModelLayout::fitArchPolynomials({1, 2, 3, 4, 5, 6}, {means.begin(), means.begin() + 6}).degree,
              3);
    EXPECT_EQ(PanoramaModelLayout::fitArchPolynomials({1, 2, 3, 4, 5, 6, 7}, means).degree, 4);
}

// A parabolic arch opening towards larger y: incisors near y = 20, molars further back.
core::Vec3 archPoint(int fdi)
{
    const double t = (*PanoramaModelLayout::slotOf(fdi) - 7.5) / 7.5;
    return {100 + 40 * t, 20 + 35 * t * t, 50};
}

std::vector<ArchTooth> teeth(std::initializer_list<int> numbers)
{
    std::vector<ArchTooth> out;
    for (int fdi : numbers)
        out.push_back({fdi, archPoint(fdi)});
    return out;
}

TEST(PanoramaModelLayoutTest, ArchThroughTheTeethProlongedBackwards)
{
    const auto upper = teeth({11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27});
    const auto curve = PanoramaModelLayout::archFromTeeth(upper, 11, {200, 200});
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->size(), 11u);
    // The ends lie 54 mm (45 + 9 x one missing slot) behind the outermost teeth.
    const core::Vec2 slot1{archPoint(17).x, archPoint(17).y};
    const core::Vec2 slot14{archPoint(27).x, archPoint(27).y};
    EXPECT_NEAR(core::distance(curve->front(), slot1), 54.0, 0.5);
    EXPECT_NEAR(core::distance(curve->back(), slot14), 54.0, 0.5);
    EXPECT_GT(curve->front().y, slot1.y + 30); // backwards, towards larger y
    EXPECT_LT(curve->front().x, slot1.x);      // and outwards
    // The middle of the resampled curve runs through the incisors.
    EXPECT_NEAR((*curve)[5].x, 100, 1.0);
    EXPECT_NEAR((*curve)[5].y, 20, 1.0);

    // One side only, or too few teeth: no arch.
    EXPECT_FALSE(PanoramaModelLayout::archFromTeeth(teeth({31, 32, 33, 34, 35, 36, 37}), 11, {400, 400}));
    EXPECT_FALSE(PanoramaModelLayout::archFromTeeth(teeth({11, 21, 22}), 11, {400, 400}));
}

TEST(PanoramaModelLayoutTest, OutlierIsDroppedAndTheArchRefitted)
{
    auto clean = teeth({11, 12, 14, 15, 16, 21, 22, 23, 24});
    auto noisy = clean;
    noisy.push_back({13, archPoint(13) + core::Vec3{0, -30, 0}}); // 30 mm off the arch
    const auto reference = PanoramaModelLayout::archFromTeeth(clean, 11, {400, 400});
    const auto refitted = PanoramaModelLayout::archFromTeeth(noisy, 11, {400, 400});
    ASSERT_TRUE(reference && refitted);
    for (std::size_t i = 0; i < reference->size(); ++i)
        EXPECT_NEAR(core::distance((*reference)[i], (*refitted)[i]), 0.0, 1e-6) << i;
}

TEST(PanoramaModelLayoutTest, ExtensionStopsAtTheEdgeOfTheReconstructedField)
{
    // The field of a 100 x 70 mm slice is the ellipse inscribed in it: its corners are
    // outside the scanner's cylinder and hold nothing to show.
    const auto inField = [](const core::Vec2& p) {
        const double dx = (p.x - 50) / 50, dy = (p.y - 35) / 35;
        return dx * dx + dy * dy <= 1.0;
    };
    const auto points = PanoramaModelLayout::extendArchEnd(3, {20, 40}, {50, 40}, {0, 1}, {100, 70});
    ASSERT_GE(points.size(), 2u);
    EXPECT_LT(points.size(), 60u);
    for (const auto& p : points)
        EXPECT_TRUE(inField(p)) << p.x << ", " << p.y;
    // The next step would leave the field, though still inside the square.
    const core::Vec2 step = points[1] - points[0];
    const core::Vec2 next = points.back() + step;
    EXPECT_FALSE(inField(next));
    EXPECT_TRUE(next.x >= 0 && next.x <= 100 && next.y >= 0 && next.y <= 70);
    // A long way inside the field the full length is kept.
    EXPECT_EQ(PanoramaModelLayout::extendArchEnd(0, {100, 60}, {100, 100}, {0, 1}, {200, 300}).size(), 45u);
}

ToothLabel label(int fdi, int minZ, int maxZ)
{
    const core::Vec3 c = archPoint(fdi);
    return {"id-" + std::to_string(fdi), fdi, {c.x, c.y, c.z}, {0, 0, minZ, 1, 1, maxZ}};
}

TEST(PanoramaModelLayoutTest, FromTeethWithOneJawOnly)
{
    Volume volume;
    volume.cols = volume.rows = 400;
    volume.slices = 200;
    volume.voxelSpacing = {1, 1, 0.5};
    NumberedTeeth numbered;
    for (int fdi = 31; fdi <= 37; ++fdi)
        numbered.labels.push_back(label(fdi, 40, 79));
    numbered.labels.push_back({"no-centre", 38, {1, 2}, {0, 0, 30, 1, 1, 39}}); // no three-component centre
    const PanoramaModelLayout layout = PanoramaModelLayout::fromTeeth(numbered, volume);
    EXPECT_FALSE(layout.curve); // the right side is missing
    ASSERT_TRUE(layout.teethZ);
    EXPECT_DOUBLE_EQ(layout.teethZ->first, 20.0);
    EXPECT_DOUBLE_EQ(layout.teethZ->second, 40.0); // 0.5 x (79 + 1)
    ASSERT_TRUE(layout.crossFrame);
    // No orientation: head up, lower teeth only: bottom 5, top 80, height 75.
    EXPECT_DOUBLE_EQ(layout.crossFrame->heightMM, 75.0);
    EXPECT_DOUBLE_EQ(layout.crossFrame->centerZ, 42.5);

    // Oriented with voxel z pointing to the feet: the frame is mirrored.
    volume.hasOrientation = true;
    volume.voxelToLPS = Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    const PanoramaModelLayout feet = PanoramaModelLayout::fromTeeth(numbered, volume);
    ASSERT_TRUE(feet.crossFrame);
    EXPECT_NE(feet.crossFrame->centerZ, layout.crossFrame->centerZ);

    numbered.labels.clear();
    const PanoramaModelLayout empty = PanoramaModelLayout::fromTeeth(numbered, volume);
    EXPECT_FALSE(empty.curve || empty.teethZ || empty.crossFrame);
}

TEST(PanoramaModelLayoutTest, FromTeethPlacesTheCurve)
{
    Volume volume;
    volume.cols = volume.rows = 200;
    volume.slices = 100;
    NumberedTeeth numbered;
    for (int fdi : {11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26, 11})
        numbered.labels.push_back(label(fdi, 50, 69)); // 11 twice: one centre per number
    const PanoramaModelLayout layout = PanoramaModelLayout::fromTeeth(numbered, volume);
    ASSERT_TRUE(layout.curve);
    EXPECT_EQ(layout.curve->controlPoints.size(), 11u);
    for (const auto& p : layout.curve->controlPoints) {
        EXPECT_GE(p.x, 0.0);
        EXPECT_LE(p.x, 200.0);
        EXPECT_GE(p.y, 0.0);
        EXPECT_LE(p.y, 200.0);
    }
    EXPECT_EQ(PanoramaModelLayout::acceptedCentres({{11, {}}, {11, {1, 1, 1}}, {21, {}}}).size(), 2u);
}

} // namespace
} // namespace quor::volume
