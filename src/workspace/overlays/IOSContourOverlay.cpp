// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/IOSContourOverlay.h"

#include "desktop/BackgroundTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace quor::workspace {
namespace {

// Holds the lines where one pane's plane cuts the scans and paints them. setInputs() stores the
// inputs and, when the cut key is new, cancels the running cut and starts another in the
// background. The finished handler takes a result only from the cut that m_running still names.
// paint() projects the stored segments with the latest plane, even while a cut for that plane is
// still running.
scans::Double3 array(const core::Vec3& v) { return {v.x, v.y, v.z}; }

core::Vec3 vec(scans::Float3 p)
{
    return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}

} // namespace

IOSContourOverlay::IOSContourOverlay(QObject* parent) : QObject(parent) {}

IOSContourOverlay::~IOSContourOverlay() { cancel(); }

void IOSContourOverlay::cancel()
{
    // The flag tells the worker to stop. Dropping the pointer is enough here, because the task's
    // own functions share the flag and keep it alive.
    if (m_running)
        m_running->store(true);
    m_running.reset();
}

void IOSContourOverlay::setInputs(Models models, const PanePlane& plane, double opacity)
{
    // A null list becomes an empty one, so m_models can be dereferenced below.
    m_models = models ? std::move(models) : std::make_shared<const std::vector<scans::IOSContourModel>>();
    m_plane = plane;
    // Plane and opacity are stored before the key is compared, so a change of opacity alone
    // reaches the next paint without a new cut.
    m_opacity = opacity;
    const scans::Double3 c = array(plane.planeCenterMM);
    const scans::Double3 n = array(plane.nMM);
    std::optional<std::string> key = scans::contourCutKey(*m_models, c, n);
    if (key == m_key)
        return;
    cancel();
    m_key = std::move(key);
    if (!m_key)
        return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_running = cancelled;
    using Segments = decltype(scans::cutScanModels(*m_models, c, n, [] { return false; }));
    // The work captures its own share of the models, so a later setInputs() cannot free them while
    // they are being cut.
    desktop::runInBackground(
        "scan contours", this,
        [cancelled, models = m_models, c, n] {
            return scans::cutScanModels(*models, c, n, [&cancelled] { return cancelled->load(); });
        },
        [this, cancelled](desktop::BackgroundResult<Segments> segments) {
            // A worker may finish before it notices the flag, and its late result must not replace
            // the segments of a newer cut.
            if (cancelled->load() || m_running != cancelled)
                return;
            // Cleared before the signal, so listeners find isCutting() false.
            m_running.reset();
            // A cut that failed draws no contour rather than one of another plane.
            m_segments = segments ? std::move(*segments) : Segments{};
            emit segmentsChanged();
        });
}

void IOSContourOverlay::paint(QPainter& painter) const
{
    const PanePlane& p = m_plane;
    if (p.widthMM <= 0 || p.heightMM <= 0 || m_segments.empty())
        return;
    const QRectF& r = p.imageRect;
    QPainterPath path;
    const auto fraction = [&p](const core::Vec3& point, const core::Vec3& axis, double extent) {
        // Gives 0 at one edge of the pane, 0.5 at its centre and 1 at the other edge: 25 mm along
        // the axis of a 100 mm pane is 0.75.
        return axis.dot(point - p.planeCenterMM) / extent + 0.5;
    };
    for (const scans::ContourSegment& s : m_segments) {
        const core::Vec3 a = vec(s.start);
        const core::Vec3 b = vec(s.end);
        const double xa = fraction(a, p.uMM, p.widthMM), xb = fraction(b, p.uMM, p.widthMM);
        // A segment with one end too far out is dropped whole, not clipped: an end at 1.15 is 0.65
        // from the centre.
        if (std::max(std::fabs(xa - 0.5), std::fabs(xb - 0.5)) > 0.6)
            continue;
        const double ya = fraction(a, p.vMM, p.heightMM), yb = fraction(b, p.vMM, p.heightMM);
        if (std::max(std::fabs(ya - 0.5), std::fabs(yb - 0.5)) > 0.6)
            continue;
        path.moveTo(r.left() + xa * r.width(), r.top() + ya * r.height());
        path.lineTo(r.left() + xb * r.width(), r.top() + yb * r.height());
    }
    QColor color = lineColor();
    color.setAlphaF(static_cast<float>(std::clamp(m_opacity, 0.0, 1.0)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

} // namespace quor::workspace
