// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorStatus.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorAIBadge.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::ui {

namespace {

// Draws the small views that show a state or a value: notes, pills, captions, separator lines and
// rich-text readouts. Each widget measures its content in sizeHint() and repeats the same insets
// and fonts in paintEvent(), so a change to one side must be made in the other. A setter whose
// value changes the size calls updateGeometry() before update(), while one that changes only a
// colour just repaints. statusColour() is the shared source of the dot colour for the note and the
// pill.
QRectF wrappedText(const QFont& font, const QString& text, double width)
{
    // The floor of 1 keeps the rectangle valid when the caller has subtracted an inset from a very
    // small width: a 10 pt note asks for 10 - 16 = -6 and measures at 1. The height of 1e6 is just
    // room for the lines to run down.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text);
}

QString colourName(const QColor& colour)
{
    // Red, green and blue go out as integers 0 to 255 but alpha as a fraction with three decimals,
    // so white at alpha 128 becomes rgba(255,255,255,0.502).
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

} // namespace

QColor statusColour(QuorStatus status)
{
    switch (status) {
    case QuorStatus::good:
        return Palette::quorSuccess();
    case QuorStatus::warn:
        return Palette::quorWarning();
    case QuorStatus::danger:
        return Palette::quorDanger();
    case QuorStatus::unknown:
        // Leaves the switch for the neutral colour below, which also catches a value outside the
        // enumerators.
        break;
    }
    return Palette::quorNeutral();
}

QuorStatusNote::QuorStatusNote(QuorStatus status, QString text, double size, QWidget* parent)
    : QWidget(parent), m_status(status), m_text(std::move(text)), m_size(size)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Reads the member because the parameter has already been moved from.
    setAccessibleName(m_text);
}

void QuorStatusNote::setStatus(QuorStatus status)
{
    m_status = status;
    // The status changes only the dot's colour, so a repaint is enough and no new layout is
    // requested.
    update();
}

void QuorStatusNote::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int QuorStatusNote::heightForWidth(int width) const
{
    // A layout asks with the width it has to give, but a note with a maximum width is never
    // laid out wider: its text wraps at that maximum and needs the lines of that width.
    width = std::min(width, maximumWidth());
    // The 16 is the 8 pt dot plus an 8 pt gap and must match the text offset in paintEvent().
    // Offered 200 with a maximum width of 150, the text wraps at 134. Rounding up keeps the last
    // line from losing a fraction of a point.
    return static_cast<int>(std::ceil(wrappedText(uiFont(m_size), m_text, width - 16).height()));
}

QSize QuorStatusNote::sizeHint() const
{
    // A width of 1e5 is practically unlimited, so this measures the text with no wrapping except
    // at its own line breaks.
    const QRectF one = wrappedText(uiFont(m_size), m_text, 1e5);
    // Text 300.2 wide asks for 317; with a maximum width of 250 the hint is 250 and the height is
    // taken for that width, so both halves of the hint agree.
    const int width = std::min(static_cast<int>(std::ceil(one.width() + 16)), maximumWidth());
    return {width, heightForWidth(width)};
}

void QuorStatusNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = uiFont(m_size);
    const QFontMetricsF metrics(font);
    // The dot rests on the first line's baseline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColour(m_status));
    // With an ascent of 13 the circle spans y 5 to 13, however many lines follow.
    painter.drawEllipse(QRectF(0, metrics.ascent() - 8, 8, 8));
    painter.setFont(font);
    painter.setPen(Palette::quorText());
    painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
}

QuorStatusRow::QuorStatusRow(QuorStatus status, const QString& text, QWidget* parent)
    : QWidget(parent), m_note(new QuorStatusNote(status, text, 12))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    // The note is created without a parent; adding it to the layout makes it a child of the row,
    // which then owns it.
    layout->addWidget(m_note);
    applyGlassShadow(this, QuorGlassWeight::small);
}

void QuorStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), 14, glassLook(QuorGlassWeight::small));
}

// Turns the status into an icon painter and delegates, so painting knows just one kind of icon.
// The status is captured by value and stays fixed for the life of the pill, while its colour is
// looked up at each paint. The icon width of 8 equals the dot's diameter.
QuorReading::QuorReading(QuorStatus status, QString text, bool ai, QWidget* parent)
    : QuorReading(
          [status](QPainter& painter, const QRectF& box) {
              painter.setPen(Qt::NoPen);
              painter.setBrush(statusColour(status));
              painter.drawEllipse(QRectF(box.center().x() - 4, box.center().y() - 4, 8, 8));
          },
          8, std::move(text), ai, parent)
{
}

QuorReading::QuorReading(IconPainter icon, double iconWidth, QString text, bool ai, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_iconWidth(iconWidth), m_text(std::move(text)), m_ai(ai)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuorReading::setText(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

QSize QuorReading::sizeHint() const
{
    // Left inset, icon, gap, text, right inset: a dot and 50 pt of text give 8 + 8 + 6 + 50 + 8 =
    // 80. paintEvent() places its parts by the same sums.
    double width = 8 + m_iconWidth + 6 + QFontMetricsF(uiFont(12, QFont::Medium)).horizontalAdvance(m_text) + 8;
    if (m_ai)
        width += 6 + QuorAIBadge::badgeSize().width();
    return {static_cast<int>(std::ceil(width)), 24};
}

void QuorReading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point inwards puts the centre of the 1 pt border on the middle of the edge pixels, so
    // the line is sharp and not cut off.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(plate, 9), Palette::quorFillSubtle());
    painter.setPen(QPen(Palette::quorStroke(), 1));
    painter.drawPath(roundedRect(plate, 9));
    // The painter is handed over without save() and restore(), so the icon must leave transform
    // and clipping as it found them. Font and pen are set afterwards and may be changed freely. An
    // empty function would throw std::bad_function_call here.
    m_icon(painter, QRectF(8, 0, m_iconWidth, height()));
    const QFont font = uiFont(12, QFont::Medium);
    const double x = 8 + m_iconWidth + 6;
    const double textWidth = QFontMetricsF(font).horizontalAdvance(m_text);
    painter.setFont(font);
    painter.setPen(Palette::quorText());
    // The extra point keeps rounding from clipping the last glyph.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_ai)
        QuorAIBadge::paint(painter, QPointF(x + textWidth + 6, 4));
}

QuorSectionLabel::QuorSectionLabel(const QString& text, bool onGlass, QWidget* parent)
    : QWidget(parent), m_shown(text.toUpper()), m_onGlass(onGlass)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Assistive tools get the text in the caller's own case, not the upper-case form that is
    // painted.
    setAccessibleName(text);
}

void QuorSectionLabel::setText(const QString& text)
{
    if (m_shown == text.toUpper())
        return;
    m_shown = text.toUpper();
    setAccessibleName(text);
    updateGeometry();
    update();
}

QColor QuorSectionLabel::colour() const
{
    return m_onGlass ? Palette::quorTextSecondary() : Palette::quorTextQuaternary();
}

// Shared by sizeHint() and paintEvent(), since the letter spacing widens the text and must be part
// of the measurement too.
static QFont sectionFont()
{
    QFont font = uiFont(11, QFont::DemiBold, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return font;
}

QSize QuorSectionLabel::sizeHint() const
{
    const QFontMetricsF metrics(sectionFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_shown))), static_cast<int>(std::ceil(metrics.height()))};
}

void QuorSectionLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(sectionFont());
    painter.setPen(colour());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, m_shown);
}

QuorHairline::QuorHairline(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuorHairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::quorDivider());
}

QString readoutText(const QString& value, const QString& unit, double size)
{
    const QString unitPart = unit == QStringLiteral("°") ? unit : QStringLiteral(" ") + unit;
    const QString mono = uiFont(size, QFont::Normal, true).family();
    // Each arg() call fills the lowest-numbered placeholder left, so the calls must stay in number
    // order; %1 occurs twice and is filled by one call.
    return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; color:%3\">%4</span>"
                          "<span style=\"font-family:'%1'; font-size:%5px; color:%6\">%7</span>")
        .arg(mono)
        .arg(size)
        .arg(colourName(Palette::quorText()))
        .arg(value.toHtmlEscaped())
        .arg(std::max(size - 1, 11.0))
        .arg(colourName(Palette::quorTextSecondary()))
        .arg(unitPart.toHtmlEscaped());
}

} // namespace quor::ui
