// SPDX-License-Identifier: LicenseRef-Quor
// The overlays of the dental workspace drawn over a synthetic slice image: rulers and
// angles, implants in their check colours, canals, closest approaches and the airway.
#include "ScreenRegistry.h"

#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "ui/Palette.h"
#include "workspace/overlays/AirwayBoundaryGrips.h"
#include "workspace/overlays/AirwayOverlay.h"
#include "workspace/overlays/CanalPanoramaOverlay.h"
#include "workspace/overlays/ClosestApproachOverlay.h"
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/ImplantPanoramaOverlay.h"
#include "workspace/overlays/MeasurementOverlay.h"
#include "workspace/overlays/NerveCanalOverlay.h"

#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/Fonts.h"
#include "volume/Volume.h"
#include <QtWidgets/QWidget>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using namespace quor;
using planning::DentalImplant;
using planning::ImplantSafetyState;
using planning::Measurement;
using planning::MeasurementTool;

/// A pane: black around a grey, jaw-like slice image, with overlays painted on top.
class OverlayPane : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF& image)>;
    OverlayPane(Painter painter, bool panorama = false) : m_painter(std::move(painter)), m_panorama(panorama) {}

    /// Where the slice image lies in the pane.
    static QRectF imageRectOf(const QSize& size) { return QRectF(20, 20, size.width() - 40, size.height() - 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QRectF image = imageRectOf(size());
        painter.fillRect(image, QColor(22, 22, 24));
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip, brush and pen set for the backdrop end at restore(), so the overlays start
        // from a plain painter and may draw beyond the image. Antialiasing is set before the save
        // and stays on.
        painter.save();
        painter.setClipRect(image);
        if (m_panorama) {
            // A band of bone with tooth-like columns.
            painter.fillRect(QRectF(image.left(), image.center().y() - 40, image.width(), 110), QColor(70, 70, 72));
            for (int i = 0; i < 14; ++i) {
                // Spreads 14 columns evenly from 40 px inside the left edge to 40 px inside the
                // right. In a 900 px pane the image is 860 px wide, so they stand 60 px apart.
                const double x = image.left() + 40 + i * (image.width() - 80) / 13;
                painter.setBrush(QColor(150, 150, 150));
                painter.setPen(Qt::NoPen);
                painter.drawRoundedRect(QRectF(x - 12, image.center().y() - 110, 24, 110), 10, 10);
            }
        } else {
            // The last stop repeats the image background, so the bone fades into it. In a 640 ×
            // 480 pane the gradient ends 198 px from the centre while the ellipse reaches 252 px
            // sideways; the rest is padded with that last colour.
            QRadialGradient bone(image.center(), image.height() * 0.45);
            bone.setColorAt(0, QColor(105, 105, 108));
            bone.setColorAt(0.7, QColor(80, 80, 84));
            bone.setColorAt(1, QColor(22, 22, 24));
            painter.setBrush(bone);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(image.center(), image.width() * 0.42, image.height() * 0.4);
            painter.setBrush(QColor(40, 40, 44));
            painter.drawEllipse(image.center() + QPointF(0, image.height() * 0.12), image.width() * 0.22,
                                image.height() * 0.18);
        }
        painter.restore();
        m_painter(painter, image);
    }

private:
    Painter m_painter;
    bool m_panorama = false;
};

// Each call draws a fresh id. Code that marks a measurement as hovered or dragged has to take the
// id from the object it put in the list, not from a second call with the same points.
Measurement measurement(MeasurementTool tool, std::vector<core::Vec2> points, std::optional<int> number = {},
                        core::Vec2 offset = {})
{
    Measurement m;
    m.id = core::Uuid::random();
    m.tool = tool;
    m.points = std::move(points);
    m.displayNumber = number;
    m.labelOffsetMM = offset;
    return m;
}

std::unique_ptr<QWidget> measurementsPane()
{
    return std::make_unique<OverlayPane>([](QPainter& painter, const QRectF& image) {
        workspace::MeasurementOverlay overlay;
        overlay.imageRect = image;
        overlay.widthMM = 80;
        overlay.heightMM = 60;
        const Measurement ruler = measurement(MeasurementTool::distance, {{-30, -15}, {-5, -20}}, 1);
        const Measurement moved = measurement(MeasurementTool::distance, {{5, 10}, {28, 16}}, 2, {4, 8});
        const Measurement angle = measurement(MeasurementTool::angle, {{-28, 20}, {-15, 5}, {-2, 18}});
        overlay.measurements = {ruler, moved, angle};
        overlay.inProgress = measurement(MeasurementTool::distance, {{10, -20}, {30, -8}});
        // Spreads the states over two measurements so they can be told apart: the angle is
        // hovered, with one of its points marked, while the second ruler is being dragged. Point
        // indices count from 0, so 1 is the second point.
        overlay.hoveredMeasurementID = angle.id;
        overlay.hoveredPoint = std::pair{angle.id, 1};
        overlay.draggingHit = workspace::MeasurementHit{moved.id, workspace::MeasurementHitKind::point(1), 0};
        overlay.paint(painter);
    });
}

// The axis may have any length but zero, since it is normalised here. The size is 4 mm by 10 mm
// until the caller changes it.
DentalImplant implantAt(core::Vec3 centre, core::Vec3 axis, ImplantSafetyState state, int severity = 0)
{
    DentalImplant value;
    value.id = core::Uuid::random();
    value.centerMM = centre;
    value.axisDirection = axis.normalized();
    value.diameter = 4;
    value.length = 10;
    value.safetyState = state;
    value.siteSeverity = severity;
    return value;
}

/// A pane showing 80 × 60 mm of the plane through `centre` in `image`.
workspace::PanePlane paneOf(core::Vec3 centre, core::Vec3 u, core::Vec3 v, core::Vec3 n, const QRectF& image)
{
    return workspace::PanePlane{centre, u, v, n, image, 80, 60};
}

/// A coronal-like pane through y = 50: u along x, v down (−z).
workspace::PanePlane coronalPlane(const QRectF& image)
{
    // With 80 × 60 mm around (50, 50, 50), the pane covers x from 10 to 90 and z from 80 at the
    // top down to 20. A point's y minus 50 is its distance from the slice.
    return paneOf({50, 50, 50}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, image);
}

std::unique_ptr<QWidget> implantsPane()
{
    return std::make_unique<OverlayPane>([](QPainter& painter, const QRectF& image) {
        workspace::ImplantOverlay overlay;
        overlay.plane = coronalPlane(image);
        const double tilt = 12 * std::numbers::pi / 180;
        DentalImplant safe = implantAt({25, 50, 52}, {0, 0, 1}, ImplantSafetyState::safe());
        DentalImplant warning = implantAt({42, 50, 50}, {std::sin(tilt), 0, std::cos(tilt)}, ImplantSafetyState::warning(1.4));
        DentalImplant danger = implantAt({58, 50, 48}, {0, 0, 1}, ImplantSafetyState::danger(-0.3));
        // Centred 6 mm from the slice with a radius of 2 mm and an upright axis, so the plane y =
        // 50 does not cut it.
        DentalImplant offSlice = implantAt({72, 56, 50}, {0, 0, 1}, ImplantSafetyState::safe(), 1);
        DentalImplant endOn = implantAt({80, 50, 66}, {0, 1, 0.2}, ImplantSafetyState::safe());
        DentalImplant screw = implantAt({18, 50, 66}, {0.9, 0, -0.3}, ImplantSafetyState::safe());
        screw.isMiniscrew = true;
        screw.diameter = 1.6;
        screw.length = 8;
        overlay.implants = {safe, warning, danger, offSlice, endOn, screw};
        overlay.selectedID = warning.id;
        overlay.rotation = workspace::ImplantRotation{warning.id, false, {0, 1, 0}, {0, 0, 1}};
        overlay.paint(painter);
    });
}

std::unique_ptr<QWidget> implantsPanoramaPane()
{
    return std::make_unique<OverlayPane>(
        [](QPainter& painter, const QRectF& image) {
            workspace::ImplantPanoramaOverlay overlay;
            overlay.curve.controlPoints = {{10, 60}, {50, 20}, {90, 60}};
            overlay.pixelMM = 0.25;
            // One column stands for pixelMM along the curve, so the control points have to be set
            // before the length is asked for. A 120 mm curve would give 480 columns.
            overlay.imageWidth = static_cast<int>(overlay.curve.length() / overlay.pixelMM);
            overlay.imageHeight = 240;
            overlay.imageRect = image;
            overlay.slabThicknessMM = 10;
            const auto onCurve = overlay.curve.sampleSpline(32);
            // Lifts a curve sample to height z. The largest index used below is 52, so the
            // sampling must yield at least 53 points.
            auto at = [&](std::size_t i, double z) {
                const core::Vec2 p = onCurve.points[i];
                return core::Vec3{p.x, p.y, z};
            };
            DentalImplant a = implantAt(at(12, 36), {0, 0, 1}, ImplantSafetyState::safe());
            DentalImplant b = implantAt(at(28, 36), {0.2, 0, 1}, ImplantSafetyState::warning(1.6));
            DentalImplant c = implantAt(at(40, 36), {0, 0, 1}, ImplantSafetyState::danger(0.2));
            // Moved 14 mm in y off its curve point, with a slab only 10 mm thick.
            DentalImplant far = implantAt(at(52, 36) + core::Vec3{0, 14, 0}, {0, 0, 1}, ImplantSafetyState::safe());
            overlay.implants = {a, b, c, far};
            overlay.selectedID = c.id;
            overlay.paint(painter);
        },
        true);
}

planning::NerveCanal canal(std::vector<core::Vec3> points, bool finalized, planning::NerveCanal::Side side)
{
    planning::NerveCanal value;
    value.id = core::Uuid::random();
    value.side = side;
    value.pointsMM = std::move(points);
    value.isFinalized = finalized;
    return value;
}

std::unique_ptr<QWidget> canalsPane()
{
    return std::make_unique<OverlayPane>([](QPainter& painter, const QRectF& image) {
        // A coronal pane: the left canal crosses it (finalized), the right one is being traced.
        const workspace::PanePlane plane = coronalPlane(image);
        // The left canal goes from y = 45 to 55 between its middle points, so it meets the slice
        // near (29.5, 50, 36.5). The right one stays between y = 49 and 54 and runs almost along
        // the slice.
        workspace::NerveCanalOverlay canals;
        canals.plane = plane;
        canals.canals = {
            canal({{32, 30, 38}, {30, 45, 36}, {29, 55, 37}, {30, 70, 39}}, true, planning::NerveCanal::Side::left),
            canal({{62, 49, 40}, {68, 50.5, 38}, {74, 51, 37}, {80, 54, 38}}, false, planning::NerveCanal::Side::right)};
        canals.probeMM = core::Vec3{58, 50, 46};
        canals.paint(painter);

        // An implant too close to the left canal, with its closest approach.
        DentalImplant implant = implantAt({36, 50, 47}, {0, 0, 1}, ImplantSafetyState::danger(-0.2));
        // Painted after the canals and before the approach, so the implant covers the canals and
        // the approach lies on top.
        workspace::ImplantOverlay implants;
        implants.plane = plane;
        implants.implants = {implant};
        implants.paint(painter);
        workspace::ClosestApproachOverlay approach;
        approach.plane = plane;
        approach.implants = {implant};
        // Tied to the implant by its id. The three points have y = 50, so they lie in the pane's
        // plane, and the last value repeats the -0.2 of the danger state.
        approach.approach = {{implant.id, {{34.6, 50, 42.4}, {30.5, 50, 37}, {31.6, 50, 38}, -0.2}}};
        approach.paint(painter);
    });
}

std::unique_ptr<QWidget> canalsPanoramaPane()
{
    return std::make_unique<OverlayPane>(
        [](QPainter& painter, const QRectF& image) {
            workspace::CanalPanoramaOverlay overlay;
            overlay.curve.controlPoints = {{10, 60}, {50, 20}, {90, 60}};
            overlay.pixelMM = 0.25;
            overlay.imageWidth = static_cast<int>(overlay.curve.length() / overlay.pixelMM);
            overlay.imageHeight = 240;
            overlay.imageRect = image;
            // Sets how far from the curve a canal may stray. The right canal roughly mirrors the
            // left about x = 50, except at its third point: the mirror would be (76, 42), but (78,
            // 52) stands about 10 mm away in y.
            overlay.slabThicknessMM = 10;
            // The left canal along the curve's start; the right one leaves the slab for a while.
            overlay.canals = {canal({{10, 62, 22}, {16, 52, 20}, {24, 42, 21}, {30, 36, 24}}, true,
                                    planning::NerveCanal::Side::left),
                              canal({{90, 62, 22}, {84, 52, 20}, {78, 52, 21}, {72, 36, 24}}, true,
                                    planning::NerveCanal::Side::right)};
            overlay.paint(painter);
        },
        true);
}

/// A pharynx narrowing towards its middle: radius 10 mm at the ends, 4.5 mm at z 34, in a box of
/// 0.5 mm voxels; the measured range runs from z 12 to z 58 mm.
anatomy::AirwayAnalysis::Profile pharynx()
{
    anatomy::AirwayAnalysis::Profile profile;
    profile.id = core::Uuid::random();
    profile.spacing = {0.5, 0.5, 0.5};
    // Bins are 1 mm high and slices 0.5 mm, so the 70 bins filled below span the 140 slices.
    profile.binMM = 1;
    // Origin and size count voxels, not mm: the box centre, voxel (100, 110), lies at (50, 55) mm,
    // where the airway panes are centred.
    profile.boxOrigin = {70, 80, 0};
    profile.boxSize = {60, 60, 140};
    // The radius grows linearly with the distance from z = 34 and stops growing at 24 mm: 4.5 at z
    // 34, 7.25 at z 22, 10 from z 58 up.
    auto radius = [](double z) { return 4.5 + 5.5 * std::min(1.0, std::abs(z - 34) / 24); };
    for (int bin = 0; bin < 70; ++bin)
        profile.areaMM2.push_back(std::numbers::pi * radius(bin + 0.5) * radius(bin + 0.5));
    profile.top = 58;
    profile.bottom = 12;
    profile.narrowest = 34;
    // Read from the list, so the loop above must have run. Bin 34 is taken at its middle, z =
    // 34.5, which gives a radius of about 4.61 mm and 66.9 mm².
    profile.minAreaMM2 = profile.areaMM2[34];
    // A fixed figure, not summed from the areas or the mask; a change to the radius does not reach
    // it.
    profile.volumeMM3 = 6800;
    profile.lengthMM = 46;
    // Fills the mask with x fastest, then y, then z. The report looks voxels up in that same
    // order.
    for (int z = 0; z < 140; ++z)
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                // Centre at voxel (100, 110), a little oval front to back.
                const double dx = (x + 70 - 100) * 0.5;
                // Dividing by 1.3 stretches the oval in y: a 10 mm radius reaches 13 mm, still
                // within the box's 15 mm half width.
                const double dy = (y + 80 - 110) * 0.5 / 1.3;
                profile.mask.push_back(std::hypot(dx, dy) <= radius((z + 0.5) * 0.5));
            }
    return profile;
}

/// A sagittal-like pane through the pharynx, u back (y), v down (−z).
workspace::PanePlane pharynxPlane(const QRectF& image)
{
    return paneOf({50, 55, 36}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, image);
}

std::unique_ptr<QWidget> airwayPane()
{
    // Shared with the paint lambda, which runs after this function has returned. The overlay takes
    // a plain pointer, and the captured copy keeps the profile alive for it.
    const auto profile = std::make_shared<anatomy::AirwayAnalysis::Profile>(pharynx());
    auto pane = std::make_unique<OverlayPane>([profile](QPainter& painter, const QRectF& image) {
        workspace::AirwayOverlay{profile.get(), pharynxPlane(image)}.paint(painter);
    });
    auto* grips = new workspace::AirwayBoundaryGrips(pane.get());
    // The size is fixed and has to match the one registered for this screen, as nothing here moves
    // the grips on a resize. imageRectOf then gives them the same image area as the painted
    // overlay.
    grips->setGeometry(0, 0, 640, 480);
    grips->setGeometryOf(*profile, pharynxPlane(OverlayPane::imageRectOf(QSize(640, 480))));
    return pane;
}

std::unique_ptr<QWidget> airwayAxialPane()
{
    const auto profile = std::make_shared<anatomy::AirwayAnalysis::Profile>(pharynx());
    return std::make_unique<OverlayPane>([profile](QPainter& painter, const QRectF& image) {
        const auto plane = paneOf({50, 55, 40}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, image);
        workspace::AirwayOverlay{profile.get(), plane}.paint(painter);
    });
}

std::unique_ptr<QWidget> airwayReport()
{
    const auto profile = pharynx();
    // A head of soft tissue with the pharynx's air.
    volume::Volume volume;
    volume.cols = 200;
    volume.rows = 200;
    volume.slices = 140;
    volume.voxelSpacing = {0.5, 0.5, 0.5};
    volume.rescaleIntercept = -1024;
    std::vector<std::uint16_t> voxels;
    voxels.reserve(200u * 200u * 140u);
    for (int z = 0; z < 140; ++z)
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool head = std::hypot((x - 100) * 0.5, (y - 100) * 0.5) < 45;
                // Shifts to the box's own coordinates. Only x and y need it, since the box starts
                // at slice 0 and has the volume's 140 slices.
                const int lx = x - profile.boxOrigin[0];
                const int ly = y - profile.boxOrigin[1];
                // The range tests come first and stop the lookup outside the box, where the index
                // would hit a wrong mask entry or none.
                const bool air = lx >= 0 && ly >= 0 && lx < 60 && ly < 60 &&
                                 profile.mask[static_cast<std::size_t>(lx + 60 * (ly + 60 * z))];
                // Air wins over bone where the two overlap, at the front of the wide part of the
                // pharynx. Outside the head is air as well.
                const double hu = air || !head ? -1000 : (std::hypot((x - 100) * 0.5, (y - 70) * 0.5) < 12 ? 900 : 40);
                // The offset keeps the stored values positive and the intercept takes it off
                // again: -1000 is stored as 24, 40 as 1064, 900 as 1924.
                voxels.push_back(static_cast<std::uint16_t>(hu + 1024));
            }
    volume.data = volume::VoxelBuffer(std::move(voxels));
    volume.sliceRescaleTransforms.assign(140, volume::RescaleTransform{1.0, -1024.0});
    const auto image = workspace::AirwayOverlay::reportSnapshot(volume, profile, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, 40, 600);
    const auto row = workspace::AirwayOverlay::reportRow(profile, image);

    auto page = std::make_unique<QWidget>();
    page->setStyleSheet(QStringLiteral("background: #0b0e14; color: #f2f4f8;"));
    auto* layout = new QVBoxLayout(page.get());
    auto* picture = new QLabel;
    if (row.image)
        picture->setPixmap(QPixmap::fromImage(*row.image));
    layout->addWidget(picture);
    auto* figures = new QLabel(row.volume + QStringLiteral(" · ") + row.narrowest + QStringLiteral(" · ") + row.length);
    figures->setFont(ui::uiFont(14, QFont::DemiBold));
    layout->addWidget(figures);
    auto* note = new QLabel(row.note);
    note->setWordWrap(true);
    note->setFont(ui::uiFont(12));
    layout->addWidget(note);
    auto* legend = new QLabel(workspace::AirwayOverlay::legendText(profile));
    legend->setFont(ui::uiFont(12));
    layout->addWidget(legend);
    return page;
}

QUOR_REGISTER_SCREEN("workspace-overlay-measurements", QSize(640, 480), [] { return measurementsPane(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-implants", QSize(640, 480), [] { return implantsPane(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-implants-panorama", QSize(900, 420), [] { return implantsPanoramaPane(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-canals", QSize(640, 480), [] { return canalsPane(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-airway", QSize(640, 480), [] { return airwayPane(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-airway-axial", QSize(640, 480), [] { return airwayAxialPane(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-airway-report", QSize(440, 600), [] { return airwayReport(); }, {});
QUOR_REGISTER_SCREEN("workspace-overlay-canals-panorama", QSize(900, 420), [] { return canalsPanoramaPane(); }, {});

} // namespace
