// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportPages.h"

#include "report/ReportBlocks.h"
#include "report/ReportPageChrome.h"
#include "report/ReportPalette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace quor::report {

namespace {

// Serves both as the drawn side of the locator image and as the scale of its ring, so the two stay
// matched when it changes.
constexpr double kLocatorSide = 280.0;
constexpr double kGridGap = 8.0;

/// The system yellow of the locator ring.
QColor ringYellow()
{
    return {255, 204, 0};
}

BlockPtr pageText(const QString& content, double size, QFont::Weight weight, const QColor& colour, bool wraps = true,
              Qt::Alignment alignment = Qt::AlignLeft)
{
    return std::make_shared<TextBlock>(content, reportFont(size, weight), colour, wraps, alignment);
}

/// A square image on black, clipped to rounded corners, with an optional ring centred
/// over it and an optional badge over its top-left corner (outside the clip).
class SliceSquare : public ReportBlock {
public:
    struct Badge {
        QString text;
        QColor fill;
    };
    SliceSquare(QImage image, double side, double radius, std::optional<double> ringDiameter, std::optional<Badge> badge)
        : m_image(std::move(image)), m_side(side), m_radius(radius), m_ring(ringDiameter), m_badge(std::move(badge))
    {
    }
    // The offered width is ignored here and in paint(): the block is always m_side by m_side,
    // whatever the image's own size.
    double height(double) const override { return m_side; }
    std::optional<double> intrinsicWidth() const override { return m_side; }
    // Draws from back to front: black square, image, ring, then the badge. The first three share
    // the rounded clip, which restore() removes before the badge is painted.
    void paint(QPainter& painter, QPointF topLeft, double) const override
    {
        const QRectF square(topLeft, QSizeF(m_side, m_side));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(square, m_radius, m_radius);
        // Intersecting keeps any clip the caller has already set; replacing it could let the image
        // spill outside that area.
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.fillRect(square, Qt::black);
        // A missing image leaves the black square standing, and the size checks keep the divisions
        // below away from zero.
        if (!m_image.isNull() && m_image.width() > 0 && m_image.height() > 0) {
            // The smaller ratio fits the whole image without distortion. A 200 x 100 image in a
            // side of 280 gets min(1.4, 2.8) = 1.4, so it is drawn 280 x 140 with black bands of
            // 70 above and below.
            const double scale = std::min(m_side / m_image.width(), m_side / m_image.height());
            const QSizeF size(m_image.width() * scale, m_image.height() * scale);
            painter.drawImage(QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size), m_image);
        }
        if (m_ring) {
            painter.setPen(QPen(ringYellow(), 1.5));
            painter.setBrush(Qt::NoBrush);
            // drawEllipse takes radii, hence the halved diameter. A ring wider than the square is
            // cut off by the clip.
            painter.drawEllipse(square.center(), *m_ring / 2, *m_ring / 2);
        }
        painter.restore();
        if (m_badge)
            paintBadge(painter, square.topLeft() + QPointF(3, 3));
    }

private:
    // Requires m_badge to be set, which paint() checks before calling. The capsule is measured
    // from the text, so it widens with longer words.
    void paintBadge(QPainter& painter, QPointF at) const
    {
        const QFont font = reportFont(7, QFont::Bold);
        const QFontMetricsF metrics(font);
        const QRectF capsule(at, QSizeF(metrics.horizontalAdvance(m_badge->text) + 6, metrics.height() + 2));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_badge->fill);
        // A corner radius of half the height turns both ends into semicircles.
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, m_badge->text);
        painter.restore();
    }

    QImage m_image;
    double m_side;
    double m_radius;
    std::optional<double> m_ring;
    std::optional<Badge> m_badge;
};

/// An invisible block: vertical space, or a grid placeholder with a width.
BlockPtr spacer(double height, std::optional<double> width = std::nullopt)
{
    return std::make_shared<BoxBlock>(height, QColor(), width);
}

// Requires data.overview to hold an image, since it is dereferenced unchecked below;
// toothInfoContent() tests it first.
BlockPtr locator(const ToothReportData& data)
{
    // A mark size of zero, the default, selects the crosshair caption and leaves out the ring.
    const bool marked = data.overviewMarkMM > 0;
    std::optional<double> ring;
    if (marked && data.overviewFovMM > 0)
        ring = data.overviewMarkMM * kLocatorSide / data.overviewFovMM + 8;
    const QString caption = marked ? QStringLiteral("ЛОКАТОР · аксиальный срез через центр зуба")
                                   : QStringLiteral("ЛОКАТОР · аксиальный срез через перекрестие");
    return std::make_shared<VStack>(
        std::vector<BlockPtr>{pageText(caption, 8, QFont::Bold, ReportPalette::muted()),
                              std::make_shared<SliceSquare>(*data.overview, kLocatorSide, 5, ring, std::nullopt)},
        4.0);
}

// The text has one to three lines, depending on which notes are set. Aligning on the first
// baseline keeps the coloured dot beside the series name however many lines follow.
BlockPtr seriesRow(const ToothReportData::PlaneSeries& series)
{
    std::vector<BlockPtr> lines{pageText(series.name + QStringLiteral(": ") + QString::number(series.thumbs.size()) +
                                         QStringLiteral(" срезов с шагом 1 мм"),
                                     10, QFont::Normal, ReportPalette::ink())};
    if (series.detail)
        lines.push_back(pageText(*series.detail, 8, QFont::Normal, ReportPalette::muted()));
    if (series.offsetNote)
        lines.push_back(pageText(*series.offsetNote, 8, QFont::Normal, ReportPalette::muted()));
    return std::make_shared<HStack>(
        std::vector<HStack::Item>{{std::make_shared<DotBlock>(7.0, series.accent), {}},
                                  {std::make_shared<VStack>(std::move(lines), 1.0), {}}},
        6.0, HStack::Align::firstBaseline);
}

BlockPtr thumbCell(const ToothReportData::Thumb& thumb, const QColor& accent)
{
    std::optional<SliceSquare::Badge> badge;
    // The same limit as in ToothReportText::offsetLabel, so the badge marks the slice whose offset
    // is written as "0 мм".
    if (std::abs(thumb.offsetMM) < 0.5)
        badge = SliceSquare::Badge{QStringLiteral("центр"), accent};
    return std::make_shared<VStack>(
        std::vector<BlockPtr>{
            std::make_shared<SliceSquare>(thumb.image, kToothCellSide, 3, std::nullopt, std::move(badge)),
            pageText(thumb.offsetLabel, 8, QFont::Medium, ReportPalette::ink(), false, Qt::AlignHCenter)},
        3.0);
}

} // namespace

// Builds the first page from top to bottom. Optional parts are left out of the list altogether
// rather than added empty, so they leave no double gap between their neighbours.
BlockPtr toothInfoContent(const ToothReportData& data)
{
    std::vector<BlockPtr> blocks;
    blocks.push_back(sectionTitle(QStringLiteral("Отчёт по зубу — ") + data.toothLabel));
    blocks.push_back(std::make_shared<VStack>(
        std::vector<BlockPtr>{pageText(data.patientLine, 10, QFont::Normal, ReportPalette::ink()),
                              pageText(data.paramsLine, 10, QFont::Medium, ReportPalette::accent())},
        3.0));
    if (!data.warnings.empty())
        blocks.push_back(warningsBlock(data.warnings));
    if (data.overview)
        blocks.push_back(locator(data));
    // The series list stands 4 pt lower than the other blocks.
    std::vector<BlockPtr> rows;
    for (const auto& series : data.planes)
        rows.push_back(seriesRow(series));
    // This stack has no spacing of its own, so the list starts exactly 14 + 4 = 18 below the block
    // above it. The spacer is there even when there are no series.
    std::vector<BlockPtr> list{spacer(4)};
    if (!rows.empty())
        list.push_back(std::make_shared<VStack>(std::move(rows), 5.0));
    blocks.push_back(std::make_shared<VStack>(std::move(list), 0.0));
    for (const QString& note : data.methodNotes)
        blocks.push_back(pageText(note, 9, QFont::Normal, ReportPalette::ink()));
    blocks.push_back(pageText(QStringLiteral("Подпись среза — смещение от центра (мм) вдоль нормали его серии. Толщина "
                                         "среза — 1 воксель (тонкий срез)."),
                          8, QFont::Normal, ReportPalette::muted()));
    return std::make_shared<VStack>(std::move(blocks), 14.0);
}

// Lays out one page of one series. It sets no limit on the number of thumbs, so the caller must
// pass no more than fit on a page, as toothReportPages() does.
BlockPtr toothGridContent(const QString& toothLabel, const QString& planeName, const QColor& accent,
                          const std::optional<QString>& offsetNote, const std::vector<ToothReportData::Thumb>& thumbs)
{
    std::vector<HStack::Item> header{
        {std::make_shared<BoxBlock>(13.0, accent, 3.0, 1.0), {}},
        {pageText(toothLabel + QStringLiteral(" · ") + planeName, 12, QFont::Bold, ReportPalette::ink(), false), {}}};
    // The range covers the slices of this page, not the whole series: a page from -5 to 5 reads
    // "−5 мм … +5 мм". The check also protects front() and back(), which need at least one thumb.
    if (!thumbs.empty())
        header.push_back({pageText(thumbs.front().offsetLabel + QStringLiteral(" … ") + thumbs.back().offsetLabel, 9,
                               QFont::Normal, ReportPalette::muted(), false),
                          {}});
    if (offsetNote)
        header.push_back({pageText(QStringLiteral("· ") + *offsetNote, 9, QFont::Normal, ReportPalette::muted(), false), {}});
    std::vector<BlockPtr> rows;
    for (std::size_t first = 0; first < thumbs.size(); first += kToothThumbsPerRow) {
        std::vector<HStack::Item> cells;
        // Runs over a full row even past the last thumb, and spacers fill the rest so that a short
        // row keeps its cells in the same columns as the rows above. If a row held 4, then 5
        // thumbs would give a full row, then one cell and three spacers.
        for (std::size_t i = first; i < first + kToothThumbsPerRow; ++i) {
            if (i < thumbs.size())
                cells.push_back({thumbCell(thumbs[i], accent), kToothCellSide});
            else
                cells.push_back({spacer(138.75, kToothCellSide), kToothCellSide});
        }
        // Top alignment keeps the images of a row level whatever the height of the cells.
        rows.push_back(std::make_shared<HStack>(std::move(cells), kGridGap, HStack::Align::top));
    }
    return std::make_shared<VStack>(
        std::vector<BlockPtr>{std::make_shared<HStack>(std::move(header), 8.0, HStack::Align::center),
                              std::make_shared<VStack>(std::move(rows), 10.0)},
        10.0);
}

// Works in two passes: it first collects the content of all pages, then wraps each one in its
// chrome, because every page carries the total, which is known only at the end.
ReportPageList toothReportPages(const ToothReportData& data)
{
    std::vector<BlockPtr> contents{toothInfoContent(data)};
    for (const auto& series : data.planes)
        for (std::size_t first = 0; first < series.thumbs.size(); first += kToothThumbsPerPage) {
            // Caps the last page at the end of the series: with 12 to a page, 23 slices split into
            // [0, 12) and [12, 23).
            const auto last = std::min(series.thumbs.size(), first + kToothThumbsPerPage);
            contents.push_back(toothGridContent(
                data.toothLabel, series.name, series.accent, series.offsetNote,
                std::vector<ToothReportData::Thumb>(series.thumbs.begin() + static_cast<std::ptrdiff_t>(first),
                                                    series.thumbs.begin() + static_cast<std::ptrdiff_t>(last))));
        }
    ReportPageList pages;
    // The total includes the information page. With 12 slices to a page, series of 23, 11 and 11
    // slices give 1 + 2 + 1 + 1 = 5 pages, numbered from 1.
    const int total = static_cast<int>(contents.size());
    for (int i = 0; i < total; ++i)
        pages.push_back(std::make_shared<ReportPageChrome>(data.clinicName, data.generatedAt, i + 1, total,
                                                           contents[static_cast<std::size_t>(i)]));
    return pages;
}

} // namespace quor::report
