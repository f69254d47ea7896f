// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreenDropZone.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::home {

QStringList dropZoneChips()
{
    return {QStringLiteral("Папка"), QStringLiteral("ZIP"), QStringLiteral("RAR"), QStringLiteral("7z"),
            QStringLiteral("DICOM")};
}

StartScreenDropZone::StartScreenDropZone(int height, QWidget* parent) : QWidget(parent), m_height(height)
{
    setMaximumWidth(720);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Подходит папка, ZIP, RAR, 7z или отдельный DICOM-файл"));
    connect(&m_panel, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
    connect(&m_icon, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
}

void StartScreenDropZone::setZoneHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
}

void StartScreenDropZone::setFileHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_panel.animateTo(hovering ? 1 : 0, ui::Curve::easeOut(0.16));
    m_icon.animateTo(hovering ? 1 : 0, ui::Curve::spring(0.34, 0.62));
}

QSize StartScreenDropZone::sizeHint() const
{
    return {720, m_height};
}

void StartScreenDropZone::paintEvent(QPaintEvent*)
{
    const double p = m_panel.value();
    const double iconP = m_icon.value();
    const QColor accent = ui::QuorPalette::accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(4, 2, -4, -2); // room for the 1.01 growth
    const double scale = 1 + 0.01 * p;
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());

    const double lineWidth = 1.5 + 0.5 * p;
    const QRectF panel = area.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const QPainterPath shape = ui::roundedRect(panel, 20);
    painter.fillPath(shape, ui::Palette::withOpacity(accent, 0.04 + 0.06 * p));
    QPen pen(ui::Palette::withOpacity(accent, 0.35 + 0.5 * p), lineWidth, Qt::CustomDashLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    const double dash = (m_hovering ? 5.0 : 8.0) / lineWidth; // dash lengths are in line widths
    pen.setDashPattern({dash, dash});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // Content: icon, title and chips, centred as one stack with 10 points between.
    const QFont titleFont = ui::uiFont(24, QFont::DemiBold);
    const QFont chipFont = ui::uiFont(11, QFont::Medium, true);
    const double iconSide = ui::Symbols::side(38);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double stack = iconSide + 10 + titleHeight + 10 + 22;
    double y = panel.center().y() - stack / 2;
    painter.save();
    const QRectF iconBox(panel.center().x() - iconSide / 2, y - 6 * iconP, iconSide, iconSide);
    painter.translate(iconBox.center());
    painter.scale(1 + 0.06 * iconP, 1 + 0.06 * iconP);
    painter.translate(-iconBox.center());
    ui::Symbols::paint(painter, iconBox, QStringLiteral("cube.transparent"), 38, accent, QFont::Light);
    painter.restore();
    y += iconSide + 10;
    painter.setFont(titleFont);
    painter.setPen(ui::QuorPalette::textPrimary());
    painter.drawText(QRectF(panel.left(), y, panel.width(), titleHeight), Qt::AlignCenter,
                     QStringLiteral("Перетащите снимок сюда"));
    y += titleHeight + 10;
    const QFontMetricsF chipMetrics(chipFont);
    double rowWidth = -8;
    for (const QString& chip : dropZoneChips())
        rowWidth += chipMetrics.horizontalAdvance(chip) + 20 + 8;
    double x = panel.center().x() - rowWidth / 2;
    painter.setFont(chipFont);
    for (const QString& chip : dropZoneChips()) {
        const QRectF box(x, y, chipMetrics.horizontalAdvance(chip) + 20, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::QuorPalette::fieldFill());
        painter.drawRoundedRect(box, 11, 11);
        painter.setPen(ui::QuorPalette::textSecondary());
        painter.drawText(box, Qt::AlignCenter, chip);
        x += box.width() + 8;
    }
}

StartScreenSupportNotice::StartScreenSupportNotice(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 14);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("supportText"));
    const QString sentence = QStringLiteral("Обратите внимание, если ваше исследование не открылось или открылось "
                                            "неправильно, обязательно сообщите об этом в поддержку.");
    const QString word = QStringLiteral("поддержку");
    const qsizetype at = sentence.indexOf(word);
    const QString accent = ui::QuorPalette::accent().name();
    text->setText(sentence.left(at).toHtmlEscaped() + QStringLiteral("<a href=\"") +
                  QString::fromLatin1(supportAddress) + QStringLiteral("\" style=\"color:") + accent +
                  QStringLiteral("; text-decoration: underline;\">") + word + QStringLiteral("</a>") +
                  sentence.mid(at + word.size()).toHtmlEscaped());
    text->setTextFormat(Qt::RichText);
    text->setOpenExternalLinks(true);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    text->setFont(ui::uiFont(13));
    text->setMaximumWidth(720);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, ui::QuorPalette::textSecondary());
    palette.setColor(QPalette::Link, ui::QuorPalette::accent());
    text->setPalette(palette);
    row->addStretch(0);
    row->addWidget(text, 1);
    row->addStretch(0);
}

} // namespace quor::home
