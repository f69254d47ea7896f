// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/MiniscrewAxisOverlay.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>

namespace quor::workspace {
namespace {

constexpr double kLineWidth = 1.8;
constexpr double kHaloWidth = 4.0;

QColor halo() { return ui::Palette::withOpacity(Qt::black, 0.85); }

double axisLength(QPointF d) { return std::hypot(d.x(), d.y()); }

QPen roundPen(const QColor& colour, double width, bool dashed)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (dashed) // 5 on, 4 off, in points: Qt counts dashes in pen widths
        pen.setDashPattern({5.0 / width, 4.0 / width});
    return pen;
}

/// Strokes `path` with the halo, then with `colour`.
void strokeWithHalo(QPainter& painter, const QPainterPath& path, const QColor& colour, bool dashed)
{
    painter.strokePath(path, roundPen(halo(), kHaloWidth, dashed));
    painter.strokePath(path, roundPen(colour, kLineWidth, dashed));
}

void paintEntryLabel(QPainter& painter, QPointF e, bool mostlyAcross, QSizeF canvas)
{
    if (e.x() < 0 || e.y() < 0 || e.x() >= canvas.width() || e.y() >= canvas.height())
        return;
    const QString text = QStringLiteral("Вход");
    const QFont font = ui::uiFont(11, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double bw = metrics.horizontalAdvance(text) + 10;
    const double bh = metrics.height() + 4;
    double x = mostlyAcross ? std::max(e.x() - bw / 2, 2.0) : std::max(e.x() + 9, 2.0);
    double y = mostlyAcross ? std::max(e.y() + 8, 2.0) : std::max(e.y() - bh / 2, 2.0);
    x = std::min(canvas.width() - bw - 2, x);
    y = std::min(canvas.height() - bh - 2, y);
    const QRectF box(x, y, bw, bh);
    if (box.adjusted(-6, -6, 6, 6).contains(e))
        return; // the label would cover the ring
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::withOpacity(QColor(13, 16, 23), 0.94));
    painter.drawRoundedRect(box, 9, 9);
    painter.setFont(font);
    painter.setPen(ui::Palette::quorText());
    painter.drawText(box, Qt::AlignCenter, text);
}

/// The parts of the guide an overlay draws (see `AxisDrawing`).
enum AxisPart : unsigned {
    kAxisBeforeEntry = 1,
    kAxisBeyondTip = 2,
    kAxisBody = 4,
    kAxisArrow = 8,
    kAxisEntryRing = 16,
    kAxisContinuationOnly = 32,
};

/// What an overlay draws: the projected ends of the drawn part `a`, `b`, the entry `e` and
/// the tip `k` (both kept within the part), and which parts of the guide lie in it.
struct AxisDrawing {
    QPointF a, b, e, k;
    unsigned parts = 0;
};

std::optional<AxisDrawing> axisDrawing(const MiniscrewAxisOverlay& overlay, QSizeF canvas)
{
    if (!overlay.project)
        return std::nullopt;
    const planning::MiniscrewAxisGuide& guide = overlay.guide;
    const double lo = guide.lowerDepth;
    const double hi = guide.upperDepth;
    const double tipDepth = guide.tipDepth;
    const auto a = overlay.project(guide.point(lo), canvas);
    const auto b = overlay.project(guide.point(hi), canvas);
    const auto e = overlay.project(guide.point(std::clamp(0.0, lo, hi)), canvas);
    const auto k = overlay.project(guide.point(std::clamp(tipDepth, lo, hi)), canvas);
    if (!a || !b || !e || !k)
        return std::nullopt;
    unsigned parts = 0;
    parts |= lo < 0 ? kAxisBeforeEntry : 0u;
    parts |= hi > tipDepth ? kAxisBeyondTip : 0u;
    parts |= hi > 0 && lo < tipDepth ? kAxisBody : 0u;
    parts |= hi >= tipDepth ? kAxisArrow : 0u;
    parts |= lo <= 0 && 0 <= hi ? kAxisEntryRing : 0u;
    parts |= hi < 0 || tipDepth < lo ? kAxisContinuationOnly : 0u;
    return AxisDrawing{*a, *b, *e, *k, parts};
}

void paintAxisDrawing(QPainter& painter, const AxisDrawing& d, bool labelsEntry, QSizeF canvas)
{
    const QPointF a = d.a;
    const QPointF b = d.b;
    const QPointF e = d.e;
    const QPointF k = d.k;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double visible = axisLength(b - a);
    if (visible >= 3.0) {
        const QPointF unit = (b - a) / visible;
        QPainterPath continuation;
        if (d.parts & kAxisBeforeEntry) {
            continuation.moveTo(a);
            continuation.lineTo(e);
        }
        if (d.parts & kAxisBeyondTip) {
            continuation.moveTo(k);
            continuation.lineTo(b);
        }
        if (!continuation.isEmpty())
            strokeWithHalo(painter, continuation, ui::Palette::quorText(), true);
        if (d.parts & kAxisBody) {
            QPainterPath body;
            body.moveTo(e);
            body.lineTo(k);
            const double bodyLength = axisLength(k - e);
            if ((d.parts & kAxisArrow) && bodyLength >= 4.0) {
                const double m = std::min(bodyLength * 0.5, 8.0);
                const QPointF base = k - unit * m;
                const QPointF side = QPointF(-unit.y(), unit.x()) * (0.55 * m);
                body.moveTo(base + side);
                body.lineTo(k);
                body.lineTo(base - side);
            }
            strokeWithHalo(painter, body, ui::Palette::quorAccent(), false);
        }
    }
    if (d.parts & kAxisEntryRing) {
        QPainterPath ring;
        ring.addEllipse(e, 5.0, 5.0);
        strokeWithHalo(painter, ring, ui::Palette::quorText(), false);
        if (labelsEntry)
            paintEntryLabel(painter, e, std::abs(b.y() - a.y()) <= std::abs(b.x() - a.x()), canvas);
    }
    if (visible < 3.0) {
        QPainterPath dot;
        dot.addEllipse((a + b) / 2, 2.0, 2.0);
        painter.strokePath(dot, QPen(halo(), 2.0));
        painter.fillPath(dot, (d.parts & kAxisContinuationOnly) ? ui::Palette::quorText() : ui::Palette::quorAccent());
    }
    painter.restore();
}

/// The smallest rectangle holding every pixel of `image` (32 bits a pixel) that is not
/// transparent black; an empty one when there is none.
QRect axisPaintedBox(const QImage& image)
{
    int top = -1;
    int bottom = -1;
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && line[first] == 0)
            ++first;
        if (first == image.width())
            continue;
        int last = image.width() - 1;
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

} // namespace

void MiniscrewAxisOverlay::paint(QPainter& painter, QSizeF canvas) const
{
    if (const std::optional<AxisDrawing> d = axisDrawing(*this, canvas))
        paintAxisDrawing(painter, *d, labelsEntry, canvas);
}

bool MiniscrewAxisPicture::Key::same(const Key& other) const
{
    // Float rounding of one screw in a turned frame moves its points by far less.
    constexpr double kPointTolerance = 1e-6;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!(std::abs(points[i].x() - other.points[i].x()) <= kPointTolerance) ||
            !(std::abs(points[i].y() - other.points[i].y()) <= kPointTolerance))
            return false;
    return parts == other.parts && canvas == other.canvas && scale == other.scale && offset == other.offset &&
           colours == other.colours;
}

void MiniscrewAxisPicture::paint(QPainter& painter, const MiniscrewAxisOverlay& overlay, QSizeF canvas)
{
    const std::optional<AxisDrawing> d = axisDrawing(overlay, canvas);
    if (!d)
        return;
    const QTransform device = painter.deviceTransform();
    const QPaintEngine* engine = painter.paintEngine();
    const bool layable = !overlay.labelsEntry && engine && engine->type() == QPaintEngine::Raster &&
                         device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0 &&
                         painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                         painter.opacity() == 1.0 && canvas.width() > 0 && canvas.height() > 0;
    if (!layable) {
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), canvas), Qt::IntersectClip);
        paintAxisDrawing(painter, *d, overlay.labelsEntry, canvas);
        painter.restore();
        std::lock_guard lock(m_mutex);
        m_drewLast = true;
        return;
    }
    const double s = device.m11();
    // The picture lies on whole device pixels; the painter's offset within one is drawn into it.
    const QPoint whole(static_cast<int>(std::floor(device.dx())), static_cast<int>(std::floor(device.dy())));
    Key key{{d->a, d->b, d->e, d->k},
            d->parts,
            canvas,
            s,
            QPointF(device.dx() - whole.x(), device.dy() - whole.y()),
            {ui::Palette::quorText().rgba(), ui::Palette::quorAccent().rgba()}};
    QImage picture;
    QPoint origin;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_key && m_key->same(key)) {
            picture = m_picture;
            origin = m_origin;
            found = true;
        }
        m_drewLast = !found;
    }
    if (!found) {
        QImage full(static_cast<int>(std::ceil(canvas.width() * s + key.offset.x())),
                    static_cast<int>(std::ceil(canvas.height() * s + key.offset.y())),
                    QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        QPainter onPicture(&full);
        onPicture.setRenderHint(QPainter::Antialiasing);
        onPicture.setTransform(QTransform(s, 0, 0, s, key.offset.x(), key.offset.y()));
        paintAxisDrawing(onPicture, *d, false, canvas);
        onPicture.end();
        const QRect box = axisPaintedBox(full);
        if (!box.isEmpty())
            picture = full.copy(box);
        origin = box.topLeft();
        std::lock_guard lock(m_mutex);
        m_key = key;
        m_picture = picture;
        m_origin = origin;
    }
    if (picture.isNull())
        return;
    // Laid over at the device's own pixels: the world transform undoes the rest.
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(whole + origin, picture);
    painter.restore();
}

bool MiniscrewAxisPicture::drewLast() const
{
    std::lock_guard lock(m_mutex);
    return m_drewLast;
}

QPointF projectToPane(const core::Vec3& p, const core::Vec3& c, const core::Vec3& u, const core::Vec3& v,
                      const QRectF& r, double mmPerPoint)
{
    const core::Vec3 d = p - c;
    return {r.center().x() + d.dot(u) / mmPerPoint, r.center().y() + d.dot(v) / mmPerPoint};
}

MiniscrewAxisToggle::MiniscrewAxisToggle(QWidget* parent) : CapsuleToggle(QStringLiteral("Ось винта"), parent)
{
    setHelp(QStringLiteral("Белый пунктир — продолжение оси, кольцо — точка входа, синяя стрелка — к кончику"));
}

} // namespace quor::workspace
