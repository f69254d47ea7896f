// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen on a synthetic head: the source chooser, the lateral projection
// with its toolbar and display bar at three widths, the calibration of an unscaled
// import and the warning of a volume whose geometry cannot be measured.
#include "ScreenRegistry.h"

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephSourcePictures.h"
#include "cephview/CephView.h"
#include "cephview/CephViewExport.h"
#include "cephview/CephViewScreen.h"
#include "dicom/DicomSeries.h"
#include "planning/PersistenceNotices.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <cmath>
#include <memory>

namespace {

using namespace quor;
using cephview::CephView;
using cephview::CephViewScreen;

/// A lateral-looking head: skull shell, brain, face with jaws and two rows of teeth,
/// in 1.5 mm voxels (HU + 1000 stored).
std::shared_ptr<const volume::Volume> syntheticHead(bool reliable)
{
    constexpr int n = 128;
    auto volume = std::make_shared<volume::Volume>();
    volume->cols = n;
    volume->rows = n;
    volume->slices = n;
    volume->voxelSpacing = {1.5, 1.5, 1.5};
    // Both flags follow the one parameter, so a head built with false has the same voxels and
    // spacing but a geometry marked as unreliable.
    volume->hasReliablePixelSpacing = reliable;
    volume->hasReliableSliceGeometry = reliable;
    volume->hasOrientation = true;
    // Voxels hold HU + 1000 because the buffer is unsigned: air at -1000 is stored as 0 and teeth
    // at 2500 as 3500. This intercept turns them back into HU, so it must change together with the
    // offset in the loop.
    volume->rescaleIntercept = -1000.0;
    // LPS: x left, y posterior, z superior; the image's top row is the highest slice.
    volume->voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    std::vector<std::uint16_t> voxels(static_cast<std::size_t>(n) * n * n);
    // Runs in step with the loops, x fastest and z slowest, so the nesting order decides the voxel
    // layout.
    std::size_t i = 0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++i) {
                // Normalised coordinates with 0 at index 64. Slices run from the top down and y
                // grows towards the back, so a larger pz is lower and a negative py is nearer the
                // face.
                const double px = (x - 64) / 64.0, py = (y - 64) / 64.0, pz = (z - 64) / 64.0;
                double hu = -1000;
                // The scaled distance is 1 on the ellipsoid's surface: beyond 0.9 is bone, inside
                // it is brain.
                const double skull = std::hypot(px / 0.62, (py + 0.12) / 0.78, (pz + 0.35) / 0.62);
                if (skull < 1.0)
                    hu = skull > 0.9 ? 1400 : 40;
                const double face = std::hypot(px / 0.5, (py + 0.55) / 0.35, (pz - 0.35) / 0.45);
                // Testing for air keeps the skull and brain already written where the face
                // overlaps them; the jaw and teeth below overwrite instead.
                if (face < 1.0 && hu < 0)
                    hu = face > 0.88 ? 900 : 20;
                const double jaw = std::hypot(px / 0.45, (py + 0.6) / 0.3, (pz - 0.72) / 0.14);
                if (jaw < 1.0)
                    hu = jaw > 0.7 ? 1500 : 300;
                // A band of slices 91 to 101 at the front of the jaws. The pattern repeats every
                // 0.1 of px, about 6.4 voxels, with the last quarter left as a gap: x = 68 gives
                // 1.25 and is tooth, x = 69 gives 1.56 and is gap.
                if (std::abs(pz - 0.5) < 0.08 && py < -0.7 && py > -0.86 && std::abs(px) < 0.35 &&
                    std::fmod(std::abs(px) * 20, 2.0) < 1.5)
                    hu = 2500;
                voxels[i] = static_cast<std::uint16_t>(hu + 1000);
            }
    volume->data = volume::VoxelBuffer(std::move(voxels));
    return volume;
}

/// The stores, the series and the undo history a screen needs, in a temporary folder
/// that lives as long as the screen.
struct ScreenSupport : QObject {
    // Declared first because both stores build their paths from it. Members are destroyed in
    // reverse, so the stores are gone before the folder is removed.
    QTemporaryDir dir;
    planning::PersistenceNotices notices;
    ceph::CephPointsStore points{std::filesystem::path(dir.path().toStdString()) / "ceph", notices};
    ceph::CephSourceStore sources{std::filesystem::path(dir.path().toStdString()) / "ceph-sources", points};
    QUndoStack undo;
};

// Builds the screen over a fresh set of stores; without a series the view gets a null one, which
// is the standalone case.
std::unique_ptr<QWidget> cephScreen(bool withSeries, bool reliable)
{
    // Owned by nobody until setParent below hands it to the screen. The view receives bare
    // pointers into it, so it has to live as long as the screen does.
    auto* support = new ScreenSupport;
    cephview::CephViewServices services;
    services.points = &support->points;
    services.sources = &support->sources;
    const auto head = syntheticHead(reliable);
    // Answers at once, inside the call, with the shared head; the capture keeps the volume alive.
    services.loadVolume = [head](QObject*, cephview::CephViewServices::VolumeDone done) { done(head); };
    dicom::DicomSeriesPtr series;
    if (withSeries)
        series = std::make_shared<dicom::DicomSeries>("1.2.840.ceph", "", "CT", 1);
    auto view = std::make_unique<CephView>(series, services, &support->undo, [] {});
    auto screen = std::make_unique<CephViewScreen>(std::move(view));
    // showCalibration finds the support by this name among the direct children, so the name and
    // the parent must stay as they are there.
    support->setObjectName(QStringLiteral("cephScreenSupport"));
    support->setParent(screen.get());
    return screen;
}

// The cast is unchecked: pass only widgets made by cephScreen.
CephView& viewOf(QWidget& widget)
{
    return static_cast<CephViewScreen&>(widget).view();
}

// Returns when the final image is ready or after 10 seconds, without telling the caller which.
// Each round runs this thread's events, then gives pool workers up to 10 ms, so results posted
// back here can be delivered.
void waitForImage(CephView& view)
{
    QDeadlineTimer deadline(10000);
    while (!view.finalImageReady() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThreadPool::globalInstance()->waitForDone(10);
    }
}

void showProjection(QWidget& widget)
{
    CephView& view = viewOf(widget);
    view.appear();
    view.createFromCBCT();
    waitForImage(view);
}

/// An unscaled imported picture of the head with three calibration points marked.
void showCalibration(QWidget& widget)
{
    // ScreenSupport has no Q_OBJECT of its own, so a search by type could not tell it from other
    // QObjects; the name makes the cast valid.
    auto* support = static_cast<ScreenSupport*>(
        widget.findChild<QObject*>(QStringLiteral("cephScreenSupport"), Qt::FindDirectChildrenOnly));
    CephView& view = viewOf(widget);
    QImage picture(1000, 800, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(20);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(110, 110, 110));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(200, 80, 560, 560));
    painter.setBrush(QColor(180, 180, 180));
    painter.drawRoundedRect(QRectF(560, 520, 260, 160), 60, 60);
    painter.setPen(QPen(QColor(230, 230, 230), 3));
    // A ruler at 4 pixels per mm, from x = 60 to x = 460; the ticks at 0, 50 and 100 are twice as
    // long.
    for (int mm = 0; mm <= 100; mm += 10)
        painter.drawLine(QPointF(60 + mm * 4, 740), QPointF(60 + mm * 4, mm % 50 ? 730 : 720));
    painter.end();
    const auto stored =
        cephview::storeImportedCephSource(support->sources, {picture, std::nullopt, std::nullopt}, "ceph.png",
                                          "orto-trg-5C0E2F64-1B47-4E8A-9C3D-0A1B2C3D4E5F");
    if (!stored)
        return;
    // Must be the same identifier the picture was stored under above.
    view.openLibraryEntry("orto-trg-5C0E2F64-1B47-4E8A-9C3D-0A1B2C3D4E5F");
    waitForImage(view);
    const QSizeF rect(1000, 800);
    // The first two points sit on the ruler's ends, 400 pixels apart, so the length of 100 entered
    // below means 0.25 mm per pixel. The third lies off the ruler.
    view.addCalibrationPoint({60, 740}, {0, 0}, rect);
    view.addCalibrationPoint({460, 740}, {0, 0}, rect);
    view.addCalibrationPoint({900, 200}, {0, 0}, rect);
    view.setCalibrationLengthText(QStringLiteral("100"));
}

/// A traced lateral head: the projection with points of the analysis placed.
void showTraced(QWidget& widget)
{
    showProjection(widget);
    CephView& view = viewOf(widget);
    using L = ceph::CephLandmark;
    // Positions lie between 0 and 1, unlike the pixel positions used for calibration.
    const std::vector<std::pair<L, core::Vec2>> points{
        {L::S, {0.55, 0.33}},   {L::N, {0.16, 0.3}},    {L::A, {0.14, 0.62}},   {L::B, {0.16, 0.8}},
        {L::Pog, {0.17, 0.86}}, {L::Me, {0.2, 0.9}},    {L::Gn, {0.18, 0.89}},  {L::Go, {0.55, 0.8}},
        {L::Po, {0.7, 0.45}},   {L::Or, {0.2, 0.42}},   {L::ANS, {0.1, 0.58}},  {L::PNS, {0.45, 0.6}},
        {L::U1E, {0.12, 0.72}}, {L::U1A, {0.2, 0.62}},  {L::L1E, {0.13, 0.71}}, {L::L1A, {0.22, 0.8}},
        {L::Ar, {0.6, 0.55}},   {L::Mt, {0.4, 0.88}},   {L::Rt, {0.6, 0.7}},    {L::U6, {0.3, 0.72}},
        {L::L6, {0.3, 0.74}},   {L::U4, {0.2, 0.72}},   {L::L4, {0.2, 0.74}},   {L::Ba, {0.68, 0.6}}};
    for (const auto& [landmark, point] : points)
        view.placeLandmark(landmark, point);
}

void showPointsPanel(QWidget& widget)
{
    showTraced(widget);
    // This flips the mode, so it opens the panel only from a view where it is still off.
    viewOf(widget).togglePointsMode();
}

void showMetrics(QWidget& widget)
{
    showTraced(widget);
    CephView& view = viewOf(widget);
    view.setPatientSex(ceph::CephSex::female);
    view.toggleMetrics();
}

void showGeometryMismatch(QWidget& widget)
{
    showTraced(widget);
    CephView& view = viewOf(widget);
    // The turn comes after the points are placed, so they belong to the projection at the earlier
    // angle; turning first would leave nothing to mismatch.
    view.setYaw(6, true);
    waitForImage(view);
    view.togglePointsMode();
}

// Does the whole trace while building, since the screen is local and destroyed on return; the
// label keeps its own pixmap, and the registration needs no later step.
std::unique_ptr<QWidget> exportedPicture()
{
    auto screen = cephScreen(true, true);
    showTraced(*screen);
    auto label = std::make_unique<QLabel>();
    label->setStyleSheet(QStringLiteral("background: #303030;"));
    label->setAlignment(Qt::AlignCenter);
    const QImage picture = cephview::cephExportImage(viewOf(*screen), false);
    // Fitting into 900 by 900 leaves at least 30 pixels of grey on each side of the 960 window.
    label->setPixmap(QPixmap::fromImage(picture.scaled(900, 900, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return label;
}

QUOR_REGISTER_SCREEN("ceph-chooser-study", QSize(1400, 900), [] { return cephScreen(true, true); },
                     [](QWidget& widget) { viewOf(widget).appear(); });
QUOR_REGISTER_SCREEN("ceph-chooser-standalone", QSize(1400, 900), [] { return cephScreen(false, true); },
                     [](QWidget& widget) { viewOf(widget).appear(); });
QUOR_REGISTER_SCREEN("ceph-lateral-full", QSize(1700, 1050), [] { return cephScreen(true, true); }, showProjection);
QUOR_REGISTER_SCREEN("ceph-lateral-compact", QSize(1180, 820), [] { return cephScreen(true, true); },
                     showProjection);
QUOR_REGISTER_SCREEN("ceph-lateral-narrow", QSize(900, 760), [] { return cephScreen(true, true); }, showProjection);
QUOR_REGISTER_SCREEN("ceph-calibration", QSize(1400, 900), [] { return cephScreen(false, true); },
                     showCalibration);
QUOR_REGISTER_SCREEN("ceph-points-panel", QSize(1600, 1000), [] { return cephScreen(true, true); }, showPointsPanel);
QUOR_REGISTER_SCREEN("ceph-metrics-constructions", QSize(1600, 1000), [] { return cephScreen(true, true); },
                     showMetrics);
QUOR_REGISTER_SCREEN("ceph-geometry-mismatch", QSize(1400, 900), [] { return cephScreen(true, true); },
                     showGeometryMismatch);
QUOR_REGISTER_SCREEN("ceph-export-png", QSize(960, 960), [] { return exportedPicture(); }, {});
QUOR_REGISTER_SCREEN("ceph-unreliable-geometry", QSize(1400, 900), [] { return cephScreen(true, false); },
                     showProjection);

} // namespace
