// SPDX-License-Identifier: LicenseRef-Quor
// What a clinician made in two studies of one patient comes back at the next start: made
// through the main window's screens, the window and its library store closed, a new
// window over the same library and data folders opening the studies from the library.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephView.h"
#include "cephview/CephViewScreen.h"
#include "comparisonview/ComparisonLibraryPicker.h"
#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonToolbar.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "planning/MeasurementsStore.h"
#include "shell/DetailArea.h"
#include "support/TempDir.h"
#include "workspace/actions/CanalEditing.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/screen/DentalView.h"

#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;
using ceph::CephLandmark;
using planning::MeasurementTool;

/// The shown dental screen of `seriesID` once its volume is there, else null.
workspace::DentalView* dentalScreenOf(ShellOpenHarness& shell, const std::string& seriesID)
{
    workspace::DentalView* found = nullptr;
    ShellOpenHarness::runUntil(
        [&] {
            for (auto* view : shell.window().findChildren<workspace::DentalView*>())
                if (view->seriesID() == seriesID && view->isVisible() && view->vm().volume())
                    found = view;
            return found != nullptr;
        },
        120000);
    return found;
}

/// The shown ceph screen once its picture is final, else null.
cephview::CephView* cephScreen(ShellOpenHarness& shell)
{
    auto* detail = shell.window().findChild<shell::DetailArea*>();
    if (!detail)
        return nullptr;
    shell::ModeSwitches switches;
    switches.showCephMode = true;
    detail->model().setSwitches(switches);
    detail->selectMode(library::ViewerMode::ceph);
    cephview::CephViewScreen* shown = nullptr;
    ShellOpenHarness::runUntil(
        [&] {
            for (auto* screen : shell.window().findChildren<cephview::CephViewScreen*>())
                if (screen->isVisible())
                    shown = screen;
            return shown != nullptr;
        },
        10000);
    return shown ? &shown->view() : nullptr;
}

void backToDental(ShellOpenHarness& shell)
{
    if (auto* detail = shell.window().findChild<shell::DetailArea*>())
        detail->selectMode(library::ViewerMode::dental);
}

/// The series id of every study of the library's one patient, oldest study first.
std::vector<std::string> librarySeries(ShellOpenHarness& shell)
{
    std::vector<std::string> ids;
    ShellOpenHarness::runUntil(
        [&] {
            const auto& patients = shell.store().patients();
            return patients.size() == 1 && patients.front()->studies().size() == 2;
        },
        60000);
    const auto& patients = shell.store().patients();
    if (patients.size() != 1)
        return ids;
    auto studies = patients.front()->studies();
    std::ranges::sort(studies, {}, [](const dicom::DicomStudyPtr& s) { return s->date(); });
    for (const auto& study : studies)
        if (!study->series().empty())
            ids.push_back(study->series().front()->id());
    return ids;
}

/// A study's markup as the dental screen shows it.
struct ShownMarkup {
    std::vector<std::pair<core::Vec3, core::Vec3>> implants; ///< centre, axis
    std::vector<std::pair<double, double>> implantSizes;      ///< diameter, length
    std::vector<std::vector<core::Vec3>> canals;
    std::vector<std::vector<core::Vec2>> axialMeasurements;
    std::vector<planning::OrthodonticMiniscrew> screws;
    /// Measurements alike within a micrometre: reading one back projects it onto its pane
    /// again, which may move a point by rounding.
    bool operator==(const ShownMarkup& other) const
    {
        const auto near = [](const core::Vec2& a, const core::Vec2& b) {
            return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6;
        };
        return implants == other.implants && implantSizes == other.implantSizes && canals == other.canals &&
               screws == other.screws &&
               std::ranges::equal(axialMeasurements, other.axialMeasurements,
                                  [&](const auto& a, const auto& b) { return std::ranges::equal(a, b, near); });
    }
};

std::ostream& operator<<(std::ostream& out, const ShownMarkup& shown)
{
    out << "implants:";
    for (const auto& [centre, axis] : shown.implants)
        out << " (" << centre.x << ", " << centre.y << ", " << centre.z << " / " << axis.x << ", " << axis.y << ", "
            << axis.z << ")";
    out << " sizes:";
    for (const auto& [d, l] : shown.implantSizes)
        out << " " << d << "x" << l;
    out << " canals: " << shown.canals.size() << " screws: " << shown.screws.size() << " measurements:";
    for (const auto& points : shown.axialMeasurements) {
        out << " [";
        for (const auto& p : points)
            out << " " << p.x << "," << p.y;
        out << "]";
    }
    return out;
}

ShownMarkup shownMarkup(const workspace::DentalView& view)
{
    ShownMarkup shown;
    for (const auto& implant : view.vm().implants()) {
        shown.implants.emplace_back(implant.centerMM, implant.axisDirection);
        shown.implantSizes.emplace_back(implant.diameter, implant.length);
    }
    for (const auto& canal : view.vm().nerveCanals())
        shown.canals.push_back(canal.pointsMM);
    shown.screws = view.vm().miniscrews();
    if (const auto axial = view.vm().measurements().find(workspace::DentalPlane::axial);
        axial != view.vm().measurements().end())
        for (const auto& m : axial->second)
            shown.axialMeasurements.push_back(m.points);
    return shown;
}

void tapAxial(workspace::DentalView& view, double x, double y)
{
    const auto& volume = *view.vm().volume();
    workspace::CanalEditing::handlePaneTap(
        view.markupContext(), {workspace::DentalPlane::axial, x, y, volume.cols * volume.voxelSpacing.x,
                               volume.rows * volume.voxelSpacing.y, {}});
}

constexpr const char* kPatientName = "Д'Артаньян-Ёлкин^Пётр/Шарль:*?<>|%..";

/// The shown comparison screen with `primary` on the first side and `secondary`, picked
/// from the library as the user picks it, on the second; null when it does not get there.
comparisonview::ComparisonView* comparisonOf(ShellOpenHarness& shell, const std::string& primary,
                                             const std::string& secondary)
{
    shell.store().openSeries(primary);
    auto* detail = shell.window().findChild<shell::DetailArea*>();
    if (!detail)
        return nullptr;
    detail->selectMode(library::ViewerMode::comparison);
    comparisonview::ComparisonView* view = nullptr;
    if (!ShellOpenHarness::runUntil(
            [&] {
                view = nullptr;
                for (auto* each : shell.window().findChildren<comparisonview::ComparisonView*>())
                    if (each->isVisible())
                        view = each;
                return view && view->workspace().primarySeriesID() == primary;
            },
            20000))
        return nullptr;
    view->showLibraryPicker(comparisonview::ComparisonSide::secondary);
    comparisonview::ComparisonLibraryPicker* picker = nullptr;
    if (!ShellOpenHarness::runUntil(
            [&] { return (picker = view->findChild<comparisonview::ComparisonLibraryPicker*>()) != nullptr; }, 5000))
        return nullptr;
    const auto row = std::ranges::find_if(picker->rows(), [&](const comparisonview::PickerRow& r) {
        return r.id.ends_with("-" + secondary);
    });
    if (row == picker->rows().end())
        return nullptr;
    picker->activateRow(static_cast<std::size_t>(row - picker->rows().begin()));
    comparisonview::ComparisonWorkspace& workspace = view->workspace();
    if (!ShellOpenHarness::runUntil(
            [&] { return workspace.secondaryMPR().hasLoaded(secondary) && workspace.primaryMPR().hasLoaded(primary); },
            120000))
        return nullptr;
    return view;
}

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two studies of one patient, a year apart; the name carries what a folder name may not.
        for (const auto& [uid, date] : {std::pair{731, "20240110"}, {732, "20250115"}}) {
            bench::SyntheticSeries spec;
            spec.columns = spec.rows = 96;
            spec.slices = 48;
            spec.spacingMM = 0.8;
            spec.uidNumber = uid;
            spec.studyDate = date;
            spec.patientName = kPatientName;
            bench::writeSyntheticSeries(m_scratch.path() / ("study-" + std::to_string(uid)), spec);
        }
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        // The next test opens the same studies in this process: nothing of this one's may be
        // found there, a cephalogram's source least of all (it would be opened without asking).
        for (const std::string& id : m_series) {
            (void)planning::MeasurementsStore::shared().deleteSeries(id);
            (void)ceph::CephSourceStore::shared().removeCephSource(id);
        }
    }

    /// Opens the study of `uid` through the window, as a drop would, and notes its series;
    /// false when it does not become the selected series in time.
    bool openStudy(ShellOpenHarness& shell, int uid)
    {
        const std::string uidPart = ".1125." + std::to_string(uid) + ".";
        shell.window().content().openIncoming(m_scratch.path() / ("study-" + std::to_string(uid)));
        if (!ShellOpenHarness::runUntil(
                [&] {
                    const auto selected = shell.store().selectedSeries();
                    return selected && selected->id().find(uidPart) != std::string::npos;
                },
                120000))
            return false;
        m_series.push_back(shell.store().selectedSeries()->id());
        return true;
    }

    quor::test::TempDir m_scratch;
    std::vector<std::string> m_series;
};

TEST_F(RestartTest, DentalMarkupCephPointsAndTheChosenAnalysisOfTwoStudiesComeBack)
{
    ShownMarkup placedFirst;
    ShownMarkup placedSecond;
    ceph::CephPoints placedPoints;
    {
        ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        for (const int uid : {731, 732}) {
            ASSERT_TRUE(openStudy(shell, uid));
            ASSERT_NE(dentalScreenOf(shell, m_series.back()), nullptr);
        }
        ASSERT_TRUE(shell.waitForCopies(120000));
        ASSERT_EQ(librarySeries(shell), m_series);

        // The first study: an implant and a ruler on the dental screen.
        shell.store().openSeries(m_series[0]);
        workspace::DentalView* first = dentalScreenOf(shell, m_series[0]);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->placeImplant({30, 32, 18}, {0.1, 0.2, 0.97}));
        first->setTool(MeasurementTool::distance);
        tapAxial(*first, 0.3, 0.4);
        tapAxial(*first, 0.6, 0.45);
        // A miniscrew: its plan is kept with the geometry of the series it was made on,
        // which the library's copy of the study must match at the next start.
        first->setTool(MeasurementTool::miniscrew);
        first->handleMiniscrewClick({20, 25, 15});
        first->handleMiniscrewClick({22, 28, 19});
        placedFirst = shownMarkup(*first);
        ASSERT_EQ(placedFirst.screws.size(), 1u);
        ASSERT_EQ(placedFirst.implants.size(), 1u);
        ASSERT_EQ(placedFirst.axialMeasurements.size(), 1u);

        // Its lateral cephalogram: three points, one dragged afterwards, Ricketts chosen.
        cephview::CephView* ceph = cephScreen(shell);
        ASSERT_NE(ceph, nullptr);
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return ceph->state().showSourceChooser; }, 10000));
        ceph->createFromCBCT();
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return ceph->finalImageReady(); }, 60000));
        ceph->placeLandmark(CephLandmark::S, {0.40, 0.35});
        ceph->placeLandmark(CephLandmark::N, {0.70, 0.33});
        ceph->placeLandmark(CephLandmark::A, {0.68, 0.55});
        ceph->beginEdit(); // the drag of N as the tracing canvas makes it
        ceph->moveLandmark(CephLandmark::N, {0.71, 0.30});
        ceph->moveLandmark(CephLandmark::N, {0.72, 0.31});
        ceph->saveMarkup();
        ceph->commitEdit(QStringLiteral("Изменить точку"));
        ceph->applyAnalysis(ceph::OrtoCephMethod::ricketts);
        ceph->setPatientSex(ceph::CephSex::female);
        placedPoints = ceph->state().landmarks;
        ASSERT_EQ(placedPoints.size(), 3u);
        backToDental(shell);

        // The second study: a left canal of three points.
        shell.store().openSeries(m_series[1]);
        workspace::DentalView* second = dentalScreenOf(shell, m_series[1]);
        ASSERT_NE(second, nullptr);
        second->setTool(MeasurementTool::nerve);
        for (const double x : {0.25, 0.5, 0.75})
            tapAxial(*second, x, 0.6);
        placedSecond = shownMarkup(*second);
        ASSERT_EQ(placedSecond.canals.size(), 1u);
        EXPECT_NE(placedSecond, placedFirst);
    }

    // The next start: both studies in the library, each with its own markup.
    ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    ASSERT_EQ(librarySeries(shell), m_series);
    shell.store().openSeries(m_series[1]);
    workspace::DentalView* second = dentalScreenOf(shell, m_series[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shownMarkup(*second), placedSecond);

    shell.store().openSeries(m_series[0]);
    workspace::DentalView* first = dentalScreenOf(shell, m_series[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shownMarkup(*first), placedFirst);

    cephview::CephView* ceph = cephScreen(shell);
    ASSERT_NE(ceph, nullptr);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return ceph->finalImageReady(); }, 60000))
        << "the stored cephalogram is projected again without asking for a source";
    EXPECT_FALSE(ceph->state().showSourceChooser);
    EXPECT_EQ(ceph->state().landmarks, placedPoints);
    EXPECT_EQ(ceph->state().analysis, ceph::OrtoCephSelection(ceph::OrtoCephMethod::ricketts));
    EXPECT_EQ(ceph->state().patientSex, std::optional(ceph::CephSex::female));
    EXPECT_EQ(shell.store().patients().front()->name(), kPatientName);

    // The other study of the patient has a cephalogram of its own to make: none of these points.
    backToDental(shell);
    shell.store().openSeries(m_series[1]);
    ASSERT_NE(dentalScreenOf(shell, m_series[1]), nullptr);
    cephview::CephView* other = cephScreen(shell);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return other->state().showSourceChooser; }, 10000));
    EXPECT_TRUE(other->state().landmarks.empty());
}

// The superimposition of the two studies, confirmed, and a ruler on each side come back;
// the window closes right after the last slider change, within the pause before its save.
TEST_F(RestartTest, TheComparisonOfTwoStudiesComesBackWithItsSuperimpositionAndRulers)
{
    comparison::SuperimpositionTransform moved;
    std::vector<comparisonview::ComparisonMeasurement> primaryRulers;
    std::vector<comparisonview::ComparisonMeasurement> secondaryRulers;
    {
        ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        for (const int uid : {731, 732}) {
            ASSERT_TRUE(openStudy(shell, uid));
        }
        ASSERT_TRUE(shell.waitForCopies(120000));
        comparisonview::ComparisonView* view = comparisonOf(shell, m_series[0], m_series[1]);
        ASSERT_NE(view, nullptr);
        comparisonview::ComparisonWorkspace& workspace = view->workspace();

        // A ruler on each side's axial pane (the columns stand side by side, the first study left).
        view->toolbar()->press("ruler");
        std::vector<comparisonview::ComparisonMPRGrid*> grids;
        for (auto* each : view->findChildren<comparisonview::ComparisonMPRGrid*>())
            if (each->isVisible())
                grids.push_back(each);
        ASSERT_EQ(grids.size(), 2u);
        for (const double y : {0.4, 0.6}) {
            comparisonview::ComparisonMPRGrid* grid = grids[y < 0.5 ? 0 : 1];
            const QSizeF paneSize(grid->pane(planning::DentalPlane::axial)->size());
            const auto taps = grid->paneInputs(planning::DentalPlane::axial, paneSize).onTapMeasurement;
            ASSERT_TRUE(taps);
            taps(QPointF(0.3, y));
            taps(QPointF(0.7, y));
        }
        primaryRulers = workspace.primaryMPR().measurements();
        secondaryRulers = workspace.secondaryMPR().measurements();
        ASSERT_EQ(primaryRulers.size(), 1u);
        ASSERT_EQ(secondaryRulers.size(), 1u);

        comparisonview::SuperimpositionState& superimposition = workspace.superimposition();
        // Moved and confirmed (saved at once), then nudged again with a slider: the nudge
        // waits for its pause and takes the confirmation back, as on screen.
        superimposition.setTranslationMM({4.8, -1.25, 0.5});
        superimposition.setConfirmed(true);
        superimposition.setTranslationMM({4.8, -1.25, 0.75});
        moved = superimposition.transform();
        EXPECT_FALSE(superimposition.isConfirmed());
    }

    ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    ASSERT_EQ(librarySeries(shell), m_series);
    comparisonview::ComparisonView* view = comparisonOf(shell, m_series[0], m_series[1]);
    ASSERT_NE(view, nullptr);
    comparisonview::ComparisonWorkspace& workspace = view->workspace();
    EXPECT_EQ(workspace.superimposition().transform(), moved);
    EXPECT_FALSE(workspace.superimposition().isConfirmed());
    EXPECT_EQ(workspace.primaryMPR().measurements(), primaryRulers);
    EXPECT_EQ(workspace.secondaryMPR().measurements(), secondaryRulers);
}

// A cephalogram imported from a picture file, given its scale and traced, is in the ceph
// library at the next start and opens with its scale and points.
TEST_F(RestartTest, AnImportedCephalogramWithItsScaleAndPointsComesBack)
{
    QImage picture(400, 300, QImage::Format_Grayscale8);
    picture.fill(120);
    const fs::path png = m_scratch.path() / "ТРГ пациента.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    std::string libraryID;
    ceph::CephPoints placed;
    {
        ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(shell.showWindow());
        ASSERT_TRUE(shell.openUntilSlicePainted(m_scratch.path() / "study-731", 120000));
        m_series.push_back(shell.store().selectedSeries()->id());
        ASSERT_TRUE(shell.waitForCopies(120000));
        cephview::CephView* ceph = cephScreen(shell);
        ASSERT_NE(ceph, nullptr);
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return ceph->state().showSourceChooser; }, 10000));
        ceph->importCephFile(png, 0); // the file the open panel returned
        ASSERT_TRUE(
            ShellOpenHarness::runUntil([&] { return ceph->finalImageReady() && ceph->isImportedImage(); }, 30000));
        ASSERT_TRUE(ceph->state().libraryID.has_value());
        libraryID = *ceph->state().libraryID;
        // 200 pixels of the picture are 20 mm.
        const QSizeF drawn(800, 600);
        ceph->addCalibrationPoint({100, 100}, {0, 0}, drawn);
        ceph->addCalibrationPoint({500, 100}, {0, 0}, drawn);
        ceph->setCalibrationLengthText(QStringLiteral("20"));
        ceph->saveCalibration(400, 300);
        ASSERT_TRUE(ceph->hasMillimetreScale());
        ceph->placeLandmark(CephLandmark::S, {0.30, 0.40});
        ceph->placeLandmark(CephLandmark::N, {0.65, 0.35});
        placed = ceph->state().landmarks;
        ASSERT_EQ(placed.size(), 2u);
    }

    ShellOpenHarness shell(m_scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    ShellOpenHarness::runUntil([&] { return !shell.store().patients().empty(); }, 60000);
    shell.store().openSeries(m_series[0]);
    ASSERT_NE(dentalScreenOf(shell, m_series[0]), nullptr);
    cephview::CephView* ceph = cephScreen(shell);
    ASSERT_NE(ceph, nullptr);
    // The screen opens the picture again, or offers it in the library as the user left it.
    ShellOpenHarness::runUntil(
        [&] { return ceph->finalImageReady() || ceph->state().showLibrary || ceph->state().showSourceChooser; },
        30000);
    if (!ceph->finalImageReady())
        ceph->openLibraryEntry(libraryID);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return ceph->finalImageReady(); }, 30000));
    EXPECT_TRUE(ceph->isImportedImage());
    EXPECT_EQ(ceph->state().libraryID, std::optional(libraryID));
    EXPECT_TRUE(ceph->hasMillimetreScale());
    ASSERT_TRUE(ceph->state().slice);
    EXPECT_DOUBLE_EQ(ceph->state().slice->pixelSize[0], 0.1);
    EXPECT_EQ(ceph->state().landmarks, placed);
}

} // namespace
} // namespace quor::app::test
