// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoPainting.h"
#include "workspace/overlays/CanalPanoramaOverlay.h"
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/ImplantPanoramaOverlay.h"
#include "workspace/overlays/MeasurementOverlay.h"
#include "workspace/overlays/NerveCanalOverlay.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace quor::pano {
namespace {

using planning::DentalImplant;
using planning::Measurement;
using planning::NerveCanal;

QImage paintedBy(const std::function<void(QPainter&)>& paint)
{
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

bool anythingAt(const QImage& image, int x, int y, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.pixelColor(x + dx, y + dy).alpha() > 0)
                return true;
    return false;
}

NerveCanal finalizedCanal(std::vector<core::Vec3> points)
{
    NerveCanal canal;
    canal.id = core::Uuid::random();
    canal.pointsMM = std::move(points);
    canal.isFinalized = true;
    return canal;
}

DentalImplant implantAt(const core::Vec3& centre)
{
    DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = centre;
    return implant;
}

Measurement ruler(std::vector<core::Vec2> points)
{
    Measurement m;
    m.id = core::Uuid::random();
    m.points = std::move(points);
    return m;
}

// A cross-section plane through (50, 50, 20): u across the arch (x), v downwards, n along
// the arch (y). Its 40 x 30 mm image fills (20, 40, 160, 120): 4 points per mm, so plane
// point (u, v) lies at (100 + 4u, 100 + 4v).
const PanoSectionPlane kPlane{{50, 50, 20}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
const SectionMapping kMapping{QRectF(20, 40, 160, 120), 40, 30};

workspace::PanePlane panePlane()
{
    return {kPlane.center, kPlane.u, kPlane.v, kPlane.n, kMapping.rect, kMapping.widthMM, kMapping.heightMM};
}

/// What the slice panes' overlays draw for the same section, as the pano Parts configure
/// them: canals clipped to the image with a 1.5 mm tolerance, implants without selection
/// or handle, measurements with no pane offset and nothing hovered.
QImage slicePanesDraw(const SectionOverlay& overlay)
{
    return paintedBy([&](QPainter& painter) {
        workspace::NerveCanalOverlay{overlay.canals, panePlane(), std::nullopt, 1.5, true}.paint(painter);
        workspace::ImplantOverlay{overlay.implants, std::nullopt, panePlane(), overlay.ordinals, std::nullopt}.paint(
            painter);
        workspace::MeasurementOverlay measurements;
        measurements.measurements = overlay.measurements;
        measurements.inProgress = overlay.inProgress;
        measurements.imageRect = kMapping.rect;
        measurements.widthMM = kMapping.widthMM;
        measurements.heightMM = kMapping.heightMM;
        measurements.paint(painter);
    });
}

TEST(PanoPaintingTest, SectionsShowCanalsImplantsAndRulersAsTheSlicePanesDo)
{
    const DentalImplant first = implantAt({20, 80, 20});
    const DentalImplant second = implantAt({55, 50, 22}); // 5 mm right of the centre, 2 mm up
    struct Case {
        const char* name;
        SectionOverlay overlay;
        QPoint drawnNear; ///< where the plane geometry puts the object
    };
    std::vector<Case> cases;
    {
        SectionOverlay overlay;
        overlay.plane = kPlane;
        // Crosses the plane 5 mm left of the centre and 3 mm below it.
        overlay.canals = {finalizedCanal({{45, 40, 17}, {45, 60, 17}})};
        cases.push_back({"canal", overlay, {80, 112}});
    }
    {
        SectionOverlay overlay;
        overlay.plane = kPlane;
        overlay.implants = {second};
        // Numbered as on the other panes: second of all the series' implants.
        overlay.ordinals = workspace::ImplantOverlay::makeOrdinals(std::vector<DentalImplant>{first, second});
        cases.push_back({"implant", overlay, {120, 92}});
    }
    {
        SectionOverlay overlay;
        overlay.plane = kPlane;
        overlay.measurements = {ruler({{-10, 5}, {10, 5}})};
        overlay.inProgress = ruler({{0, -8}});
        cases.push_back({"rulers", overlay, {60, 120}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage pano = paintedBy([&](QPainter& painter) { paintSectionOverlay(painter, kMapping, c.overlay); });
        EXPECT_TRUE(anythingAt(pano, c.drawnNear.x(), c.drawnNear.y(), 2));
        EXPECT_TRUE(pano == slicePanesDraw(c.overlay));
    }
}

TEST(PanoPaintingTest, ThePanoramaShowsCanalsAndImplantsAsTheMprPanoramaDoes)
{
    // A straight curve along y = 50 (x 0...100), 200 x 100 pixels of 0.5 mm in (20, 0, 200, 100).
    PanoramaOverlay overlay;
    overlay.curve.controlPoints = {{0, 50}, {100, 50}};
    overlay.pixelMM = 0.5;
    overlay.imageWidth = 200;
    overlay.imageHeight = 100;
    overlay.slabThicknessMM = 10;
    overlay.volumeHeightMM = 50;
    overlay.canals = {finalizedCanal({{10, 52, 20}, {90, 52, 20}})};
    overlay.implants = {implantAt({60, 50, 35})};
    const QRectF rect(20, 0, 200, 100);

    const QImage pano = paintedBy([&](QPainter& painter) { paintPanoramaOverlay(painter, rect, overlay); });
    const QImage mpr = paintedBy([&](QPainter& painter) {
        workspace::CanalPanoramaOverlay{overlay.canals,     overlay.curve, 0.5, 200, 100, rect, 10}.paint(painter);
        workspace::ImplantPanoramaOverlay{overlay.implants, std::nullopt, overlay.curve, 0.5, 200, 100, rect, 10, 50}
            .paint(painter);
    });
    EXPECT_TRUE(anythingAt(pano, 120, 60, 1)) << "the canal at z = 20 mm, arc 50 mm";
    EXPECT_TRUE(anythingAt(pano, 140, 30, 1)) << "the implant at z = 35 mm, arc 60 mm";
    EXPECT_TRUE(pano == mpr);

    // No sampled panorama yet: nothing over the picture.
    overlay.imageWidth = 0;
    const QImage none = paintedBy([&](QPainter& painter) { paintPanoramaOverlay(painter, rect, overlay); });
    EXPECT_FALSE(anythingAt(none, 120, 60, 40));
}

} // namespace
} // namespace quor::pano
