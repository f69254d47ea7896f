// SPDX-License-Identifier: LicenseRef-Quor
#include "home/SidebarListModel.h"

#include "library/LibraryFormatting.h"

#include <functional>
#include <variant>

namespace quor::home {

namespace {

QString qText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString studyTitle(const dicom::DicomStudy& study)
{
    return study.description().empty() ? QStringLiteral("Исследование") : qText(study.description());
}

QString studyCaption(const dicom::DicomStudy& study)
{
    QString caption = qText(library::formatDicomDate(study.date()));
    const QString series = qText(library::formatSeriesCount(static_cast<std::int64_t>(study.series().size())));
    return caption.isEmpty() ? series : caption + QStringLiteral(" · ") + series;
}

SidebarRow studyRow(const dicom::DicomStudyPtr& study, const std::string& patientID, const std::string& seriesID)
{
    return SidebarRow{SidebarRow::Kind::study, study->id(), studyTitle(*study), studyCaption(*study), patientID, false,
                      study, seriesID};
}

SidebarRow seriesRow(const dicom::DicomStudyPtr& study, const dicom::DicomSeries& series, const std::string& patientID)
{
    const QString title = series.description().empty() ? qText(series.modality()) : qText(series.description());
    return SidebarRow{SidebarRow::Kind::series, series.id(), title,
                      qText(library::formatSeriesLine(*study, series)), patientID, false, study, series.id()};
}

/// The child rows of a patient entry, by its shape.
void appendChildren(const LibraryEntry& entry, const std::function<bool(const std::string&)>& isOpen,
                    std::vector<SidebarRow>& rows)
{
    const std::string& patientID = entry.patient->id();
    std::visit(
        [&](const auto& shape) {
            using Shape = std::decay_t<decltype(shape)>;
            if constexpr (std::is_same_v<Shape, library::LibraryNode::Series>) {
                for (const dicom::DicomSeriesPtr& series : shape.series)
                    rows.push_back(seriesRow(shape.study, *series, patientID));
            } else if constexpr (std::is_same_v<Shape, library::LibraryNode::Studies>) {
                // Each study row stands for the study's first series.
                for (const dicom::DicomStudyPtr& study : shape.studies)
                    rows.push_back(studyRow(study, patientID,
                                            study->series().empty() ? std::string() : study->series().front()->id()));
            } else if constexpr (std::is_same_v<Shape, library::LibraryNode::Full>) {
                // A study of one series opens it from its row; one of several
                // folds over its series rows; one without series has no row.
                for (const dicom::DicomStudyPtr& study : shape.studies) {
                    const auto& series = study->series();
                    if (series.size() == 1)
                        rows.push_back(studyRow(study, patientID, series.front()->id()));
                    if (series.size() < 2)
                        continue;
                    SidebarRow row = studyRow(study, patientID, std::string());
                    row.expanded = isOpen(study->id());
                    rows.push_back(std::move(row));
                    if (rows.back().expanded) {
                        for (const dicom::DicomSeriesPtr& one : series)
                            rows.push_back(seriesRow(study, *one, patientID));
                    }
                }
            }
        },
        entry.node.shape());
}

} // namespace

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

void SidebarListModel::toggleExpanded(const std::string& rowID)
{
    if (searching())
        return;
    if (!m_expanded.erase(rowID))
        m_expanded.insert(rowID);
    rebuild();
}

bool SidebarListModel::searching() const
{
    return isSearching(m_search);
}

QString SidebarListModel::foldedQuery() const
{
    return qText(m_search).trimmed().toLower();
}

void SidebarListModel::rebuild()
{
    beginResetModel();
    const std::vector<LibraryGroup> groups = libraryGroups(m_index, m_search, m_sort);
    const bool openAll = searching();
    m_groupCount = groups.size();
    m_rows.clear();
    int headerIndex = 0;
    for (const LibraryGroup& group : groups) {
        m_rows.push_back(SidebarRow{SidebarRow::Kind::header, "h:" + group.title.toStdString() + "#" +
                                                                  std::to_string(headerIndex++),
                                    group.title, QString::number(group.entries.size()), {}, false, nullptr, {}});
        for (const LibraryEntry& entry : group.entries) {
            const std::string& patientID = entry.patient->id();
            if (const auto* single = std::get_if<library::LibraryNode::Single>(&entry.node.shape())) {
                m_rows.push_back(SidebarRow{SidebarRow::Kind::single, single->series->id(), entry.displayName,
                                            studyCaption(*single->study), patientID, false, single->study,
                                            single->series->id()});
                continue;
            }
            const bool open = openAll || m_expanded.contains(patientID);
            const std::optional<std::string> count = library::formatEntryCount(entry.node);
            m_rows.push_back(SidebarRow{SidebarRow::Kind::patient, patientID, entry.displayName,
                                        count ? qText(*count) : QString{}, patientID, open, nullptr, {}});
            if (open)
                appendChildren(
                    entry, [this, openAll](const std::string& id) { return openAll || m_expanded.contains(id); },
                    m_rows);
        }
    }
    endResetModel();
}

std::optional<int> SidebarListModel::rowOfSeries(const std::string& seriesID) const
{
    if (seriesID.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].seriesID == seriesID)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

int SidebarListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SidebarRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.caption.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.caption;
    return {};
}

} // namespace quor::home
