// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's pane grid: each slice pane built from the workspace state, its
// pointer callbacks wired to the workspace's actions, and the fourth pane.
#include "workspace/screen/DentalViewPanes.h"

#include "workspace/screen/DentalView.h"

#include "desktop/SlicePanePath.h"
#include "planning/DentalPlaneGeometry.h"
#include "scanlibrary/IOSContourStore.h"
#include "view3d/Volume3DView.h"
#include "volume/Volume.h"
#include "workspace/actions/CanalEditing.h"
#include "workspace/actions/CrosshairNavigation.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/panes/FourthPaneSwitch.h"
#include "workspace/panes/FourthPaneView.h"
#include "workspace/actions/MarkupContext.h"
#include "workspace/actions/MiniscrewEditing.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/panes/PaneSliceSource.h"
#include "workspace/panes/PanoramaPane.h"
#include "workspace/panes/PanoramaPicture.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

#include <chrono>
#include <cmath>

namespace quor::workspace {
namespace {

const char* planeTitle(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial: return "Axial";
    case DentalPlane::sagittal: return "Sagittal";
    case DentalPlane::coronal: return "Coronal";
    }
    return "";
}

/// Tenths of a millimetre along the normal, halves away from zero.
int tenths(double mm) { return static_cast<int>(std::lround(mm * 10.0)); }

/// Runs `refresh` once after the current event, however many changes announce themselves.
class RefreshRelay final : public QObject {
    Q_OBJECT
public:
    RefreshRelay(QObject* parent, std::function<void()> refresh) : QObject(parent), m_refresh(std::move(refresh)) {}

    /// Connects every signal of `source` to the relay.
    void watch(QObject* source)
    {
        // The slot is looked up by its text signature, so renaming `poke` or giving it a parameter
        // would break the lookup without a compile error. Having no parameters is also what lets
        // it accept signals of differing signatures.
        const QMetaMethod poke = metaObject()->method(metaObject()->indexOfSlot("poke()"));
        const QMetaObject* meta = source->metaObject();
        // Starts after QObject's own methods, so signals such as `destroyed` and
        // `objectNameChanged` do not trigger a refresh.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(source, meta->method(i), this, poke);
    }

public slots:
    void poke()
    {
        // Ten signals within one event set the flag once and lead to one refresh. The zero timer
        // has the relay as its context, so a pending refresh is dropped if the relay is destroyed
        // first.
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            // The flag falls before the refresh runs, so a change announced during the refresh
            // schedules another pass instead of being lost.
            m_pending = false;
            m_refresh();
        });
    }

private:
    std::function<void()> m_refresh;
    bool m_pending = false;
};

/// The measurements of `plane` shown on a pane through `centre`: world points within
/// 0.05 mm of the plane, re-projected; else the stored slice index of legacy ones.
std::vector<planning::Measurement> shownMeasurements(const std::vector<planning::Measurement>& list,
                                                     const planning::PlaneAxes& plane, const core::Vec3& centre,
                                                     int sliceIndex)
{
    std::vector<planning::Measurement> out;
    for (const planning::Measurement& m : list) {
        // The world points count only when there is one for each plane point. A measurement with a
        // differing number is judged by its stored slice index instead.
        if (m.worldPoints && !m.worldPoints->empty() && m.worldPoints->size() == m.points.size()) {
            if (auto onPlane = m.onPlane(plane, centre))
                out.push_back(*onPlane);
        } else if (m.sliceIndex == sliceIndex) {
            out.push_back(m);
        }
    }
    return out;
}

/// Seconds of a monotonic clock, the time base of recorded pane clicks.
double uptimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Converted from milliseconds to seconds to match uptimeSeconds, since both go into the same
// undoLastClick call.
double doubleClickIntervalSeconds() { return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0; }

// The tools for which a double click first undoes the action of its opening click, as the zoom
// reset of the panes does.
bool takesBackClicks(planning::MeasurementTool tool)
{
    using planning::MeasurementTool;
    return tool == MeasurementTool::distance || tool == MeasurementTool::angle || tool == MeasurementTool::implant;
}

/// The direction of a new implant: the patient's up axis in voxel axes (the third row of
/// the volume's orientation), else the pane normal when that row is (near) zero.
core::Vec3 initialImplantAxis(const volume::Volume& volume, const core::Vec3& paneNormal)
{
    // A row of (0, 0, 2) has length 2 and gives (0, 0, 1). The length test avoids dividing by zero
    // when the orientation is empty.
    const core::Vec3 up = volume.voxelToLPS.row(2);
    const double length = up.length();
    return length > 1e-9 ? up / length : paneNormal;
}

/// The volume's patient orientation as the 3-D view takes it ("Ракурс" views, clip
/// normals, framing and the orientation labels follow it).
view3d::VolumeOrientation orientationOf(const volume::Volume& volume)
{
    const auto toFloat = [](const core::Vec3& v) {
        return core::Float3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    };
    view3d::VolumeOrientation orientation;
    for (std::size_t i = 0; i < 3; ++i)
        orientation.voxelToLPS.columns[i] = toFloat(volume.voxelToLPS.column(i));
    orientation.hasOrientation = volume.hasOrientation;
    return orientation;
}

/// The selected screw's axis guide clipped to the slab of the pane through `centre` with
/// unit normal `n`, at least one voxel step thick.
std::optional<planning::MiniscrewAxisGuide> miniscrewAxisSection(const planning::OrthodonticMiniscrew& screw,
                                                                 const volume::Volume& volume, const core::Vec3& centre,
                                                                 const core::Vec3& n, double slabMM)
{
    // A slab thinner than one voxel step is widened to that step: with a slab of 0 mm and a step
    // of 0.3 mm, the guide is clipped to 0.3 mm.
    const double voxelStep = planning::voxelStepAlong(n, volume.voxelSpacing);
    return planning::MiniscrewAxisGuide::forScrew(screw).clippedToSlab(centre, n, std::max(slabMM, voxelStep));
}

/// The panoramas' pixel size in mm.
constexpr double kPanoramaPixelMM = 0.3;

} // namespace

// Collects what the panorama pane draws. Without a usable image, the picture's size, aspect and
// curve keep their defaults, while implants, canals and the slab thickness are still filled in.
PanoramaPane::Inputs panoramaPaneInputs(const DentalViewModel& model, std::optional<core::Uuid> selectedImplantID,
                                        double slabMM, std::optional<QImage> image, double pixelMM)
{
    PanoramaPane::Inputs in;
    // The size is read before the image is moved at the end of this block. An image of 1200 by 400
    // pixels gives an aspect of 3.
    if (image && !image->isNull()) {
        in.sliceWidthPx = image->width();
        in.sliceHeightPx = image->height();
        in.slicePixelMM = pixelMM;
        in.aspect = static_cast<double>(image->width()) / image->height();
        in.curve = model.curve();
        in.image = std::move(image);
    }
    in.implants = model.implants();
    in.selectedImplantID = selectedImplantID;
    // Only finished canals of at least two points: one still being traced has no tube yet.
    for (const planning::NerveCanal& canal : model.nerveCanals())
        if (canal.isFinalized && canal.pointsMM.size() >= 2)
            in.canals.push_back(canal);
    in.slabThicknessMM = slabMM;
    // The number of slices times their spacing: 400 slices at 0.3 mm make 120 mm.
    if (const auto volume = model.volume())
        in.volumeHeightMM = volume->slices * volume->voxelSpacing.z;
    return in;
}

// Builds the grid and the closures that feed it. Pane inputs are snapshots of the state at build
// time, whereas their callbacks go through `self->vm()` when they fire, because the view's model
// can be replaced by a series switch. A change in the model or the view reaches the panes through
// the relay set up at the end.
QWidget* makeDentalPaneGrid(DentalView& view)
{
    DentalView* self = &view;
    auto* fourth = new FourthPaneView;
    auto* chip = new FourthPaneSwitch;
    chip->onToggle = [self](FourthPane choice) { self->setFourthPane(choice); };

    // The markup gestures (tap, canal point drag and its end, delete, finish) each call one
    // action with the screen's side of the edit; the actions resolve the pane tap themselves.
    const auto markup = [self] { return self->markupContext(); };

    // Builds the pane of one plane from the current state (the pane builder of the screen).
    const auto paneInputs = [self, markup](DentalPlane plane, bool isFocusHost, bool liveActive) {
        DentalViewModel& model = self->vm();
        OrthoPaneInputs in;
        const std::shared_ptr<const volume::Volume> volume = model.volume();
        // Without a volume the pane gets default inputs, with no picture and no callbacks.
        if (!volume)
            return in;
        const planning::PlaneAxes axes = self->planeAxes(plane);
        // The focus host keeps a size of its own, apart from the size stored for the same plane in
        // the grid. A plane that has not reported a size yet counts as 1 by 1, which also keeps
        // the divisions below away from zero.
        const QSizeF size = isFocusHost ? model.focusPaneSize()
                            : model.paneSizes().contains(plane) ? model.paneSizes().at(plane)
                                                                 : QSizeF(1, 1);
        const double zoom = model.paneZooms().contains(plane) ? model.paneZooms().at(plane) : 1.0;
        // The zoom divides the fitted scale: at zoom 2 a point on screen covers half as many
        // millimetres.
        const double mmPerPt = PaneNavigation::fitScale(*volume, plane, size.width(), size.height()) / zoom;
        const core::Vec3 extent = PaneNavigation::extentOf(*volume);
        const core::Vec3 c0 = extent / 2.0;
        const core::Vec3 c = model.paneCenters().contains(plane) ? model.paneCenters().at(plane) : c0;
        const double widthMM = size.width() * mmPerPt;
        const double heightMM = size.height() * mmPerPt;
        const core::Vec3 d = c - c0;
        // The shift of the pane's centre from the middle of the volume, measured in the plane. The
        // markup callbacks pass it on with the pointer position, so a panned pane still yields the
        // right plane point.
        const core::Vec2 offset{d.dot(axes.u), d.dot(axes.v)};

        // The closures below copy this source, so each one draws or samples with the centre,
        // window and filter of this build. Later changes arrive with the next build of the inputs.
        PaneSliceSource source;
        source.center = c;
        source.u = axes.u;
        source.v = axes.v;
        source.n = axes.n;
        source.pixelMMperPt = mmPerPt;
        // On a software GL the panes draw from the CPU renderer and make no GL widget.
        const std::shared_ptr<const render::VolumeTexture> sliceTexture = desktop::slicePaneTexture(model.volumeTex());
        source.texture = sliceTexture;
        source.volume = volume;
        source.window = self->window();
        source.slabMM = self->slabMM();
        source.slabMode = self->slabMode();
        source.filterMode = self->mprFilterMode();
        source.filterStrength = static_cast<float>(self->mprFilterStrength());

        in.title = planeTitle(plane);
        in.titleColor = planeColor(plane);
        in.isFocused = model.focusedPlane() == plane;
        in.renderImage = [source](QSizeF s, double scale) { return source.renderImage(s, scale); };
        in.prefetchImage = [source](QSizeF s, double scale) { source.prefetchImage(s, scale); };
        in.stillSource = source;
        in.liveVolume = sliceTexture;
        in.liveParams = [source](QSizeF s) { return source.liveParams(s); };
        in.liveActive = liveActive;
        for (const auto& [key, frame] : self->mprToolbarFrames())
            in.toolbarFramesInRoot.push_back(frame);
        in.pixelMMperPt = mmPerPt;
        in.onPaneSize = [self, plane, isFocusHost](QSizeF s) {
            if (isFocusHost) {
                // An unchanged size is not stored again. Otherwise each report would announce a
                // change, cause a refresh and could lead to the next report.
                if (self->vm().focusPaneSize() != s)
                    self->setFocusPaneSize(s);
                return;
            }
            auto sizes = self->vm().paneSizes();
            if (sizes.contains(plane) && sizes.at(plane) == s)
                return;
            sizes[plane] = s;
            self->vm().setPaneSizes(sizes);
        };
        // The reverse of clickCrosshair: millimetres from the pane's centre become a fraction of
        // its size. A crosshair 25 mm along `u` in a pane 100 mm wide is drawn at 0.75.
        const core::Vec3 x = model.crosshairMM() - c;
        in.crosshair = {x.dot(axes.u) / widthMM + 0.5, x.dot(axes.v) / heightMM + 0.5};
        in.showCrosshair = !self->hideCrosshair();
        in.sliceLabel = sliceOffsetLabel(d.dot(axes.n));
        in.tool = model.tool();
        // The in-plane origin is the middle of the volume and not the pane's centre, so panning
        // the pane does not change the plane coordinates of a measurement.
        const planning::PlaneAxes throughCentre{c0, axes.u, axes.v, axes.n};
        // The slice index is the offset along the normal in tenths: 1.26 mm becomes 13. Only
        // measurements without matching world points are compared with it.
        const int slice = tenths(d.dot(axes.n));
        if (model.measurements().contains(plane))
            in.measurements = shownMeasurements(model.measurements().at(plane), throughCentre, c, slice);
        if (model.inProgress() && model.inProgressPlane() == plane) {
            // The unfinished measurement passes through the same filter as a list of one, so it
            // disappears when the pane leaves its slice.
            auto shown = shownMeasurements({*model.inProgress()}, throughCentre, c, slice);
            if (!shown.empty())
                in.inProgress = shown.front();
        }
        in.lines = self->crosshairLines(plane);
        in.onToggleFocus = [self, plane] {
            // Toggling the plane that already has the focus clears it, which brings the grid back.
            self->vm().setFocusedPlane(self->vm().focusedPlane() == plane ? std::nullopt : std::optional(plane));
        };
        in.onScroll = [self, plane](double dx, double dy, bool option) {
            self->vm().finishViewAnimation();
            self->scrollPane(plane, dx, dy, option);
        };
        in.onSliceStep = [self, plane](int steps) {
            self->vm().finishViewAnimation();
            self->stepSlices(plane, steps);
        };
        in.onCrosshair = [self, plane, widthMM, heightMM](QPointF p) {
            self->vm().finishViewAnimation();
            self->clickCrosshair(plane, p.x(), p.y(), widthMM, heightMM);
        };
        in.onTapMeasurement = [self, markup, plane, widthMM, heightMM, offset](QPointF p) {
            // The click is recorded with its time, so that a double click can take it back in
            // onResetZoom.
            self->markupUndo().recordClick(
                [&] { CanalEditing::handlePaneTap(markup(), PaneTap{plane, p.x(), p.y(), widthMM, heightMM, offset}); },
                uptimeSeconds());
        };
        in.onWindowDrag = [self](double dx, double dy) { self->setWindow(PaneNavigation::dragWindow(self->window(), dx, dy)); };
        in.onHandleRotate = [self, plane](double angle) {
            self->vm().finishViewAnimation();
            PaneNavigation::rotateAboutPane(self->vm(), plane, angle);
        };
        // Holding the shared pointer keeps this volume alive for as long as the callback exists,
        // even if the model has moved on to another one.
        in.onMagnify = [self, plane, volume, size](double m, QPointF anchor) {
            self->vm().finishViewAnimation();
            PaneNavigation::magnifyPane(self->vm(), plane, *volume, m, anchor.x(), anchor.y(), size.width(), size.height());
        };
        in.onPanDrag = [self, plane, volume, size](double dx, double dy) {
            self->vm().finishViewAnimation();
            PaneNavigation::panPane(self->vm(), plane, *volume, dx, dy, size.width(), size.height());
        };
        in.onResetZoom = [self, plane] {
            // The double click began with a click that acted: take it back first.
            if (takesBackClicks(self->vm().tool()))
                self->markupUndo().undoLastClick(uptimeSeconds(), doubleClickIntervalSeconds());
            self->vm().finishViewAnimation();
            PaneNavigation::resetPaneZoom(self->vm(), plane);
        };
        // Every new press starts clean: a drag whose end never came (its pane was hidden,
        // the window lost the pointer) must not hand its start to the next gesture's undo.
        in.onFirstPress = [self] {
            self->vm().lastClick.reset();
            self->markupUndo().clearDragUndo();
        };
        in.onPressAbandoned = [self] { self->markupUndo().clearDragUndo(); };
        in.nerveCanals = model.nerveCanals();
        in.nerveProbeMM = model.nerveProbeMM();
        in.planeCenter3D = c;
        in.planeU3D = axes.u;
        in.planeV3D = axes.v;
        in.planeN3D = axes.n;
        in.paneOffsetMM = offset;
        in.onNervePointDrag = [markup, plane, widthMM, heightMM, offset](const core::Uuid& canal, int index,
                                                                       QPointF p) {
            CanalEditing::moveCanalPoint(markup(), canal, static_cast<std::size_t>(index),
                                         PaneTap{plane, p.x(), p.y(), widthMM, heightMM, offset});
        };
        in.onNervePointDragEnd = [markup] { CanalEditing::endCanalPointDrag(markup()); };
        in.onNervePointDelete = [markup](const core::Uuid& canal, int index) {
            CanalEditing::deleteCanalPoint(markup(), canal, static_cast<std::size_t>(index));
        };
        in.onNerveFinalize = [markup] { CanalEditing::finishCanal(markup()); };
        in.huForPoint = [source, widthMM, heightMM](QPointF p) { return source.huForPoint(p, widthMM, heightMM); };
        in.huProbeEnabled = self->huProbeEnabled();
        const auto& contours = scanlibrary::IOSContourStore::shared();
        in.contourModels = contours.shownFor(model.seriesId());
        in.contourOpacity = contours.opacity();
        in.implants = model.implants();
        in.selectedImplantID = self->selectedImplantID();
        // The panes draw screws as implants but keep them in a list of their own, with a separate
        // selected id.
        for (const planning::OrthodonticMiniscrew& screw : model.miniscrews())
            in.miniscrews.push_back(screw.asImplant());
        in.selectedMiniscrewID = model.selectedMiniscrewID();
        in.miniscrewEntryMM = model.miniscrewEntryMM();
        // The guide needs both the switch and a selected screw that is still in the list. The
        // section stays empty otherwise.
        if (model.showsMiniscrewAxis())
            if (const auto screw = self->selectedMiniscrew())
                in.miniscrewAxisSection = miniscrewAxisSection(*screw, *volume, c, axes.n, self->slabMM());
        for (const auto& [id, approach] : model.implantClosestApproach())
            in.closestApproach.emplace(id, approach);
        in.implantRotation = model.implantRotation();
        in.airway = self->shownAirwayProfile();
        in.onAirwayBoundaryDrag = [self](bool upper, const core::Vec3& pointMM) {
            self->moveAirwayBoundary(upper, pointMM);
        };
        // A function and not a stored flag: the tool is read at the moment of the gesture, so a
        // tool change after this build is respected.
        const auto isScrewTool = [self] { return self->vm().tool() == planning::MeasurementTool::miniscrew; };
        in.onImplantCreate = [self, isScrewTool, volume, axes, widthMM, heightMM, c,
                              extent](QPointF p) {
            // The same conversion as in clickCrosshair: a fraction of the pane becomes a point on
            // the plane through its centre.
            const core::Vec3 point = c + axes.u * ((p.x() - 0.5) * widthMM) + axes.v * ((p.y() - 0.5) * heightMM);
            if (isScrewTool()) {
                self->handleMiniscrewClick(point);
                return;
            }
            const core::Vec3 axis = initialImplantAxis(*volume, axes.n);
            // An implant's point is clamped to the volume before it is placed, and the placement
            // is recorded as a click that a double click can undo.
            self->markupUndo().recordClick([&] { self->placeImplant(planning::clampToExtent(point, extent), axis); },
                                           uptimeSeconds());
        };
        in.onImplantSelect = [self, isScrewTool](const core::Uuid& id) {
            if (!isScrewTool()) {
                self->setSelectedImplantID(id);
                return;
            }
            self->selectMiniscrew(id);
        };
        // The pointer deltas come in screen points and are scaled to millimetres along the pane's
        // axes. At 0.2 mm per point, a drag of 10 points moves the body by 2 mm.
        in.onImplantBodyDrag = [self, isScrewTool, axes, mmPerPt](const core::Uuid& id, double dx, double dy) {
            const core::Vec3 delta = (axes.u * dx + axes.v * dy) * mmPerPt;
            if (isScrewTool())
                MiniscrewEditing::move(self->vm(), id, delta);
            else
                self->moveImplant(id, delta);
        };
        // A screw is aimed with the pane's normal and without regard to `apex`, whereas an implant
        // needs to know which of its ends is being dragged.
        in.onImplantHandleDrag = [self, isScrewTool, plane, axes, widthMM, heightMM, c](const core::Uuid& id, bool apex,
                                                                                       QPointF p) {
            const core::Vec3 point = c + axes.u * ((p.x() - 0.5) * widthMM) + axes.v * ((p.y() - 0.5) * heightMM);
            if (isScrewTool())
                MiniscrewEditing::aim(self->vm(), id, point, axes.n);
            else
                self->rotateImplant(id, apex, plane, point);
        };
        in.onImplantDragEnd = [self, markup] {
            // The drag steps before this changed the model directly. Here they become one undo
            // step, named after the kind of object the current tool edits.
            markup().commitDrag(self->vm().tool() == planning::MeasurementTool::miniscrew
                                    ? QStringLiteral("Изменить минивинт")
                                    : QStringLiteral("Изменить имплант"));
            // The rotation belongs to the drag alone and would otherwise stay on display after the
            // release.
            self->vm().setImplantRotation(std::nullopt);
        };
        in.onImplantDelete = [self](const core::Uuid& id) {
            if (self->vm().tool() == planning::MeasurementTool::miniscrew)
                self->deleteMiniscrew(id);
            else
                self->deleteImplant(id);
        };
        in.onMeasDelete = [self, plane](const core::Uuid& id) {
            // The undo step is opened here because removeMeasurement does not open one itself.
            self->performUndoableMarkupChange(QStringLiteral("Удалить измерение"),
                                              [self, plane, id] { self->removeMeasurement(plane, id); });
        };
        in.onMeasResetLabel = [self, plane](const core::Uuid& id) { self->resetMeasurementLabel(plane, id); };
        in.onMeasPointDrag = [self, plane, widthMM, heightMM, offset](const core::Uuid& id, int index, QPointF p) {
            self->dragMeasurementPoint(plane, id, index, p.x(), p.y(), widthMM, heightMM, offset);
        };
        in.onMeasLabelDrag = [self, plane, widthMM, heightMM, offset](const core::Uuid& id, QPointF p) {
            self->dragMeasurementLabel(plane, id, p.x(), p.y(), widthMM, heightMM, offset);
        };
        in.onMeasDragEnd = [markup] { markup().commitDrag(QStringLiteral("Изменить измерение")); };
        // `u` points to the right edge and `v` to the bottom edge, as pane fractions grow. The
        // left and top labels are therefore those of the negated axes.
        in.anatomyRight = volume->orientationLabel(axes.u);
        in.anatomyLeft = volume->orientationLabel(-axes.u);
        in.anatomyTop = volume->orientationLabel(-axes.v);
        in.anatomyBottom = volume->orientationLabel(axes.v);
        in.hasOrientation = volume->hasOrientation;
        in.toothLabels = self->sharedToothLabels();
        in.toothSections = self->sharedToothSections();
        // The notes mode shows the tooth labels even when the numbers are switched off.
        in.showToothLabels = self->showToothNumbers() || self->notesMode();
        in.notedToothIDs = self->notedToothIDs();
        in.onToothPick = [self](const core::Uuid& labelID) { self->pickTooth(labelID); };
        if (const auto& tooth = model.selectedTooth())
            in.alignedToothID = tooth->labelID;
        return in;
    };

    // The fourth pane follows the stored choice; the panorama is drawn along the arch.
    const auto picture = std::make_shared<PanoramaPicture>();
    // Updates the fourth pane from the stored choice. The switch and the kind of view are set even
    // without a volume; the contents need one, and without it the earlier inputs stay in place.
    const auto refreshFourth = [self, fourth, chip, picture] {
        DentalViewModel& model = self->vm();
        const FourthPaneChoice choice{self->fourthPane(), self->disable3D()};
        chip->setChoice(choice);
        fourth->show3D(choice.shows3D(), model.volumeTex() != nullptr);
        // The 3-D view is wanted but has no texture yet, so the view is told. Once a texture is in
        // the model, the branch below fills the 3-D pane.
        if (choice.shows3D() && !model.volumeTex())
            self->volume3DAsksForTexture();
        const std::shared_ptr<const volume::Volume> volume = model.volume();
        if (!volume)
            return;
        if (!choice.shows3D()) {
            // Computed once and used twice, so the thickness the picture is made with and the
            // thickness the pane is told are the same.
            const double slab = FourthPaneChoice::panoramaSlabMM(self->panoFocusThin(), model.panoramaThicknessMM());
            const PanoramaPicture::Source from{volume,
                                               model.volumeTex(),
                                               model.curve(),
                                               self->mprFilterMode(),
                                               kPanoramaPixelMM,
                                               slab,
                                               self->window(),
                                               static_cast<float>(self->mprFilterStrength())};
            PanoramaPane::Inputs pano =
                panoramaPaneInputs(model, self->selectedImplantID(), slab, picture->of(from), kPanoramaPixelMM);
            pano.resetSignal = model.paneResetSignal();
            pano.onFocusPress = [self](bool pressed) { self->setPanoFocusThin(pressed); };
            fourth->panorama().setInputs(pano);
        } else if (model.volumeTex()) {
            view3d::Volume3DInputs in;
            in.volume = model.volumeTex();
            in.window = self->window();
            in.nerveCanals = model.nerveCanals();
            in.implants = model.implants();
            // In 3-D the screws join the implants in one list. The select and delete callbacks
            // below therefore have to find out which kind an id belongs to.
            for (const planning::OrthodonticMiniscrew& screw : model.miniscrews())
                in.implants.push_back(screw.asImplant());
            // The 3-D view has one place for a selection, and a selected screw takes it ahead of
            // an implant.
            in.selectedImplantID = model.selectedMiniscrewID() ? model.selectedMiniscrewID() : self->selectedImplantID();
            in.crosshairMM = model.crosshairMM();
            in.closestApproach = model.implantClosestApproach();
            // The registered scans in the volume's millimetres, hidden with the contours.
            const auto& contours = scanlibrary::IOSContourStore::shared();
            in.iosModels = contours.shownFor(model.seriesId());
            in.iosOpacity = 1.0f;
            in.iosRevision = static_cast<int>(contours.revision());
            in.resetSignal = model.volume3DResetSignal();
            in.onWindowChange = [self](volume::SliceRenderer::Window w) { self->setWindow(w); };
            // Sorts a pick in 3-D by looking the id up among the current screws, and switches the
            // tool to match the object. A pick of nothing clears both selections and leaves the
            // tool alone.
            in.onSelectImplant = [self](std::optional<core::Uuid> id) {
                const auto& screws = self->vm().miniscrews();
                const bool isScrew = id && std::ranges::any_of(screws, [&](const auto& s) { return s.id == *id; });
                if (isScrew) {
                    if (self->vm().tool() != planning::MeasurementTool::miniscrew)
                        self->setTool(planning::MeasurementTool::miniscrew);
                    self->vm().setSelectedMiniscrewID(id);
                    self->setSelectedImplantID(std::nullopt);
                    return;
                }
                self->vm().setSelectedMiniscrewID(std::nullopt);
                // The tool changes only when an implant was picked while the screw tool was
                // active. Other tools, such as the distance tool, stay as they are.
                if (id && self->vm().tool() == planning::MeasurementTool::miniscrew)
                    self->setTool(planning::MeasurementTool::implant);
                self->setSelectedImplantID(id);
            };
            in.onImplantDelete = [self](core::Uuid id) {
                // The id alone does not tell the kind, so the list decides: a known screw goes to
                // deleteMiniscrew, anything else to deleteImplant.
                const auto& screws = self->vm().miniscrews();
                if (std::ranges::any_of(screws, [&](const auto& s) { return s.id == id; }))
                    self->deleteMiniscrew(id);
                else
                    self->deleteImplant(id);
            };
            in.onVolumeSurfacePick = [self](core::Vec3 point) { self->moveCrosshair(point); };
            in.orientation = orientationOf(*volume);
            if (model.showsMiniscrewAxis())
                if (const auto screw = self->selectedMiniscrew())
                    in.miniscrewAxis = planning::MiniscrewAxisGuide::forScrew(*screw);
            fourth->volume3D().setInputs(in);
        }
        // Runs for the panorama too: a 3-D view made earlier still has to learn whether it may
        // render. The test avoids asking for a view that does not exist.
        if (fourth->hasVolume3D())
            fourth->volume3D().setRendererActive(self->rendererActive());
    };

    // The grid gets functions rather than values, so it asks for the current focus, reveal state
    // and pane inputs each time it needs them.
    PaneGrid::Source source;
    source.paneInputs = paneInputs;
    source.focusedPlane = [self] { return self->vm().focusedPlane(); };
    source.focusHostPlane = [self] { return self->vm().focusHostPlane(); };
    source.panesRevealed = [self] { return self->panesRevealed(); };
    source.markPanesRevealed = [self] { self->setPanesRevealed(true); };
    auto* grid = new PaneGrid(source, PaneGrid::memoryTierAboveLow(), fourth, chip, self);
    grid->setObjectName(QStringLiteral("quor.mpr.panes"));
    self->setObjectName(QStringLiteral("quor.mpr.root"));
    // The relay is a child of the grid and is destroyed with it, so the grid pointer in its
    // closure does not outlive the grid. The panes are refreshed first, then the fourth one.
    auto* relay = new RefreshRelay(grid, [grid, refreshFourth] {
        grid->refresh();
        refreshFourth();
    });
    relay->watch(&self->vm());
    relay->watch(self);
    // The contour store is shared and not part of the model, so its changes have to be watched
    // separately to reach the panes and the 3-D view.
    relay->watch(&scanlibrary::IOSContourStore::shared());
    // Fills the fourth pane right away, because the relay acts only after a first signal.
    refreshFourth();
    return grid;
}

void installDentalPaneGrid() { DentalView::setPaneGridMaker(makeDentalPaneGrid); }

} // namespace quor::workspace

#include "DentalViewPanes.moc"
