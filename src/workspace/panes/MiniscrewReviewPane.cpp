// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/MiniscrewReviewPane.h"

#include "desktop/BackgroundTask.h"
#include "planning/Measurement.h"
#include "render/CpuFallbackRenderer.h"
#include "render/MprRenderer.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "volume/Volume.h"
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/MeasurementOverlay.h"
#include "workspace/overlays/MiniscrewAxisOverlay.h"
#include "workspace/overlays/PanePlane.h"
#include "workspace/panes/GreyLine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::workspace {
namespace {

int pixels(double points, double scale)
{
    return std::max(1, static_cast<int>(std::lround(points * scale)));
}

core::Vec2 toVec(QPointF p) { return {p.x(), p.y()}; }

/// The corner radius of a section.
constexpr double kSectionCorner = 14;

bool isWhole(double x) { return std::abs(x - std::round(x)) < 1e-9; }

/// The smallest rectangle holding every pixel of `image` (32 bits a pixel) that is not
/// transparent black; an empty one when there is none.
QRect paintedPixels(const QImage& image)
{
    const int width = image.width();
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Eight pixels at a time across the empty stretch: most of a layer is.
        int first = 0;
        while (first + 8 <= width && (line[first] | line[first + 1] | line[first + 2] | line[first + 3] |
                                      line[first + 4] | line[first + 5] | line[first + 6] | line[first + 7]) == 0)
            first += 8;
        while (first < width && line[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (line[last] == 0)
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The coverage of the four corner squares of a section (`radius` points at `scale` device
/// pixels a point, on whole pixels) by its rounded outline, as a painter clipping to it
/// finds it: the alpha of one image a corner, top left, bottom left, top right, bottom
/// right. The last ones made are kept; main thread.
const std::array<QImage, 4>& sectionCornerMasks(double radius, double scale)
{
    static double keptRadius = -1;
    static double keptScale = -1;
    static std::array<QImage, 4> masks;
    if (radius == keptRadius && scale == keptScale)
        return masks;
    const int side = static_cast<int>(std::lround(radius * scale));
    std::size_t k = 0;
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(scale);
            mask.fill(Qt::transparent);
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            // The corner's arc is that corner of a rounded square of twice the radius.
            const QPointF arc(right ? -radius : 0, bottom ? -radius : 0);
            painter.setClipRect(QRectF(0, 0, radius, radius));
            painter.setClipPath(ui::roundedRect(QRectF(arc, QSizeF(2 * radius, 2 * radius)), radius),
                                Qt::IntersectClip);
            painter.fillRect(QRectF(0, 0, radius, radius), Qt::white);
            painter.end();
            masks[k++] = std::move(mask);
        }
    keptRadius = radius;
    keptScale = scale;
    return masks;
}

/// The piece of the opaque `image` at device pixel `at` under a corner `mask`, as it lies
/// over black laid through the same clip: each pixel `c` times the image's with an alpha of
/// c (2 - c), so that laid over anything it leaves c x image + (1 - c)^2 x what was there.
QImage sectionCornerPiece(const QImage& image, QPoint at, const QImage& mask)
{
    QImage piece(mask.size(), QImage::Format_ARGB32_Premultiplied);
    piece.setDevicePixelRatio(mask.devicePixelRatio());
    for (int y = 0; y < piece.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(at.y() + y)) + at.x();
        const auto* cover = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(piece.scanLine(y));
        for (int x = 0; x < piece.width(); ++x) {
            const int c = qAlpha(cover[x]);
            const QRgb p = source[x];
            const auto times = [c](int v) { return (v * c + 127) / 255; };
            out[x] = qRgba(times(qRed(p)), times(qGreen(p)), times(qBlue(p)), (c * (510 - c) + 127) / 255);
        }
    }
    return piece;
}

/// The states of a guide layer (see `GuideLayer`).
constexpr int kLayerQueued = 0;
constexpr int kLayerPainting = 1;
constexpr int kLayerDone = 2;
constexpr int kLayerDropped = 3;

} // namespace

MiniscrewReviewPane::MiniscrewReviewPane(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 120);
    setAccessibleName(QString());
}

void MiniscrewReviewPane::setInputs(Inputs inputs)
{
    const bool planeMoved = inputs.center != m_in.center || inputs.u != m_in.u || inputs.v != m_in.v ||
                            inputs.rulerEnabled != m_in.rulerEnabled;
    m_in = std::move(inputs);
    if (planeMoved)
        m_rulerPoints.clear();
    setAccessibleName(m_in.title);
    scheduleRender(true);
    update();
}

double MiniscrewReviewPane::mmPerPoint(QSizeF size, double fieldMM)
{
    return fieldMM / std::max(std::min(size.width(), size.height()), 1.0);
}

render::MprRequest MiniscrewReviewPane::request(const Inputs& in, QSizeF size, double scale)
{
    render::MprRequest r;
    r.centerMM = in.center;
    r.uMM = in.u;
    r.vMM = in.v;
    r.nMM = in.u.cross(in.v);
    r.widthPx = pixels(size.width(), scale);
    r.heightPx = pixels(size.height(), scale);
    r.pixelMM = mmPerPoint(size, in.fieldMM) / scale;
    r.thicknessMM = 0;
    r.slabMode = render::MprSlabMode::mip;
    r.window = in.window;
    r.filterMode = 0;
    r.filterStrength = 0;
    r.densityMap = render::kIdentityDensityMap;
    return r;
}

std::optional<std::size_t> MiniscrewReviewPane::grabbedHandle(const std::vector<QPointF>& handlePoints, QPointF press)
{
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < handlePoints.size(); ++i) {
        const QPointF d = handlePoints[i] - press;
        const double distance = std::hypot(d.x(), d.y());
        // A later handle must be strictly nearer: a tie keeps the entry.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (!best || !(bestDistance <= kGrabRadius))
        return std::nullopt;
    return best;
}

double MiniscrewReviewPane::scrollAmount(QPoint pixelDelta, QPoint angleDelta)
{
    if (!pixelDelta.isNull())
        return pixelDelta.y() / 10.0;
    // A mouse wheel notch is 120 eighths of a degree: one line.
    return angleDelta.y() / 120.0;
}

QRectF MiniscrewReviewPane::sectionRect() const
{
    const double top = kTitleRow + kTitleGap;
    return {0, top, static_cast<double>(width()), std::max(0.0, height() - top)};
}

double MiniscrewReviewPane::displayScale() const
{
    return devicePixelRatioF();
}

render::MprRequest MiniscrewReviewPane::currentRequest() const
{
    return request(m_in, sectionRect().size(), displayScale());
}

std::optional<QImage> MiniscrewReviewPane::shownImage() const
{
    if (!m_frame || !m_frame->image || !(m_frame->request == currentRequest()))
        return std::nullopt;
    return m_frame->image;
}

void MiniscrewReviewPane::scheduleRender(bool startDrawing)
{
    const render::MprRequest r = currentRequest();
    if (m_frame && m_frame->request == r)
        return;
    // New inputs of a shown pane start the draw on the GPU now, while the sheet updates and
    // paints its other panes. Resizes wait for the render after the event: a live resize
    // would otherwise queue a draw for every size it passes.
    const QSizeF size = sectionRect().size();
    if (startDrawing && isVisible() && m_in.texture && size.width() > 1 && size.height() > 1) {
        render::MprRenderer::shared().prefetch(*m_in.texture, nullptr, r);
        startGuideLayer();
    }
    // A newer request makes the older pending one void.
    const std::uint64_t generation = ++m_renderGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_renderGeneration)
            renderNow();
    });
}

void MiniscrewReviewPane::renderNow()
{
    const QSizeF size = sectionRect().size();
    if (!(size.width() > 1) || !(size.height() > 1))
        return;
    const render::MprRequest r = currentRequest();
    if (m_frame && m_frame->request == r)
        return;
    std::optional<QImage> image = renderSection(r);
    if (image) {
        // Converted once here rather than on every paint of the pane.
        image = greyToRgb32(*image);
        image->setDevicePixelRatio(displayScale());
    }
    m_frame = Frame{r, std::move(image)};
    update();
}

std::optional<QImage> MiniscrewReviewPane::renderSection(const render::MprRequest& r) const
{
    if (m_in.texture)
        if (auto image = render::MprRenderer::shared().render(*m_in.texture, nullptr, r))
            return image;
    if (!m_in.volume || !(r.window.width > 0))
        return std::nullopt;
    return render::CpuFallbackRenderer::mpr(*m_in.volume, r);
}

std::vector<QPointF> MiniscrewReviewPane::handlePoints() const
{
    return handlePointsOf(currentGuides(sectionRect().size()));
}

std::vector<QPointF> MiniscrewReviewPane::handlePointsOf(const Guides& g)
{
    std::vector<QPointF> points;
    const planning::DentalImplant& s = g.screw;
    const QRectF r(QPointF(0, 0), g.size);
    for (const planning::MiniscrewHandle handle : g.handles) {
        const double sign = handle == planning::MiniscrewHandle::entry ? 1.0 : -1.0;
        points.push_back(projectToPane(s.centerMM + s.axisDirection * (sign * s.length / 2), g.center, g.u, g.v, r,
                                       mmPerPoint(r.size(), g.fieldMM)));
    }
    return points;
}

void MiniscrewReviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRender(false);
}

MiniscrewReviewPane::Guides MiniscrewReviewPane::currentGuides(QSizeF size) const
{
    Guides g;
    g.screw = m_in.screw;
    g.center = m_in.center;
    g.u = m_in.u;
    g.v = m_in.v;
    g.fieldMM = m_in.fieldMM;
    g.axisSection = m_in.axisSection;
    g.handles = m_in.handles;
    if (m_in.depthGuide) {
        g.depthAxis = m_in.depthGuide->axis;
        g.depthOffset = m_in.depthGuide->offset;
    }
    g.size = size;
    g.scale = displayScale();
    return g;
}

void MiniscrewReviewPane::paintGuides(QPainter& painter, const Guides& g, bool withScrew)
{
    const QRectF r(QPointF(0, 0), g.size);
    const double mmpp = mmPerPoint(r.size(), g.fieldMM);
    if (g.depthAxis) {
        const core::Vec2 axis = *g.depthAxis;
        const QPointF at = r.center() + QPointF(axis.x, axis.y) * (g.depthOffset / mmpp);
        const double half = std::hypot(r.width(), r.height()) / 2;
        const QPointF across(-axis.y * half, axis.x * half);
        QPen pen(ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.75), 1);
        pen.setDashPattern({4, 4});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawLine(at - across, at + across);
    }
    if (!withScrew)
        return;
    const PanePlane plane{g.center, g.u, g.v, g.u.cross(g.v), r, std::max(r.width(), 1.0) * mmpp,
                          std::max(r.height(), 1.0) * mmpp};
    ImplantOverlay{{g.screw}, std::nullopt, plane, {}, std::nullopt}.paint(painter);
    if (g.axisSection) {
        MiniscrewAxisOverlay{*g.axisSection, false,
                             [&g, r, mmpp](const core::Vec3& p, QSizeF) {
                                 return std::optional(projectToPane(p, g.center, g.u, g.v, r, mmpp));
                             }}
            .paint(painter, r.size());
    }
}

MiniscrewReviewPane::LayerImage MiniscrewReviewPane::paintGuideLayer(const Guides& guides)
{
    QImage layer(QSize(static_cast<int>(std::lround(guides.size.width() * guides.scale)),
                       static_cast<int>(std::lround(guides.size.height() * guides.scale))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(guides.scale);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGuides(painter, guides, true);
    paintHandles(painter, guides);
    painter.end();
    const QRect painted = paintedPixels(layer);
    return {std::move(layer), painted};
}

void MiniscrewReviewPane::startGuideLayer()
{
    Guides guides = currentGuides(sectionRect().size());
    if (m_guideLayer && m_guideLayer->guides == guides)
        return;
    if (m_guideLayer) {
        int queued = kLayerQueued;
        m_guideLayer->state->compare_exchange_strong(queued, kLayerDropped);
    }
    auto state = std::make_shared<std::atomic<int>>(kLayerQueued);
    auto promise = std::make_shared<std::promise<LayerImage>>();
    m_guideLayer = GuideLayer{guides, state, promise, promise->get_future().share()};
    // A pool of the review's own, so that long work of other views on the shared pool
    // never holds a layer back; it goes with the application. One thread: the layers are
    // needed one after the other, in the order the panes start them, and a second thread
    // mostly takes processor from a software GL drawing the sections meanwhile (a layer
    // still queued when its paint comes is painted there, so none waits behind another).
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    pool->start([guides = std::move(guides), state, promise] {
        // Whoever moves the layer out of the queue paints it: here, or the paint that needs
        // it first; a layer dropped for newer guides is not painted at all.
        int queued = kLayerQueued;
        if (!state->compare_exchange_strong(queued, kLayerPainting))
            return;
        // A layer that could not be painted (out of memory) is an empty one: the section
        // is drawn without its guides, and the promise is kept all the same.
        auto paint = [&] { return paintGuideLayer(guides); };
        promise->set_value(desktop::runGuarded("miniscrew guides", paint).value_or(LayerImage{}));
        state->store(kLayerDone);
    });
}

bool MiniscrewReviewPane::hasGuideLayer() const
{
    return m_guideLayer && m_guideLayer->guides == currentGuides(sectionRect().size()) &&
           m_guideLayer->state->load() != kLayerDropped;
}

std::optional<MiniscrewReviewPane::LayerImage> MiniscrewReviewPane::takeGuideLayer(const Guides& guides)
{
    if (!m_guideLayer || !(m_guideLayer->guides == guides))
        return std::nullopt;
    // A layer no pool thread has taken yet is painted here at once rather than waited for.
    int queued = kLayerQueued;
    if (m_guideLayer->state->compare_exchange_strong(queued, kLayerPainting)) {
        m_guideLayer->promise->set_value(paintGuideLayer(guides));
        m_guideLayer->state->store(kLayerDone);
    }
    return m_guideLayer->image.get();
}

bool MiniscrewReviewPane::onPixelGrid(const QTransform& device, const QRectF& r, double radius)
{
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || !(device.m11() > 0))
        return false;
    const QRectF d = device.mapRect(r);
    return isWhole(d.left()) && isWhole(d.top()) && isWhole(d.width()) && isWhole(d.height()) &&
           isWhole(radius * device.m11());
}

void MiniscrewReviewPane::paintRounded(QPainter& painter, const QRectF& r, double radius, const QImage& image,
                                       bool opaque, const std::optional<QRect>& painted)
{
    // Inside the rounded outline but away from its corners every pixel is covered whole, so
    // the image is copied there without a clip (a copy is many times faster than a blend
    // through a curved clip); only the four corner squares are clipped. A corner of the
    // outline is the same arc as that corner of a rounded square of twice the radius, a
    // far smaller clip to build. An opaque image lies on black there, as in the corners of
    // a section without one.
    const double s = image.devicePixelRatio();
    // A transparent pixel laid over changes nothing: only the painted ones are laid.
    const QRectF within = painted ? QRectF(r.topLeft() + QPointF(painted->topLeft()) / s, QSizeF(painted->size()) / s)
                                  : r;
    const auto copy = [&](const QRectF& piece) {
        const QRectF target = piece & within;
        if (target.isEmpty())
            return;
        const QRectF source((target.topLeft() - r.topLeft()) * s, target.size() * s);
        painter.drawImage(target, image, source);
    };
    const double w = r.width();
    const double h = r.height();
    // An opaque 32-bit image on a raster device lays its corners through kept masks, not
    // through a clip built for each.
    const QPaintEngine* engine = painter.paintEngine();
    const bool maskable = opaque && image.format() == QImage::Format_RGB32 && engine &&
                          engine->type() == QPaintEngine::Raster && painter.testRenderHint(QPainter::Antialiasing) &&
                          painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                          painter.opacity() == 1.0 && QSize(static_cast<int>(std::lround(r.width() * s)),
                                                            static_cast<int>(std::lround(r.height() * s))) ==
                                                          image.size();
    const std::array<QImage, 4>* masks = maskable ? &sectionCornerMasks(radius, s) : nullptr;
    painter.save();
    painter.setClipping(false);
    copy(QRectF(r.left(), r.top() + radius, w, h - 2 * radius));
    copy(QRectF(r.left() + radius, r.top(), w - 2 * radius, radius));
    copy(QRectF(r.left() + radius, r.bottom() - radius, w - 2 * radius, radius));
    for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
            const QPointF arc(right ? r.right() - 2 * radius : r.left(), bottom ? r.bottom() - 2 * radius : r.top());
            const QRectF square(QPointF(right ? r.right() - radius : r.left(), bottom ? r.bottom() - radius : r.top()),
                                QSizeF(radius, radius));
            if (!opaque && (square & within).isEmpty())
                continue; // no clip to build for a corner with nothing to lay
            if (masks) {
                const QImage& mask = (*masks)[static_cast<std::size_t>((right ? 2 : 0) + (bottom ? 1 : 0))];
                const QPoint at = ((square.topLeft() - r.topLeft()) * s).toPoint();
                painter.drawImage(square.topLeft(), sectionCornerPiece(image, at, mask));
                continue;
            }
            painter.setClipRect(square);
            painter.setClipPath(ui::roundedRect(QRectF(arc, QSizeF(2 * radius, 2 * radius)), radius),
                                Qt::IntersectClip);
            if (opaque)
                painter.fillRect(square, Qt::black);
            copy(square);
        }
    painter.restore();
}

void MiniscrewReviewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Title row: a 6 pt dot in the plane colour and the title.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_in.titleColor);
    painter.drawEllipse(QRectF(0, kTitleRow / 2 - 3, 6, 6));
    const QFont titleFont = ui::uiFont(12, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(ui::Palette::quorText());
    // Laid out once and placed where a text drawn left and centred in the row lies, cut at
    // the row's end.
    if (m_titleText.text() != m_in.title) {
        m_titleText.setText(m_in.title);
        m_titleText.setTextFormat(Qt::PlainText);
    }
    const QRectF titleRow(12, 0, width() - 12, kTitleRow);
    const QPointF titleAt(titleRow.left(), (kTitleRow - QFontMetricsF(titleFont).height()) / 2);
    const bool cut = m_titleText.size().width() > titleRow.width();
    if (cut) {
        painter.save();
        painter.setClipRect(titleRow, Qt::IntersectClip);
    }
    painter.drawStaticText(titleAt, m_titleText);
    if (cut)
        painter.restore();

    const QRectF r = sectionRect();
    if (r.height() <= 0)
        return;
    painter.save();
    painter.translate(r.topLeft());
    paintSection(painter, QRectF(QPointF(0, 0), r.size()));
    painter.restore();
}

void MiniscrewReviewPane::paintSection(QPainter& painter, const QRectF& r)
{
    const QPainterPath outline = ui::roundedRect(r, kSectionCorner);
    const double radius = std::min({kSectionCorner, r.width() / 2, r.height() / 2});
    const std::optional<QImage> image = shownImage();
    // Rendered at the display's pixel size: at its own pixel ratio it covers the section
    // exactly and is copied without resampling; otherwise it is stretched.
    const bool exact = image && QSizeF(image->deviceIndependentSize()) == r.size();
    const bool onGrid = exact && onPixelGrid(painter.deviceTransform(), r, radius);
    if (onGrid) {
        paintRounded(painter, r, radius, *image, true);
    } else {
        painter.setClipPath(outline);
        painter.fillRect(r, Qt::black);
        if (exact) {
            painter.drawImage(r.topLeft(), *image);
        } else if (image) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(r, *image);
            painter.restore();
        }
    }
    const Guides guides = currentGuides(r.size());
    // The layer holds the handles too, which are drawn over the ruler (the sheet never
    // shows both at once).
    const bool rulerShown = m_in.rulerEnabled && !m_rulerPoints.empty();
    const std::optional<LayerImage> layer =
        onGrid && !(rulerShown && !guides.handles.empty()) ? takeGuideLayer(guides) : std::nullopt;
    // What is drawn over the section from here on is cut at its outline; a layer needs no
    // clip, and with nothing after it none is built.
    if (onGrid && (!layer || rulerShown))
        painter.setClipPath(outline);
    if (layer)
        paintRounded(painter, r, radius, layer->image, false, layer->painted);
    else
        paintGuides(painter, guides, image.has_value());
    if (!image) {
        painter.setPen(ui::Palette::quorTextTertiary());
        painter.setFont(ui::uiFont(12));
        const bool failed = m_frame && m_frame->request == currentRequest();
        painter.drawText(r, Qt::AlignCenter, failed ? QStringLiteral("Не удалось построить срез")
                                                    : QStringLiteral("Построение среза…"));
    }
    const double mmpp = mmPerPoint(r.size(), m_in.fieldMM);
    if (rulerShown) {
        planning::Measurement ruler;
        ruler.id = core::Uuid::random();
        ruler.tool = planning::MeasurementTool::distance;
        ruler.points = m_rulerPoints;
        MeasurementOverlay overlay;
        if (m_rulerPoints.size() == 1)
            overlay.inProgress = ruler;
        else
            overlay.measurements = {ruler};
        overlay.imageRect = r;
        overlay.widthMM = std::max(r.width(), 1.0) * mmpp;
        overlay.heightMM = std::max(r.height(), 1.0) * mmpp;
        overlay.paint(painter);
    }
    if (image && !layer)
        paintHandles(painter, guides);
}

void MiniscrewReviewPane::paintHandles(QPainter& painter, const Guides& g)
{
    const std::vector<QPointF> points = handlePointsOf(g);
    for (std::size_t i = 0; i < points.size(); ++i) {
        QPainterPath shape;
        const QPointF c = points[i];
        if (g.handles[i] == planning::MiniscrewHandle::entry) {
            shape.addEllipse(c, 4, 4);
        } else {
            // An 8-point square turned by 45 degrees.
            const double h = 4 * std::sqrt(2.0);
            shape.moveTo(c + QPointF(0, -h));
            shape.lineTo(c + QPointF(h, 0));
            shape.lineTo(c + QPointF(0, h));
            shape.lineTo(c + QPointF(-h, 0));
            shape.closeSubpath();
        }
        painter.fillPath(shape, ui::Palette::quorAccent());
        painter.strokePath(shape, QPen(Qt::black, 2.5));
        painter.strokePath(shape, QPen(Qt::white, 1));
    }
}

void MiniscrewReviewPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    const QPointF point = event->position() - sectionRect().topLeft();
    m_pressOrigin = point;
    m_dragging.reset();
    if (!shownImage() || m_in.handles.empty())
        return;
    if (const auto index = grabbedHandle(handlePoints(), point)) {
        m_dragging = m_in.handles[*index];
        // The callbacks may hand this pane new inputs (and new callbacks): call copies.
        if (const auto onDragStart = m_in.onDragStart)
            onDragStart(*m_dragging);
    }
}

void MiniscrewReviewPane::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPointF d = event->position() - sectionRect().topLeft() - m_pressOrigin;
    const double mmpp = mmPerPoint(sectionRect().size(), m_in.fieldMM);
    if (const auto onDrag = m_in.onDrag)
        onDrag(*m_dragging, m_in.u * (d.x() * mmpp) + m_in.v * (d.y() * mmpp));
}

void MiniscrewReviewPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    const QPointF point = event->position() - sectionRect().topLeft();
    if (m_dragging) {
        const QPointF d = point - m_pressOrigin;
        const double mmpp = mmPerPoint(sectionRect().size(), m_in.fieldMM);
        const planning::MiniscrewHandle handle = *m_dragging;
        m_dragging.reset();
        if (const auto onDrag = m_in.onDrag)
            onDrag(handle, m_in.u * (d.x() * mmpp) + m_in.v * (d.y() * mmpp));
        if (const auto onDragEnd = m_in.onDragEnd)
            onDragEnd();
        return;
    }
    if (QRectF(QPointF(0, 0), sectionRect().size()).contains(point))
        click(point);
}

void MiniscrewReviewPane::click(QPointF point)
{
    if (!shownImage())
        return;
    const QSizeF size = sectionRect().size();
    const double mmpp = mmPerPoint(size, m_in.fieldMM);
    const core::Vec2 q = toVec((point - QPointF(size.width() / 2, size.height() / 2)) * mmpp);
    if (!m_in.rulerEnabled) {
        if (m_in.depthGuide && m_in.depthGuide->navigate) {
            const auto navigate = m_in.depthGuide->navigate;
            navigate(q.dot(m_in.depthGuide->axis));
        }
        return;
    }
    if (m_rulerPoints.size() >= 2)
        m_rulerPoints.clear();
    m_rulerPoints.push_back(q);
    if (m_rulerPoints.size() == 2)
        setAccessibleDescription(
            QLocale().toString(core::distance(m_rulerPoints[0], m_rulerPoints[1])) + QStringLiteral(" мм"));
    else
        setAccessibleDescription(QString());
    update();
}

void MiniscrewReviewPane::wheelEvent(QWheelEvent* event)
{
    if (!m_in.onScroll)
        return QWidget::wheelEvent(event);
    const double amount = scrollAmount(event->pixelDelta(), event->angleDelta());
    if (amount != 0) {
        const auto onScroll = m_in.onScroll;
        onScroll(amount);
    }
    event->accept();
}

} // namespace quor::workspace
