// SPDX-License-Identifier: LicenseRef-Quor
// The rows of the sidebar's scans section: the scan records that pass the search.
#pragma once

#include "scans/ScanRecord.h"

#include <QtCore/QAbstractListModel>

#include <string>
#include <vector>

namespace quor::home {

/// One row per record kept by the search, in the store's order. Main thread.
class ScanListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(std::vector<scans::ScanRecord> records);
    void setSearch(const QString& search);
    const std::vector<scans::ScanRecord>& rows() const { return m_rows; }
    bool searching() const;
    /// The search text trimmed and lower-cased, as the name highlight wants it.
    QString foldedQuery() const;

    /// "sc-" and the record's id: the row's identifier.
    static std::string rowID(const scans::ScanRecord& record);
    /// The caption under the name: title, the kind, and the number of CT links.
    static QString caption(const scans::ScanRecord& record);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rebuild();

    std::vector<scans::ScanRecord> m_records;
    std::string m_search;
    std::vector<scans::ScanRecord> m_rows;
};

} // namespace quor::home
