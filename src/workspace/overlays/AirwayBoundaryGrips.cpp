// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/AirwayBoundaryGrips.h"

#include "ui/FrameTicker.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "workspace/overlays/AirwayOverlay.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <cmath>

namespace quor::workspace {
namespace {

// Lets the user drag the airway's two boundaries by small capsules on a transparent layer. A
// grip's mouse moves only record the latest position; the frame ticker flushes it to the layer,
// which maps it through its current plane and calls the drag handler. Grips do not move
// themselves: they follow when setGeometryOf brings the new profile. After each placement the
// widget mask is rebuilt, since it decides where the layer takes the pointer.
constexpr QSize kGripSize(30, 16);

/// One grip: draws the capsule and turns a drag of at least 1 point into callbacks, at
/// most one per display frame (the latest pointer position), and the last one on release.
class Grip : public QWidget {
public:
    Grip(QWidget* parent, bool isUpper, std::function<void(const QPointF&)> onMove)
        : QWidget(parent), m_onMove(std::move(onMove)), m_ticker(this)
    {
        setFixedSize(kGripSize);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(isUpper ? QStringLiteral("Верхняя граница") : QStringLiteral("Нижняя граница"));
        ui::hoverTooltip(this, isUpper ? QStringLiteral("Верхняя граница дыхательных путей — потяните")
                                       : QStringLiteral("Нижняя граница дыхательных путей — потяните"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setBrush(ui::Palette::withOpacity(ui::Palette::quorGlassBase(), 0.85));
        painter.setPen(overlay::pen(ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.9), 1.5));
        painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
        ui::Symbols::paint(painter, QRectF(rect()), QStringLiteral("arrow.up.and.down"), 9, ui::Palette::quorText(),
                           QFont::Bold);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Window coordinates, because the grip itself is moved under the pointer during a drag and
        // local ones would shift with it.
        m_pressAt = event->scenePosition();
        m_dragging = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPointF delta = event->scenePosition() - m_pressAt;
        // The threshold counts only until the drag begins: a move of (0.6, 0.6) is about 0.85 and
        // is ignored, (0.8, 0.8) is about 1.13 and starts it. After that, moving back to the press
        // point is reported too.
        if (!m_dragging && std::hypot(delta.x(), delta.y()) < 1)
            return;
        m_dragging = true;
        // The pointer in the grips layer's coordinates, handed on at the next frame.
        m_pending = parentWidget()->mapFromGlobal(event->globalPosition());
        if (!m_ticker.isRunning())
            m_ticker.start([this](float) { flush(); });
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        // Flushed before the ticker stops, or the last position would be lost. A plain click has
        // nothing pending and reports nothing.
        flush();
        m_ticker.stop();
        m_dragging = false;
    }

private:
    void flush()
    {
        if (!m_pending) {
            m_ticker.stop(); // a frame without movement: the drag rests
            return;
        }
        const QPointF at = *m_pending;
        // Cleared before the callback, so a position arriving while it runs is kept for the next
        // frame.
        m_pending.reset();
        m_onMove(at);
    }

    std::function<void(const QPointF&)> m_onMove;
    ui::FrameTicker m_ticker;
    QPointF m_pressAt;
    std::optional<QPointF> m_pending;
    bool m_dragging = false;
};

} // namespace

AirwayBoundaryGrips::AirwayBoundaryGrips(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (bool isUpper : {true, false}) {
        QWidget* grip = new Grip(this, isUpper, [this, isUpper](const QPointF& at) {
            if (m_onDrag && m_plane.isDrawable())
                m_onDrag(isUpper, m_plane.pointMM(at));
        });
        grip->hide(); // until a profile places it
        m_grips[isUpper ? 0 : 1] = grip;
    }
    layoutGrips();
}

void AirwayBoundaryGrips::setGeometryOf(const anatomy::AirwayAnalysis::Profile& profile, const PanePlane& plane)
{
    m_plane = plane;
    // Same order as m_grips: upper first, then lower.
    const std::array<int, 2> bins{profile.top, profile.bottom};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto anchor = plane.isDrawable() ? AirwayOverlay::labelAnchor(bins[i], profile, plane) : std::nullopt;
        QWidget* grip = m_grips[i];
        grip->setVisible(anchor.has_value());
        // Centres the grip on its anchor: an anchor at (100, 50) puts the top left corner at (85,
        // 42).
        if (anchor)
            grip->move(QPointF(*anchor - QPointF(kGripSize.width() / 2.0, kGripSize.height() / 2.0)).toPoint());
    }
    layoutGrips();
}

void AirwayBoundaryGrips::layoutGrips()
{
    // Only the grips take the pointer; everywhere else it reaches the pane below.
    QRegion region;
    // isHidden looks at the grip's own state; isVisible would also be false while the layer itself
    // is not shown yet.
    for (QWidget* grip : m_grips)
        if (!grip->isHidden())
            region += grip->geometry();
    // Qt treats an empty mask as no mask, and the layer would then take the pointer over the whole
    // pane. One pixel outside the layer keeps it passable.
    if (region.isEmpty())
        region = QRegion(-1, -1, 1, 1);
    setMask(region);
}

QRect AirwayBoundaryGrips::gripRect(bool isUpper) const
{
    QWidget* g = grip(isUpper);
    return g->isHidden() ? QRect() : g->geometry();
}

QWidget* AirwayBoundaryGrips::grip(bool isUpper) const { return m_grips[isUpper ? 0 : 1]; }

} // namespace quor::workspace
