// SPDX-License-Identifier: LicenseRef-Quor
#include "home/LibraryGroups.h"

#include "desktop/QtText.h"
#include "library/LibraryFormatting.h"

#include <QtCore/QByteArray>
#include <QtCore/QCollator>
#include <QtCore/QLocale>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <functional>

namespace quor::home {

namespace {

using desktop::qText;

// Turns a patient list or a search index into the titled groups of the library's CT list. Both
// libraryGroups() overloads filter by the search text, wrap the matches as LibraryEntry values and
// hand them to groupsOf(), which sorts them and, unless a search is on, cuts them into runs of
// equal titles. The sort has to come first, because groupNeighbours() compares an entry with just
// the last group. Entry vectors are moved from step to step.
const std::array<const char*, 12> monthWords = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

/// Cuts sorted entries into runs of equal titles.
std::vector<LibraryGroup> groupNeighbours(std::vector<LibraryEntry> entries,
                                          const std::function<QString(const LibraryEntry&)>& titleOf)
{
    std::vector<LibraryGroup> groups;
    for (LibraryEntry& entry : entries) {
        // The title is read before the entry is moved away below. Titles А, А, Б give two groups,
        // while А, Б, А would give three.
        QString title = titleOf(entry);
        if (groups.empty() || groups.back().title != title)
            groups.push_back(LibraryGroup{std::move(title), {}});
        groups.back().entries.push_back(std::move(entry));
    }
    return groups;
}

std::vector<LibraryEntry> entriesOf(std::vector<library::PatientMatch> matches)
{
    std::vector<LibraryEntry> entries;
    entries.reserve(matches.size());
    for (library::PatientMatch& match : matches)
        entries.push_back(makeLibraryEntry(match.first, std::move(match.second)));
    return entries;
}

std::vector<LibraryGroup> groupsOf(std::vector<LibraryEntry> entries, std::string_view search, LibrarySort sort);

} // namespace

QString librarySortTitle(LibrarySort sort)
{
    return sort == LibrarySort::date ? QStringLiteral("По дате снимка") : QStringLiteral("По фамилии");
}

bool isSearching(std::string_view search)
{
    return !QString::fromUtf8(search.data(), static_cast<qsizetype>(search.size())).trimmed().isEmpty();
}

LibraryEntry makeLibraryEntry(const dicom::DicomPatientPtr& patient, std::vector<dicom::DicomStudyPtr> studies)
{
    std::string latest;
    for (const dicom::DicomStudyPtr& study : studies) {
        // Dates written as YYYYMMDD compare correctly as plain strings: "20240305" is greater than
        // "20231231".
        if (!study->date().empty() && study->date() > latest)
            latest = study->date();
    }
    // The node is built while studies still holds its items; the return statement moves them out.
    library::LibraryNode node = library::LibraryNode::forStudies(studies);
    QString name = qText(library::formatPersonName(patient->name()));
    return LibraryEntry{patient, std::move(studies), std::move(node), std::move(latest), std::move(name)};
}

std::vector<LibraryEntry> libraryEntries(const library::LibrarySearchIndex& index, std::string_view search)
{
    return entriesOf(index.filter(search));
}

void sortEntriesByDate(std::vector<LibraryEntry>& entries)
{
    // An empty date is the smallest string, so descending order puts undated entries last.
    std::ranges::stable_sort(entries, std::greater<>{}, &LibraryEntry::latestDate);
}

void sortEntriesByName(std::vector<LibraryEntry>& entries)
{
    QCollator collator{QLocale{QLocale::Russian, QLocale::Russia}};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One sort key per entry: comparing keys is far cheaper than collating the
    // names again on every comparison of a 5,000-patient library.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
        keys.emplace_back(collator.sortKey(entries[index].displayName), index);
    // The position stored beside each key survives the sort and tells which entry to move. Names
    // В, А, Б sort to positions 1, 2, 0, so entries[1] comes out first. Each position occurs once,
    // so no entry is moved twice.
    std::ranges::stable_sort(keys, [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<LibraryEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(entries[key.second]));
    entries = std::move(sorted);
}

QString monthTitle(std::string_view dicomDate)
{
    const std::optional<library::YearMonth> yearMonth = library::dicomYearMonth(dicomDate);
    if (!yearMonth)
        return QStringLiteral("Без даты");
    // Months count from 1 and the array from 0: month 3 reads monthWords[2], "Март". The month has
    // to be within 1 to 12 for the index to stay inside.
    return QString::fromUtf8(monthWords[static_cast<std::size_t>(yearMonth->month - 1)]) + u' ' +
           QString::number(yearMonth->year);
}

QString letterTitle(const QString& displayName)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayName);
    // A grapheme keeps a letter together with its combining marks, so a decomposed Й is not cut
    // down to И. An empty name has no next boundary, which gives -1 and an empty title.
    const qsizetype end = graphemes.toNextBoundary();
    return displayName.left(end < 0 ? displayName.size() : end).toUpper();
}

std::vector<LibraryGroup> libraryGroups(const std::vector<dicom::DicomPatientPtr>& patients,
                                        std::string_view search, LibrarySort sort)
{
    return groupsOf(entriesOf(library::filterPatients(patients, search)), search, sort);
}

std::vector<LibraryGroup> libraryGroups(const library::LibrarySearchIndex& index, std::string_view search,
                                        LibrarySort sort)
{
    return groupsOf(libraryEntries(index, search), search, sort);
}

namespace {

std::vector<LibraryGroup> groupsOf(std::vector<LibraryEntry> entries, std::string_view search, LibrarySort sort)
{
    // Checked ahead of the search branch, so a search with no matches yields no group instead of
    // an empty one.
    if (entries.empty())
        return {};
    if (isSearching(search)) {
        sortEntriesByDate(entries);
        return {LibraryGroup{QStringLiteral("Совпадений"), std::move(entries)}};
    }
    if (sort == LibrarySort::name) {
        sortEntriesByName(entries);
        return groupNeighbours(std::move(entries), [](const LibraryEntry& entry) { return letterTitle(entry.displayName); });
    }
    sortEntriesByDate(entries);
    return groupNeighbours(std::move(entries), [](const LibraryEntry& entry) { return monthTitle(entry.latestDate); });
}

} // namespace

} // namespace quor::home
