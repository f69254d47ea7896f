// SPDX-License-Identifier: LicenseRef-Quor
#include "home/ScanListModel.h"

#include "scanlibrary/ScanLibraryStore.h"

namespace quor::home {

// Keeps the full record list and the search text, and derives the visible rows from both. Either
// setter ends in rebuild, which filters again inside a model reset, so views drop their old
// indexes and re-read the rows. References taken from the rows do not survive that.
void ScanListModel::setRecords(std::vector<scans::ScanRecord> records)
{
    m_records = std::move(records);
    rebuild();
}

void ScanListModel::setSearch(const QString& search)
{
    const std::string text = search.toStdString();
    // Unchanged text skips the reset, which would otherwise make views lose their selection.
    if (text == m_search)
        return;
    m_search = text;
    rebuild();
}

// Text of spaces alone does not count as a search, since the folded query trims it away.
bool ScanListModel::searching() const
{
    return !foldedQuery().isEmpty();
}

QString ScanListModel::foldedQuery() const
{
    return QString::fromStdString(m_search).trimmed().toLower();
}

std::string ScanListModel::rowID(const scans::ScanRecord& record)
{
    return "sc-" + record.id.toString();
}

// A record titled "Upper" that is not exocad HTML and has 2 attachments reads "Upper · 3D-модели ·
// КТ: 2".
QString ScanListModel::caption(const scans::ScanRecord& record)
{
    const QString kind = record.kind == scans::ScanRecordKind::exocadHTML ? QStringLiteral("exocad HTML")
                                                                          : QStringLiteral("3D-модели");
    return QString::fromStdString(record.title) + QStringLiteral(" · ") + kind + QStringLiteral(" · КТ: ") +
           QString::number(record.attachments.size());
}

void ScanListModel::rebuild()
{
    beginResetModel();
    m_rows = scanlibrary::filterScanRecords(m_records, m_search);
    endResetModel();
}

int ScanListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ScanListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const scans::ScanRecord& record = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromStdString(record.patientName) + QStringLiteral(", ") + caption(record);
    return {};
}

} // namespace quor::home
