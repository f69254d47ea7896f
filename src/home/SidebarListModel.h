// SPDX-License-Identifier: LicenseRef-Quor
// The rows of the sidebar's CT list: group headers, patients and their child rows.
#pragma once

#include "home/LibraryGroups.h"
#include "home/LibrarySubtitle.h"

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
    /// The row's identifier, unique across kinds: "s-" and the series id for a
    /// single-study row, "p-" and the patient id, "st-" and the study id, "se-"
    /// and the series id; "h-" and the group's index for a group header.
    std::string id;
    /// Header title, display name (single and patient rows), or a series
    /// row's description ("Без описания" when it has none).
    QString title;
    /// A header's entry count, a patient's count caption, a series' slice phrase.
    QString caption;
    /// The patient's id for patient rows and their children.
    std::string patientID;
    /// Whether a patient row, or a study row of several series, shows what lies under it.
    bool expanded = false;
    /// Whether the row draws a fold chevron (patient rows, and study rows of
    /// several series in a full entry).
    bool chevron = false;
    /// The study a single, study or series row belongs to (what its delete command removes).
    dicom::DicomStudyPtr study;
    /// The series a click opens and whose selection marks the row: a single or
    /// series row's own, a study row's bound series (none for a study without
    /// series or with several in a full entry); none for headers and patients.
    dicom::DicomSeriesPtr series;

    const std::string& seriesID() const;
    /// The caption under a single-study row and the line of a study row.
    LibrarySubtitleParts subtitle() const;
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
    /// Opens or closes a patient or study row (by its row id). While searching
    /// everything shows open; the change shows once the search is empty again.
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

    /// What a row says in words (its name or caption, then its counts).
    static QString rowText(const SidebarRow& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rebuild();
    bool isOpen(const std::string& rowID) const;
    void appendChildren(const LibraryEntry& entry);

    library::LibrarySearchIndex::FoldCache m_folds;
    library::LibrarySearchIndex m_index;
    std::string m_search;
    LibrarySort m_sort = LibrarySort::date;
    std::set<std::string> m_expanded;
    std::vector<SidebarRow> m_rows;
    std::size_t m_groupCount = 0;
};

} // namespace quor::home
