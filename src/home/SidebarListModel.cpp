// SPDX-License-Identifier: LicenseRef-Quor
#include "home/SidebarListModel.h"

#include "desktop/QtText.h"
#include "library/LibraryFormatting.h"

#include <variant>

namespace quor::home {

namespace {

using desktop::qText;

// The series may be null, which makes a row that only folds or does nothing when clicked. Title
// and caption stay empty because a study row gets its text from subtitle().
SidebarRow studyRow(const dicom::DicomStudyPtr& study, const std::string& patientID, dicom::DicomSeriesPtr series)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::study;
    row.id = "st-" + study->id();
    row.patientID = patientID;
    row.study = study;
    row.series = std::move(series);
    return row;
}

SidebarRow seriesRow(const dicom::DicomStudyPtr& study, const dicom::DicomSeriesPtr& series,
                     const std::string& patientID)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::series;
    row.id = "se-" + series->id();
    row.title = series->description().empty() ? QStringLiteral("Без описания") : qText(series->description());
    row.caption = qText(library::formatSliceCount(series->sliceCount()));
    row.patientID = patientID;
    row.study = study;
    row.series = series;
    return row;
}

} // namespace

// Returns a reference, so the empty id must be a static that outlives the call. Headers, patient
// rows and folding study rows all answer with it.
const std::string& SidebarRow::seriesID() const
{
    static const std::string none;
    return series ? series->id() : none;
}

LibrarySubtitleParts SidebarRow::subtitle() const
{
    return study ? subtitleParts(*study, series.get()) : LibrarySubtitleParts{};
}

SidebarListModel::SidebarListModel(QObject* parent) : QAbstractListModel(parent) {}

void SidebarListModel::setPatients(std::vector<dicom::DicomPatientPtr> patients)
{
    // Folding every name and description here (only the texts the last library
    // did not have) keeps each keystroke of the search down to substring tests.
    m_index = library::LibrarySearchIndex{std::move(patients), &m_folds};
    rebuild();
}

void SidebarListModel::setSearch(const QString& search)
{
    m_search = search.toStdString();
    rebuild();
}

void SidebarListModel::setSort(LibrarySort sort)
{
    m_sort = sort;
    rebuild();
}

// Flips membership: erase() returns 0 when the id was not there, and only then is it inserted. Ids
// are not checked against the current rows, so a patient hidden by a search or a new library is
// open again when the row returns.
void SidebarListModel::toggleExpanded(const std::string& rowID)
{
    if (!m_expanded.erase(rowID))
        m_expanded.insert(rowID);
    rebuild();
}

bool SidebarListModel::searching() const
{
    return isSearching(m_search);
}

// Lower-cases after the conversion to QString, since the UTF-8 bytes of a std::string cannot be
// folded letter by letter for Cyrillic names.
QString SidebarListModel::foldedQuery() const
{
    return qText(m_search).trimmed().toLower();
}

bool SidebarListModel::isOpen(const std::string& rowID) const
{
    return searching() || m_expanded.contains(rowID);
}

// Adds the rows under an open patient right after the patient's own row, so the caller must have
// pushed that one already. A Single shape matches no branch and adds nothing.
void SidebarListModel::appendChildren(const LibraryEntry& entry)
{
    const std::string& patientID = entry.patient->id();
    std::visit(
        [&](const auto& shape) {
            using Shape = std::decay_t<decltype(shape)>;
            if constexpr (std::is_same_v<Shape, library::LibraryNode::Series>) {
                for (const dicom::DicomSeriesPtr& series : shape.series)
                    m_rows.push_back(seriesRow(shape.study, series, patientID));
            } else if constexpr (std::is_same_v<Shape, library::LibraryNode::Studies>) {
                // Each study row stands for the study's first series (a study
                // without series only folds, over nothing).
                for (const dicom::DicomStudyPtr& study : shape.studies)
                    m_rows.push_back(
                        studyRow(study, patientID, study->series().empty() ? nullptr : study->series().front()));
            } else if constexpr (std::is_same_v<Shape, library::LibraryNode::Full>) {
                // A study of one series opens it from its row; one of several
                // folds over its series rows; one without series has no row.
                for (const dicom::DicomStudyPtr& study : shape.studies) {
                    // With 0 series no row is added, with 1 a plain study row, and with 3 a
                    // folding row plus, when open, three series rows: four in all.
                    const auto& series = study->series();
                    if (series.size() == 1)
                        m_rows.push_back(studyRow(study, patientID, series.front()));
                    if (series.size() < 2)
                        continue;
                    SidebarRow row = studyRow(study, patientID, nullptr);
                    row.chevron = true;
                    row.expanded = isOpen(row.id);
                    m_rows.push_back(std::move(row));
                    // Reads the flag from the stored row because the local one has just been moved
                    // from. This must come before the series rows are pushed, which change what
                    // back() refers to.
                    if (m_rows.back().expanded) {
                        for (const dicom::DicomSeriesPtr& one : series)
                            m_rows.push_back(seriesRow(study, one, patientID));
                    }
                }
            }
        },
        entry.node.shape());
}

// Builds the whole flat list anew inside one model reset. Views drop their indexes and selection
// on a reset, so a row has to be found again by its id or its series, not by its old number.
void SidebarListModel::rebuild()
{
    beginResetModel();
    const std::vector<LibraryGroup> groups = libraryGroups(m_index, m_search, m_sort);
    m_groupCount = groups.size();
    m_rows.clear();
    std::size_t headerIndex = 0;
    for (const LibraryGroup& group : groups) {
        SidebarRow header;
        header.kind = SidebarRow::Kind::header;
        // The id follows the group's position, so after another search or sort "h-0" can stand for
        // a different group.
        header.id = "h-" + std::to_string(headerIndex++);
        header.title = group.title;
        // Counts the group's entries, not the rows drawn: a patient unfolded over five studies
        // still counts as one.
        header.caption = QString::number(group.entries.size());
        m_rows.push_back(std::move(header));
        for (const LibraryEntry& entry : group.entries) {
            SidebarRow row;
            row.patientID = entry.patient->id();
            row.title = entry.displayName;
            // A single entry opens its series straight from its own row, so it gets no chevron and
            // no children, and its second line comes from subtitle().
            if (const auto* single = std::get_if<library::LibraryNode::Single>(&entry.node.shape())) {
                row.kind = SidebarRow::Kind::single;
                row.id = "s-" + single->series->id();
                row.study = single->study;
                row.series = single->series;
                m_rows.push_back(std::move(row));
                continue;
            }
            row.kind = SidebarRow::Kind::patient;
            row.id = "p-" + row.patientID;
            row.chevron = true;
            row.expanded = isOpen(row.id);
            if (const std::optional<std::string> count = library::formatEntryCount(entry.node))
                row.caption = qText(*count);
            // Kept aside because the row is moved into the list before its children are added.
            const bool open = row.expanded;
            m_rows.push_back(std::move(row));
            if (open)
                appendChildren(entry);
        }
    }
    endResetModel();
}

// Finds the first row bound to the series. A series under a folded patient or study has no row of
// its own, so the answer can be none although the library holds it.
std::optional<int> SidebarListModel::rowOfSeries(const std::string& seriesID) const
{
    // Without this guard an empty id would match the first row that has no series, which is the
    // header at row 0.
    if (seriesID.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].seriesID() == seriesID)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// The list is flat: a valid parent is an ordinary row and has no children in the model's sense,
// even when child rows are drawn under it.
int SidebarListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QString SidebarListModel::rowText(const SidebarRow& row)
{
    const auto joined = [](const QString& first, const QString& second) {
        return second.isEmpty() ? first : first + QStringLiteral(", ") + second;
    };
    // A patient titled "A" with the caption "3" reads "A, 3", and without a caption just "A".
    // Headers and patients take the default branch. A series row must have its series set, as
    // seriesRow() does.
    switch (row.kind) {
    case SidebarRow::Kind::single:
        return joined(row.title, subtitleText(row.subtitle()));
    case SidebarRow::Kind::study:
        return subtitleText(row.subtitle());
    case SidebarRow::Kind::series:
        return seriesNumberText(row.series->seriesNumber()) + QStringLiteral(" ") + joined(row.title, row.caption);
    default:
        return joined(row.title, row.caption);
    }
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rowText(m_rows[static_cast<std::size_t>(index.row())]);
    return {};
}

} // namespace quor::home
