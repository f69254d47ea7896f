// SPDX-License-Identifier: LicenseRef-Quor
#include "WorkspaceModelFixture.h"
#include "WorkspaceTestVolume.h"

#include "planning/DentalPlaneGeometry.h"
#include "workspace/actions/MPRToothView.h"

#include <cmath>
#include <numbers>

namespace quor::workspace::test {
namespace {

using core::Vec3;
using volume::Mat3;
namespace tv = MPRToothView;

// Checks how the view rotation, crosshair, pane centres, zooms and user messages follow from a
// selected tooth. The free-standing tests feed directions into the rotation functions and read
// back matrix columns, while the fixture tests run the whole selection on a model and inspect its
// state. A tooth is a label plus, optionally, a section of points joined to it by the label's id.
// When no usable frame comes out of these, the selection falls back to the straight view and
// explains this in a message, which the fixture collects.
teeth::ToothLabel label(int fdi, Vec3 centre)
{
    teeth::ToothLabel l;
    l.id = core::Uuid::random();
    l.fdi = fdi;
    l.centroidMM = {centre.x, centre.y, centre.z};
    return l;
}

// A straight column of points `length` mm long along z from `base`.
teeth::ToothSection column(Vec3 base, double length)
{
    // The loop runs to 40 inclusive, giving 41 points, so the first and last lie exactly `length`
    // apart; 10 mm gives steps of 0.25 mm.
    std::vector<core::Float3> points;
    for (int i = 0; i <= 40; ++i) {
        const double z = base.z + length * i / 40.0;
        points.push_back({static_cast<float>(base.x), static_cast<float>(base.y), static_cast<float>(z)});
    }
    return teeth::ToothSection::fromPoints(std::move(points));
}

Vec3 directionAt(double degreesFromZ)
{
    // The result is a unit vector in the x-z plane: 0 degrees is +z and 90 degrees is +x. With no
    // y part, it is at right angles to the y axis.
    const double a = degreesFromZ * std::numbers::pi / 180.0;
    return {std::sin(a), 0, std::cos(a)};
}

TEST(MPRToothViewTest, TiltLaysTheAxisOnTheVerticalColumnOnlyWhenCloseToIt)
{
    const Mat3 s = Mat3::identity();
    // The dot product is taken as an absolute value because an axis may point either way along its
    // column. The two angles show that the switch from column 2 to column 0 lies somewhere between
    // 50 and 70 degrees.
    const Mat3 at50 = tv::tiltAlignedRotation(s, directionAt(50));
    EXPECT_NEAR(std::abs(at50.column(2).dot(directionAt(50))), 1.0, 1e-12);
    const Mat3 at70 = tv::tiltAlignedRotation(s, directionAt(70));
    EXPECT_NEAR(std::abs(at70.column(0).dot(directionAt(70))), 1.0, 1e-12);
    // A zero direction has no angle to align to, so the starting rotation comes back exactly, not
    // just within a tolerance.
    EXPECT_EQ(tv::tiltAlignedRotation(s, {0, 0, 0}), s);
}

TEST(MPRToothViewTest, ToothAlignmentKeepsHandednessAndFallsBackOnParallelDirections)
{
    const Mat3 s = Mat3::identity();
    const Vec3 axis = directionAt(10);
    // The second direction is already at right angles to the axis, so column 1 can take it over
    // unchanged and its y stays 1.
    const Mat3 r = tv::toothAlignedRotation(s, axis, {0, 1, 0});
    EXPECT_NEAR(r.column(2).dot(axis), 1.0, 1e-12); // the long axis becomes the axial normal
    EXPECT_NEAR(r.column(1).y, 1.0, 1e-12);
    // A determinant of +1 means a pure rotation; -1 would mean a mirrored view with left and right
    // swapped.
    EXPECT_NEAR(planning::determinant(r), 1.0, 1e-12);
    // Two parallel directions leave the turn about the axis open, so the result must equal the one
    // from tilt alone.
    EXPECT_EQ(tv::toothAlignedRotation(s, axis, axis), tv::tiltAlignedRotation(s, axis));
}

TEST(MPRToothViewTest, TextsForEveryAlignment)
{
    using A = tv::Alignment;
    // Full alignment has nothing to explain, so no text is returned; the tests below dereference
    // the optional only where one is expected.
    EXPECT_FALSE(tv::fallbackMessage(36, A::tooth));
    EXPECT_EQ(*tv::fallbackMessage(36, A::none),
              QStringLiteral("Оси зуба 36 по разметке не определены: показан прямой вид"));
    // The number 0 stands for a tooth without a number and selects different wording instead of
    // being printed.
    EXPECT_EQ(*tv::fallbackMessage(0, A::arch),
              QStringLiteral("Наклон зуба без номера по разметке не определён: оси повёрнуты только по дуге"));
    EXPECT_EQ(*tv::badgeTitle(0, A::tilt), QStringLiteral("Оси по зубу без номера"));
    EXPECT_EQ(*tv::badgeTitle(11, A::arch), QStringLiteral("Оси по дуге у зуба 11"));
    EXPECT_FALSE(tv::badgeTitle(11, A::none));
    EXPECT_EQ(tv::badgeHelp(46, A::tooth),
              QStringLiteral("Окна повёрнуты по осям зуба 46: по его длинной оси и по дуге. Оси построены по "
                             "разметке AI — сверьте со снимком. Крестик или клавиша 0 возвращают прямые оси."));
}

class ToothFixture : public ModelFixture {
protected:
    ToothFixture() { model->setVolume(testVolume(100, 100, 100)); }
    void select(const core::Uuid& id)
    {
        // The inputs are read from the fixture at the time of the call, so a test fills labels and
        // sections before selecting.
        tv::selectTooth(*model, {labels, sections, [this](const QString& t) { messages << t; }, {}}, id);
    }
    std::vector<teeth::ToothLabel> labels;
    teeth::ToothSections sections;
    QStringList messages;
};

TEST_F(ToothFixture, AFrameShorterThanEightMillimetresIsNotUsed)
{
    // The neighbours lie 8 mm to either side along x, which gives tooth 36 a row direction to work
    // with.
    labels = {label(35, {42, 50, 40}), label(36, {50, 50, 40}), label(37, {58, 50, 40})};
    // The values sit on either side of the limit and show that it is inclusive: 7.9 gives no
    // frame, 8.0 does.
    for (const double length : {7.9, 8.0}) {
        sections[labels[1].id] = column({50, 50, 36}, length);
        const auto frame = tv::toothFrame(labels[1].id, labels, sections, {0, 0, 1}, {1, 0, 0});
        EXPECT_EQ(frame.has_value(), length >= 8.0) << length;
    }
    // The loop leaves the 8.0 mm column in place, so this selection reaches full tooth alignment
    // and stays silent.
    select(labels[1].id);
    EXPECT_EQ(model->selectedTooth(), (MPRSelectedTooth{labels[1].id, 36, tv::Alignment::tooth}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ToothFixture, AMissingSectionShowsTheStraightViewAtTheClampedCentroid)
{
    // Both labels carry number 36, and the first in the list is chosen. Its y of 120 lies outside
    // the 100 mm volume and is clamped to 100.
    labels = {label(36, {50, 120, 40}), label(36, {10, 10, 10})};
    // The section map is not empty, but its entry belongs to another id, so the tooth still counts
    // as having no section.
    sections[core::Uuid::random()] = column({0, 0, 0}, 10);
    tv::selectToothByFDI(*model, {labels, sections, [this](const QString& t) { messages << t; }, {}}, 36);
    EXPECT_EQ(model->selectedTooth()->labelID, labels[0].id);
    EXPECT_EQ(model->selectedTooth()->alignment, tv::Alignment::none);
    EXPECT_EQ(model->rotationMatrix(), Mat3::identity());
    EXPECT_EQ(model->crosshairMM(), (Vec3{50, 100, 40}));
    for (const DentalPlane plane : kDentalPlanes)
        EXPECT_EQ(model->paneCenters().at(plane), (Vec3{50, 100, 40}));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Оси зуба 36 по разметке не определены: показан прямой вид")});
}

TEST_F(ToothFixture, ZoomRuleWithHalfAMillimetrePerPoint)
{
    // A 200 x 150 mm axial extent fits a 400 x 300 pane at exactly 0.5 mm per point.
    model->setVolume(testVolume(200, 150, 50));
    labels = {label(36, {50, 50, 20})};
    // Old zoom 1 gets 300 x 0.5 / 60 = 2.5; a larger old zoom stays; above 20 it comes down to 20.
    const struct {
        double oldZoom, expected;
    } rows[] = {{1, 2.5}, {4, 4}, {25, 20}};
    for (const auto& r : rows) {
        // Sizes and zooms are set again for each row, because the previous selection may have
        // changed the axial zoom.
        model->setPaneSizes({{DentalPlane::axial, QSizeF(400, 300)}, {DentalPlane::sagittal, QSizeF(40, 300)}});
        model->setPaneZooms({{DentalPlane::axial, r.oldZoom}, {DentalPlane::sagittal, 3.0}});
        select(labels[0].id);
        EXPECT_DOUBLE_EQ(model->paneZooms().at(DentalPlane::axial), r.expected);
        EXPECT_DOUBLE_EQ(model->paneZooms().at(DentalPlane::sagittal), 3.0);
    }
    // The focused pane uses the focus area's size instead of its grid size.
    model->setPaneZooms({{DentalPlane::axial, 1.0}});
    model->setFocusedPlane(DentalPlane::axial);
    // The 200 x 150 mm extent fits this size at 0.25 mm per point, and 600 x 0.25 / 60 gives 2.5
    // again.
    model->setFocusPaneSize(QSizeF(800, 600));
    select(labels[0].id);
    EXPECT_DOUBLE_EQ(model->paneZooms().at(DentalPlane::axial), 2.5);
}

} // namespace
} // namespace quor::workspace::test
