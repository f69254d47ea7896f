// SPDX-License-Identifier: LicenseRef-Quor
// Report pages shown as scaled thumbnails in a scrolling column.
#pragma once

#include "report/ReportPageView.h"

#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>

#include <vector>

namespace quor::report {

/// Every page of a report, one under the other 18 pt apart inside 24 pt margins, on the
/// dark preview background, each with a soft shadow. Pages are drawn at
/// `previewScale` of the width (full size from 643 pt up, never below 40 %). Each
/// page is drawn once per scale into a picture that later paints reuse.
class ReportPagesPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit ReportPagesPreview(QWidget* parent = nullptr);
    void setPages(ReportPageList pages);
    const ReportPageList& pages() const { return m_pages; }

    /// min(max((width - 48) / 595, 0.4), 1).
    static double previewScale(double width);
    double scale() const;
    /// Where page `index` lies in the scrolled canvas, in points.
    QRectF pageRect(int index) const;

    static constexpr double kMargin = 24.0;
    static constexpr double kSpacing = 18.0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PreviewCanvas;
    void relayout();
    const QImage& thumbnail(std::size_t index, double devicePixelRatio);

    ReportPageList m_pages;
    std::vector<QImage> m_thumbnails;
    double m_thumbnailScale = 0.0;
    QWidget* m_canvas = nullptr;
};

} // namespace quor::report
