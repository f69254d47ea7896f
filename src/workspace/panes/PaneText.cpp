// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneText.h"

#include <QtCore/QHash>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <memory>

namespace quor::workspace {
namespace {

constexpr int paneTextAlignments =
    Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter;

/// Whether drawText would lay `text` out as one plain line: nothing it breaks, expands or
/// strips (line and paragraph breaks, tabs and other controls, mnemonics, the separator of
/// length variants, trailing spaces it would count).
bool paneTextIsOneLine(const QString& text)
{
    if (text.isEmpty() || text.back().isSpace())
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c == u'&' || c.unicode() == 0x9c || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

/// A line laid out as drawText lays it out, with the extent drawText aligns in its box.
struct PaneTextLine {
    QTextLayout layout;
    double width = 0.0;
    double height = 0.0;

    PaneTextLine(const QString& text, const QFont& font, const QPaintDevice* device) : layout(text, font, device) {}
};

std::shared_ptr<PaneTextLine> paneTextLine(QPainter& painter, const QString& text)
{
    // Main thread only, as the panes. The last line asked for is kept apart: an outlined label
    // draws the same line five times over.
    static QHash<QString, std::shared_ptr<PaneTextLine>> lines;
    struct Last {
        QFont font;
        int dpiX = 0;
        int dpiY = 0;
        QString text;
        std::shared_ptr<PaneTextLine> line;
    };
    static Last last;
    const QPaintDevice* device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (last.line && last.dpiX == dpiX && last.dpiY == dpiY && last.text == text && last.font == painter.font())
        return last.line;
    QString key = painter.font().key();
    key += QChar(u'\n');
    key += QString::number(dpiX);
    key += QChar(u' ');
    key += QString::number(dpiY);
    key += QChar(u'\n');
    key += text;
    if (const auto found = lines.constFind(key); found != lines.constEnd()) {
        last = {painter.font(), dpiX, dpiY, text, *found};
        return *found;
    }
    if (lines.size() >= 512)
        lines.clear();
    auto line = std::make_shared<PaneTextLine>(text, painter.font(), device);
    // The options drawText starts its own layout with: wrapping by words (on a line too
    // long to wrap), left aligned in the painter's direction.
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    line->layout.setTextOption(option);
    line->layout.setCacheEnabled(true);
    line->layout.beginLayout();
    QTextLine first = line->layout.createLine();
    first.setLineWidth(0x01000000);
    first.setPosition(QPointF(0.0, 0.0));
    line->layout.endLayout();
    // The extent drawText aligns, measured by drawText's own layout.
    const QRectF extent = painter.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, text);
    line->width = extent.width();
    line->height = extent.height();
    lines.insert(key, line);
    last = {painter.font(), dpiX, dpiY, text, line};
    return line;
}

} // namespace

void drawPaneText(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    if (!painter.isActive() || text.isEmpty() || painter.pen().style() == Qt::NoPen)
        return;
    if ((flags & ~paneTextAlignments) != 0 || painter.layoutDirection() == Qt::RightToLeft ||
        text.isRightToLeft() || !paneTextIsOneLine(text)) {
        painter.drawText(box, flags, text);
        return;
    }
    const std::shared_ptr<PaneTextLine> line = paneTextLine(painter, text);
    if (line->layout.lineCount() != 1) {
        painter.drawText(box, flags, text);
        return;
    }
    const QRectF r = box.normalized();
    double yoff = 0.0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - line->height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - line->height) / 2;
    double xoff = 0.0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - line->width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - line->width) / 2;
    // Text reaching out of its box is clipped to it, as drawText clips it.
    const bool clips = !r.contains(QRectF(r.x() + xoff, r.y() + yoff, line->width, line->height));
    if (clips) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    const QTextLine first = line->layout.lineAt(0);
    const double advance = first.horizontalAdvance();
    xoff = 0.0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - advance) / 2;
    first.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clips)
        painter.restore();
}

} // namespace quor::workspace
