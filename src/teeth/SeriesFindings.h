// SPDX-License-Identifier: LicenseRef-Quor
// The findings file of a series: its tooth labels, where it lives, saving and deleting.
#pragma once

#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::planning {
class PersistenceNotices;
}

namespace quor::teeth {

/// The key that names a series' findings, sections and notes files: the annotation
/// file's name of the series without ".json" (distinct UIDs never share a key). Nothing
/// for an empty UID or one too long for a file name with its companions' suffixes.
std::optional<std::string> seriesKey(std::string_view seriesUID);

/// Seconds since 2001-01-01 00:00:00 UTC, the date form of the findings file.
double secondsSince2001(std::chrono::system_clock::time_point time);

/// One findings file: the series, the time of its last save (seconds since 2001) and
/// the tooth labels in the order their holder keeps them, of every source.
struct SeriesFindings {
    std::string seriesUID;
    double savedAt = 0.0;
    std::vector<ToothLabel> toothLabels;
    bool operator==(const SeriesFindings&) const = default;
};

/// The findings object (keys sorted); fails on a non-finite number.
std::expected<nlohmann::json, FindingsError> encodeFindings(const SeriesFindings& findings);
/// Strict reading: "seriesUID" is required; "savedAt" missing or null gives `now`;
/// "toothLabels" missing or null gives no labels; any failing label fails the file.
std::expected<SeriesFindings, FindingsError> decodeFindings(const nlohmann::json& object, double now);

class ToothNotesDocument;

/// The findings files of one folder (the application's is "findings" in its data
/// folder). A file that does not decode is never changed by reading: the reader opens
/// its backup instead and tells the user; before the next save it is set aside as
/// "<name>.damaged-<unix seconds>" so it never lands over a good backup. Every save
/// copies the previous file to "<name>.backup" and then writes atomically. Failures are
/// told through the persistence notices. Main thread only.
class FindingsStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    FindingsStore(std::filesystem::path folder, planning::PersistenceNotices& notices);
    /// The application's store.
    static FindingsStore& shared();

    /// The folder, created on demand; nothing (with a notice) when it cannot be made.
    std::optional<std::filesystem::path> folderURL();
    /// "<series key>.json" in the folder; nothing without a folder or a key.
    std::optional<std::filesystem::path> fileURL(const std::string& seriesUID);

    /// The stored findings, the backup's when the file does not decode, else the empty
    /// record of the series. Never changes a file.
    SeriesFindings load(const std::string& seriesUID);
    /// The findings exactly as stored, for readers that must not fall back to the backup:
    /// the empty record of the series without a file, nothing when the file cannot be read
    /// or decoded. Never changes a file and tells no one.
    std::optional<SeriesFindings> loadExact(const std::string& seriesUID);
    /// Writes `findings` stamped with the current time; false (with a notice) when
    /// nothing was written, the previous file then stays.
    bool save(const SeriesFindings& findings);
    /// Stores a change of the series' labels in its one order: the findings file, then
    /// the re-linking of the open notes (`notes`, may be null), then the sections file of
    /// the labels that remain (`sections` may hold more). A findings file that could not
    /// be written ends it there, its notice telling the user: the notes and sections stay
    /// as they were, never ahead of the numbering on disk. False then.
    bool saveLabelChange(const SeriesFindings& findings, const ToothSections& sections, ToothNotesDocument* notes);
    /// Removes the sections file, then the findings file and its backup; the first
    /// failed removal ends the operation and is returned.
    std::expected<void, std::string> remove(const std::string& seriesUID);

    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    std::optional<SeriesFindings> decodeFile(const std::filesystem::path& file);
    bool setAsideDamaged(const std::filesystem::path& file);
    double now2001() const { return secondsSince2001(m_clock()); }

    std::filesystem::path m_folder;
    planning::PersistenceNotices& m_notices;
    Clock m_clock = [] { return std::chrono::system_clock::now(); };
};

} // namespace quor::teeth
