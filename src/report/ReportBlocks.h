// SPDX-License-Identifier: LicenseRef-Quor
// The building blocks of report pages: section heading, tables and their rows, the
// warnings box and the snapshot block.
#pragma once

#include "report/ReportData.h"
#include "report/ReportLayout.h"

#include <QtCore/QStringList>

#include <vector>

namespace quor::report {

/// A 3 x 13 pt accent bar and the heading at 12 pt bold.
BlockPtr sectionTitle(const QString& text);

/// A text row of a table: one 10 pt cell per entry, each `widths[i]` x 523 pt wide,
/// or the row split evenly when the widths are missing; 5 pt above and below, then a
/// 0.5 pt rule.
BlockPtr reportRow(const QStringList& cells, const std::vector<double>& widths = {});

/// The five cells of an implant: number, position, size, the safety dot and line,
/// the site dot and lines; 104.6 pt per column when the widths are missing.
BlockPtr implantTableRow(const ReportData::ImplantRow& row, const std::vector<double>& widths = {});

/// A table: the header line (8 pt bold muted, 4 pt below it), a 1 pt accent rule at
/// 0.4 and the rows. `widths` are fractions of the 523 pt content width, one per
/// header. A page break falls between rows, never inside one, and the continuation
/// starts with the header line again.
class ReportTable : public ReportBlock {
public:
    ReportTable(QStringList headers, std::vector<double> widths, std::vector<BlockPtr> rows);
    double height(double width) const override;
    double firstBaseline(double width) const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;
    std::optional<Split> split(double width, double available) const override;
    /// The header with the first row: what a heading is kept with.
    double leadHeight(double width) const override;
    const std::vector<BlockPtr>& rows() const { return m_rows; }
    const std::vector<double>& widths() const { return m_widths; }

private:
    BlockPtr headerLine() const;
    QStringList m_headers;
    std::vector<double> m_widths;
    std::vector<BlockPtr> m_rows;
};

/// "ВАЖНЫЕ ПРЕДУПРЕЖДЕНИЯ" and one line per warning (octagon and red for danger,
/// triangle and amber otherwise) in an amber-tinted rounded box.
BlockPtr warningsBlock(const std::vector<ReportData::Warning>& warnings);

/// The slice snapshots side by side at 158 pt high, then the first "Панорама" at full
/// width and 150 pt high; each with its accent dot and label. Nothing for no images.
BlockPtr snapshotBlock(const std::vector<ReportData::LabeledImage>& snapshots);

} // namespace quor::report
