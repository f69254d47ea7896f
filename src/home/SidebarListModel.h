// SPDX-License-Identifier: LicenseRef-Quor
// The rows of the sidebar's CT list: group headers, patients and their child rows.
#pragma once

#include "home/LibraryGroups.h"

#include <QtCore/QAbstractListModel>

#include <set>
#include <string>
#include <vector>

namespace quor::home {

/// One drawn row of the CT list.
struct SidebarRow {
    enum class Kind { header, single, patient, study, series };
    Kind kind = Kind::single;
    /// The row's identifier: "h:<title>#<n>", the patient's, study's or series' id.
    std::string id;
    /// Header title, display name, study description or series description.
    QString title;
    /// The grey line under the title (date, counts); the entry count of a header.
    QString caption;
    /// The patient's id for patient rows and their children.
    std::string patientID;
    /// Whether a patient row has children shown under it.
    bool expanded = false;
    /// The study a single, study or series row belongs to (what its delete command removes).
    dicom::DicomStudyPtr study;
};

/// The CT list as a flat model that a list view shows lazily: only rows that
/// come into view are painted, so a library of thousands of patients scrolls
/// smoothly. Rebuilt from the groups whenever the patients, search, sort or
/// expansion change. Main thread.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SidebarListModel(QObject* parent = nullptr);

    void setPatients(std::vector<dicom::DicomPatientPtr> patients);
    void setSearch(const QString& search);
    void setSort(LibrarySort sort);
    LibrarySort sort() const { return m_sort; }
    /// Opens or closes a patient row; ignored while searching (everything is open then).
    void toggleExpanded(const std::string& patientID);
    const std::set<std::string>& expandedPatientIDs() const { return m_expanded; }

    bool searching() const;
    /// The search text trimmed and lower-cased, as the name highlight wants it.
    QString foldedQuery() const;
    /// Whether the current groups are empty.
    bool empty() const { return m_groupCount == 0; }
    const std::vector<SidebarRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rebuild();

    library::LibrarySearchIndex::FoldCache m_folds;
    library::LibrarySearchIndex m_index;
    std::string m_search;
    LibrarySort m_sort = LibrarySort::date;
    std::set<std::string> m_expanded;
    std::vector<SidebarRow> m_rows;
    std::size_t m_groupCount = 0;
};

} // namespace quor::home
