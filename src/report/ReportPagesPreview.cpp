// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportPagesPreview.h"

#include "ui/Palette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace quor::report {

/// The scrolled content: paints the visible thumbnails.
class PreviewCanvas : public QWidget {
public:
    // The attribute tells Qt not to erase the widget before painting, so paintEvent has to cover
    // the whole dirty rectangle itself; its first fill does that.
    explicit PreviewCanvas(ReportPagesPreview& owner) : m_owner(owner) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), ui::Palette::quorBackground());
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < m_owner.m_pages.size(); ++i) {
            const QRectF page = m_owner.pageRect(static_cast<int>(i));
            // The grown rectangle takes in the shadow, which reaches 6 beyond the page at the
            // sides and 8 below it. Pages outside the dirty area are skipped before thumbnail() is
            // called, so a page is first drawn when it scrolls into view.
            if (!page.adjusted(-8, -8, 8, 10).intersects(QRectF(event->rect())))
                continue;
            paintShadow(painter, page);
            painter.drawImage(page, m_owner.thumbnail(i, devicePixelRatioF()));
        }
    }

private:
    /// Black at 40 %, radius 6, 2 pt down: a few widening translucent outlines.
    static void paintShadow(QPainter& painter, const QRectF& page)
    {
        painter.save();
        painter.setPen(Qt::NoPen);
        const QRectF shadow = page.translated(0, 2);
        for (int step = 6; step >= 1; --step) {
            // 102 is 40 % of 255, so each of the six layers has alpha 17. They overlap most next
            // to the page, where together they reach about 34 %, and thin out to one layer at the
            // outer edge.
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(102.0 / 6.0)));
            painter.drawRoundedRect(shadow.adjusted(-step, -step, step, step), step, step);
        }
        painter.restore();
    }

    ReportPagesPreview& m_owner;
};

ReportPagesPreview::ReportPagesPreview(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area must leave the canvas size alone, because relayout() sets it from the page
    // count and scale.
    setWidgetResizable(false);
    m_canvas = new PreviewCanvas(*this);
    // The scroll area takes ownership of the canvas here; m_canvas is only a borrowed pointer.
    setWidget(m_canvas);
    QPalette background = palette();
    background.setColor(QPalette::Window, ui::Palette::quorBackground());
    setPalette(background);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(background);
}

double ReportPagesPreview::previewScale(double width)
{
    // A width of 346 gives 298 / 595, about 0.5. A width of 200 would give 0.26 and is raised to
    // 0.4.
    return std::min(std::max((width - 2 * kMargin) / kPageWidth, 0.4), 1.0);
}

double ReportPagesPreview::scale() const
{
    // The scroll bar lies over the pages' margin: the available width is the preview's.
    return previewScale(width());
}

QRectF ReportPagesPreview::pageRect(int index) const
{
    const double s = scale();
    const double width = kPageWidth * s;
    const double height = kPageHeight * s;
    // Centres the page in the canvas; a page wider than the canvas starts at 0 and not at a
    // negative x.
    const double x = std::max(0.0, (m_canvas->width() - width) / 2);
    return {x, kMargin + index * (height + kSpacing), width, height};
}

void ReportPagesPreview::setPages(ReportPageList pages)
{
    m_pages = std::move(pages);
    // A null image marks a page not drawn yet. The vector must stay as long as m_pages, since
    // thumbnail() uses one index for both.
    m_thumbnails.assign(m_pages.size(), QImage());
    relayout();
    // A new report of the same length leaves the canvas size unchanged, so the resize alone would
    // not repaint it.
    m_canvas->update();
}

void ReportPagesPreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void ReportPagesPreview::relayout()
{
    const double s = scale();
    const auto count = static_cast<double>(m_pages.size());
    // Three pages have two gaps between them; the max keeps an empty report from subtracting one,
    // leaving just the two margins.
    const double height = 2 * kMargin + count * kPageHeight * s + std::max(0.0, count - 1) * kSpacing;
    m_canvas->resize(viewport()->width(), static_cast<int>(std::ceil(height)));
}

const QImage& ReportPagesPreview::thumbnail(std::size_t index, double devicePixelRatio)
{
    const double s = scale();
    // The same width yields exactly the same double, so the plain comparison is enough. Any change
    // of scale drops every picture.
    if (s != m_thumbnailScale) {
        m_thumbnails.assign(m_pages.size(), QImage());
        m_thumbnailScale = s;
    }
    QImage& image = m_thumbnails[index];
    const double pixelsPerPoint = s * devicePixelRatio;
    if (image.isNull()) {
        image = QImage(static_cast<int>(std::ceil(kPageWidth * pixelsPerPoint)),
                       static_cast<int>(std::ceil(kPageHeight * pixelsPerPoint)), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(pixelsPerPoint, pixelsPerPoint);
        m_pages[index]->paint(painter);
        painter.end();
        // Set only after painting: a painter opened on an image with a ratio scales by it, which
        // would multiply with the ratio already in pixelsPerPoint.
        image.setDevicePixelRatio(devicePixelRatio);
    }
    return image;
}

} // namespace quor::report
