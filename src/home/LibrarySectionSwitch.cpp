// SPDX-License-Identifier: LicenseRef-Quor
#include "home/LibrarySectionSwitch.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace quor::home {

namespace {

// Draws a two-segment switch and handles clicks on it. The geometry starts from segmentWidth(),
// which measures the title and count in the fonts the painting uses; segmentRect() places the
// segments from it, and both painting and hit testing use that rectangle, so what is drawn and
// what is clicked agree. A click goes through setSection(), which stores the choice, repaints and
// signals. setCounts() can change the widths and so asks for a new layout.
constexpr int padding = 4;
constexpr int spacing = 2;
constexpr int segmentHeight = 28;
constexpr int segmentMargin = 12;
constexpr int labelSpacing = 6;

QFont titleFont() { return ui::uiFont(13, QFont::Medium); }
QFont countFont() { return ui::uiFont(11, QFont::Normal, true); }

// Index into m_counts; it must match the order {ct, scans} that setCounts() stores.
std::size_t slot(LibrarySection section) { return section == LibrarySection::ct ? 0 : 1; }

} // namespace

QString sectionTitle(LibrarySection section)
{
    return section == LibrarySection::ct ? QStringLiteral("КТ") : QStringLiteral("Сканы");
}

LibrarySectionSwitch::LibrarySectionSwitch(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void LibrarySectionSwitch::setSection(LibrarySection section)
{
    // Choosing the current section again emits nothing, so a slot that calls back with the same
    // section cannot loop.
    if (section == m_section)
        return;
    // Stored before the signal, so a slot that reads section() gets the new value.
    m_section = section;
    update();
    emit sectionChanged(section);
}

void LibrarySectionSwitch::setCounts(std::size_t ct, std::size_t scans)
{
    if (m_counts == std::array<std::size_t, 2>{ct, scans})
        return;
    m_counts = {ct, scans};
    // The size policy is fixed, so a count gaining a digit, such as 9 to 10, needs the layout to
    // read sizeHint() again.
    updateGeometry();
    update();
}

int LibrarySectionSwitch::segmentWidth(LibrarySection section) const
{
    const int title = QFontMetrics(titleFont()).horizontalAdvance(sectionTitle(section));
    const int count = QFontMetrics(countFont()).horizontalAdvance(QString::number(m_counts[slot(section)]));
    return segmentMargin + title + labelSpacing + count + segmentMargin;
}

QRect LibrarySectionSwitch::segmentRect(LibrarySection section) const
{
    const int ctWidth = segmentWidth(LibrarySection::ct);
    if (section == LibrarySection::ct)
        return {padding, padding, ctWidth, segmentHeight};
    // With a CT segment 60 wide, the scans segment starts at 4 + 60 + 2 = 66.
    return {padding + ctWidth + spacing, padding, segmentWidth(LibrarySection::scans), segmentHeight};
}

QSize LibrarySectionSwitch::sizeHint() const
{
    return {2 * padding + segmentWidth(LibrarySection::ct) + spacing + segmentWidth(LibrarySection::scans),
            2 * padding + segmentHeight};
}

void LibrarySectionSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(plate, ui::Palette::white(0.05));
    painter.strokePath(plate, QPen(ui::Palette::white(0.12), 1));
    for (const LibrarySection section : {LibrarySection::ct, LibrarySection::scans}) {
        const QRectF box = segmentRect(section);
        const bool current = section == m_section;
        if (current) {
            QPainterPath capsule;
            capsule.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            painter.fillPath(capsule, ui::Palette::white(0.09));
            painter.strokePath(capsule, QPen(ui::Palette::white(0.12), 1));
        }
        // Title and count share one box, aligned to opposite ends; segmentWidth() leaves 6 between
        // them.
        const QRectF text = box.adjusted(segmentMargin, 0, -segmentMargin, 0);
        painter.setFont(titleFont());
        painter.setPen(current ? ui::Palette::quorText() : ui::Palette::quorTextSecondary());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, sectionTitle(section));
        painter.setFont(countFont());
        painter.setPen(ui::Palette::quorTextSecondary());
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_counts[slot(section)]));
    }
}

void LibrarySectionSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // The two rectangles do not overlap, and a release in the gap between them or in the padding
    // selects nothing.
    for (const LibrarySection section : {LibrarySection::ct, LibrarySection::scans})
        if (segmentRect(section).contains(event->position().toPoint()))
            setSection(section);
}

} // namespace quor::home
