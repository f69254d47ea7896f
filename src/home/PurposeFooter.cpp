// SPDX-License-Identifier: LicenseRef-Quor
#include "home/PurposeFooter.h"

#include "ui/Fonts.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::home {

// Supplies the purpose notice and lays it out as an icon beside a wrapping line, centred by a
// stretch on each side. The visible line uses shortText(), while the tooltip over the whole widget
// uses statement(). The labels are children of the footer, so they are deleted with it.
QString PurposeFooter::shortText()
{
    return QStringLiteral("Только для ознакомления, демонстрации и обучения");
}

QString PurposeFooter::statement()
{
    return QStringLiteral("Quor предназначена для ознакомительной визуализации DICOM-данных, демонстрации и "
                          "обучения. Не предназначена для постановки диагноза, планирования лечения или принятия "
                          "клинических решений. Измерения и виртуальные модели используются только для демонстрации.");
}

PurposeFooter::PurposeFooter(QWidget* parent) : QWidget(parent)
{
    // One colour feeds both the icon and the text, so the two stay matched.
    const QColor colour = ui::QuorPalette::textSoft();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(5);
    row->addStretch(1);
    auto* symbol = new QLabel(this);
    const double side = ui::Symbols::side(12);
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = QPixmap::fromImage(ui::Symbols::image(QStringLiteral("info.circle"), 12, colour, QFont::Normal, ratio));
    // Qt divides the pixmap's pixels by this ratio: 24 pixels at ratio 2 take 12 points. Counted
    // at ratio 1, they would outgrow the fixed-size label.
    icon.setDevicePixelRatio(ratio);
    symbol->setPixmap(icon);
    symbol->setFixedSize(static_cast<int>(side), static_cast<int>(side));
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* line = new QLabel(shortText(), this);
    line->setObjectName(QStringLiteral("purposeLine"));
    line->setFont(ui::uiFont(11));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, colour);
    line->setPalette(palette);
    row->addWidget(line, 0);
    row->addStretch(1);
    // The tooltip reacts over the whole inset rectangle, not only over the glyphs.
    ui::hoverTooltip(this, statement(), true);
}

} // namespace quor::home
