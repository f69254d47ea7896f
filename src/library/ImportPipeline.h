// SPDX-License-Identifier: LicenseRef-Quor
// Turns whatever the user opened into one folder that the DICOM scanner walks.
#pragma once

#include "archive/ArchiveExpander.h"
#include "library/ImportError.h"
#include "library/ImportSourceKind.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quor::library {

/// Folders pass through; ZIP, RAR and 7z archives (also self-extracting 7z
/// executables) are unpacked into a fresh UUID-named subfolder of this copy's
/// imports work folder; a DICOM file is scanned through its parent folder, or
/// copied into a private subfolder when that folder cannot be listed; a vendor
/// volume is always copied. Every failure is an `ImportError` with its sentence;
/// a failed extraction leaves no subfolder behind.
///
/// The work folder lives in the user's cache folder ("Marbelquist2"/"imports")
/// and each running copy of the program works in its own locked subfolder of it,
/// which `prepareImportsFolder` never empties while that copy runs. Folders
/// handed to a caller stay until the next start.
///
/// The object is immutable and may be used from any thread.
class ImportPipeline {
public:
    /// (entries done, entries in total) from an extractor.
    using ExtractProgress = archive::ProgressReceiver;
    /// Unpacks an archive of a kind into a folder (which it creates).
    using Expand = std::function<std::expected<void, archive::ArchiveError>(
        archive::ArchiveKind, const std::filesystem::path& archive, const std::filesystem::path& destination,
        const ExtractProgress&)>;

    /// The archive readers and file probes the pipeline calls; replaceable in tests.
    struct Tools {
        std::function<std::optional<archive::ArchiveKind>(const std::filesystem::path&)> archiveKind;
        Expand expand;
        std::function<bool(const std::filesystem::path&)> isVendorVolume;
    };

    /// The archive module's recogniser and extractors and the InVivo volume detector.
    static Tools standardTools();

    /// Called once at start-up, before any import: empties the imports folder of
    /// whatever no running copy holds and claims this copy's subfolder.
    static void prepareImportsFolder();
    /// This copy's work folder (claimed on first use when start-up did not). Also
    /// where the DICOM loader unpacks archives of its own. Thread-safe.
    static std::filesystem::path importsFolderURL();

    /// The pipeline over this copy's work folder and the standard tools.
    static const ImportPipeline& shared();

    ImportPipeline(std::filesystem::path importsFolder, Tools tools);

    ImportSourceKind classify(const std::filesystem::path& url) const;

    /// Resolves on the calling thread (archives are unpacked here too); `progress`
    /// gets the Russian status texts on the calling thread.
    std::expected<std::filesystem::path, ImportError>
    resolveSourceNow(const std::filesystem::path& url, const std::function<void(const std::string&)>& progress = {}) const;

    /// Removes `folder` when this pipeline made it for `source` (an unpacked archive or an
    /// isolated file: a subfolder of the work folder) and nothing in it is wanted; the
    /// user's own folder and the one an opened file lies in are never touched.
    void discardUnused(const std::filesystem::path& source, const std::filesystem::path& folder) const;

    /// Unpacks `archive` into a fresh subfolder of the work folder; `progress` gets
    /// "Распаковка …… N из M" texts.
    std::expected<std::filesystem::path, ImportError>
    extract(archive::ArchiveKind kind, const std::filesystem::path& archive,
            const std::function<void(const std::string&)>& progress = {}) const;

    const std::filesystem::path& importsFolder() const { return m_importsFolder; }

private:
    std::expected<std::filesystem::path, ImportError> isolate(const std::filesystem::path& file) const;

    std::filesystem::path m_importsFolder;
    Tools m_tools;
};

} // namespace quor::library
