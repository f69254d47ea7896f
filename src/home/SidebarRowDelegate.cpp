// SPDX-License-Identifier: LicenseRef-Quor
#include "home/SidebarRowDelegate.h"

#include "home/NameHighlight.h"
#include "home/SidebarListModel.h"
#include "ui/Accessibility.h"
#include "ui/Fonts.h"
#include "ui/Motion.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace quor::home {

namespace {

// Every row sits 4 pt in from the list's sides; its content is inset further
// by kind, and the selection rail stands at the kind's own indent.
constexpr double chromeInset = 4;
constexpr double chevronWidth = 12;
constexpr double singleTile = 40;
constexpr double studyTile = 34;
constexpr double tileRadius = 9;

// The first three are distances from the background plate's edges to the content, the rail is the
// selection bar's distance from the plate's left edge. Twice the vertical inset is also what
// sizeHint() adds to each kind's content height, so the two must change together.
struct Insets {
    double left, right, vertical, rail;
};

// Child rows step to the right with their depth: 10 for a patient, 30 for a study, 58 for a
// series. For these three the rail stays 8 to the left of the content.
Insets insetsOf(SidebarRow::Kind kind)
{
    switch (kind) {
    case SidebarRow::Kind::patient: return {10, 10, 6, 2};
    case SidebarRow::Kind::study: return {30, 10, 5, 22};
    case SidebarRow::Kind::series: return {58, 10, 4, 50};
    default: return {10, 10, 7, 2};
    }
}

QFont nameFont()
{
    return ui::uiFont(14, QFont::DemiBold);
}

/// The monospaced 11 pt face of captions, counts and headers (equal-width digits).
QFont captionFont()
{
    return ui::uiFont(11, QFont::Normal, true);
}

double nameHeight()
{
    return QFontMetricsF(nameFont()).height();
}

double captionHeight()
{
    return QFontMetricsF(captionFont()).height();
}

QRectF background(const QRect& rect)
{
    return QRectF(rect).adjusted(chromeInset, 0, -chromeInset, 0);
}

// The area a row's text and tiles are laid out in. A patient row 300 wide starting at 0 has its
// plate from 4 to 296 and its content from 14 to 286. nameBox() and paint() both start from here,
// which keeps tooltips and drawing in agreement.
QRectF content(const SidebarRow& row, const QRect& rect)
{
    const Insets insets = insetsOf(row.kind);
    return background(rect).adjusted(insets.left, insets.vertical, -insets.right, -insets.vertical);
}

double textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Headers ignore the plate and its insets and fill the full width. The margins of 9 above and 6
// below are the ones sizeHint() adds to the caption height.
void paintHeader(QPainter& painter, const QRect& rect, const SidebarRow& row)
{
    painter.fillRect(rect, ui::Palette::white(0.05));
    QFont font = captionFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    painter.setFont(font);
    painter.setPen(ui::Palette::quorTextSecondary());
    const QRectF text = QRectF(rect).adjusted(12, 9, -12, -6);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row.title.toUpper());
    // Set again without the letter spacing, which is meant for the title only and would spread the
    // digits.
    painter.setFont(captionFont());
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, row.caption);
}

/// The row's background: the selection (with its rail) or the hover plate.
void paintChrome(QPainter& painter, const QRect& rect, const SidebarRow& row, QStyle::State state)
{
    const QRectF plate = background(rect);
    QPainterPath path;
    path.addRoundedRect(plate, 9, 9);
    // Selection is tested first, so a selected row under the pointer shows no hover plate on top.
    if (state & QStyle::State_Selected) {
        painter.fillPath(path, ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.14));
        QPainterPath rail;
        // The rail is 2 wide and stops 8 short of the plate at both ends: on a study row 44 high
        // it is 28 long.
        rail.addRoundedRect(QRectF(plate.left() + insetsOf(row.kind).rail, plate.top() + 8, 2, plate.height() - 16),
                            1, 1);
        painter.fillPath(rail, ui::Palette::quorAccent());
    } else if (state & QStyle::State_MouseOver) {
        painter.fillPath(path, ui::Palette::white(0.05));
    }
}

/// A study's square tile: its modality on black, rounded, with a faint outline.
void paintTile(QPainter& painter, const QRectF& tile, const dicom::DicomStudy& study)
{
    QPainterPath path;
    path.addRoundedRect(tile, tileRadius, tileRadius);
    painter.fillPath(path, Qt::black);
    painter.setFont(ui::uiFont(11, QFont::Medium, true));
    painter.setPen(ui::Palette::quorTextSecondary());
    painter.drawText(tile, Qt::AlignCenter, thumbnailLabel(study));
    painter.strokePath(path, QPen(ui::Palette::white(0.07), 1));
}

// Moves the origin to the chevron's centre so that the turn happens in place. An angle of 0 points
// right, 90 points down. The save and restore keep the rotation from reaching whatever is drawn
// next.
void paintChevron(QPainter& painter, double left, double centreY, double angle)
{
    painter.save();
    painter.translate(left + chevronWidth / 2, centreY);
    painter.rotate(angle);
    ui::Symbols::paint(painter, QRectF(-chevronWidth / 2, -chevronWidth / 2, chevronWidth, chevronWidth),
                       QStringLiteral("chevron.right"), 9, ui::Palette::quorTextSecondary(), QFont::DemiBold);
    painter.restore();
}

/// Date, description and count on one line; only the description gives way.
void paintSubtitle(QPainter& painter, const QRectF& box, const LibrarySubtitleParts& parts, const QColor& colour)
{
    const QFont font = captionFont();
    painter.setFont(font);
    painter.setPen(colour);
    const QString separator = QStringLiteral(" · ");
    // Runs along the line as the next free position; each part that is drawn pushes it on by its
    // measured width.
    double x = box.left();
    if (parts.date) {
        painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         *parts.date);
        x += textWidth(font, *parts.date);
    }
    // Each separator is carried by the part that follows it, so a missing date or description
    // leaves no stray dot at the start or between the others.
    const QString count = (parts.date || parts.description ? separator : QString()) + parts.count;
    const double countWidth = textWidth(font, count);
    if (parts.description) {
        const QString description = (parts.date ? separator : QString()) + *parts.description;
        // The count's width is set aside before the description is cut. In a box 200 wide with a
        // date of 60 and a count of 50, the description gets 90.
        const double room = std::max(0.0, box.right() - x - countWidth);
        const QString shown = QFontMetricsF(font).elidedText(description, Qt::ElideRight, room);
        painter.drawText(QRectF(x, box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += textWidth(font, shown);
    }
    // The count follows the text as shown, not the right edge, so after a short description it
    // stands close to it.
    painter.drawText(QRectF(x, box.top(), std::max(0.0, box.right() - x), box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, count);
}

// The number is drawn at the left, the slice phrase at the right, and the description fills what
// lies between, with gaps of 8 and 6. In a narrow row that room is clamped to 0 so the rectangle
// never gets a negative width. Selection brightens only the description.
void paintSeries(QPainter& painter, const QRectF& box, const SidebarRow& row, bool selected)
{
    const QFont font = captionFont();
    painter.setFont(font);
    const QString number = seriesNumberText(row.series->seriesNumber());
    painter.setPen(ui::Palette::quorTextSecondary());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, number);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, row.caption);
    const double left = box.left() + textWidth(font, number) + 8;
    const double right = box.right() - textWidth(font, row.caption) - 6;
    const QRectF description(left, box.top(), std::max(0.0, right - left), box.height());
    painter.setPen(selected ? ui::Palette::quorText() : ui::Palette::quorTextSecondary());
    painter.drawText(description, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(row.title, Qt::ElideRight, description.width()));
}

} // namespace

/// The name on one line, cut at its end, with the search term on an accent band.
void paintRowName(QPainter& painter, const QRectF& box, const QString& name, const QString& query)
{
    const QFont font = nameFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, box.width());
    // The range counts characters in the full name, while the text on screen may be cut, so it is
    // clamped to the visible part below.
    if (const std::optional<TextRange> range = highlightRange(name, query)) {
        // Only the part that is still shown gets a band.
        const qsizetype visible = shown == name ? name.size() : std::max<qsizetype>(0, shown.size() - 1);
        const qsizetype start = std::min(range->start, visible);
        const qsizetype end = std::min(range->start + range->length, visible);
        if (end > start) {
            const double left = metrics.horizontalAdvance(name.left(start));
            const double width = metrics.horizontalAdvance(name.mid(start, end - start));
            // Painted before the name, so the letters lie over the band.
            painter.fillRect(QRectF(box.left() + left, box.top(), width, box.height()),
                             ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.26));
        }
    }
    painter.setPen(ui::Palette::quorText());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// The one source for where a name lies: paint() draws into it and truncatedNameTip() measures
// against it. If either worked out its own box, tooltips would appear for names that are fully
// shown or be missing for cut ones.
QRect nameBox(const SidebarRow& row, const QRect& rect)
{
    const QRectF box = content(row, rect);
    const double height = nameHeight();
    if (row.kind == SidebarRow::Kind::single) {
        const double left = box.left() + singleTile + 9;
        // Centres the name and the caption below it as one block with a gap of 2, so the name
        // itself sits above the middle.
        const double top = box.center().y() - (height + 2 + captionHeight()) / 2;
        return QRectF(left, top, box.right() - left, height).toAlignedRect();
    }
    if (row.kind == SidebarRow::Kind::patient) {
        const double left = box.left() + chevronWidth + 6;
        // Leaves room for the count at the right plus a gap of 6; without a count the name may run
        // to the content's edge.
        const double count = row.caption.isEmpty() ? 0 : textWidth(captionFont(), row.caption) + 6;
        return QRectF(left, box.center().y() - height / 2, box.right() - count - left, height).toAlignedRect();
    }
    return {};
}

QString truncatedNameTip(const SidebarRow& row, const QRect& rect)
{
    const QRect box = nameBox(row, rect);
    // Kinds without a name give a default rectangle, which is null.
    if (box.isNull())
        return {};
    return textWidth(nameFont(), row.title) > box.width() ? row.title : QString();
}

SidebarRowDelegate::SidebarRowDelegate(const SidebarListModel& model, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_model(model), m_view(view)
{
}

// Defined here because the header only forward-declares the tween, and destroying the unique_ptr
// in each turn needs the complete type.
SidebarRowDelegate::~SidebarRowDelegate() = default;

// The index must be a row of the model given to the constructor; it is used without a check.
// Heights follow from the fonts in use, and fractions are rounded up so text is not clipped. A
// study row is fixed at 34 + 10 = 44, and a single row is at least 40 + 14 = 54.
QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SidebarRow& row = m_model.rows()[static_cast<std::size_t>(index.row())];
    const double caption = captionHeight();
    double height = 0;
    switch (row.kind) {
    case SidebarRow::Kind::header: height = caption + 9 + 6; break;
    case SidebarRow::Kind::single: height = std::max(singleTile, nameHeight() + 2 + caption) + 14; break;
    case SidebarRow::Kind::patient: height = std::max({nameHeight(), caption, chevronWidth}) + 12; break;
    case SidebarRow::Kind::study: height = studyTile + 10; break;
    case SidebarRow::Kind::series: height = caption + 8; break;
    }
    return {option.rect.width(), static_cast<int>(std::ceil(height))};
}

// Only looks the row up. Adding an entry here would make turnChevron() take the row as already
// painted.
std::optional<double> SidebarRowDelegate::chevronAngle(const std::string& rowID) const
{
    const auto it = m_turns.find(rowID);
    return it == m_turns.end() ? std::nullopt : std::optional<double>(angleOf(it->second));
}

// A chevron that has never turned has no tween and rests at its end position; otherwise the tween
// gives the angle, which may lie between the two in mid-turn.
double SidebarRowDelegate::angleOf(const Turn& turn)
{
    if (turn.angle)
        return turn.angle->value();
    return turn.expanded ? 90 : 0;
}

// Called from paint(), it compares the model's state with the one last painted and starts a turn
// when they differ. The turns are kept by row id, not by row number, so a chevron keeps its motion
// when a rebuild moves its row. Being part of painting, it has to work in a const method, hence
// the mutable map.
double SidebarRowDelegate::turnChevron(const SidebarRow& row) const
{
    const auto [it, fresh] = m_turns.try_emplace(row.id);
    Turn& turn = it->second;
    if (fresh || turn.expanded == row.expanded) {
        // First painted (no motion to show), or no change since the last paint.
        turn.expanded = row.expanded;
        return angleOf(turn);
    }
    // Must be read before the new state is stored: without a tween the angle comes from that
    // state, so a first unfolding would begin at 90 and show no motion.
    const double from = angleOf(turn);
    turn.expanded = row.expanded;
    const double target = row.expanded ? 90 : 0;
    if (!turn.angle) {
        turn.angle = std::make_unique<ui::Tween>(from);
        // Each step of the tween repaints the viewport, which calls paint() again and picks up the
        // new angle. By then the state matches, so the turn is not started twice.
        connect(turn.angle.get(), &ui::Tween::changed, m_view->viewport(), qOverload<>(&QWidget::update));
    }
    // With reduced motion the chevron jumps to its end angle instead of springing there.
    if (ui::Accessibility::instance().reduceMotion())
        turn.angle->set(target);
    else
        turn.angle->animateTo(target, ui::Curve::spring(0.18, 0.85));
    return turn.angle->value();
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SidebarRow& row = m_model.rows()[static_cast<std::size_t>(index.row())];
    // Balanced by a restore on both ways out, the early return for headers included, because the
    // view uses the same painter for the next rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (row.kind == SidebarRow::Kind::header) {
        paintHeader(*painter, option.rect, row);
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    paintChrome(*painter, option.rect, row, option.state);
    const QRectF box = content(row, option.rect);
    const double middle = box.center().y();
    double left = box.left();
    if (row.chevron) {
        paintChevron(*painter, left, middle, turnChevron(row));
        // The gap after the chevron is 6 before a name and 8 before a study tile. For patients the
        // name's place comes from nameBox(), which counts the same 12 + 6.
        left += chevronWidth + (row.kind == SidebarRow::Kind::patient ? 6 : 8);
    }
    switch (row.kind) {
    case SidebarRow::Kind::single: {
        paintTile(*painter, QRectF(left, middle - singleTile / 2, singleTile, singleTile), *row.study);
        const QRect name = nameBox(row, option.rect);
        paintRowName(*painter, name, row.title, m_model.foldedQuery());
        // The bottom of a QRect is its last pixel row, so 1 leads to the edge and 2 is the gap
        // nameBox() allowed for when it centred the block.
        paintSubtitle(*painter, QRectF(name.left(), name.bottom() + 1 + 2, name.width(), captionHeight()),
                      row.subtitle(), ui::Palette::quorTextSecondary());
        break;
    }
    case SidebarRow::Kind::patient:
        paintRowName(*painter, nameBox(row, option.rect), row.title, m_model.foldedQuery());
        painter->setFont(captionFont());
        painter->setPen(ui::Palette::quorTextSecondary());
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, row.caption);
        break;
    case SidebarRow::Kind::study:
        paintTile(*painter, QRectF(left, middle - studyTile / 2, studyTile, studyTile), *row.study);
        left += studyTile + 8;
        paintSubtitle(*painter, QRectF(left, box.top(), box.right() - left, box.height()), row.subtitle(),
                      selected ? ui::Palette::quorText() : ui::Palette::quorTextSecondary());
        break;
    case SidebarRow::Kind::series:
        paintSeries(*painter, box, row, selected);
        break;
    case SidebarRow::Kind::header:
        break;
    }
    painter->restore();
}

bool SidebarRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // Other help events, and tooltips over empty space, keep the standard behaviour.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = truncatedNameTip(m_model.rows()[static_cast<std::size_t>(index.row())], option.rect);
    // Hides a tip left from another row when this one shows its whole name. The event counts as
    // handled either way, so the base class adds no tip of its own.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view, option.rect);
    return true;
}

} // namespace quor::home
