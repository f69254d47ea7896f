// SPDX-License-Identifier: LicenseRef-Quor
#include "home/ScanRowDelegate.h"

#include "home/ScanListModel.h"
#include "home/SidebarRowDelegate.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace quor::home {

namespace {

// Draws one scan row: a rounded tile with the symbol of the record's kind, and beside it the
// patient name over a caption. The record comes straight from the model by row number, while the
// model also supplies the search text to highlight and the caption. Row height and painting share
// the tile size and the margin of 7, so they must change together.
constexpr double scanChromeInset = 4;
constexpr double scanTileSide = 40;

QFont scanCaptionFont()
{
    return ui::uiFont(11, QFont::Normal, true);
}

} // namespace

// The model is used on each paint, so it must outlive the delegate.
ScanRowDelegate::ScanRowDelegate(const ScanListModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model)
{
}

QSize ScanRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // 40 for the tile plus 7 above and below gives a height of 54.
    return {200, static_cast<int>(scanTileSide + 2 * 7)};
}

void ScanRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The index must come from this very model: a row number from a sorting or filtering proxy
    // would pick another record or run past the end.
    const scans::ScanRecord& record = m_model.rows()[static_cast<std::size_t>(index.row())];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRectF plate = QRectF(option.rect).adjusted(scanChromeInset, 0, -scanChromeInset, 0);
    if (option.state & QStyle::State_MouseOver) {
        QPainterPath path;
        path.addRoundedRect(plate, 9, 9);
        painter->fillPath(path, ui::Palette::white(0.05));
    }
    // In a row 200 wide the plate spans 4 to 196 and this box 14 to 186. The tile then takes 14 to
    // 54 and the text starts at 63, leaving it 123.
    const QRectF box = plate.adjusted(10, 7, -10, -7);
    const QRectF square(box.left(), box.center().y() - scanTileSide / 2, scanTileSide, scanTileSide);
    QPainterPath tilePath;
    tilePath.addRoundedRect(square, 9, 9);
    painter->fillPath(tilePath, ui::Palette::white(0.09));
    const QString symbol = record.kind == scans::ScanRecordKind::exocadHTML ? QStringLiteral("safari")
                                                                            : QStringLiteral("view.3d");
    ui::Symbols::paint(*painter, square, symbol, 13, ui::Palette::quorTextSecondary());
    painter->strokePath(tilePath, QPen(ui::Palette::white(0.07), 1));

    const double left = square.right() + 9;
    const double nameHeight = QFontMetricsF(ui::uiFont(14, QFont::DemiBold)).height();
    const double captionHeight = QFontMetricsF(scanCaptionFont()).height();
    // Centres name, gap of 2 and caption as one block: heights of 17 and 13 make 32, so the top
    // lies 16 above the middle.
    const double top = box.center().y() - (nameHeight + 2 + captionHeight) / 2;
    paintRowName(*painter, QRectF(left, top, box.right() - left, nameHeight), QString::fromStdString(record.patientName),
                 m_model.foldedQuery());
    painter->setFont(scanCaptionFont());
    painter->setPen(ui::Palette::quorTextSecondary());
    const QRectF captionBox(left, top + nameHeight + 2, box.right() - left, captionHeight);
    // Elided with the same font it is drawn in, so the measured width matches and a long title
    // ends in an ellipsis.
    painter->drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(scanCaptionFont()).elidedText(ScanListModel::caption(record), Qt::ElideRight,
                                                              captionBox.width()));
    painter->restore();
}

} // namespace quor::home
