// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonMPRGrid.h"

#include "comparisonview/ComparisonCards.h"
#include "comparisonview/ComparisonStacking.h"
#include "desktop/SlicePanePath.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/SuperimpositionPointOverlay.h"
#include "comparisonview/SuperimpositionState.h"
#include "render/AnatomyExplodeRenderer.h"
#include "render/CpuFallbackRenderer.h"
#include "render/VolumeTexture.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "view3d/Volume3DView.h"
#include "volume/Volume.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PaneSliceSource.h"

#include <QLabel>
#include <QPainter>
#include <QMetaMethod>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <cstdio>

namespace quor::comparisonview {

namespace {

// Shows one side of a comparison as three slice panes, or as a single 3-D pane while a
// superimposition asks for it, and draws the same layout into a painter as a still picture.
// Signals of the side's state, the workspace and the superimposition are merged into one deferred
// refresh, which rebuilds the inputs of the visible panes. The callbacks in those inputs write
// user actions back to the state or workspace, whose signals then lead to the next refresh. Panes,
// markers, frames and still inputs are parallel arrays indexed by the order of kPlanes, so that
// order must stay the same everywhere.
constexpr std::array<DentalPlane, 3> kPlanes{DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal};

// Turns a plane into its slot in the parallel arrays. A value missing from kPlanes would give 3,
// one past the last slot, so callers must pass one of the three listed planes.
std::size_t indexOf(DentalPlane plane)
{
    return static_cast<std::size_t>(std::ranges::find(kPlanes, plane) - kPlanes.begin());
}

const char* planeTitle(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial: return "Axial";
    case DentalPlane::sagittal: return "Sagittal";
    case DentalPlane::coronal: return "Coronal";
    }
    return "";
}

// Clamps both sides to at least 1 because pane widths and heights are later used as divisors, and
// a pane that is not laid out yet can have size 0.
PaneSize paneSize(QSizeF size) { return {std::max(size.width(), 1.0), std::max(size.height(), 1.0)}; }

QLabel* makeTitleBadge(QWidget* parent)
{
    auto* badge = new QLabel(parent);
    // The badge lies over a pane, so it lets clicks and drags fall through to whatever is beneath
    // it.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setFont(ui::uiFont(12, QFont::Medium));
    badge->setStyleSheet(QStringLiteral("QLabel { color: rgb(242,244,248); background: rgba(2,6,16,143);"
                                        " border-radius: 8px; padding: 3px 8px; }"));
    return badge;
}

/// Whether a grid over its side's loaded study shows the pair markers of its overlay.
bool showsPairMarkers(const ComparisonOverlayInput* overlay)
{
    return overlay && overlay->superimposition && overlay->side &&
           (overlay->superimposition->isPlacingPoints() || !overlay->superimposition->pairs().empty());
}

// Reads `state.volume()` and `overlay.side` without checking them, so call it when the base volume
// is loaded and showsPairMarkers has returned true. The live grid and the still picture share it,
// which keeps their markers at the same places.
void setUpPairMarkers(SuperimpositionPointOverlay& markers, const ComparisonMPRState& state,
                      const ComparisonOverlayInput& overlay, DentalPlane plane, QSize pane)
{
    const PaneSize ps = paneSize(QSizeF(pane));
    const double s = state.millimetresPerPoint(*state.volume(), plane, ps);
    const planning::DentalPlaneAxes b = state.paneBasis(plane);
    markers.setSuperimposition(overlay.superimposition);
    markers.setVolumes(state.volume(), overlay.side->volume());
    // The slice is described by its centre, axes and size in millimetres. At 0.25 mm per point a
    // pane of 400 x 300 points covers 100 x 75 mm.
    markers.setSlice({state.paneCenter(plane), b.u, b.v, b.n, s * ps.width, s * ps.height});
    markers.setFadeMM(8.0);
    markers.setGeometry(QRect(QPoint(), pane));
}

} // namespace

// Builds the 3-D markers in the millimetre space of the base volume. A finished pair gives up to
// two markers with the same number: the base point as stored, and the overlay point moved into
// base space. The flag at the end of a marker is true for the overlay's point.
std::vector<view3d::Volume3DRegistrationMarker> comparisonPairMarkers(const SuperimpositionState& state,
                                                                      const volume::Volume& base,
                                                                      const volume::Volume& overlay)
{
    std::vector<view3d::Volume3DRegistrationMarker> markers;
    if (!state.isPlacingPoints() && state.pairs().empty())
        return markers;
    using Display = SuperimpositionState::Display;
    const Display shown = state.effectiveDisplay();
    const auto toOverlay = state.transform().matrix(base, overlay);
    // The state's matrix leads from base to overlay, but the overlay points have to be drawn in
    // base space, hence the inverse. Without a matrix or an inverse the overlay markers are left
    // out and the base markers remain.
    const auto toBase = toOverlay ? toOverlay->inverted() : std::nullopt;
    const auto point = [](const core::Vec3& v) {
        return core::Float3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    };
    int number = 0;
    for (const comparison::SuperimpositionPointPair& pair : state.pairs()) {
        // Counted before the display checks, so a pair keeps its number whichever study is shown.
        ++number;
        if (shown != Display::overlayOnly)
            markers.push_back({"base-" + pair.id.toString(), point(pair.baseMM), number, false});
        if (shown != Display::baseOnly && toBase)
            markers.push_back({"overlay-" + pair.id.toString(), point(toBase->transformPoint(pair.overlayMM)), number, true});
    }
    // A base point that waits for its partner gets the number its pair will have: after two
    // finished pairs it is marked 3.
    if (state.pendingBaseMM() && shown != Display::overlayOnly)
        markers.push_back({"pending", point(*state.pendingBaseMM()), number + 1, false});
    return markers;
}

// Returns the density under a point given in base millimetres, read from the study that the next
// click belongs to. Every failure returns kNoDensityHU: no transform, an unusable spacing or a
// point outside the grid.
double comparisonDensityProbe(const SuperimpositionState& state, const volume::Volume& base,
                              const volume::Volume& overlay, const core::Vec3& pointMM)
{
    const volume::Volume* study = &base;
    core::Vec3 p = pointMM;
    // With a base point pending, the next click chooses the overlay's point, so the sample comes
    // from the overlay and the position must first be moved into its space.
    if (state.pendingBaseMM()) {
        const auto toOverlay = state.transform().matrix(base, overlay);
        if (!toOverlay)
            return kNoDensityHU;
        study = &overlay;
        p = toOverlay->transformPoint(pointMM);
    }
    const core::Vec3& spacing = study->voxelSpacing;
    // Written as a negated "all positive" test so that a NaN spacing is refused along with zero
    // and negative ones, before the division below.
    if (!(spacing.x > 0.0 && spacing.y > 0.0 && spacing.z > 0.0))
        return kNoDensityHU;
    // Millimetres become fractional voxel indices: 10 mm at a spacing of 0.5 mm is index 20. With
    // 100 columns the accepted range is 0 to 99, which ends at 49.5 mm.
    const core::Vec3 voxel{p.x / spacing.x, p.y / spacing.y, p.z / spacing.z};
    // Outside the sampled grid there is no value: no read beyond the last voxel.
    const auto inside = [](double v, int count) { return v >= 0.0 && v <= static_cast<double>(count - 1); };
    if (!inside(voxel.x, study->cols) || !inside(voxel.y, study->rows) || !inside(voxel.z, study->slices))
        return kNoDensityHU;
    // The interpolated stored value is converted by the study's own rescale: a stored 1500 with
    // slope 1 and intercept -1000 gives 500.
    return study->sampleTrilinear(voxel.x, voxel.y, voxel.z) * study->rescaleSlope + study->rescaleIntercept;
}

// The workspace and the state are held by reference, and pane callbacks keep raw pointers to them,
// so both must outlive the grid. The overlay's side and superimposition are connected here once
// and have to live as long too.
ComparisonMPRGrid::ComparisonMPRGrid(ComparisonWorkspace& workspace, ComparisonMPRState& state,
                                     ComparisonGridOptions options, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_state(state), m_options(std::move(options))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
        m_panes[i] = new workspace::OrthoPane(this);
        m_markers[i] = new SuperimpositionPointOverlay(m_panes[i]);
        // The markers cover their whole pane, so without this they would take the clicks meant for
        // the slice.
        m_markers[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_markers[i]->hide();
    }
    m_badge = makeTitleBadge(this);

    // Every observable change of the side, the window, the tool and the superimposition.
    const auto relay = [this](QObject* source) {
        const QMetaObject* meta = source->metaObject();
        // The slot is found by its text at run time. If scheduleRefresh is renamed, gains a
        // parameter or stops being a slot, this still compiles, but the lookup gives -1 and
        // changes no longer reach the grid.
        const int pokeIndex = metaObject()->indexOfSlot("scheduleRefresh()");
        // Starting after QObject's own methods leaves out `destroyed` and `objectNameChanged`. A
        // signal added to a source class later is picked up without a change here.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(source, meta->method(i), this, metaObject()->method(pokeIndex));
    };
    relay(&m_state);
    connect(&m_workspace, &ComparisonWorkspace::windowChanged, this, &ComparisonMPRGrid::scheduleRefresh);
    connect(&m_workspace, &ComparisonWorkspace::toolChanged, this, &ComparisonMPRGrid::scheduleRefresh);
    if (m_options.overlay) {
        if (m_options.overlay->superimposition)
            relay(m_options.overlay->superimposition);
        if (m_options.overlay->side)
            relay(const_cast<ComparisonMPRState*>(m_options.overlay->side));
    }
    // Runs directly, not through the timer, so the panes have their inputs and the status card
    // exists before the constructor returns.
    refresh();
}

// Merges a burst of changes into one refresh: five signals sent during one mouse event start one
// timer, and the refresh runs when control is back in the event loop. The grid is the timer's
// context object, so nothing runs after it has been destroyed.
void ComparisonMPRGrid::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change signalled while refresh runs can queue another
        // one and is not lost.
        m_refreshPending = false;
        refresh();
    });
}

workspace::OrthoPane* ComparisonMPRGrid::pane(DentalPlane plane) const { return m_panes[indexOf(plane)]; }

// The const_cast is needed because the tap callback stored in the inputs changes the grid's state,
// although building the inputs does not.
workspace::OrthoPaneInputs ComparisonMPRGrid::paneInputs(DentalPlane plane, QSizeF size) const
{
    return paneInputsOf(m_workspace, m_state, m_options, plane, size, const_cast<ComparisonMPRGrid*>(this));
}

// Static and independent of a widget, so the live grid and ComparisonGridPicture get the same
// slice from the same code. `grid` may be null, in which case no tap callback is set. Callbacks
// capture `ps` as it is now, so inputs must be rebuilt when the pane's size changes.
workspace::OrthoPaneInputs ComparisonMPRGrid::paneInputsOf(ComparisonWorkspace& ws, ComparisonMPRState& st,
                                                           const ComparisonGridOptions& options, DentalPlane plane,
                                                           QSizeF size, ComparisonMPRGrid* grid)
{
    workspace::OrthoPaneInputs in;
    const VolumePtr volume = st.volume();
    // With no volume the pane gets default inputs, and the code below can dereference `volume`
    // freely.
    if (!volume)
        return in;
    const PaneSize ps = paneSize(size);
    const bool small = plane != st.largePlane();
    const planning::DentalPlaneAxes b = st.paneBasis(plane);
    const core::Vec3 c = st.paneCenter(plane);
    const double s = st.millimetresPerPoint(*volume, plane, ps);
    // x runs along columns, y along rows and z along slices. 400 columns of 0.25 mm give an extent
    // of 100 mm and a centre at 50 mm; the slice label and pane offset are measured from that
    // centre.
    const core::Vec3 extent{volume->cols * volume->voxelSpacing.x, volume->rows * volume->voxelSpacing.y,
                            volume->slices * volume->voxelSpacing.z};
    const core::Vec3 centre = extent / 2.0;
    const core::Vec3 fromCentre = c - centre;
    const ComparisonOverlayInput* overlay = options.overlay ? &*options.overlay : nullptr;
    const bool placing = overlay && overlay->superimposition && overlay->superimposition->isPlacingPoints();
    const volume::SliceRenderer::Window window = ws.window();

    workspace::PaneSliceSource source;
    source.center = c;
    source.u = b.u;
    source.v = b.v;
    source.n = b.n;
    source.pixelMMperPt = s;
    // On a software GL the panes draw from the CPU renderer and make no GL widget.
    source.texture = desktop::slicePaneTexture(st.texture() ? st.texture()->gpu : nullptr);
    source.volume = volume;
    source.window = window;
    source.slabMM = 0.0;
    source.slabMode = render::MprSlabMode::mip;
    source.filterMode = options.filterMode;
    source.filterStrength = options.filterStrength;
    // The callback is asked at every build, so the current map is used. An empty answer means the
    // identity map, while a missing callback leaves the source's default.
    if (options.densityMap)
        source.densityMap = options.densityMap().value_or(render::kIdentityDensityMap);
    // The overlay is set up when the second side has a volume as well. Its mapping depends on the
    // current window, so a window change needs fresh inputs, which the windowChanged connection
    // provides.
    if (overlay && overlay->side && overlay->superimposition && overlay->side->volume()) {
        source.overlay = overlay->superimposition->mprOverlay(*volume, *overlay->side->volume(), window.center,
                                                              window.width);
        if (source.overlay)
            source.overlay->densityMap = overlay->densityMap.value_or(render::kIdentityDensityMap);
        source.overlayTexture =
            desktop::slicePaneTexture(overlay->side->texture() ? overlay->side->texture()->gpu : nullptr);
    }

    in.title = planeTitle(plane);
    in.titleColor = workspace::planeColor(plane);
    in.isFocused = false;
    // Without GPU textures the CPU draws the slice; it blends the second study itself, so a
    // superimposed pane never shows the first study alone.
    const VolumePtr overlayVolume = overlay && overlay->side ? overlay->side->volume() : nullptr;
    const bool blendsOnCpu = !source.texture && source.overlay && overlayVolume && source.volume;
    in.renderImage = [source, overlayVolume, blendsOnCpu](QSizeF sz, double scale) -> std::optional<QImage> {
        if (!blendsOnCpu)
            return source.renderImage(sz, scale);
        // The request comes from the same source as a plain slice, and the overlay is then set on
        // it, so geometry and window stay equal in both paths.
        render::MprRequest request = source.request(sz, scale);
        request.overlay = source.overlay;
        return render::CpuFallbackRenderer::mpr(*source.volume, overlayVolume.get(), request);
    };
    // A blended CPU slice is drawn on the spot: a draw started ahead would be the first study alone.
    if (!blendsOnCpu)
        in.prefetchImage = [source](QSizeF sz, double scale) { source.prefetchImage(sz, scale); };
    // An export gets no live textures and therefore takes its picture from `renderImage`. The
    // overlay texture is passed on just when there are overlay parameters to go with it.
    if (!options.forExport) {
        in.liveVolume = source.texture;
        in.liveOverlayVolume = source.overlay ? source.overlayTexture : nullptr;
    }
    in.liveParams = [source](QSizeF sz) { return source.liveParams(sz); };
    in.liveActive = true;
    in.forExport = options.forExport;
    if (!options.forExport && options.toolbarFrame)
        if (const QRectF frame = options.toolbarFrame(); !frame.isEmpty())
            in.toolbarFramesInRoot = {frame};
    in.pixelMMperPt = s;
    ComparisonMPRState* state = &st;
    // Left out for exports so that drawing at another size does not overwrite the pane size the
    // state keeps for the screen.
    if (!options.forExport)
        in.onPaneSize = [state, plane](QSizeF sz) { state->setPaneSize(plane, paneSize(sz)); };
    const core::Vec3 d = st.crosshairMM() - c;
    // The crosshair is a fraction of the pane, with 0.5 in the middle. If it lies 10 mm along u
    // from the centre, at 0.25 mm per point and 400 points of width, x is 0.5 + 10 / 100 = 0.6.
    in.crosshair = {0.5 + d.dot(b.u) / (std::max(ps.width, 1.0) * s), 0.5 + d.dot(b.v) / (std::max(ps.height, 1.0) * s)};
    in.showCrosshair = true;
    in.sliceLabel = workspace::sliceOffsetLabel(fromCentre.dot(b.n));
    // Placing pair points takes over the distance tool whatever tool the workspace has selected.
    // The tap callback then decides whether a point belongs to a ruler or to a pair.
    in.tool = (ws.tool() == ComparisonTool::ruler || placing) ? planning::MeasurementTool::distance
                                                                        : planning::MeasurementTool::pan;
    in.measurements = st.paneMeasurements(plane);
    in.inProgress = st.draftMeasurement(plane);
    in.lines = st.crosshairLines(plane);
    // Offered on the two small panes; the large one is already the main pane and has nothing to
    // switch to.
    if (small)
        in.onToggleFocus = [state, plane] { state->setLargePlane(plane); };
    in.focusControlEnabled = small;
    if (small)
        in.focusControlHelp = "Сделать главным окном";
    in.onScroll = [state, plane](double dx, double dy, bool option) { state->scrollPane(plane, option, dx, dy); };
    in.onSliceStep = [state, plane](int steps) { state->stepSlice(plane, steps); };
    in.onCrosshair = [state, plane, ps](QPointF p) { state->clickCrosshair(plane, p.x(), p.y(), ps); };
    if (grid)
        in.onTapMeasurement = [grid, plane, size](QPointF p) { grid->tap(plane, p, size); };
    ComparisonWorkspace* workspace = &ws;
    const auto enabled = options.windowLevelEnabled;
    // The permission is asked at drag time, so it can change without new inputs. No callback means
    // that the window may be changed.
    in.onWindowDrag = [workspace, enabled](double dx, double dy) {
        if (!enabled || enabled())
            workspace->adjustWindow(dx, dy);
    };
    in.onHandleRotate = [state, plane](double angle) { state->rotatePlane(plane, angle); };
    in.onMagnify = [state, plane, ps](double factor, QPointF anchor) {
        state->zoomPane(plane, factor, anchor.x(), anchor.y(), ps);
    };
    in.onPanDrag = [state, plane](double dx, double dy) { state->panPane(plane, dx, dy); };
    in.onResetZoom = [state, plane] { state->resetPaneView(plane); };
    in.planeCenter3D = c;
    in.planeU3D = b.u;
    in.planeV3D = b.v;
    in.planeN3D = b.n;
    in.paneOffsetMM = {b.u.dot(fromCentre), b.v.dot(fromCentre)};
    in.huForPoint = [](QPointF) { return std::optional<int>(); };
    in.huProbeEnabled = false;
    in.onMeasDelete = [state](const core::Uuid& id) { state->deleteMeasurement(id); };
    in.onMeasResetLabel = [state](const core::Uuid& id) { state->resetMeasurementLabel(id); };
    in.onMeasPointDrag = [state, plane, ps](const core::Uuid& id, int index, QPointF p) {
        state->moveMeasurementPoint(id, index, plane, p.x(), p.y(), ps);
    };
    in.onMeasLabelDrag = [state, plane, ps](const core::Uuid& id, QPointF p) {
        state->moveMeasurementLabel(id, plane, p.x(), p.y(), ps);
    };
    in.onMeasDragEnd = [state] { state->endMeasurementDrag(); };
    // u points to the right of the pane and v points down, as in the crosshair fractions, so the
    // left and top labels use the negated axes.
    in.anatomyRight = volume->orientationLabel(b.u);
    in.anatomyLeft = volume->orientationLabel(b.u * -1.0);
    in.anatomyTop = volume->orientationLabel(b.v * -1.0);
    in.anatomyBottom = volume->orientationLabel(b.v);
    in.hasOrientation = volume->hasOrientation;
    return in;
}

// Sends a click on a slice to one of two places: a measurement point normally, a registration
// point while the superimposition is placing points. A click that pointInPane cannot map to a
// position is dropped in the second case.
void ComparisonMPRGrid::tap(DentalPlane plane, QPointF point, QSizeF size)
{
    const PaneSize ps = paneSize(size);
    const ComparisonOverlayInput* overlay = m_options.overlay ? &*m_options.overlay : nullptr;
    SuperimpositionState* sup = overlay ? overlay->superimposition : nullptr;
    if (!sup || !sup->isPlacingPoints()) {
        m_state.addMeasurementPoint(plane, point.x(), point.y(), ps);
        return;
    }
    if (const auto mm = m_state.pointInPane(plane, point.x(), point.y(), ps))
        placePairPoint(*mm);
}

// Works as a two-step sequence shared by the slices and the 3-D pane. The first point is stored as
// the pending base point; the second completes the pair. Both arrive in the base volume's
// millimetres, and completePair receives both volumes along with the second one.
void ComparisonMPRGrid::placePairPoint(const core::Vec3& pointMM)
{
    const ComparisonOverlayInput* overlay = m_options.overlay ? &*m_options.overlay : nullptr;
    SuperimpositionState* sup = overlay ? overlay->superimposition : nullptr;
    if (!sup)
        return;
    // The first point ends here: it registers no undo step and does not call onPairsChanged,
    // because there is no pair yet.
    if (!sup->pendingBaseMM()) {
        sup->setPendingBaseMM(pointMM);
        return;
    }
    const VolumePtr base = m_state.volume();
    const VolumePtr other = overlay->side ? overlay->side->volume() : nullptr;
    // If either volume is missing, the pending point is kept, so the pair can still be completed
    // by a later click.
    if (!base || !other)
        return;
    // Taken before completePair. A snapshot made afterwards would already contain the new pair,
    // and undo would not remove it.
    const SuperimpositionState::Snapshot before = sup->makeSnapshot();
    sup->completePair(*base, *other, pointMM);
    sup->registerSnapshotUndo(before, QStringLiteral("Пара точек"));
    if (overlay->onPairsChanged)
        overlay->onPairsChanged();
}

bool ComparisonMPRGrid::shows3D() const
{
    const ComparisonOverlayInput* overlay = m_options.overlay ? &*m_options.overlay : nullptr;
    // Without GPU textures (no OpenGL) the grid keeps its slices: the 3-D view cannot draw.
    return !m_options.forExport && overlay && overlay->superimposition && overlay->superimposition->shows3D() &&
           overlay->side && overlay->side->volume() && overlay->side->texture() && overlay->side->texture()->gpu &&
           m_state.volume() && m_state.texture() && m_state.texture()->gpu;
}

// Collects the inputs of the 3-D pane, where the base study is the main volume and the other study
// is the overlay. Default inputs are returned if a volume or the superimposition is missing.
view3d::Volume3DInputs ComparisonMPRGrid::volumePaneInputs() const
{
    view3d::Volume3DInputs in;
    const ComparisonOverlayInput* overlay = m_options.overlay ? &*m_options.overlay : nullptr;
    const VolumePtr base = m_state.volume();
    const VolumePtr other = overlay && overlay->side ? overlay->side->volume() : nullptr;
    // `other` can be non-null only if the overlay and its side exist, which is why `overlay` is
    // dereferenced here without a check of its own.
    if (!base || !other || !overlay->superimposition)
        return in;
    SuperimpositionState* sup = overlay->superimposition;
    in.volume = m_state.texture() ? m_state.texture()->gpu : nullptr;
    in.window = m_workspace.window();
    in.iosOpacity = 1.0f;
    in.iosRevision = 0;
    in.orientation = {render::AnatomyExplodeRenderer::volumeOrientationFloat(*base), base->hasOrientation};
    in.resetSignal = sup->volumeViewSessionID();
    in.overlayVolume = overlay->side->texture() ? overlay->side->texture()->gpu : nullptr;
    in.overlayParams = sup->volumeOverlay(*base, *other);
    if (in.overlayParams)
        in.overlayParams->densityMap = overlay->densityMap.value_or(render::kIdentityDensityMap);
    in.densityPickingEnabled = sup->isPlacingPoints();
    // The probe holds the volume pointers by value but reads the superimposition when called, so
    // it switches to the second study once a base point is pending.
    in.densitySampleHU = [sup, base, other](core::Vec3 p) { return comparisonDensityProbe(*sup, *base, *other, p); };
    in.densityBoundsMM = {base->voxelSpacing.x * base->cols, base->voxelSpacing.y * base->rows,
                          base->voxelSpacing.z * base->slices};
    // Picks in 3-D join the same sequence as clicks on slices, so a pair can be started in one
    // view and finished in the other.
    in.onDensityPick = [self = const_cast<ComparisonMPRGrid*>(this)](core::Vec3 p) { self->placePairPoint(p); };
    in.showsControls = true;
    in.bottomControlsInset = m_bottom3DInset;
    in.registrationMarkers = comparisonPairMarkers(*sup, *base, *other);
    ComparisonWorkspace* workspace = &m_workspace;
    const auto enabled = m_options.windowLevelEnabled;
    in.onWindowChange = [workspace, enabled](volume::SliceRenderer::Window window) {
        if (!enabled || enabled())
            workspace->setWindow(window);
    };
    return in;
}

// The value is stored even before a 3-D pane exists; volumePaneInputs reads it when the pane is
// made. A refresh is therefore queued just when there is a pane to update.
void ComparisonMPRGrid::setBottom3DInset(double inset)
{
    if (inset == m_bottom3DInset)
        return;
    m_bottom3DInset = inset;
    if (m_volumePane)
        scheduleRefresh();
}

// Brings every child widget in line with the current state. It reads everything anew and keeps no
// record of what changed, so it can be run at any time and repeated.
void ComparisonMPRGrid::refresh()
{
    // Both are required: a volume whose texture object is not there yet counts as not ready and
    // shows no slices.
    const bool ready = m_state.volume() && m_state.texture();
    const bool loading = m_state.isLoading();
    const std::optional<std::string>& error = m_state.error();
    // The 3-D pane takes the whole grid. Made on first use, it is then kept (hidden, its renderer
    // idle) while the slices show: making one costs far more than switching back to it.
    const bool volumeShown = shows3D();
    if (volumeShown && !m_volumePane) {
        m_volumePane = new view3d::Volume3DView(nullptr, this);
        m_volumePane->setGeometry(rect());
    }
    if (m_volumePane) {
        if (volumeShown)
            m_volumePane->setInputs(volumePaneInputs());
        m_volumePane->setVisible(volumeShown);
        // Hiding alone is not relied on: the renderer is switched off together with the view and
        // on again with it.
        m_volumePane->setRendererActive(volumeShown);
    }
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
        workspace::OrthoPane* p = m_panes[i];
        p->setVisible(ready && !volumeShown);
        // Hidden panes keep their old inputs; they get new ones in the refresh that shows them
        // again.
        if (ready && !volumeShown)
            p->setInputs(paneInputs(kPlanes[i], QSizeF(p->size())));
    }
    m_badge->setVisible(ready && !volumeShown && m_options.title);
    if (m_options.title)
        m_badge->setText(QString::fromStdString(m_options.title()));
    m_badge->adjustSize();

    // The status card: loading, the failure with its retry, or nothing.
    std::optional<std::string> key;
    if (!m_options.forExport) {
        // A reload over visible slices shows the loading label even if an old error is set. With
        // no slices an error wins over loading, and with neither slices nor error the side counts
        // as loading. Exports get no card.
        if ((ready && loading) || (!ready && !error))
            key = "loading";
        else if (error)
            key = "error:" + *error;
    }
    // The card is replaced only when its key changes, so frequent refreshes do not recreate it
    // under the user's pointer. The error text is part of the key, so a different failure gets a
    // new card.
    if (key != m_statusKey) {
        delete m_status;
        m_status = nullptr;
        m_statusKey = key;
        if (key == std::optional<std::string>("loading"))
            m_status = new ComparisonLoadingLabel(this);
        else if (key)
            m_status = new ComparisonFailureCard(*error, m_options.onRetry, {}, this);
        if (m_status)
            m_status->show();
    }

    // The pair markers over the panes of a superimposed grid.
    const ComparisonOverlayInput* overlay = m_options.overlay ? &*m_options.overlay : nullptr;
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
        SuperimpositionPointOverlay* markers = m_markers[i];
        const bool shown = ready && !volumeShown && showsPairMarkers(overlay);
        markers->setVisible(shown);
        if (!shown)
            continue;
        setUpPairMarkers(*markers, m_state, *overlay, kPlanes[i], m_panes[i]->size());
        // A widget the pane adds later would be stacked above the markers, so they are raised on
        // each refresh that shows them.
        raiseInOrder({markers});
    }
    layoutPanes();
}

namespace {

// Places the two small panes side by side in a top row and the large one below, with margins and
// gaps of 3. For a 609 x 609 grid 600 of the height is shared out: the small panes are 300 x 200
// at x = 3 and x = 306, and the large one is 603 x 400 at y = 206. Sizes are clamped at 0 for a
// grid smaller than its margins.
std::array<QRectF, 3> paneFramesF(QSize grid, DentalPlane large)
{
    const double h = grid.height();
    const double w = grid.width();
    const double available = std::max(h - 6.0 - 3.0, 0.0);
    const double smallHeight = available / 3.0;
    const double largeHeight = available - smallHeight;
    const double smallWidth = std::max((w - 6.0 - 3.0) / 2.0, 0.0);
    std::array<QRectF, 3> frames;
    int smallIndex = 0;
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
        if (kPlanes[i] == large) {
            frames[i] = QRectF(3.0, 3.0 + smallHeight + 3.0, std::max(w - 6.0, 0.0), largeHeight);
        } else {
            // The small panes fill the row in kPlanes order without the large plane: with sagittal
            // large, axial is on the left and coronal on the right.
            frames[i] = QRectF(3.0 + smallIndex * (smallWidth + 3.0), 3.0, smallWidth, smallHeight);
            ++smallIndex;
        }
    }
    return frames;
}

} // namespace

// Rounds to whole pixels as the last step, from exact frames, so rounding errors do not add up
// from pane to pane. Grid and still picture both call it and so agree on the layout.
std::array<QRect, 3> comparisonPaneFrames(QSize grid, DentalPlane large)
{
    const std::array<QRectF, 3> exact = paneFramesF(grid, large);
    return {exact[0].toRect(), exact[1].toRect(), exact[2].toRect()};
}

// Sits 10 in from the top left corner of the large pane: (13, 216) for a 609 x 609 grid.
QPoint comparisonBadgePosition(QSize grid, DentalPlane large)
{
    const QRectF frame = paneFramesF(grid, large)[indexOf(large)];
    return {static_cast<int>(frame.left()) + 10, static_cast<int>(frame.top()) + 10};
}

void ComparisonMPRGrid::layoutPanes()
{
    const std::array<QRect, 3> frames = comparisonPaneFrames(size(), m_state.largePlane());
    for (std::size_t i = 0; i < kPlanes.size(); ++i) {
        m_panes[i]->setGeometry(frames[i]);
        // The markers are children of the pane, so they take its local rectangle, which starts at
        // (0, 0), and not its frame in the grid.
        m_markers[i]->setGeometry(m_panes[i]->rect());
    }
    m_badge->move(comparisonBadgePosition(size(), m_state.largePlane()));
    if (m_volumePane)
        m_volumePane->setGeometry(rect());
    if (m_status) {
        m_status->adjustSize();
        // Keeps at least 24 free on every side of the centred card: in a grid 300 wide it is at
        // most 252 wide. The lower bound of 1 prevents a negative limit in a tiny grid.
        const QSize hint = m_status->sizeHint().boundedTo(QSize(std::max(width() - 48, 1), std::max(height() - 48, 1)));
        m_status->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
    raiseInOrder({m_badge, m_status});
}

void ComparisonMPRGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
    // Frames are corrected at once, but the pane inputs still hold scales and callbacks for the
    // old size and are rebuilt by the queued refresh.
    scheduleRefresh();
}

} // namespace quor::comparisonview

namespace quor::comparisonview {

// Prepares still inputs for the three panes at the size of `frame`, without making any pane
// widgets. Inputs and frames are fixed here, while markers, title and badge position are read from
// the state when painting, so the state should not change between construction and the last paint
// call.
ComparisonGridPicture::ComparisonGridPicture(ComparisonWorkspace& workspace, ComparisonMPRState& state,
                                             ComparisonGridOptions options, QRect frame)
    : m_state(state), m_options(std::move(options)), m_frame(frame)
{
    m_ready = m_state.volume() && m_state.texture();
    m_frames = comparisonPaneFrames(frame.size(), m_state.largePlane());
    if (!m_ready)
        return;
    for (std::size_t i = 0; i < kPlanes.size(); ++i)
        m_inputs[i] = ComparisonMPRGrid::paneInputsOf(workspace, m_state, m_options, kPlanes[i],
                                                      QSizeF(m_frames[i].size()), nullptr);
}

ComparisonGridPicture::~ComparisonGridPicture() = default;

// Starts a slice ahead of time with the same size and scale that paintPane asks for; a different
// value would prepare an image that the paint cannot use. Panes blended on the CPU have no
// prefetch and are skipped. `index` must be below 3.
void ComparisonGridPicture::prefetchPane(std::size_t index) const
{
    if (m_ready && m_inputs[index].prefetchImage)
        m_inputs[index].prefetchImage(QSizeF(m_frames[index].size()), workspace::OrthoPane::stillScale());
}

// Gives the area the panes cover in the painter's coordinates, including the offset of the
// picture's frame. It is empty when the side was not ready, which matches paintPane drawing
// nothing.
QRegion ComparisonGridPicture::paneArea() const
{
    QRegion area;
    if (m_ready)
        for (const QRect& frame : m_frames)
            area += frame.translated(m_frame.topLeft());
    return area;
}

void ComparisonGridPicture::paintPane(QPainter& painter, std::size_t index) const
{
    if (!m_ready)
        return;
    const workspace::OrthoPaneInputs& in = m_inputs[index];
    const QSize size = m_frames[index].size();
    const std::optional<QImage> still =
        in.renderImage ? in.renderImage(QSizeF(size), workspace::OrthoPane::stillScale()) : std::nullopt;
    // The pane frames are relative to the picture, so its own top left is added: a picture at x =
    // 700 draws a pane with frame x = 3 at 703.
    const QPoint origin = m_frame.topLeft() + m_frames[index].topLeft();
    painter.save();
    painter.translate(origin);
    workspace::OrthoPane::paintStill(painter, in, size, still);
    // The translation is undone before the markers are drawn, because `render` gets `origin`
    // itself and would otherwise shift them twice.
    painter.restore();
    const ComparisonOverlayInput* overlay = m_options.overlay ? &*m_options.overlay : nullptr;
    if (showsPairMarkers(overlay)) {
        SuperimpositionPointOverlay markers;
        setUpPairMarkers(markers, m_state, *overlay, kPlanes[index], size);
        // DrawChildren without the window background flag keeps the marker widget from filling its
        // rectangle and covering the slice just painted.
        markers.render(&painter, origin, QRegion(), QWidget::DrawChildren);
    }
}

// The label has no parent, so the caller owns it and can pass it to several paintBadge calls.
// Polishing applies its style sheet now, ahead of the first size calculation.
std::unique_ptr<QLabel> ComparisonGridPicture::makeBadge()
{
    std::unique_ptr<QLabel> badge(makeTitleBadge(nullptr));
    badge->ensurePolished();
    return badge;
}

void ComparisonGridPicture::paintBadge(QPainter& painter, QLabel& badge) const
{
    if (!m_ready || !m_options.title)
        return;
    badge.setText(QString::fromStdString(m_options.title()));
    // The size follows from the text just set, so this must come between setText and render;
    // otherwise the badge would be drawn at the size of its previous text.
    badge.adjustSize();
    badge.render(&painter, m_frame.topLeft() + comparisonBadgePosition(m_frame.size(), m_state.largePlane()),
                  QRegion(), QWidget::DrawChildren);
}

} // namespace quor::comparisonview
