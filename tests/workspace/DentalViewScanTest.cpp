// SPDX-License-Identifier: LicenseRef-Quor
// A series with an intra-oral scan registered onto it in the scan library: the slice
// panes draw its cut in cyan, the 3-D pane gets its meshes in volume millimetres, and
// the toolbar's scan button hides and shows both.
#include "DentalViewFixture.h"

#include "../render/RenderTestSupport.h"
#include "WorkspaceTestVolume.h"
#include "render/VolumeTexture.h"
#include "scanlibrary/IOSContourStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scans/ScanRecord.h"
#include "ui/QuorIconButton.h"
#include "view3d/Volume3DView.h"
#include "workspace/overlays/IOSContourOverlay.h"
#include "workspace/panes/FourthPaneView.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/bars/ToolbarState.h"
#include "workspace/screen/DentalViewPanes.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <array>
#include <sstream>

namespace quor::workspace::test {
namespace {

using scanlibrary::IOSContourStore;
using scanlibrary::ScanLibraryStore;

constexpr float kCubeSide = 6.0f;
/// Where the scan's cube lands in the volume: 7 to 13 mm on every axis, around the
/// volume's centre (9.75 mm), so every pane through the crosshair cuts it.
constexpr float kPlaced = 7.0f;

/// A closed cube of `kCubeSide` mm with one corner at the origin, as a text STL.
std::string cubeSTL()
{
    const float s = kCubeSide;
    const std::array<std::array<float, 3>, 8> v{{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                                                 {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ostringstream text;
    text << "solid cube\n";
    for (const auto& face : faces) {
        text << "facet normal 0 0 0\nouter loop\n";
        for (const int i : face) {
            const auto& p = v[static_cast<std::size_t>(i)];
            text << "vertex " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
        text << "endloop\nendfacet\n";
    }
    text << "endsolid cube\n";
    return text.str();
}

class DentalViewScan : public DentalViewFixture {
protected:
    void SetUp() override
    {
        resetContours();
        // The test process' own home holds the program's scan library.
        ScanLibraryStore& library = ScanLibraryStore::shared();
        sources.write("jaws/upper.stl", cubeSTL());
        sources.write("jaws/lower.stl", cubeSTL());
        bool imported = false;
        library.importScan(sources / "jaws", true, std::nullopt, [&imported] { imported = true; });
        ASSERT_TRUE(waitUntil([&imported] { return imported; }));
        ASSERT_TRUE(library.currentSession()) << library.lastError().value_or("");
        library.attachToSeries("A", "Иванов");
        scans::Float4x4 placed;
        placed.columns[3] = {kPlaced, kPlaced, kPlaced, 1};
        ASSERT_TRUE(library.updateAttachmentTransform("A", scans::ScanModelRole::upper, scans::transformArray(placed)));
        scan = library.selectedRecord();
    }

    void TearDown() override
    {
        DentalViewFixture::TearDown();
        if (scan)
            (void)ScanLibraryStore::shared().deleteScan(*scan);
        resetContours();
    }

    static void resetContours()
    {
        IOSContourStore::shared().update(std::nullopt, {});
        IOSContourStore::shared().setVisible(true);
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    ui::QuorIconButton* scanButton() const
    {
        for (auto* button : view->findChildren<ui::QuorIconButton*>())
            if (button->accessibleName() == QStringLiteral("Интраоральный скан"))
                return button;
        return nullptr;
    }

    /// The workspace has fitted every slice pane to the size it was laid out at. Until then
    /// a pane shows the volume fitted to the size it had when made, a speck in the middle;
    /// when the scan's cut comes early (its models are read already) nothing else waits
    /// for the layout. The panes are rebuilt after the event that reports their sizes.
    static bool panesLaidOut(const DentalView& screen, PaneGrid& grid)
    {
        const bool reported = waitUntil([&] {
            for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
                const auto& sizes = screen.vm().paneSizes();
                const auto fitted = sizes.find(plane);
                if (fitted == sizes.end() || fitted->second != QSizeF(grid.gridPane(plane)->size()))
                    return false;
            }
            return true;
        });
        settle();
        return reported;
    }

    /// Every slice pane holds a finished cut; false when one has none after 5 s.
    bool contoursOnAllPanes(PaneGrid& grid) const
    {
        return waitUntil([&grid] {
            for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
                const IOSContourOverlay* overlay = grid.gridPane(plane)->contourOverlay();
                if (!overlay || overlay->isCutting() || overlay->worldSegments().empty())
                    return false;
            }
            return true;
        });
    }

    quor::test::TempDir sources;
    std::optional<scans::ScanRecord> scan;
};

bool cyan(QRgb c) { return qBlue(c) > 120 && qGreen(c) > 90 && qRed(c) < 90; }

int cyanPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += cyan(image.pixel(x, y)) ? 1 : 0;
    return count;
}

TEST_F(DentalViewScan, TheRegisteredScanShowsOnEveryPaneAndTheToolbarButtonHidesIt)
{
    installDentalPaneGrid();
    volumes["A"] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
        return static_cast<std::uint16_t>(900 + 10 * x + 5 * y + z);
    });
    DentalView& screen = openLoaded("A");
    screen.setPanesRevealed(true); // no fade-in darkening the grabs
    screen.show();
    ASSERT_TRUE(waitUntil([] { return IOSContourStore::shared().holdsModelsFor("A"); }))
        << "the workspace read the scan registered onto its series";
    const auto& contours = IOSContourStore::shared();
    ASSERT_EQ(contours.models()->size(), 1u) << "only the registered jaw";
    EXPECT_EQ(contours.models()->front().transform.columns[3], (scans::Float4{kPlaced, kPlaced, kPlaced, 1}));

    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(panesLaidOut(screen, *grid));
    ASSERT_TRUE(contoursOnAllPanes(*grid));
    for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
        OrthoPane& pane = *grid->gridPane(plane);
        // The cut lies on the cube's faces where the mesh was placed, in volume millimetres.
        for (const scans::ContourSegment& segment : pane.contourOverlay()->worldSegments())
            for (const scans::Float3& p : {segment.start, segment.end})
                for (const float c : {p.x, p.y, p.z}) {
                    EXPECT_GE(c, kPlaced - 1e-3f);
                    EXPECT_LE(c, kPlaced + kCubeSide + 1e-3f);
                }
        EXPECT_GT(cyanPixels(pane.grabPane().convertToFormat(QImage::Format_RGB32)), 40) << pane.inputs().title;
    }

    ui::QuorIconButton* button = scanButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisibleTo(&screen) && button->active(); }))
        << "the scan button is offered and lit while the scan is shown";

    // The 3-D pane needs the volume on the GPU.
    if (!render::test::requireContext())
        GTEST_SKIP() << "no GPU context for the 3-D pane";
    screen.vm().setVolumeTex(render::VolumeTexture::make(*screen.vm().volume(), [] { return false; }));
    auto* fourth = screen.findChild<FourthPaneView*>();
    ASSERT_NE(fourth, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fourth->hasVolume3D() && fourth->volume3D().model().inputs().iosModels; }));
    const view3d::Volume3DModel& scene = fourth->volume3D().model();
    EXPECT_EQ(scene.inputs().iosModels, contours.models()) << "the store's meshes, shared rather than copied";
    EXPECT_EQ(scene.inputs().iosOpacity, 1.0f);
    EXPECT_EQ(scene.inputs().iosRevision, contours.revision());
    EXPECT_EQ(scene.renderParams().scene.iosModels, contours.models());

    // The button hides the scan everywhere at once, and shows it again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(contours.isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return !button->active() && !scene.inputs().iosModels &&
               !grid->gridPane(DentalPlane::axial)->contourOverlay();
    }));
    EXPECT_TRUE(button->isVisibleTo(&screen)) << "a hidden scan can be shown again";
    for (const DentalPlane plane : {DentalPlane::sagittal, DentalPlane::coronal})
        EXPECT_EQ(grid->gridPane(plane)->contourOverlay(), nullptr);
    settle();
    EXPECT_EQ(cyanPixels(grid->gridPane(DentalPlane::axial)->grabPane().convertToFormat(QImage::Format_RGB32)), 0);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(contours.isVisible());
    ASSERT_TRUE(contoursOnAllPanes(*grid));
    ASSERT_TRUE(waitUntil([&] { return button->active() && scene.inputs().iosModels == contours.models(); }));

    // Another series of the same study has no scan: no button, no gap for it.
    DentalView& other = openLoaded("B");
    other.show();
    ASSERT_TRUE(waitUntil([&] { return scanButton() && !scanButton()->isVisibleTo(&other); }));
    EXPECT_FALSE(other.toolbarState().scanAvailable);
}

} // namespace
} // namespace quor::workspace::test
