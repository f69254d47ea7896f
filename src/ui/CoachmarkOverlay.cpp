// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/CoachmarkOverlay.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Glyphs.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/Symbols.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace quor::ui {

namespace {

// Runs a tour over a parent widget: controls carry their target in a dynamic property, their
// frames are collected into a map, and coachGeometry turns the current step's frame into a cut-out
// and a bubble position. Changes of step, anchors or size go through refresh, which fills the
// bubble, measures it and moves it by two tweens. paintEvent works the geometry out afresh, so the
// ring is taken from the controls at each repaint while the bubble gets a new target only in
// refresh. The tour ends with the finished signal; the overlay does not hide or delete itself.
const char* const kTargetProperty = "quorCoachTarget";

QLabel* label(const QFont& font, const QColor& colour)
{
    auto* text = new QLabel;
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, colour);
    text->setPalette(palette);
    return text;
}

/// The bubble's 38 pt icon tile: a symbol, or the implant glyph for the implant step.
class StepTile : public QWidget {
public:
    StepTile() { setFixedSize(38, 38); }
    // Keeps its own copy of the step and repaints. The name hides QWidget::show() in this class,
    // so refresh casts m_tile back to StepTile to reach it.
    void show(const CoachStep& step)
    {
        m_step = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-wide border on pixels: the 38-wide box runs from 0.5
        // to 37.5, so the stroke is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.fillPath(roundedRect(box, 9), Palette::withOpacity(Palette::quorAccent(), 0.15));
        painter.setPen(QPen(Palette::withOpacity(Palette::quorAccent(), 0.35), 1));
        painter.drawPath(roundedRect(box, 9));
        if (m_step.target == CoachTarget::implant)
            paintImplantGlyph(painter, QRectF(11, 9, 16, 20), 1.3, Palette::quorAccent());
        else
            Symbols::paint(painter, QRectF(rect()), m_step.icon, 17, Palette::quorAccent(), QFont::DemiBold);
    }

private:
    // A placeholder: the overlay's constructor ends in refresh, which gives the tile a real step
    // before it is painted.
    CoachStep m_step{CoachTarget::pan, {}, {}, {}};
};

} // namespace

void coachAnchor(QWidget* control, CoachTarget target)
{
    // Stored as an int for toInt() in collectCoachAnchors. The first target, pan, is 0, so an
    // untagged control is told apart by an invalid variant and not by the value.
    control->setProperty(kTargetProperty, static_cast<int>(target));
}

QHash<CoachTarget, QRectF> collectCoachAnchors(const QWidget* root)
{
    QHash<CoachTarget, QRectF> anchors;
    const auto widgets = root->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        const QVariant tag = widget->property(kTargetProperty);
        // isVisibleTo asks only about the widgets below root, so frames can be collected while
        // root itself is not shown yet, and a control in a hidden panel is left out.
        if (!tag.isValid() || !widget->isVisibleTo(root))
            continue;
        anchors.insert(static_cast<CoachTarget>(tag.toInt()),
                       QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size())));
    }
    return anchors;
}

CoachGeometry coachGeometry(std::optional<QRectF> anchor, double width, double height, int index, int stepCount,
                            double bubbleWidth)
{
    CoachGeometry geometry;
    if (anchor) {
        const QRectF& r = *anchor;
        const bool usable = r.width() > 1 && r.height() > 1 && r.left() > -200 && r.right() < width + 200 &&
                            r.top() >= 0 && r.bottom() <= height;
        if (usable) {
            QRectF c = r;
            // moveTop keeps the height and setHeight keeps the top. A frame at top 0 and 20 tall
            // becomes 2 to 30, then -3 to 35 once grown, and the bubble starts at 59.
            c.moveTop(std::max(r.top(), 2.0));
            c.setHeight(std::max(r.height(), 28.0));
            geometry.cutout = c.adjusted(-5, -5, 5, 5);
        }
    }
    double cx = 0, y = 0;
    if (geometry.cutout) {
        cx = geometry.cutout->center().x();
        y = geometry.cutout->bottom() + 24;
    } else {
        // A single step would divide by zero, so d is 1 for it. With 5 steps on a width of 1000, d
        // is 4 and steps 0, 2 and 4 aim at 120, 430 and 740; the next line keeps the aim 70 from
        // either side.
        const double d = stepCount < 2 ? 1.0 : stepCount - 1.0;
        cx = std::min(width - 70, std::max(70.0, width * (index * 0.62 / d + 0.12)));
        y = 30;
    }
    // Centres the bubble on cx, then keeps it 12 from the sides. With a width of 1000, a bubble of
    // 320 and cx at 950, the centred 790 is cut to 668, while bubbleCentreX stays 950. The right
    // limit is applied last and wins when both cannot hold.
    const double x = std::min(width - bubbleWidth - 12, std::max(12.0, cx - bubbleWidth / 2));
    geometry.bubbleCentreX = cx;
    geometry.bubbleTopLeft = {x, y};
    return geometry;
}

CoachmarkOverlay::CoachmarkOverlay(QList<CoachStep> steps, double bubbleWidth, QWidget* parent)
    : QWidget(parent), m_steps(std::move(steps)), m_bubbleWidth(bubbleWidth), m_bubble(new QuorGlass(14, QuorGlassWeight::large, this))
{
    Q_ASSERT(!m_steps.isEmpty());
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(m_bubble);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile = new StepTile;
    m_tile = tile;
    header->addWidget(tile);
    m_title = label(uiFont(16, QFont::DemiBold), Palette::quorText());
    header->addWidget(m_title, 1);
    column->addLayout(header);
    m_text = label(uiFont(13), Palette::quorTextSecondary());
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_counter = label(uiFont(12, QFont::Normal, true), Palette::quorTextSecondary());
    footer->addWidget(m_counter);
    footer->addStretch(1);
    auto* skip = new QuorLinkButton(QStringLiteral("Пропустить"), true);
    connect(skip, &QuorControl::clicked, this, &CoachmarkOverlay::finished);
    footer->addWidget(skip);
    m_next = new QuorButton(QStringLiteral("Далее"), QuorButtonKind::primary);
    m_next->setCompact(true);
    connect(m_next, &QuorControl::clicked, this, &CoachmarkOverlay::advance);
    footer->addWidget(m_next);
    column->addLayout(footer);
    m_bubble->setFixedWidth(static_cast<int>(bubbleWidth));
    // Either tween moves the bubble using both present values, so a change in one coordinate does
    // not lose the other.
    auto move = [this] { m_bubble->move(QPointF(m_bubbleX.value(), m_bubbleY.value()).toPoint()); };
    connect(&m_bubbleX, &Tween::changed, this, move);
    connect(&m_bubbleY, &Tween::changed, this, move);
    if (parent) {
        setGeometry(parent->rect());
        // A child widget is not resized along with its parent, so the filter is what keeps the
        // overlay covering it.
        parent->installEventFilter(this);
    }
    raise();
    // Must come after the tile, labels and button are made, because refresh writes to all of them.
    refresh(false);
}

const CoachStep& CoachmarkOverlay::currentStep() const
{
    // setIndex stores the index as given, so the clamp keeps at() in range: with 5 steps, 9 reads
    // step 4 and -1 reads step 0. An empty list has no valid answer, hence the constructor's
    // assertion.
    return m_steps.at(std::clamp(m_index, 0, static_cast<int>(m_steps.size()) - 1));
}

void CoachmarkOverlay::setIndex(int index)
{
    // The early return also ends the loop when a listener of indexChanged writes the same index
    // back.
    if (m_index == index)
        return;
    m_index = index;
    refresh(true);
    emit indexChanged(index);
}

void CoachmarkOverlay::setAnchors(QHash<CoachTarget, QRectF> anchors)
{
    // From here on the tagged controls are no longer collected. An empty map counts as set too and
    // means that no step has a cut-out.
    m_fixedAnchors = std::move(anchors);
    refresh(false);
}

QHash<CoachTarget, QRectF> CoachmarkOverlay::anchors() const
{
    if (m_fixedAnchors)
        return *m_fixedAnchors;
    if (!parentWidget())
        return {};
    QHash<CoachTarget, QRectF> found = collectCoachAnchors(parentWidget());
    // The parent's coordinates are the overlay's, shifted by its position.
    for (auto it = found.begin(); it != found.end(); ++it)
        it.value().translate(-QPointF(pos()));
    return found;
}

CoachGeometry CoachmarkOverlay::geometryNow() const
{
    const auto all = anchors();
    const auto found = all.constFind(currentStep().target);
    // A target without a frame is no error: coachGeometry then gives no cut-out and places the
    // bubble near the top.
    const std::optional<QRectF> anchor = found == all.cend() ? std::nullopt : std::optional<QRectF>(*found);
    return coachGeometry(anchor, width(), height(), m_index, static_cast<int>(m_steps.size()), m_bubbleWidth);
}

QString CoachmarkOverlay::counterText() const
{
    return QString::number(m_index + 1) + QLatin1Char('/') + QString::number(m_steps.size());
}

QString CoachmarkOverlay::primaryTitle() const
{
    // The same test as in advance, so the button's title and its effect agree: with 5 steps, index
    // 3 still reads "Далее" and index 4 reads "Готово".
    return m_index < m_steps.size() - 1 ? QStringLiteral("Далее") : QStringLiteral("Готово");
}

void CoachmarkOverlay::advance()
{
    if (m_index < m_steps.size() - 1)
        setIndex(m_index + 1);
    else
        emit finished();
}

void CoachmarkOverlay::refresh(bool animated)
{
    const CoachStep& step = currentStep();
    static_cast<StepTile*>(m_tile)->show(step);
    m_title->setText(step.title);
    m_text->setText(step.text);
    m_counter->setText(counterText());
    m_next->setTitle(primaryTitle());
    // The width is fixed in the constructor, so this fits the height to the wrapped text and has
    // to follow the setText calls.
    m_bubble->adjustSize();
    const QPointF target = geometryNow().bubbleTopLeft;
    const Curve curve = animated ? Curve::easeInOut(0.25) : Curve::easeInOut(0);
    m_bubbleX.animateTo(target.x(), curve);
    m_bubbleY.animateTo(target.y(), curve);
    // Places the bubble from the tweens' present values at once, without relying on a changed
    // signal.
    m_bubble->move(QPointF(m_bubbleX.value(), m_bubbleY.value()).toPoint());
    update();
}

void CoachmarkOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CoachGeometry geometry = geometryNow();
    QPainterPath dim;
    // A point in the cut-out lies inside two outlines, which the odd-even rule counts as outside,
    // so one fill dims everything but the hole.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    if (geometry.cutout)
        dim.addPath(roundedRect(*geometry.cutout, 10));
    painter.fillPath(dim, QColor(0, 0, 0, 179));
    if (!geometry.cutout)
        return;
    // The accent ring with its glow (a shadow of the accent, radius 8).
    for (int i = 8; i >= 1; i -= 1) {
        // Wide faint strokes go first and narrower, stronger ones over them: i = 8 is 10 wide at
        // opacity 0.012, i = 1 is 3 wide at 0.096, so the glow thickens towards the ring.
        painter.setPen(QPen(Palette::withOpacity(Palette::quorAccent(), 0.8 * 0.12 * (9 - i) / 8.0), 2 + i));
        painter.drawPath(roundedRect(*geometry.cutout, 9));
    }
    painter.setPen(QPen(Palette::quorAccent(), 2));
    painter.drawPath(roundedRect(*geometry.cutout, 9));
}

void CoachmarkOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        advance();
    // Accepted for every button, so a right or middle press does not pass on to the parent widget
    // either.
    event->accept();
}

void CoachmarkOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh(false);
}

bool CoachmarkOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // This filter runs before the parent's own resize handler, which places the tagged
        // controls for the new size (the toolbar is centred again): the card placed now
        // would stay where its control was, away from the ring drawn later, after every
        // maximise and restore. It is placed again once the parent has laid itself out.
        QMetaObject::invokeMethod(this, [this] { refresh(false); }, Qt::QueuedConnection);
    }
    // Lets the parent handle its own resize, which the queued refresh above depends on.
    return false;
}

} // namespace quor::ui
