// SPDX-License-Identifier: LicenseRef-Quor
// The DICOM loader: from an opened folder to the patient/study/series tree.
#pragma once

#include "dicom/DicomError.h"
#include "dicom/DicomPatient.h"
#include "dicom/FileCollector.h"
#include "dicom/SeriesAssembler.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quor::dicom {

/// What one load produced.
struct DicomLoadResult {
    /// The assembled tree, sorted; empty when nothing could be read.
    std::vector<DicomPatientPtr> patients;
    /// Candidate files after file collection and duplicate removal.
    std::int64_t fileCount = 0;
    /// Candidates the reader turned into a `DicomFile` (before multi-frame
    /// splitting and SOP de-duplication).
    std::int64_t parsedCount = 0;
    /// Every candidate that could not be read, parsed or used, with its error: read
    /// and parse failures in candidate order, then the multi-frame files that could
    /// not be split.
    std::vector<DicomLoadFailure> failures;
    /// The sentences of failed vendor conversions.
    std::vector<std::string> notes;
    /// The sentences of archives inside the source that could not be unpacked.
    std::vector<std::string> archiveFailures;
};

/// The loader is a set of operations and keeps no state between loads.
namespace DicomLoader {

/// Receives (files done, files in total) each time another `chunkSize` files are parsed, and at the end.
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

/// The caller's callbacks, each optional, and the executor that carries them to
/// the caller's thread (the application passes one that posts to its main
/// thread; without one they run on the loading thread).
struct LoadCallbacks {
    StatusCallback status;
    ProgressCallback progress;
    Executor executor;
};

/// Loads everything under `source`: collects the candidate files (expanding
/// archives and converting the volumes `converters` detect into work folders below
/// `workRoot`, this copy's imports folder when empty), parses them in one parallel
/// loop as the walk meets them, and assembles the tree. Blocks until done: call it from a background
/// thread. Never fails; one bad file never stops the others. Status texts and
/// progress go through the executor without waiting for it. Work folders whose
/// files are not in the tree are removed before it returns; the others live as
/// long as a file of the tree that came from them.
DicomLoadResult load(const std::filesystem::path& source, const LoadCallbacks& callbacks = {},
                     const std::filesystem::path& workRoot = {}, std::span<const VolumeConverter> converters = {});

/// True when `url` is a regular file of at least 132 bytes with "DICM" at byte 128.
bool hasPreamble(const std::filesystem::path& url);

/// Reads and parses one file: one open, one size query, one read (a file of a MiB
/// or more without the DICOM preamble is refused from its first bytes, without
/// reading the rest). A read error is `readFailed`. Large native pixels of a
/// single-frame file stay in the file (`DicomFile::storedPixelData`). Thread-safe.
std::expected<DicomFilePtr, DicomError> parseFile(const std::filesystem::path& url);

/// Files parsed between two progress calls for `candidates` files on
/// `processors` processors: candidates / (2 x processors), but at least 8.
std::int64_t chunkSize(std::int64_t candidates, std::int64_t processors);

/// The failures the user should hear of: all but files that are not DICOM and
/// DICOM files without an image.
std::vector<DicomLoadFailure> significantFailures(const std::vector<DicomLoadFailure>& failures);

/// The most frequent sentence among the significant failures (the earliest on a
/// tie); nothing without significant failures.
std::optional<std::string> dominantFailureReason(const std::vector<DicomLoadFailure>& failures);

} // namespace DicomLoader

/// The sentence for a load that gave no patients: the first note, else the count
/// of significant failures and the dominant reason, else the first archive that
/// could not be unpacked; nothing when there is none of these (the caller then
/// speaks of an empty folder).
std::optional<std::string> studyOpenFailureMessage(const std::vector<DicomLoadFailure>& failures,
                                                   const std::vector<std::string>& notes,
                                                   const std::vector<std::string>& archiveFailures = {});

/// The sentence for a load that gave patients but missed files; nothing when
/// there are no patients or no significant failures.
std::optional<std::string> partialReadMessage(const std::vector<DicomPatientPtr>& patients,
                                              const std::vector<DicomLoadFailure>& failures);

} // namespace quor::dicom
