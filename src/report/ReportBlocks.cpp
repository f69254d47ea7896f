// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportBlocks.h"

#include "report/ReportPageChrome.h"
#include "report/ReportPalette.h"

namespace quor::report {

namespace {

// Builds the parts of a report page as trees of small blocks that are measured and painted for a
// given width. The free functions assemble such a tree and return it, while `ReportTable` does its
// own layout and stacks ready-made rows under a header. The table keeps only header texts, width
// fractions and rows; its header is rebuilt on every call, so measuring, painting and splitting
// work from the same parts. Rows and header take their column widths from one helper, so they line
// up only when both are given the same fractions.
constexpr double kImplantFallbackWidth = ReportPageChrome::kContentWidth / 5;
constexpr double kRowPadding = 5.0;

// Turns a fraction into points: 0.25 of the 523 pt content width gives 130.75. The fallback is
// already in points and is returned unscaled. The result does not depend on the width later passed
// to `height` or `paint`.
double columnWidth(const std::vector<double>& widths, std::size_t i, double fallback)
{
    return i < widths.size() ? widths[i] * ReportPageChrome::kContentWidth : fallback;
}

BlockPtr cellText(const QString& text, double size = 10)
{
    return std::make_shared<TextBlock>(text, reportFont(size), ReportPalette::ink());
}

/// A row of cells with the table's padding and separator.
BlockPtr tableRow(std::vector<HStack::Item> cells, HStack::Align align)
{
    // No gap between cells and no side padding: the column widths alone place the cells, as in the
    // table header. Either one would shift the rows against their headings.
    auto line = std::make_shared<HStack>(std::move(cells), 0.0, align);
    FrameBlock::Style padded;
    padded.padding = QMarginsF(0, kRowPadding, 0, kRowPadding);
    return std::make_shared<VStack>(
        std::vector<BlockPtr>{std::make_shared<FrameBlock>(line, padded),
                              std::make_shared<BoxBlock>(0.5, ReportPalette::rule())},
        0.0);
}

/// A dot of the level colour and a text beside it, aligned on the first baseline.
BlockPtr dotted(int level, BlockPtr text)
{
    return std::make_shared<HStack>(
        std::vector<HStack::Item>{{std::make_shared<DotBlock>(7.0, ReportPalette::levelColor(level)), {}},
                                  {std::move(text), {}}},
        5.0, HStack::Align::firstBaseline);
}

BlockPtr labeledImage(const ReportData::LabeledImage& snapshot, double height)
{
    auto label = std::make_shared<HStack>(
        std::vector<HStack::Item>{
            {std::make_shared<DotBlock>(7.0, snapshot.accent), {}},
            {std::make_shared<TextBlock>(snapshot.label, reportFont(9, QFont::DemiBold), ReportPalette::ink(), false),
             {}}},
        5.0, HStack::Align::center);
    return std::make_shared<VStack>(
        std::vector<BlockPtr>{label, std::make_shared<ImageBlock>(snapshot.image, height, 4.0, QColor(Qt::black))},
        4.0);
}

} // namespace

BlockPtr sectionTitle(const QString& text)
{
    return std::make_shared<HStack>(
        std::vector<HStack::Item>{{std::make_shared<BoxBlock>(13.0, ReportPalette::accent(), 3.0, 1.0), {}},
                                  {std::make_shared<TextBlock>(text, reportFont(12, QFont::Bold), ReportPalette::ink()),
                                   {}}},
        8.0, HStack::Align::center);
}

// The fallback is chosen per cell, so `widths` should cover all cells or none; a mix need not add
// up to the content width. Four cells without widths get 130.75 pt each.
BlockPtr reportRow(const QStringList& cells, const std::vector<double>& widths)
{
    // An empty row would otherwise divide by zero.
    const double even = cells.isEmpty() ? 0.0 : ReportPageChrome::kContentWidth / static_cast<double>(cells.size());
    std::vector<HStack::Item> items;
    for (qsizetype i = 0; i < cells.size(); ++i)
        items.push_back({cellText(cells[i]), columnWidth(widths, static_cast<std::size_t>(i), even)});
    return tableRow(std::move(items), HStack::Align::center);
}

// The order of the cells is fixed here, so headers and widths must follow it: number, position,
// size, safety, site. Cells align at the top because the site cell can run to several lines while
// the others stay short.
BlockPtr implantTableRow(const ReportData::ImplantRow& row, const std::vector<double>& widths)
{
    // All site lines share one cell as a stack, set at 9 pt against 10 pt elsewhere; `dotted` then
    // puts the single dot on the stack's first baseline.
    std::vector<BlockPtr> siteLines;
    for (const QString& line : row.siteLines)
        siteLines.push_back(cellText(line, 9));
    const std::vector<BlockPtr> cells{
        cellText(QString::number(row.index)),
        cellText(row.position),
        cellText(row.size),
        dotted(row.safetyLevel, cellText(row.safety)),
        dotted(row.siteLevel, std::make_shared<VStack>(std::move(siteLines), 2.0)),
    };
    std::vector<HStack::Item> items;
    for (std::size_t i = 0; i < cells.size(); ++i)
        items.push_back({cells[i], columnWidth(widths, i, kImplantFallbackWidth)});
    return tableRow(std::move(items), HStack::Align::top);
}

ReportTable::ReportTable(QStringList headers, std::vector<double> widths, std::vector<BlockPtr> rows)
    : m_headers(std::move(headers)), m_widths(std::move(widths)), m_rows(std::move(rows))
{
}

// A header beyond the end of `m_widths` gets a width of 0, unlike a row cell, which has a usable
// fallback. Pass one width per header.
BlockPtr ReportTable::headerLine() const
{
    std::vector<HStack::Item> cells;
    for (qsizetype i = 0; i < m_headers.size(); ++i)
        cells.push_back({std::make_shared<TextBlock>(m_headers[i], reportFont(8, QFont::Bold), ReportPalette::muted()),
                         columnWidth(m_widths, static_cast<std::size_t>(i), 0.0)});
    FrameBlock::Style below;
    below.padding = QMarginsF(0, 0, 0, 4);
    return std::make_shared<VStack>(
        std::vector<BlockPtr>{
            std::make_shared<FrameBlock>(std::make_shared<HStack>(std::move(cells), 0.0, HStack::Align::center),
                                         below),
            std::make_shared<BoxBlock>(1.0, ReportPalette::withOpacity(ReportPalette::accent(), 0.4))},
        0.0);
}

// Must add up the same heights by which `paint` moves down, or whatever follows the table would
// overlap it or leave a gap.
double ReportTable::height(double width) const
{
    double total = headerLine()->height(width);
    for (const BlockPtr& row : m_rows)
        total += row->height(width);
    return total;
}

// The header sits at the very top of the table, so its baseline needs no offset.
double ReportTable::firstBaseline(double width) const
{
    return headerLine()->firstBaseline(width);
}

// A table without rows leads with its header alone; `front()` on an empty list would be undefined.
double ReportTable::leadHeight(double width) const
{
    return headerLine()->height(width) + (m_rows.empty() ? 0.0 : m_rows.front()->height(width));
}

void ReportTable::paint(QPainter& painter, QPointF topLeft, double width) const
{
    // Held in a local because it is both painted and measured, and each `headerLine` call builds a
    // new tree.
    const BlockPtr header = headerLine();
    header->paint(painter, topLeft, width);
    double y = topLeft.y() + header->height(width);
    for (const BlockPtr& row : m_rows) {
        row->paint(painter, QPointF(topLeft.x(), y), width);
        y += row->height(width);
    }
}

// Takes whole rows from the top while they fit under the header. With a 20 pt header, three 30 pt
// rows and 100 pt available, two rows fit (80) and the third would reach 110, so the parts hold
// two rows and one.
std::optional<ReportBlock::Split> ReportTable::split(double width, double available) const
{
    double used = headerLine()->height(width);
    std::size_t fitting = 0;
    // The bounds test must come first, as it guards the index. A row that ends exactly at
    // `available` still fits.
    while (fitting < m_rows.size() && used + m_rows[fitting]->height(width) <= available) {
        used += m_rows[fitting]->height(width);
        ++fitting;
    }
    // No split when either part would have no rows: nothing fits below the header, or everything
    // does. A table without rows also ends here, since both counts are 0.
    if (fitting == 0 || fitting == m_rows.size())
        return std::nullopt;
    const auto cut = m_rows.begin() + static_cast<std::ptrdiff_t>(fitting);
    // Both parts get their own headers and widths, which is how the header repeats after the
    // break. The row blocks are shared with this table, not cloned.
    return Split{std::make_shared<ReportTable>(m_headers, m_widths, std::vector<BlockPtr>(m_rows.begin(), cut)),
                 std::make_shared<ReportTable>(m_headers, m_widths, std::vector<BlockPtr>(cut, m_rows.end()))};
}

// Lines keep the order of the list. An empty list still yields the box with its heading, so a
// caller that wants no box must test for that first.
BlockPtr warningsBlock(const std::vector<ReportData::Warning>& warnings)
{
    std::vector<BlockPtr> lines{std::make_shared<TextBlock>(QStringLiteral("ВАЖНЫЕ ПРЕДУПРЕЖДЕНИЯ"),
                                                            reportFont(9, QFont::Bold), ReportPalette::warning())};
    for (const ReportData::Warning& warning : warnings) {
        // Severity changes both the symbol and the colour of its line; the heading and the box
        // stay amber even when a line is a danger.
        const bool danger = warning.severity == ReportData::Warning::Severity::danger;
        const QColor colour = danger ? ReportPalette::danger() : ReportPalette::warning();
        const QString symbol =
            danger ? QStringLiteral("exclamationmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill");
        lines.push_back(std::make_shared<HStack>(
            std::vector<HStack::Item>{{std::make_shared<SymbolBlock>(symbol, 8.0, colour), {}},
                                      {std::make_shared<TextBlock>(warning.text, reportFont(9), colour), {}}},
            5.0, HStack::Align::top));
    }
    FrameBlock::Style box;
    box.padding = QMarginsF(8, 8, 8, 8);
    box.background = ReportPalette::withOpacity(ReportPalette::warning(), 0.08);
    box.outline = ReportPalette::withOpacity(ReportPalette::warning(), 0.35);
    box.radius = 5.0;
    return std::make_shared<FrameBlock>(std::make_shared<VStack>(std::move(lines), 5.0), box);
}

// One pass sorts the images by label, so the panorama may stand anywhere in the list. Axial,
// Панорама, Coronal, Панорама gives a row of two slices and the first panorama below it; the
// second panorama is dropped.
BlockPtr snapshotBlock(const std::vector<ReportData::LabeledImage>& snapshots)
{
    std::vector<HStack::Item> others;
    // Points into `snapshots`, which outlives its use here; no image is copied to remember it.
    const ReportData::LabeledImage* panorama = nullptr;
    for (const ReportData::LabeledImage& snapshot : snapshots) {
        if (snapshot.label != ReportData::panoramaLabel())
            others.push_back({labeledImage(snapshot, 158.0), {}});
        else if (!panorama)
            panorama = &snapshot;
    }
    // A part is added only when it has content, so a lone row or panorama brings no empty
    // neighbour into the stack. With no images the result is an empty stack, not a null pointer.
    std::vector<BlockPtr> parts;
    if (!others.empty())
        parts.push_back(std::make_shared<HStack>(std::move(others), 12.0, HStack::Align::center));
    if (panorama)
        parts.push_back(labeledImage(*panorama, 150.0));
    return std::make_shared<VStack>(std::move(parts), 12.0);
}

} // namespace quor::report
