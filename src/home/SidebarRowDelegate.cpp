// SPDX-License-Identifier: LicenseRef-Quor
#include "home/SidebarRowDelegate.h"

#include "home/NameHighlight.h"
#include "home/SidebarListModel.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

namespace quor::home {

namespace {

constexpr int headerHeight = 30;
constexpr int rowHeight = 46;
constexpr int childHeight = 40;

void paintHeader(QPainter& painter, const QRect& rect, const SidebarRow& row)
{
    painter.fillRect(rect, ui::Palette::white(0.05));
    QFont font = ui::uiFont(11, QFont::Normal, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    painter.setFont(font);
    painter.setPen(ui::Palette::quorTextSecondary());
    const QRect text = rect.adjusted(12, 9, -12, -6);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, row.title.toUpper());
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, row.caption);
}

/// The name on one line, cut at its end, with the search term on an accent band.
void paintName(QPainter& painter, const QRect& box, const QString& name, const QString& query, double size)
{
    const QFont font = ui::uiFont(size, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, box.width());
    if (const std::optional<TextRange> range = highlightRange(name, query)) {
        // Only the part that is still shown gets a band.
        const qsizetype visible = shown == name ? name.size() : std::max<qsizetype>(0, shown.size() - 1);
        const qsizetype start = std::min(range->start, visible);
        const qsizetype end = std::min(range->start + range->length, visible);
        if (end > start) {
            const int left = metrics.horizontalAdvance(name.left(start));
            const int width = metrics.horizontalAdvance(name.mid(start, end - start));
            painter.fillRect(QRect(box.left() + left, box.top(), width, box.height()),
                             ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.26));
        }
    }
    painter.setPen(ui::Palette::quorText());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

bool isChild(const SidebarRow& row)
{
    return row.kind == SidebarRow::Kind::study || row.kind == SidebarRow::Kind::series;
}

/// Where the name and caption of a row start: after the indent and any chevron.
int textLeft(const SidebarRow& row, const QRect& rect)
{
    const int left = rect.left() + (isChild(row) ? 34 : 12);
    return row.kind == SidebarRow::Kind::patient || row.foldable() ? left + 16 : left;
}

QFont nameFont(const SidebarRow& row)
{
    return isChild(row) ? ui::uiFont(12.5, QFont::Medium) : ui::uiFont(14, QFont::DemiBold);
}

} // namespace

QString truncatedNameTip(const SidebarRow& row, const QRect& rect)
{
    if (row.kind == SidebarRow::Kind::header)
        return {};
    const int width = rect.right() - 12 - textLeft(row, rect);
    return QFontMetrics(nameFont(row)).horizontalAdvance(row.title) > width ? row.title : QString();
}

SidebarRowDelegate::SidebarRowDelegate(const SidebarListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SidebarRow& row = m_model.rows()[static_cast<std::size_t>(index.row())];
    switch (row.kind) {
    case SidebarRow::Kind::header:
        return {option.rect.width(), headerHeight};
    case SidebarRow::Kind::study:
    case SidebarRow::Kind::series:
        return {option.rect.width(), childHeight};
    default:
        return {option.rect.width(), rowHeight};
    }
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SidebarRow& row = m_model.rows()[static_cast<std::size_t>(index.row())];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.kind == SidebarRow::Kind::header) {
        paintHeader(*painter, option.rect, row);
        painter->restore();
        return;
    }
    const QRectF plate = QRectF(option.rect).adjusted(4, 1, -4, -1);
    if (option.state & QStyle::State_Selected) {
        QPainterPath path;
        path.addRoundedRect(plate, 9, 9);
        painter->fillPath(path, ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.14));
        painter->fillRect(QRectF(plate.left() + 2, plate.top() + 8, 2, plate.height() - 16), ui::Palette::quorAccent());
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath path;
        path.addRoundedRect(plate, 9, 9);
        painter->fillPath(path, ui::Palette::white(0.05));
    }
    const bool child = isChild(row);
    const int left = textLeft(row, option.rect);
    if (row.kind == SidebarRow::Kind::patient || row.foldable()) {
        ui::Symbols::paint(*painter, QRectF(left - 18, option.rect.top(), 14, option.rect.height()),
                           row.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                           ui::Palette::quorTextSecondary(), QFont::DemiBold);
    }
    const int width = option.rect.right() - 12 - left;
    const int middle = option.rect.center().y();
    const double size = child ? 12.5 : 14;
    const QRect nameBox(left, middle - (child ? 16 : 19), width, child ? 18 : 20);
    if (child) {
        painter->setFont(nameFont(row));
        painter->setPen(ui::Palette::quorText());
        painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(painter->font()).elidedText(row.title, Qt::ElideRight, width));
    } else {
        paintName(*painter, nameBox, row.title, m_model.foldedQuery(), size);
    }
    painter->setFont(ui::uiFont(11));
    painter->setPen(ui::Palette::quorTextSecondary());
    const QRect captionBox(left, middle + 2, width, 16);
    painter->drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font()).elidedText(row.caption, Qt::ElideRight, width));
    painter->restore();
}

bool SidebarRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = truncatedNameTip(m_model.rows()[static_cast<std::size_t>(index.row())], option.rect);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view, option.rect);
    return true;
}

} // namespace quor::home
