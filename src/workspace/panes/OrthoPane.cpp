// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/OrthoPane.h"

#include "render/MprLivePaneView.h"
#include "ui/HoverTooltip.h"
#include "planning/DentalPlaneGeometry.h"
#include "workspace/overlays/AirwayBoundaryGrips.h"
#include "workspace/overlays/AirwayOverlay.h"
#include "workspace/overlays/ClosestApproachOverlay.h"
#include "workspace/panes/DentalEventCatcherView.h"
#include "workspace/panes/GreyLine.h"
#include "workspace/overlays/IOSContourOverlay.h"
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/MiniscrewAxisOverlay.h"
#include "workspace/overlays/NerveCanalOverlay.h"
#include "workspace/panes/OrthoPaneChrome.h"
#include "workspace/panes/PanePaintLayer.h"
#include "workspace/overlays/ToothLabelOverlay.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

namespace quor::workspace {
namespace {

/// Whether `painter` puts an image's pixels down as they are: moved by whole device pixels
/// only, unblended and fully opaque.
bool orthoPaintsPlainCopies(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
           device.dy() == std::floor(device.dy()) &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0;
}

bool orthoWriteGreyStill(QPainter& painter, QSize size, const std::optional<QImage>& still);

/// A part of a grey still this large is written on the task pool, so many rows to a task.
constexpr qint64 kOrthoParallelGreyPixels = 65536;
constexpr std::size_t kOrthoGreyRowsPerTask = 16;

/// The name of the ancestor whose coordinates the floating toolbar frames use.
constexpr const char* rootName = "quor.mpr.root";

double backingScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

/// Clicks on the heading chip toggle the focus.
class FocusButtonFilter final : public QObject {
public:
    FocusButtonFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_onClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

OrthoPane::OrthoPane(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layers = new PanePaintLayer([this](QPainter& p) { paintLayers(p); }, this);
    m_catcher = new DentalEventCatcherView(this);
    m_grips = new AirwayBoundaryGrips(this);
    m_grips->hide();
    m_chrome = new PanePaintLayer([this](QPainter& p) { paintChrome(p); }, this);
    m_focusButton = new QWidget(this);
    m_focusButton->setCursor(Qt::PointingHandCursor);
    m_focusButton->installEventFilter(new FocusButtonFilter(m_focusButton, [this] {
        if (m_inputs.onToggleFocus)
            m_inputs.onToggleFocus();
    }));
}

OrthoPane::~OrthoPane() = default;

PaneGeometry OrthoPane::geometryOf(const OrthoPaneInputs& inputs, QSize size)
{
    return {static_cast<double>(size.width()),
            static_cast<double>(size.height()),
            inputs.pixelMMperPt,
            inputs.planeCenter3D,
            inputs.planeU3D,
            inputs.planeV3D,
            inputs.planeN3D};
}

PaneGeometry OrthoPane::paneGeometry() const { return geometryOf(m_inputs, size()); }

double OrthoPane::stillScale() { return backingScale(); }

bool OrthoPane::usesLiveDrawing() const { return m_inputs.liveVolume && m_inputs.liveParams; }

const std::optional<QImage>& OrthoPane::stillImage() const
{
    // A pane hidden in its grid (the enlarged pane while the grid shows) draws nothing
    // until it is shown again; a pane without a parent is an export or test pane.
    const bool hiddenInPlace = parentWidget() && isHidden();
    if (m_stillStale && !hiddenInPlace) {
        m_stillStale = false;
        const double scale = backingScale();
        m_still = m_inputs.renderImage(QSizeF(size()), scale);
        m_startedAhead.reset();
        m_stillOrigin.reset();
        if (m_inputs.stillSource)
            m_stillOrigin = StillOrigin{*m_inputs.stillSource, size(), scale};
    }
    return m_still;
}

void OrthoPane::setInputs(OrthoPaneInputs inputs)
{
    m_inputs = std::move(inputs);
    evaluate();
}

std::vector<QRectF> OrthoPane::excludedRects() const
{
    std::vector<QRectF> out;
    if (m_inputs.toolbarFramesInRoot.empty())
        return out;
    const QWidget* root = window();
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String(rootName)) {
            root = w;
            break;
        }
    const QPoint origin = mapTo(root, QPoint(0, 0));
    const planning::PaneRect frame{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                                   static_cast<double>(width()), static_cast<double>(height())};
    std::vector<planning::PaneRect> frames;
    for (const QRectF& r : m_inputs.toolbarFramesInRoot)
        frames.push_back({r.x(), r.y(), r.width(), r.height()});
    for (const planning::PaneRect& r : planning::clipRectsToLocal(frames, frame))
        out.emplace_back(r.x, r.y, r.width, r.height);
    return out;
}

void OrthoPane::evaluate()
{
    // Inputs and sizes change several times per event loop turn (layout, reveal,
    // pane-size feedback): the slice is rendered once, when the pane is painted. A still
    // drawn from the same source at this size is what the new inputs would draw (a
    // crosshair moving within the pane's plane): it is kept.
    const bool live = usesLiveDrawing();
    const bool keepsStill = keepsStillWith(m_inputs);
    if (!keepsStill) {
        m_still.reset();
        m_stillOrigin.reset();
        m_stillCopy = {};
        m_stillStale = !live && m_inputs.renderImage;
        startSliceAhead(m_inputs);
    }
    const std::vector<QRectF> covered = excludedRects();
    m_targets = targetsOf(m_inputs, size(), covered);
    updateLive();
    wireCatcher();
    m_catcher->setVisible(!m_inputs.forExport);
    updateGrips();
    updateContours();
    const QRectF chip = OrthoPaneChrome::headingChipRect(m_inputs, height());
    m_focusButton->setGeometry(chip.toAlignedRect());
    m_focusButton->setVisible(m_inputs.focusControlEnabled && !m_inputs.forExport);
    ui::hoverTooltip(m_focusButton, OrthoPaneChrome::focusHelpText(m_inputs.isFocused, m_inputs.focusControlHelp),
                     true);
    // Under a live slice or a kept still only the layers over it repaint, and only where
    // what they show changed: all that lies over a part marked repaints with it (the
    // pane's still under it, the window's toolbar and notices too). A new still image
    // repaints the pane, which repaints its layers with it (marking both would paint the
    // image twice). The first evaluation after a change between still and live drawing
    // repaints the layers whole, which clears the still image from under a live slice.
    // Over a kept still the part is marked on the pane itself, which repaints it with its
    // layers: the window paints an opaque pane that nothing dirty lies over before the rest,
    // in the order the panes were marked, so the strip of a moved cross line is painted
    // while the slices of the other panes are still being drawn rather than after the last
    // of them (the layers are transparent: marked alone they waited for that last pass).
    OrthoPaneShown shown = shownOf(m_inputs, m_targets, m_state, m_contours != nullptr, size(), covered);
    if (!live && !keepsStill) {
        update();
    } else if (m_shown && m_shownLive == live) {
        if (live) {
            m_layers->update(layersChange(*m_shown, shown));
            m_chrome->update(chromeChange(*m_shown, shown));
        } else {
            update(layersChange(*m_shown, shown) + chromeChange(*m_shown, shown));
        }
    } else if (live) {
        m_layers->update();
        m_chrome->update();
    } else {
        update();
    }
    m_shown = std::move(shown);
    m_shownLive = live;
}

bool OrthoPane::keepsStillWith(const OrthoPaneInputs& inputs) const
{
    return !(inputs.liveVolume && inputs.liveParams) && !m_stillStale && m_still && m_stillOrigin &&
           inputs.stillSource && *m_stillOrigin == StillOrigin{*inputs.stillSource, size(), backingScale()};
}

void OrthoPane::startSliceAhead(const OrthoPaneInputs& inputs)
{
    // A shown pane starts its new still off the main thread: it is drawn while the rest of
    // the workspace takes its inputs and the window prepares its repaint, and beside the
    // other panes' stills, and the paint takes it drawn (or waits for it).
    const bool live = inputs.liveVolume && inputs.liveParams;
    if (live || !inputs.renderImage || !inputs.prefetchImage || !isVisible() || size().isEmpty() ||
        keepsStillWith(inputs))
        return;
    const double scale = backingScale();
    std::optional<StillOrigin> origin;
    if (inputs.stillSource)
        origin = StillOrigin{*inputs.stillSource, size(), scale};
    if (origin && m_startedAhead == origin)
        return; // under way since the grid started it
    inputs.prefetchImage(QSizeF(size()), scale);
    m_startedAhead = origin;
}

PaneHitTargets OrthoPane::targetsOf(const OrthoPaneInputs& inputs, QSize size, std::vector<QRectF> covered)
{
    const PaneGeometry g = geometryOf(inputs, size);
    PaneHitTargets targets = PaneHitTargets::compute(inputs, g);
    // Handles stay clear of the toolbar over the pane and of the direction letters (the top
    // one moves below the toolbar).
    const std::vector<QRectF> letters = OrthoPaneChrome::orientationRects(inputs, size.width(), size.height(), covered);
    covered.insert(covered.end(), letters.begin(), letters.end());
    PaneHitTargets::keepHandlesClear(targets.handles, inputs, g, covered);
    return targets;
}

void OrthoPane::updateContours()
{
    if (!m_inputs.contourModels || m_inputs.contourModels->empty()) {
        delete m_contours;
        m_contours = nullptr;
        return;
    }
    if (!m_contours) {
        m_contours = new IOSContourOverlay(this);
        connect(m_contours, &IOSContourOverlay::segmentsChanged, this, [this] {
            forgetShown();
            if (usesLiveDrawing())
                m_layers->update();
            else
                update();
        });
    }
    m_contours->setInputs(m_inputs.contourModels, paneGeometry().panePlane(), m_inputs.contourOpacity);
}

void OrthoPane::updateLive()
{
    if (!usesLiveDrawing()) {
        if (m_live)
            m_live->hide();
        return;
    }
    if (!m_live) {
        m_live = new render::MprLivePaneView(this);
        m_live->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_live->setGeometry(rect());
        m_live->lower();
        connect(m_live, &QOpenGLWidget::frameSwapped, this, [this] {
            if (usesLiveDrawing())
                emit slicePainted();
        });
    }
    render::MprPaneRenderer::Inputs live;
    live.viewerActive = isVisible();
    live.volume = m_inputs.liveVolume;
    live.overlayVolume = m_inputs.liveOverlayVolume;
    live.params = m_inputs.liveParams(QSizeF(size()));
    live.active = m_inputs.liveActive;
    m_live->setInputs(live);
    m_live->show();
}

void OrthoPane::updateGrips()
{
    const bool shown = m_inputs.airway && m_inputs.onAirwayBoundaryDrag && !m_inputs.forExport;
    m_grips->setVisible(shown);
    if (!shown)
        return;
    m_grips->setOnDrag(m_inputs.onAirwayBoundaryDrag);
    m_grips->setGeometryOf(*m_inputs.airway, paneGeometry().panePlane());
}

void OrthoPane::wireCatcher()
{
    const PaneGeometry g = paneGeometry();
    DentalEventCatcher::Inputs in;
    const OrthoPaneInputs& p = m_inputs;
    in.imageRect = QRectF(0, 0, g.width, g.height);
    in.excludedHitRects = excludedRects();
    in.crosshairScreen = QPointF(g.width * p.crosshair.x(), g.height * p.crosshair.y());
    in.handles = m_targets.handles;
    in.nerveHandles = m_targets.nerveHandles;
    in.implantHits = m_targets.implantHits;
    in.tool = p.tool;
    in.onScroll = [this](double dx, double dy, bool option, bool precise) { scrollAdapter(dx, dy, option, precise); };
    in.onSliceStep = p.onSliceStep;
    in.onCrosshair = p.onCrosshair;
    in.onTap = p.onTapMeasurement;
    in.onWindowDrag = p.onWindowDrag;
    in.onPanDrag = p.onPanDrag;
    in.onMagnify = [this](double factor, QPointF anchor) { magnifyAdapter(factor, anchor); };
    in.onResetZoom = p.onResetZoom;
    in.onFirstPress = p.onFirstPress;
    in.onPressAbandoned = p.onPressAbandoned;
    in.onHandleRotate = p.onHandleRotate;
    in.onNervePointDrag = p.onNervePointDrag;
    in.onNervePointDragEnd = p.onNervePointDragEnd;
    in.onNervePointDelete = p.onNervePointDelete;
    in.onNerveFinalize = p.onNerveFinalize;
    in.onHover = [this](std::optional<QPointF> point) { hoverAdapter(point); };
    in.onImplantCreate = p.onImplantCreate;
    in.onImplantSelect = p.onImplantSelect;
    in.onImplantBodyDrag = p.onImplantBodyDrag;
    in.onImplantHandleDrag = p.onImplantHandleDrag;
    in.onImplantDragEnd = p.onImplantDragEnd;
    in.onImplantDelete = p.onImplantDelete;
    in.onMeasDelete = p.onMeasDelete;
    in.onMeasResetLabel = p.onMeasResetLabel;
    in.onMeasPointDrag = p.onMeasPointDrag;
    in.onMeasLabelDrag = p.onMeasLabelDrag;
    in.onMeasDragEnd = p.onMeasDragEnd;
    in.measurementHitTest = [measurements = p.measurements, rect = in.imageRect, w = g.widthMM(), h = g.heightMM(),
                             offset = p.paneOffsetMM](QPointF point) {
        return MeasurementOverlay::hitTest(measurements, point, rect, w, h, offset);
    };
    in.onMeasHover = [this](const std::optional<MeasurementHit>& hit) {
        m_state.hoveredMeasHit = hit;
        forgetShown();
        m_layers->update();
    };
    in.toothBadges = p.onToothPick ? m_targets.toothBadges : std::vector<ToothBadge>{};
    in.onToothPick = p.onToothPick;
    in.onToothHover = [this](const std::optional<core::Uuid>& id) {
        if (m_state.hoveredToothID == id)
            return;
        m_state.hoveredToothID = id;
        forgetShown();
        m_layers->update();
    };
    m_catcher->setInputs(std::move(in));
}

void OrthoPane::scrollAdapter(double dx, double dy, bool option, bool precise)
{
    if (precise) {
        m_state.scrollAccX = 0.0;
        m_state.scrollAccY = 0.0;
        if (m_inputs.onScroll)
            m_inputs.onScroll(dx, dy, option);
        return;
    }
    m_state.scrollAccX += dx;
    m_state.scrollAccY += dy;
    const double wholeX = std::trunc(m_state.scrollAccX);
    const double wholeY = std::trunc(m_state.scrollAccY);
    if (wholeX == 0.0 && wholeY == 0.0)
        return;
    if (m_inputs.onScroll)
        m_inputs.onScroll(wholeX, wholeY, option);
    m_state.scrollAccX -= wholeX;
    m_state.scrollAccY -= wholeY;
}

void OrthoPane::magnifyAdapter(double factor, QPointF anchor)
{
    if (m_inputs.onMagnify)
        m_inputs.onMagnify(factor, QPointF(anchor.x() / width(), anchor.y() / height()));
}

void OrthoPane::hoverAdapter(std::optional<QPointF> point)
{
    if (m_inputs.huProbeEnabled) {
        m_state.hoveredHU = point && m_inputs.huForPoint ? m_inputs.huForPoint(*point) : std::nullopt;
        forgetShown();
        m_chrome->update();
    } else if (m_state.hoveredHU) {
        m_state.hoveredHU.reset();
        forgetShown();
        m_chrome->update();
    }
}

void OrthoPane::paintEvent(QPaintEvent*)
{
    // The live view covers the whole pane and the window shows it through a hole it
    // clears itself: black under it would be painted for nothing on every frame.
    if (usesLiveDrawing() && m_live && m_live->isVisible())
        return;
    QPainter painter(this);
    const std::optional<QImage>& still = stillImage();
    const bool drawn = !usesLiveDrawing() && still && !still->isNull();
    // Where the window's picture takes the grey pixels directly, they are written into it
    // (a changed slice then costs one pass); elsewhere the still's 32-bit copy is drawn.
    if (!drawn || !orthoWriteGreyStill(painter, size(), still))
        paintSlice(painter, size(), drawn ? shownStill(painter) : std::nullopt);
    if (drawn)
        emit slicePainted();
}

std::optional<QImage> OrthoPane::shownStill(const QPainter& painter) const
{
    // A grey still painted pixel for pixel goes down as its opaque 32-bit copy, made once per
    // still: the painter then copies lines instead of converting the whole picture on each
    // repaint, also where only a moved cross line repaints part of it.
    const std::optional<QImage>& still = m_still;
    if (!still || still->format() != QImage::Format_Grayscale8 || still->size() != size() ||
        !orthoPaintsPlainCopies(painter))
        return still;
    if (m_stillCopy.isNull() || m_stillCopyKey != still->cacheKey()) {
        m_stillCopy = greyToRgb32(*still);
        m_stillCopyKey = still->cacheKey();
    }
    if (m_stillCopy.isNull())
        return still;
    return m_stillCopy;
}

void OrthoPane::paintSlice(QPainter& painter, QSize size, const std::optional<QImage>& still)
{
    // An opaque slice drawn onto the whole pane at whole device pixels covers every pixel of
    // it: the black under it would be painted over at once.
    const bool covers = orthoPaintsPlainCopies(painter) && still && !still->isNull() && !still->hasAlphaChannel();
    if (!covers)
        painter.fillRect(QRect(QPoint(), size), Qt::black);
    if (still && !still->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QRect(QPoint(), size)), *still);
    }
}

void OrthoPane::paintLayers(QPainter& painter)
{
    paintLayersOf(painter, m_inputs, m_targets, m_state, m_contours, size());
}

void OrthoPane::paintLayersOf(QPainter& painter, const OrthoPaneInputs& inputs, const PaneHitTargets& targets,
                              const OrthoPaneState& state, const IOSContourOverlay* contours, QSize size)
{
    const PaneGeometry g = geometryOf(inputs, size);
    MeasurementOverlay measurements;
    measurements.measurements = inputs.measurements;
    measurements.inProgress = inputs.inProgress;
    measurements.imageRect = QRectF(0, 0, g.width, g.height);
    measurements.widthMM = g.widthMM();
    measurements.heightMM = g.heightMM();
    measurements.paneOffsetMM = inputs.paneOffsetMM;
    if (const auto& hit = state.hoveredMeasHit) {
        measurements.hoveredMeasurementID = hit->id;
        if (hit->kind.type == MeasurementHitKind::Type::point)
            measurements.hoveredPoint = std::pair(hit->id, hit->kind.index);
    }
    measurements.paint(painter);
    if (!inputs.nerveCanals.empty() || inputs.nerveProbeMM)
        NerveCanalOverlay{inputs.nerveCanals, g.panePlane(), inputs.nerveProbeMM}.paint(painter);
    if (!inputs.implants.empty())
        ImplantOverlay{inputs.implants, inputs.selectedImplantID, g.panePlane(), {}, inputs.implantRotation}.paint(
            painter);
    if (!inputs.miniscrews.empty())
        ImplantOverlay{inputs.miniscrews, inputs.selectedMiniscrewID, g.panePlane(), {}, std::nullopt}.paint(
            painter);
    if (inputs.miniscrewAxisSection)
        MiniscrewAxisOverlay{*inputs.miniscrewAxisSection, false,
                             [plane = g.panePlane()](const core::Vec3& p, QSizeF) {
                                 return std::optional(projectToPane(p, plane.planeCenterMM, plane.uMM, plane.vMM,
                                                                    plane.imageRect,
                                                                    plane.widthMM / plane.imageRect.width()));
                             }}
            .paint(painter, QSizeF(g.width, g.height));
    if (OrthoPaneChrome::showsEntryMarker(inputs.miniscrewEntryMM, g))
        OrthoPaneChrome::paintEntryMarker(painter, *inputs.miniscrewEntryMM, g);
    if (!targets.toothBadges.empty())
        ToothLabelOverlay{targets.toothBadges, inputs.alignedToothID, state.hoveredToothID,
                          inputs.notedToothIDs}
            .paint(painter);
    if (inputs.airway)
        AirwayOverlay{&*inputs.airway, g.panePlane()}.paint(painter);
    if (contours)
        contours->paint(painter);
    if (!inputs.closestApproach.empty())
        ClosestApproachOverlay{inputs.implants,
                               {inputs.closestApproach.begin(), inputs.closestApproach.end()},
                               g.panePlane()}
            .paint(painter);
    // Whatever is drawn above this line must be known to `layersDrawBeyondCrosshair`.
    if (inputs.showCrosshair) {
        OrthoPaneChrome::paintCrossLines(painter, inputs, g);
        OrthoPaneChrome::paintRotateHandles(painter, targets.handles);
    }
}

bool OrthoPane::layersDrawBeyondCrosshair(const OrthoPaneInputs& inputs, const PaneHitTargets& targets,
                                          bool hasContours, QSize size)
{
    return !inputs.measurements.empty() || inputs.inProgress || !inputs.nerveCanals.empty() || inputs.nerveProbeMM ||
           !inputs.implants.empty() || !inputs.miniscrews.empty() || inputs.miniscrewAxisSection ||
           OrthoPaneChrome::showsEntryMarker(inputs.miniscrewEntryMM, geometryOf(inputs, size)) ||
           !targets.toothBadges.empty() || inputs.airway || hasContours || !inputs.closestApproach.empty();
}

OrthoPaneShown OrthoPane::shownOf(const OrthoPaneInputs& inputs, const PaneHitTargets& targets,
                                  const OrthoPaneState& state, bool hasContours, QSize size,
                                  const std::vector<QRectF>& covered)
{
    OrthoPaneShown shown;
    shown.size = size;
    shown.layersBeyondCrosshair = layersDrawBeyondCrosshair(inputs, targets, hasContours, size);
    if (inputs.showCrosshair) {
        shown.crossLines = OrthoPaneChrome::crossLines(inputs, geometryOf(inputs, size));
        for (const HandleHit& handle : targets.handles)
            shown.handles.push_back(handle.position);
    }
    shown.title = inputs.title;
    shown.sliceLabel = inputs.sliceLabel;
    shown.titleColor = inputs.titleColor;
    shown.isFocused = inputs.isFocused;
    shown.focusControlEnabled = inputs.focusControlEnabled;
    shown.chip = OrthoPaneChrome::headingChipRect(inputs, size.height());
    shown.huProbeEnabled = inputs.huProbeEnabled;
    if (inputs.huProbeEnabled) {
        shown.hoveredHU = state.hoveredHU;
        shown.huReadout = OrthoPaneChrome::huReadoutRect(state.hoveredHU, size.width(), size.height());
    }
    shown.hasOrientation = inputs.hasOrientation;
    shown.anatomy = {inputs.anatomyTop, inputs.anatomyLeft, inputs.anatomyRight, inputs.anatomyBottom};
    shown.covered = covered;
    return shown;
}

namespace {

/// Antialiasing reaches a pixel beyond a shape's outline; rounding to device pixels one more.
constexpr double kOrthoChangeMargin = 2.0;

QRect orthoChangedRect(const QRectF& area)
{
    return area.adjusted(-kOrthoChangeMargin, -kOrthoChangeMargin, kOrthoChangeMargin, kOrthoChangeMargin)
        .toAlignedRect();
}

/// Whether two lines show the same pixels in a pane of `size`: the same line, or the same
/// horizontal or vertical line running past the pane at both ends (each row or column it
/// crosses is covered alike wherever its ends lie beyond the pane).
bool orthoSameVisibleLine(const OrthoPaneChrome::CrossLine& a, const OrthoPaneChrome::CrossLine& b, QSize size)
{
    if (a == b)
        return true;
    if (a.color != b.color)
        return false;
    const double m = kOrthoChangeMargin;
    const auto spans = [m](double from, double to, double extent) {
        return std::min(from, to) <= -m && std::max(from, to) >= extent + m;
    };
    if (a.from.x() == a.to.x() && b.from.x() == b.to.x() && a.from.x() == b.from.x())
        return spans(a.from.y(), a.to.y(), size.height()) && spans(b.from.y(), b.to.y(), size.height());
    if (a.from.y() == a.to.y() && b.from.y() == b.to.y() && a.from.y() == b.from.y())
        return spans(a.from.x(), a.to.x(), size.width()) && spans(b.from.x(), b.to.x(), size.width());
    return false;
}

QRect orthoLineArea(const OrthoPaneChrome::CrossLine& line)
{
    return orthoChangedRect(QRectF(line.from, line.to).normalized());
}

QRect orthoHandleArea(QPointF position)
{
    const double reach = OrthoPaneChrome::rotateHandleReach();
    return orthoChangedRect(QRectF(position - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
}

} // namespace

QRegion OrthoPane::layersChange(const OrthoPaneShown& before, const OrthoPaneShown& after)
{
    const QRect pane(QPoint(), after.size);
    if (before.size != after.size || before.layersBeyondCrosshair || after.layersBeyondCrosshair)
        return pane;
    QRegion changed;
    const std::size_t lines = std::max(before.crossLines.size(), after.crossLines.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const bool inBefore = i < before.crossLines.size();
        const bool inAfter = i < after.crossLines.size();
        if (inBefore && inAfter && orthoSameVisibleLine(before.crossLines[i], after.crossLines[i], after.size))
            continue;
        if (inBefore)
            changed += orthoLineArea(before.crossLines[i]);
        if (inAfter)
            changed += orthoLineArea(after.crossLines[i]);
    }
    if (before.handles != after.handles) {
        for (const QPointF& handle : before.handles)
            changed += orthoHandleArea(handle);
        for (const QPointF& handle : after.handles)
            changed += orthoHandleArea(handle);
    }
    return changed & pane;
}

QRegion OrthoPane::chromeChange(const OrthoPaneShown& before, const OrthoPaneShown& after)
{
    const QRect pane(QPoint(), after.size);
    if (before.size != after.size || before.hasOrientation != after.hasOrientation || before.anatomy != after.anatomy ||
        before.covered != after.covered)
        return pane;
    QRegion changed;
    if (before.title != after.title || before.sliceLabel != after.sliceLabel || before.titleColor != after.titleColor ||
        before.isFocused != after.isFocused || before.focusControlEnabled != after.focusControlEnabled ||
        before.chip != after.chip) {
        changed += orthoChangedRect(before.chip);
        changed += orthoChangedRect(after.chip);
    }
    if (before.huProbeEnabled != after.huProbeEnabled || before.hoveredHU != after.hoveredHU ||
        before.huReadout != after.huReadout) {
        if (before.huProbeEnabled)
            changed += orthoChangedRect(before.huReadout);
        if (after.huProbeEnabled)
            changed += orthoChangedRect(after.huReadout);
    }
    return changed & pane;
}

void OrthoPane::paintChrome(QPainter& painter) { paintChromeOf(painter, m_inputs, m_state, size(), excludedRects()); }

void OrthoPane::paintChromeOf(QPainter& painter, const OrthoPaneInputs& inputs, const OrthoPaneState& state,
                              QSize size, const std::vector<QRectF>& covered)
{
    OrthoPaneChrome::paintHeadingChip(painter, inputs, OrthoPaneChrome::headingChipRect(inputs, size.height()));
    if (inputs.huProbeEnabled)
        OrthoPaneChrome::paintHuReadout(painter, state.hoveredHU,
                                        OrthoPaneChrome::huReadoutRect(state.hoveredHU, size.width(), size.height()));
    OrthoPaneChrome::paintOrientation(painter, inputs, size.width(), size.height(), covered);
    paintRoundedCorners(painter, QRectF(QRect(QPoint(), size)), 6);
}

namespace {

/// The 32-bit picture a single-channel slice of `size` is drawn onto pixel for pixel, or
/// null when the slice would not be a plain copy (another format, scaled, a transform
/// beyond whole device pixels, blended, a picture of another format or resolution).
QImage* orthoGreyCopyTarget(const QPainter& painter, QSize size, const std::optional<QImage>& still)
{
    if (!still || still->format() != QImage::Format_Grayscale8 || still->size() != size)
        return nullptr;
    // The engine's device: a widget's painter paints into the window's picture.
    const QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format format = target->format();
    if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) ||
        target->devicePixelRatio() != 1.0)
        return nullptr;
    if (!orthoPaintsPlainCopies(painter))
        return nullptr;
    return target;
}

/// Writes a single-channel slice straight into the picture under `painter`, expanded to its
/// opaque format line by line where the painter may paint (its clip within the window's, in
/// the picture): the pixels drawing its colour copy would put down, without the copy. Only
/// on a picture no other image shares; false (nothing written) otherwise.
bool orthoWriteGreyStill(QPainter& painter, QSize size, const std::optional<QImage>& still)
{
    QImage* target = orthoGreyCopyTarget(painter, size, still);
    if (!target || !target->isDetached())
        return false;
    const QPoint origin(static_cast<int>(painter.deviceTransform().dx()),
                        static_cast<int>(painter.deviceTransform().dy()));
    QRegion region = QRegion(QRect(origin, size)) & target->rect();
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        region &= system;
    if (painter.hasClipping())
        region &= painter.clipRegion().translated(origin);
    // The rows are written on the task pool where a part is large (a new slice), on this
    // thread where it is a strip (a moved cross line). The picture's memory is taken once
    // here: taking a row of a picture detaches it, which no two threads may do at once.
    uchar* const bits = target->bits();
    const auto bytesPerLine = static_cast<std::size_t>(target->bytesPerLine());
    for (const QRect& rect : region) {
        const auto writeRow = [&](std::size_t row) {
            const int y = rect.top() + static_cast<int>(row);
            expandGreyLine(still->constScanLine(y - origin.y()) + (rect.left() - origin.x()),
                           reinterpret_cast<quint32*>(bits + static_cast<std::size_t>(y) * bytesPerLine) + rect.left(),
                           rect.width());
        };
        const auto rows = static_cast<std::size_t>(rect.height());
        if (static_cast<qint64>(rect.width()) * rect.height() >= kOrthoParallelGreyPixels)
            core::parallelFor(0, rows, writeRow, kOrthoGreyRowsPerTask);
        else
            for (std::size_t row = 0; row < rows; ++row)
                writeRow(row);
    }
    return true;
}

/// A single-channel slice drawn pixel for pixel onto a 32-bit picture, expanded to the
/// picture's opaque format in one pass: the painter then copies its lines instead of
/// converting them on its thread pool. Nothing when the slice would not be a plain copy.
std::optional<QImage> orthoStillAsDeviceCopy(const QPainter& painter, QSize size, const std::optional<QImage>& still)
{
    if (!orthoGreyCopyTarget(painter, size, still))
        return std::nullopt;
    QImage copy(size, QImage::Format_RGB32);
    if (copy.isNull())
        return std::nullopt;
    for (int y = 0; y < size.height(); ++y)
        expandGreyLine(still->constScanLine(y), reinterpret_cast<quint32*>(copy.scanLine(y)), size.width());
    return copy;
}

} // namespace

void OrthoPane::paintStill(QPainter& painter, const OrthoPaneInputs& inputs, QSize size,
                           const std::optional<QImage>& still)
{
    // Each layer paints as its widget would: from the widget's painter state (the pen of the
    // palette's text, the application font), clipped to the pane.
    const auto layer = [&painter, size](const auto& paint) {
        painter.save();
        painter.setClipRect(QRect(QPoint(), size), Qt::IntersectClip);
        painter.setPen(QPen(QGuiApplication::palette().brush(QPalette::WindowText), 1));
        painter.setBrush(Qt::NoBrush);
        painter.setBackground(QGuiApplication::palette().brush(QPalette::Window));
        painter.setFont(QGuiApplication::font());
        paint();
        painter.restore();
    };
    const std::vector<QRectF> covered; // no toolbar over an exported pane
    const PaneHitTargets targets = targetsOf(inputs, size, covered);
    const OrthoPaneState state;
    layer([&] {
        if (orthoWriteGreyStill(painter, size, still))
            return;
        const std::optional<QImage> copy = orthoStillAsDeviceCopy(painter, size, still);
        paintSlice(painter, size, copy ? copy : still);
    });
    layer([&] { paintLayersOf(painter, inputs, targets, state, nullptr, size); });
    layer([&] { paintChromeOf(painter, inputs, state, size, covered); });
}

void OrthoPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* child : {static_cast<QWidget*>(m_layers), static_cast<QWidget*>(m_catcher),
                           static_cast<QWidget*>(m_grips), static_cast<QWidget*>(m_chrome)})
        child->setGeometry(rect());
    if (m_live)
        m_live->setGeometry(rect());
    const QSizeF s(size());
    if (isVisible() && m_reportedSize != s) {
        m_reportedSize = s;
        if (m_inputs.onPaneSize)
            m_inputs.onPaneSize(s);
    }
    evaluate();
}

void OrthoPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QSizeF s(size());
    if (m_reportedSize != s) {
        m_reportedSize = s;
        if (m_inputs.onPaneSize)
            m_inputs.onPaneSize(s);
    }
    evaluate();
}

void OrthoPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_live && usesLiveDrawing()) {
        render::MprPaneRenderer::Inputs idle;
        idle.viewerActive = false;
        m_live->setInputs(idle);
    }
}

QImage OrthoPane::grabPane() { return grab().toImage(); }

} // namespace quor::workspace
