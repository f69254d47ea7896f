// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorSegmented.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

namespace quor::ui {

namespace {
// Draws a row of text segments and turns a left click into a change of selection. segmentRect is
// the shared source of geometry for painting, hit testing and the tooltip children, so these
// cannot drift apart. A mouse release goes through segmentAt to pressSegment, which stores the
// value and emits both signals, while setSelection stores it silently. The tooltip children match
// the options by index, which holds because the options are fixed at construction.
constexpr double kInset = 4;
constexpr double kSpacing = 2;
} // namespace

QuorSegmented::QuorSegmented(QList<Option> options, QVariant selection, Style style, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_selection(std::move(selection)), m_style(style)
{
    // Without tracking, moves arrive only while a button is down and the hovered segment would go
    // stale.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(m_style.fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_style.floating)
        applyGlassShadow(this, QuorGlassWeight::medium);
    // One transparent child per segment carries that segment's tooltip.
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        auto* area = new QWidget(this);
        // The area has to receive the pointer for its tooltip. QWidget ignores mouse events it
        // does not handle, so Qt passes them on to the picker, in the picker's coordinates.
        area->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        area->setMouseTracking(true);
        m_hitAreas.append(area);
        hoverTooltip(area, helpFor(static_cast<int>(i)), false);
    }
}

void QuorSegmented::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    update();
}

void QuorSegmented::setOptionHelp(const QHash<QString, QString>& helpByValue)
{
    m_help = helpByValue;
    // The help of any segment may have changed, including back to its title, so each area is given
    // its text again.
    for (qsizetype i = 0; i < m_hitAreas.size(); ++i)
        hoverTooltip(m_hitAreas[i], helpFor(static_cast<int>(i)), false);
}

QString QuorSegmented::helpFor(int index) const
{
    const Option& option = m_options.at(index);
    // The lookup uses the value's string form, so values that convert to the same string share one
    // entry.
    return m_help.value(option.value.toString(), option.title);
}

void QuorSegmented::pressSegment(int index)
{
    // A click in a gap or on the border arrives here as -1.
    if (index < 0 || index >= m_options.size())
        return;
    const QVariant& value = m_options.at(index).value;
    if (value == m_selection)
        return;
    // Stored before the signals, so a slot that reads selection() sees the new value, and one that
    // calls setSelection with it returns early.
    m_selection = value;
    emit selectionChanged(value);
    emit changed();
    update();
}

double QuorSegmented::idealSegmentWidth(int index) const
{
    // Measured with the font that paintEvent uses and rounded up, so the title fits: a 31.2 wide
    // title with padding 10 gives 52.
    return std::ceil(QFontMetricsF(uiFont(m_style.font, QFont::Medium)).horizontalAdvance(m_options.at(index).title) +
                     2 * m_style.hPad);
}

QSize QuorSegmented::sizeHint() const
{
    double width = 2 * kInset;
    // Segments of 52, 40 and 60 give 8 + 152 + 4 = 164, with spacing only between neighbours.
    for (qsizetype i = 0; i < m_options.size(); ++i)
        width += idealSegmentWidth(static_cast<int>(i)) + (i > 0 ? kSpacing : 0);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(m_style.height + 2 * kInset))};
}

QSize QuorSegmented::minimumSizeHint() const
{
    // With fill the segments may be squeezed, so only the border width is demanded; the height
    // stays fixed.
    return m_style.fill ? QSize(static_cast<int>(2 * kInset), sizeHint().height()) : sizeHint();
}

QRectF QuorSegmented::segmentRect(int index) const
{
    const auto count = m_options.size();
    double x = kInset;
    if (m_style.fill) {
        // Equal shares of what border and gaps leave: at width 312, three segments get 100 each
        // and the last starts at 208.
        const double each = (width() - 2 * kInset - kSpacing * static_cast<double>(count - 1)) / static_cast<double>(count);
        return {kInset + index * (each + kSpacing), kInset, each, m_style.height};
    }
    for (int i = 0; i < index; ++i)
        x += idealSegmentWidth(i) + kSpacing;
    return {x, kInset, idealSegmentWidth(index), m_style.height};
}

int QuorSegmented::segmentAt(QPointF point) const
{
    for (qsizetype i = 0; i < m_options.size(); ++i)
        if (segmentRect(static_cast<int>(i)).contains(point))
            return static_cast<int>(i);
    return -1;
}

void QuorSegmented::paintEvent(QPaintEvent*)
{
    // Refreshed with each paint, so the areas follow a resize. toAlignedRect rounds outwards and
    // covers fractional segments whole.
    for (qsizetype i = 0; i < m_hitAreas.size(); ++i)
        m_hitAreas[i]->setGeometry(segmentRect(static_cast<int>(i)).toAlignedRect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    if (m_style.floating) {
        paintGlass(painter, track, 14, glassLook(QuorGlassWeight::medium));
    } else {
        painter.fillPath(roundedRect(track, 14), Palette::quorFillSubtle());
        painter.setPen(QPen(Palette::quorStroke(), 1));
        // Inset by half the pen width, with the radius reduced to match, so the stroke stays
        // inside the widget.
        painter.drawPath(roundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
    }
    painter.setFont(uiFont(m_style.font, QFont::Medium));
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const QRectF segment = segmentRect(static_cast<int>(i));
        // A selection that equals no option's value leaves all segments unmarked.
        const bool selected = m_options.at(i).value == m_selection;
        if (selected) {
            const QRectF plate = segment.adjusted(0.5, 0.5, -0.5, -0.5);
            painter.fillPath(roundedRect(plate, 10), Palette::quorFill());
            painter.setPen(QPen(Palette::quorStroke(), 1));
            painter.drawPath(roundedRect(plate, 10));
        }
        painter.setPen(selected ? Palette::quorText() : Palette::quorTextSecondary());
        painter.drawText(segment, Qt::AlignCenter, m_options.at(i).title);
    }
}

void QuorSegmented::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored, so they travel on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void QuorSegmented::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        pressSegment(segmentAt(event->position()));
}

void QuorSegmented::mouseMoveEvent(QMouseEvent* event)
{
    m_hovered = segmentAt(event->position());
}

void QuorSegmented::leaveEvent(QEvent*)
{
    m_hovered = -1;
}

} // namespace quor::ui
