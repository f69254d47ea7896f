// SPDX-License-Identifier: LicenseRef-Quor
// Scan contours over a slice pane: the cut runs when the plane or the placements
// change, keeps the old lines until it is done, and draws cyan lines where the scan
// crosses the slice.
#include "workspace/overlays/IOSContourOverlay.h"
#include "workspace/panes/OrthoPane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace quor::workspace {
namespace {

using Models = IOSContourOverlay::Models;

const QColor kSlice(40, 40, 40);

/// A closed cube of side 10 mm centred on the origin.
scans::IOSContourModel cube(float dz = 0)
{
    std::vector<scans::Float3> v{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                 {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    std::vector<std::uint32_t> f{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    scans::IOSContourModel m;
    m.id = core::Uuid::random();
    m.mesh = std::make_shared<const scans::ScanMesh>(*scans::ScanMesh::build(std::move(v), {}, std::nullopt, std::nullopt, std::move(f)));
    m.transform.columns[3] = {-5, -5, -5 + dz, 1};
    return m;
}

/// One triangle crossing z = 0 along y = 0 from x = 0 to x = `reach` mm.
scans::IOSContourModel sliver(float reach)
{
    scans::IOSContourModel m;
    m.mesh = std::make_shared<const scans::ScanMesh>(*scans::ScanMesh::build(
        {{0, 0, -1}, {0, 0, 1}, {2 * reach, 0, 1}}, {}, std::nullopt, std::nullopt, {0, 1, 2}));
    return m;
}

Models models(std::vector<scans::IOSContourModel> list)
{
    return std::make_shared<const std::vector<scans::IOSContourModel>>(std::move(list));
}

bool waitForCut(const IOSContourOverlay& overlay)
{
    QElapsedTimer timer;
    timer.start();
    while (overlay.isCutting() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !overlay.isCutting();
}

// A 200 × 200 point axial pane of 40 × 40 mm (5 points per mm) centred on the origin.
OrthoPaneInputs axialInputs()
{
    OrthoPaneInputs in;
    in.title = "Axial";
    in.pixelMMperPt = 0.2;
    in.showCrosshair = false;
    in.renderImage = [](QSizeF size, double) {
        QImage image(size.toSize(), QImage::Format_RGB32);
        image.fill(kSlice);
        return std::optional<QImage>(image);
    };
    return in;
}

bool cyan(const QColor& c) { return c.blue() > 120 && c.green() > 90 && c.red() < 90; }

/// Whether any pixel of the row band or column band around `at` is cyan.
bool cyanNear(const QImage& image, QPoint at)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (cyan(image.pixelColor(at + QPoint(dx, dy))))
                return true;
    return false;
}

TEST(IOSContourOverlay, ThePaneDrawsTheCutOfARegisteredScan)
{
    OrthoPane pane;
    pane.resize(200, 200);
    pane.show();
    OrthoPaneInputs in = axialInputs();
    in.contourModels = models({cube()});
    pane.setInputs(in);
    ASSERT_TRUE(pane.contourOverlay());
    ASSERT_TRUE(waitForCut(*pane.contourOverlay()));
    EXPECT_EQ(pane.contourOverlay()->worldSegments().size(), 8u);

    // The 10 mm square of the cut spans view points 75...125.
    QImage image = pane.grabPane().convertToFormat(QImage::Format_RGB32);
    for (const QPoint side : {QPoint(75, 100), QPoint(125, 100), QPoint(100, 75), QPoint(100, 125)})
        EXPECT_TRUE(cyanNear(image, side)) << side.x() << "," << side.y();
    for (const QPoint away : {QPoint(100, 100), QPoint(60, 100), QPoint(140, 140)})
        EXPECT_EQ(image.pixelColor(away), kSlice) << away.x() << "," << away.y();

    // A slice above the scan: a new cut, and no lines.
    in.planeCenter3D = {0, 0, 8};
    pane.setInputs(in);
    ASSERT_TRUE(waitForCut(*pane.contourOverlay()));
    EXPECT_TRUE(pane.contourOverlay()->worldSegments().empty());
    image = pane.grabPane().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(cyanNear(image, QPoint(75, 100)));

    // Without contour models the pane has no overlay at all.
    in.contourModels.reset();
    pane.setInputs(in);
    EXPECT_FALSE(pane.contourOverlay());
}

TEST(IOSContourOverlay, OnlyAMovedPlaneOrModelStartsANewCut)
{
    IOSContourOverlay overlay;
    PanePlane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, QRectF(0, 0, 200, 200), 40, 40};
    overlay.setInputs(models({cube()}), plane, 0.9);
    ASSERT_TRUE(waitForCut(overlay));
    const auto first = overlay.worldSegments();
    ASSERT_EQ(first.size(), 8u);

    struct Case {
        std::string name;
        std::function<void(PanePlane&, Models&, double&)> change;
        bool recuts;
    };
    const Case cases[] = {
        {"axes turned in the plane", [](PanePlane& p, Models&, double&) { p.uMM = {0, 1, 0}; p.vMM = {1, 0, 0}; }, false},
        {"zoomed", [](PanePlane& p, Models&, double&) { p.widthMM = 20; p.heightMM = 20; }, false},
        {"fainter", [](PanePlane&, Models&, double& o) { o = 0.3; }, false},
        {"moved below the rounding step", [](PanePlane& p, Models&, double&) { p.planeCenterMM.z = 0.00004; }, false},
        {"same models again", [](PanePlane&, Models& m, double&) { m = models({*m->begin()}); }, false},
        {"slice moved", [](PanePlane& p, Models&, double&) { p.planeCenterMM.z = 2; }, true},
        {"slice tilted", [](PanePlane& p, Models&, double&) { p.nMM = {0, 0.6, 0.8}; }, true},
        {"model moved", [](PanePlane&, Models& m, double&) { m = models({cube(1)}); }, true},
        {"model added", [](PanePlane&, Models& m, double&) { m = models({cube(), cube(20)}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanePlane p = plane;
        Models m = models({cube()});
        double opacity = 0.9;
        overlay.setInputs(m, plane, 0.9);
        ASSERT_TRUE(waitForCut(overlay));
        c.change(p, m, opacity);
        overlay.setInputs(m, p, opacity);
        EXPECT_EQ(overlay.isCutting(), c.recuts);
        // The old lines stay until the new cut is done.
        EXPECT_EQ(overlay.worldSegments(), first);
        ASSERT_TRUE(waitForCut(overlay));
    }

    // Geometry that is not finite has no key: the old lines stay and nothing is cut.
    plane.planeCenterMM.x = std::numeric_limits<double>::quiet_NaN();
    overlay.setInputs(models({cube()}), plane, 0.9);
    EXPECT_FALSE(overlay.cutKey());
    EXPECT_FALSE(overlay.isCutting());
    EXPECT_EQ(overlay.worldSegments(), first);
}

TEST(IOSContourOverlay, SegmentsFarBeyondThePaneAreLeftOutWhole)
{
    // A 200-point pane of 40 mm: 0.6 of its width beyond the centre is 24 mm.
    struct Case {
        const char* name;
        float reach;
        double widthMM;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", 10, 40, true},
        {"ends 0.55 widths out", 22, 40, true},
        {"ends 0.65 widths out", 26, 40, false},
        {"no width", 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IOSContourOverlay overlay;
        const PanePlane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, QRectF(0, 0, 200, 200), c.widthMM, 40};
        overlay.setInputs(models({sliver(c.reach)}), plane, 1.0);
        ASSERT_TRUE(waitForCut(overlay));
        ASSERT_FALSE(overlay.worldSegments().empty());
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(kSlice);
        QPainter painter(&image);
        overlay.paint(painter);
        painter.end();
        // The segment starts at the centre: its first point is drawn or nothing is.
        EXPECT_EQ(cyanNear(image, QPoint(105, 100)), c.drawn);
    }
}

} // namespace
} // namespace quor::workspace
