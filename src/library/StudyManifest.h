// SPDX-License-Identifier: LicenseRef-Quor
// The card of one study folder of the library: "study.json".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::library {

/// Who the patient is, which study it is and which series the study folder
/// holds, enough to show the study in the library without reading DICOM files.
/// The record carries no dates: the file's modification time is the time the
/// study was last opened.
struct StudyManifest {
    static constexpr const char* fileName = "study.json";
    /// A card larger than this is damaged: a real one holds a few series.
    static constexpr std::uint64_t maxFileBytes = 4ULL << 20;
    /// The most files a series may be listed with; a larger or negative count is damage.
    static constexpr std::int64_t maxSliceCount = 1'000'000;

    struct Series {
        std::string uid; ///< series instance UID; the key by which series are merged
        std::string description;
        std::string modality;
        std::int64_t seriesNumber = 0;
        std::int64_t sliceCount = 0; ///< files of the series when it was copied
        bool operator==(const Series&) const = default;
    };

    std::string patientID;   ///< as scanned, untrimmed; may be empty
    std::string patientName; ///< DICOM person-name form with "^"; may be empty
    std::string studyUID;
    std::string studyDate; ///< normally YYYYMMDD; may be empty
    std::string studyDescription;
    std::vector<Series> series; ///< in the order they were added
    /// The sentence about the study's files that could not be read when it was
    /// copied (those files are not in the library); empty for a whole study. The
    /// copy is short by them, so every opening tells it again.
    std::string readWarning;

    bool operator==(const StudyManifest&) const = default;

    /// The JSON object of the record.
    std::string encode() const;
    /// All six top-level keys and the five keys of every series are required with
    /// their types (strings, integer numbers, an array), and slice counts lie in
    /// [0, `maxSliceCount`]; "readWarning" is optional; other keys are ignored
    /// (and so dropped by the next write). Nothing when the text does not match.
    static std::optional<StudyManifest> decode(std::string_view json);

    /// Appends the series of `scanned` whose uid is not yet present, in order;
    /// stored entries and the top-level fields stay as they are. Returns how many
    /// were added.
    std::size_t mergeSeries(const StudyManifest& scanned);

    /// Reads "study.json" in `studyFolder`. A file that does not decode (or is
    /// larger than `maxFileBytes`) is set aside as "study.json.damaged-<unix seconds>"
    /// and its backup is used; nothing when there is no readable record. A pipe or
    /// device in the card's place is never waited on.
    static std::optional<StudyManifest> read(const std::filesystem::path& studyFolder);

    /// Writes "study.json" in `folder` crash-safely, keeping the previous record as
    /// "study.json.backup". Returns the system's reason on failure (for the log).
    std::expected<void, std::string> write(const std::filesystem::path& folder) const;

    /// True when `studyFolder` holds a card, readable or set aside as damaged: it
    /// is a study folder of the library either way.
    static bool hasCard(const std::filesystem::path& studyFolder);

    /// True for the names the record's files take in a study folder ("study.json",
    /// its backup, set-aside copies and temporary files): anything that walks a
    /// study folder for images leaves them out.
    static bool isManifestFileName(std::string_view name);
};

} // namespace quor::library
