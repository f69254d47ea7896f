// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonViewFixtures.h"
#include "comparisonview/ComparisonPatientCheck.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"

#include <gtest/gtest.h>

namespace quor::comparisonview {
namespace {

namespace phantom = quor::comparison::test;

// Exercises the rules that tie two displayed volumes together: window stepping, linked crosshairs,
// zoom and rotation, swapping, notices and the same-patient check. A test puts a volume on a side
// with show(), changes one side or the workspace, then reads the effect on the other. Both sides
// share one ruler store, and the stores are declared before the workspace so that they outlive the
// pointers it is given. The patient check needs no fixture and builds small library trees itself.
struct ComparisonWorkspaceTest : ::testing::Test {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    comparison::SuperimpositionStore superimpositions{dir / "s", notices};
    comparison::ComparisonMeasurementsStore rulers{dir / "r", notices};
    test::StandInSource volumes;
    ComparisonWorkspace workspace;

    void SetUp() override
    {
        workspace.superimposition().setStore(&superimpositions);
        workspace.primaryMPR().setMeasurementStore(&rulers);
        workspace.secondaryMPR().setMeasurementStore(&rulers);
    }
    void show(ComparisonSide side, const std::string& id, VolumePtr volume)
    {
        // The volume goes into the table before loadSeries asks for it, because the source looks
        // it up with at(), which throws on an unknown id. With deferred left false the source
        // answers within the request, so tests can dereference volume() right after show().
        volumes.volumes[id] = std::move(volume);
        if (side == ComparisonSide::primary)
            workspace.setPrimarySeries(id);
        else
            workspace.setSecondarySeriesID(id);
        workspace.mprState(side).loadSeries(id, volumes.source(), false);
    }
};

TEST_F(ComparisonWorkspaceTest, WindowRules)
{
    struct Case {
        double width, center, expectedWidth, expectedCenter;
    };
    // Steps grow with the width: one step adds 2 to the width and 1 to the centre at widths 50 and
    // 1, but 10 and 5 at width 1000. Case lists the width first, while Window takes the centre
    // first.
    for (const Case& c : {Case{50, 300, 52, 301}, Case{1000, 300, 1010, 305}, Case{1, 0, 3, 1}}) {
        workspace.setWindow({c.center, c.width});
        workspace.adjustWindow(1, 1);
        EXPECT_EQ(workspace.window().width, c.expectedWidth);
        EXPECT_EQ(workspace.window().center, c.expectedCenter);
    }
    workspace.adjustWindow(-1000, 0);
    EXPECT_EQ(workspace.window().width, 1.0); // never narrower than 1

    // A suggested width of 0 is unusable, so the whole window falls back to centre 400 and width
    // 1500; the suggested centre of 100 is dropped with it.
    workspace.applyWindow("A", {100, 0});
    EXPECT_EQ(workspace.window(), (volume::SliceRenderer::Window{400, 1500}));
    workspace.adjustWindow(10, 0);
    workspace.applyWindow("A", {40, 80}); // the same series: the dragged window stays
    EXPECT_NE(workspace.window().width, 80.0);
    workspace.applyWindow("B", {40, 80});
    EXPECT_EQ(workspace.window(), (volume::SliceRenderer::Window{40, 80}));
}

TEST_F(ComparisonWorkspaceTest, LinkedNavigationFollowsThroughTheSuperimposition)
{
    // With no superimposition set, the volume centres coincide: 50 mm on the left is 40 mm on the
    // right. Left to right therefore subtracts 10 on each axis, as 30 becomes 20, and right to
    // left adds it.
    show(ComparisonSide::primary, "A", test::cubeVolume(100, 1));
    show(ComparisonSide::secondary, "B", test::cubeVolume(40, 2)); // 80 mm: shifted by 10 mm
    ComparisonMPRState& left = workspace.primaryMPR();
    ComparisonMPRState& right = workspace.secondaryMPR();
    EXPECT_EQ(right.crosshairMM(), (core::Vec3{40, 40, 40}));

    left.setCrosshair(*left.volume(), {30, 60, 95});
    EXPECT_EQ(right.crosshairMM(), (core::Vec3{20, 50, 80})); // 85 clamped into the 80 mm box
    right.setCrosshair(*right.volume(), {10, 10, 10});
    EXPECT_EQ(left.crosshairMM(), (core::Vec3{20, 20, 20}));

    // 0.1 mm a point on the left against 100 mm a point at zoom 1 on the right: zoom 20.
    right.setPaneSize(DentalPlane::axial, {0.8, 0.8});
    left.setPaneSize(DentalPlane::axial, {1000, 1000});
    // Matching the left scale would take zoom 1000 (100 / 0.1), so 20 is the upper bound taking
    // effect.
    EXPECT_EQ(right.paneZooms().at(DentalPlane::axial), 20.0);
    EXPECT_FALSE(right.paneZooms().contains(DentalPlane::coronal)); // never measured on the left

    // A turned superimposition turns the right side's planes with it.
    workspace.superimposition().setRotationDeg({0, 0, 90});
    EXPECT_TRUE(right.linkedBaseRotation());
    // The superimposition carries overlay directions into the base, so the right side's planes
    // turn by the inverse: x goes to -y where the 90 degree turn itself sends it to +y.
    EXPECT_NEAR(right.rotationMatrix().column(0).y, -1.0, 1e-12);

    workspace.setNavigationLinked(false);
    left.setCrosshair(*left.volume(), {50, 50, 50});
    EXPECT_NE(right.crosshairMM(), (core::Vec3{40, 40, 40})); // unlinked: the right side stays
    workspace.resetView(ComparisonSide::secondary); // unlinked: only that side, its linked base dropped
    EXPECT_FALSE(right.linkedBaseRotation());
    EXPECT_EQ(left.crosshairMM(), (core::Vec3{50, 50, 50}));
    workspace.setNavigationLinked(true);
    EXPECT_TRUE(right.linkedBaseRotation());
}

TEST_F(ComparisonWorkspaceTest, TheSameSeriesOnBothSidesLinksNothing)
{
    show(ComparisonSide::primary, "A", test::cubeVolume(20, 1));
    // The two calls build separate volumes, so it is the shared id that makes the sides count as
    // the same series.
    show(ComparisonSide::secondary, "A", test::cubeVolume(20, 1));
    EXPECT_FALSE(workspace.navigationTransform(workspace.primaryMPR()));
    EXPECT_EQ(workspace.notices({}, false), std::vector<std::string>{"Слева и справа одно и то же исследование."});
    EXPECT_FALSE(workspace.secondaryDensityMap());
}

TEST_F(ComparisonWorkspaceTest, SwappingExchangesSidesAndKeepsTheWindow)
{
    EXPECT_FALSE(workspace.swapSides());
    show(ComparisonSide::primary, "A", test::cubeVolume(20, 1));
    show(ComparisonSide::secondary, "B", test::cubeVolume(20, 1));
    workspace.superimposition().setRotationDeg({0, 0, 30});
    ASSERT_TRUE(workspace.secondaryMPR().linkedBaseRotation());
    // Swapping exchanges the two state objects themselves, so a reference taken from primaryMPR()
    // beforehand names the right side afterwards. The state that becomes primary must lose its
    // linked rotation, because only the secondary side is turned by the superimposition.
    ComparisonMPRState* formerRight = &workspace.secondaryMPR();
    workspace.setRequestFailure(ComparisonSide::secondary, ComparisonRequestFailure{"x", ComparisonRetryRequest::openInput()});
    workspace.setWindow({10, 20});
    EXPECT_EQ(workspace.swapSides(), "B");
    EXPECT_EQ(&workspace.primaryMPR(), formerRight);
    EXPECT_FALSE(workspace.primaryMPR().linkedBaseRotation());
    EXPECT_EQ(workspace.secondarySeriesID(), "A");
    EXPECT_TRUE(workspace.requestFailures().empty());
    EXPECT_EQ(workspace.window(), (volume::SliceRenderer::Window{10, 20}));
    EXPECT_EQ(&workspace.otherMPR(workspace.primaryMPR()), &workspace.secondaryMPR());
}

TEST_F(ComparisonWorkspaceTest, NoticesRefusalsAndFailures)
{
    // VolumePtr points to const, hence the cast before the flag can be changed. Both sides then
    // share this one object under different ids, so they still count as two series.
    auto unreliable = std::const_pointer_cast<volume::Volume>(test::cubeVolume(20, 1));
    unreliable->hasReliableSliceGeometry = false;
    show(ComparisonSide::primary, "A", unreliable);
    show(ComparisonSide::secondary, "B", unreliable);
    const std::string both = "Измерения недоступны: в первом и во втором исследовании нет достоверных данных о масштабе "
                             "или шаге срезов.";
    EXPECT_EQ(workspace.measurementUnavailableMessage(), both);
    EXPECT_EQ(workspace.notices({}, true).back(), both + " Совмещение и его погрешность в мм — приблизительные.");
    workspace.setTool(ComparisonTool::ruler);
    workspace.dropRulerIfUnavailable();
    EXPECT_EQ(workspace.tool(), ComparisonTool::pan);

    // The side argument is the one about to be filled, and the message names the opposite one,
    // where the series is already shown.
    EXPECT_EQ(workspace.alreadyOpenMessage("B", ComparisonSide::primary), "Это исследование уже открыто справа.");
    EXPECT_EQ(workspace.alreadyOpenMessage("A", ComparisonSide::secondary), "Это исследование уже открыто слева.");
    EXPECT_FALSE(workspace.alreadyOpenMessage("C", ComparisonSide::primary));

    workspace.setRequestFailure(ComparisonSide::primary,
                                ComparisonRequestFailure{"x", ComparisonRetryRequest::library("A")});
    // Series A is already on the left, so setting it again is no change and the failure stays; a
    // different series drops it.
    workspace.setPrimarySeries("A");
    EXPECT_EQ(workspace.requestFailures().size(), 1u);
    workspace.setPrimarySeries("C");
    EXPECT_TRUE(workspace.requestFailures().empty());
    EXPECT_EQ(ComparisonRetryRequest::library("A"), ComparisonRetryRequest::library("A"));
    EXPECT_NE(ComparisonRetryRequest::library("A"), ComparisonRetryRequest::openInput());
}

TEST(ComparisonPatientCheckTest, NamesGroupReimportsAndTheMismatchTextNamesBoth)
{
    // The patient ID stays empty, unlike in the shared patient() helper, so these patients can
    // match by name alone.
    const auto patient = [](std::string id, std::string name, std::string series) {
        auto s = std::make_shared<dicom::DicomSeries>(series, "", "CT", 1);
        auto study = std::make_shared<dicom::DicomStudy>(series + ".study", "", "", std::vector<dicom::DicomSeriesPtr>{s});
        return std::make_shared<dicom::DicomPatient>(std::move(id), "", std::move(name),
                                                     std::vector<dicom::DicomStudyPtr>{study});
    };
    const auto ivanov = patient("p1", "IVANOV^IVAN", "1");
    const auto reimport = patient("p2", "ivanov, ivan.", "2");
    const auto petrov = patient("p3", "Петров^Пётр", "3");
    const auto nameless = patient("p4", "", "4");
    const auto nameless2 = patient("p5", "", "5");
    // Letter case, the caret, the comma and the full stop do not count in the comparison. Two
    // empty names do not match: a missing name is no evidence of the same person.
    EXPECT_TRUE(isSamePatient(*ivanov, *reimport));
    EXPECT_FALSE(isSamePatient(*ivanov, *petrov));
    EXPECT_FALSE(isSamePatient(*nameless, *nameless2));
    const auto surnameOnly = patient("p6", "Сидоров", "6");
    const std::vector<dicom::DicomPatientPtr> library{ivanov, reimport, petrov, surnameOnly};
    EXPECT_EQ(patientForSeries("3", library), petrov);
    // Series 1 and 2 hang under different patient nodes, but the names agree, so there is nothing
    // to warn about.
    EXPECT_FALSE(patientMismatchMessage("1", "2", library));
    EXPECT_FALSE(patientMismatchMessage("1", "1", library));
    // The sentence's period is not doubled after an initial.
    EXPECT_EQ(patientMismatchMessage("1", "3", library),
              "Разные пациенты: IVANOV I. и Петров П. Проверьте, что выбрано нужное исследование.");
    EXPECT_EQ(patientMismatchMessage("3", "6", library),
              "Разные пациенты: Петров П. и Сидоров. Проверьте, что выбрано нужное исследование.");
}

} // namespace
} // namespace quor::comparisonview
