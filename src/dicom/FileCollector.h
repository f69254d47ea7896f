// SPDX-License-Identifier: LicenseRef-Quor
// The first stage of the DICOM loader: from an opened folder to the files that may be DICOM.
#pragma once

#include "archive/ArchiveExpander.h"
#include "dicom/VolumeConverter.h"
#include "dicom/WorkFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::dicom::DicomLoader {

/// Receives one Russian status text.
using StatusCallback = std::function<void(const std::string& text)>;

/// Runs a callback on the thread the caller chose (the application posts it to
/// its main thread); an empty executor runs it at once on the calling thread.
/// Callbacks are handed over in order and the loader never waits for them.
using Executor = std::function<void(std::function<void()>)>;

/// Where status texts go.
struct StatusSink {
    StatusCallback callback; ///< optional
    Executor executor;       ///< optional
};

/// Hands `text` to the sink's callback through its executor and returns at once;
/// does nothing without a callback.
void postStatus(const std::string& text, const StatusSink& sink);

/// Archives are expanded at depths 0 to 3; one met deeper is passed over.
inline constexpr int kMaxArchiveDepth = 4;
/// Candidates of at least this many bytes take part in duplicate removal.
inline constexpr std::uint64_t kDuplicateCheckMinimumBytes = 52'428'800;
/// The fingerprint reads this many bytes at the start and, for larger files, at the end.
inline constexpr std::uint64_t kFingerprintBlockBytes = 1'048'576;

/// Whether files with this lower-case extension (without the dot) never become
/// candidates: texts, reports, web pages, logs and pictures.
bool isSkippedExtension(std::string_view extension);

/// What file collection found.
struct CollectedFiles {
    /// Files that may be DICOM, in walk order (each folder's entries by name).
    std::vector<std::filesystem::path> candidates;
    /// The Russian sentences of failed vendor conversions, in the order they happened.
    std::vector<std::string> notes;
    /// The Russian sentences of archives met on the walk that could not be unpacked, or
    /// are of a kind we do not unpack (tar, gzip, bzip2, xz).
    std::vector<std::string> archiveFailures;
    /// The work folders of successful expansions and conversions; a folder is
    /// removed when the last holder lets it go.
    std::vector<WorkFolderPtr> workFolders;
};

/// Walks `source` (depth 0), expanding archives and converting the volumes that one
/// of `converters` detects (tried in order) into new folders below `workRoot`, then
/// drops duplicate large files. Files a converter reads along with a main file are
/// never candidates. Never fails; runs on the calling thread, all steps one after
/// another.
CollectedFiles gatherFiles(const std::filesystem::path& source, const StatusSink& status,
                           const std::filesystem::path& workRoot, std::span<const VolumeConverter> converters = {});

/// Receives each candidate as the walk meets it.
using CandidateCallback = std::function<void(const std::filesystem::path&)>;

/// Walks `source` (depth 0) as `gatherFiles` does, handing each candidate to
/// `found` the moment it is met (in walk order, on the calling thread) so that
/// the caller can work on it while the walk goes on; duplicate removal is left to
/// the caller.
CollectedFiles walkFiles(const std::filesystem::path& source, const StatusSink& status,
                         const std::filesystem::path& workRoot, std::span<const VolumeConverter> converters,
                         const CandidateCallback& found);

/// Walks one folder tree at `depth`, appending to `collected`. Hidden entries and
/// symbolic links are passed over, and so is a folder that cannot be listed.
void collectFiles(const std::filesystem::path& folder, CollectedFiles& collected, const StatusSink& status,
                  int depth, const std::filesystem::path& workRoot,
                  std::span<const VolumeConverter> converters = {});

/// Extracts an archive of `kind` into a new work folder below `workRoot`. Nothing
/// when extraction failed; the folder is then removed and the extractor's sentence
/// goes to `failure` when one is given.
WorkFolderPtr expandArchive(const std::filesystem::path& archive, archive::ArchiveKind kind,
                            const std::filesystem::path& workRoot, std::string* failure = nullptr);

/// The candidates without byte-identical copies of files of 50 MiB or more, order
/// kept. Files with equal size and fingerprint are compared in full before one is
/// dropped; posts "Пропущено N дубль-копий (одинаковые файлы)" when any was.
std::vector<std::filesystem::path> removeDuplicateFiles(const std::vector<std::filesystem::path>& candidates,
                                                        const StatusSink& status);

/// A 64-bit hash of the file's first MiB and, when it is larger than 2 MiB, of
/// its last MiB. A file that cannot be opened gives a random value. Only
/// compared within one pass.
std::uint64_t fileFingerprint(const std::filesystem::path& file, std::uint64_t size);

/// Whether both files could be read whole and hold the same bytes. Reads in
/// blocks of a MiB, so memory does not grow with the files.
bool filesHaveEqualContents(const std::filesystem::path& first, const std::filesystem::path& second);

} // namespace quor::dicom::DicomLoader
