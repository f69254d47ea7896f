// SPDX-License-Identifier: LicenseRef-Quor
// The rows of the sidebar's CT list: group headers, patients and their child rows.
#pragma once

#include "home/LibraryGroups.h"

#include <QtCore/QAbstractListModel>

#include <optional>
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
    /// The series a click opens and whose selection marks the row: a single or
    /// series row's own, a study row's bound series (none for a study with
    /// several series in a full entry); empty for headers and patients.
    std::string seriesID;

    /// A study row of several series (in a full entry): it folds and unfolds its series.
    bool foldable() const { return kind == Kind::study && seriesID.empty() && study && study->series().size() >= 2; }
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
    /// Opens or closes a patient row or a foldable study row (by its id);
    /// ignored while searching (everything is open then).
    void toggleExpanded(const std::string& rowID);
    const std::set<std::string>& expandedIDs() const { return m_expanded; }

    bool searching() const;
    /// The search text trimmed and lower-cased, as the name highlight wants it.
    QString foldedQuery() const;
    /// Whether the current groups are empty.
    bool empty() const { return m_groupCount == 0; }
    const std::vector<SidebarRow>& rows() const { return m_rows; }
    /// The row that shows a series as selected; none when no row opens it.
    std::optional<int> rowOfSeries(const std::string& seriesID) const;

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
