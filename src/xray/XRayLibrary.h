// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray patient library on disk: cards, image records and their source files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "xray/XRayLibraryFormat.h"
#include "xray/XRayRecords.h"

namespace quor::xray {

/// Largest record file read ("patient.json", "image.json").
inline constexpr std::uint64_t maxRecordBytes = 1ULL << 20;
/// Largest imported source file read (DICOM, TIFF, PNG, JPEG).
inline constexpr std::uint64_t maxSourceBytes = 64ULL << 20;

/// The library folder and the operations on it. Holds no state: every call goes to
/// the disk. New images are assembled under a hidden staging name and moved into
/// place; deleted ones are first moved to a hidden name, so no listing ever sees a
/// half-written or half-deleted image. Folders it creates get permissions 0700.
class XRayLibrary {
public:
    explicit XRayLibrary(std::filesystem::path root) : m_root(std::move(root)) {}
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path cardFolder(const core::Uuid& patient) const;
    std::filesystem::path imagesFolder(const core::Uuid& patient) const;

    /// The readable cards in listing order. A damaged card no longer hides the
    /// others: it is skipped, counted, and the first such error is kept.
    struct PatientList {
        std::vector<XRayPatient> patients;
        int skipped = 0;
        std::optional<XRayLibraryError> libraryError;
    };
    /// No root gives an empty list; only a root that cannot be listed fails.
    std::expected<PatientList, XRayLibraryError> listPatients() const;

    /// Refuses a blank name (`emptyName`); writes "patient.json" atomically, the name
    /// exactly as given. A new card folder is assembled in a staging folder and moved
    /// in with its record, so a failed or killed save leaves no card without one.
    std::expected<void, XRayLibraryError> savePatient(const XRayPatient& patient) const;

    struct StoredImage {
        XRayLibraryEntry entry;
        std::vector<std::uint8_t> source; ///< the source file's bytes
    };
    struct ImageList {
        std::vector<StoredImage> images; ///< oldest first; equal dates keep listing order
        int unreadable = 0;
    };
    /// A card's image records with their source bytes; an unreadable image (record,
    /// id, source missing or of the wrong size) is skipped and counted. `missingPatient`
    /// without "patient.json"; `cancelled` as soon as `isCancelled` says so, checked
    /// before each image.
    std::expected<ImageList, XRayLibraryError> loadImages(const core::Uuid& patient,
                                                          const std::function<bool()>& isCancelled = {}) const;

    /// Stores a new image: source file, then "image.json", in a staging folder moved
    /// to the image's id. An existing image of that id is never replaced, and no
    /// staging folder is left behind. `missingPatient` when the card has no "patient.json";
    /// `emptySource` for no bytes, or a sensor frame of another size than a frame's.
    std::expected<void, XRayLibraryError> storeImage(const core::Uuid& patient, const XRayLibraryEntry& entry,
                                                     std::span<const std::uint8_t> source) const;

    /// Rewrites an existing image's "image.json" atomically; the source is untouched.
    std::expected<void, XRayLibraryError> saveEntry(const core::Uuid& patient, const XRayLibraryEntry& entry) const;

    /// Moves the image folder aside and deletes it; an absent image counts as deleted.
    std::expected<void, XRayLibraryError> deleteImage(const core::Uuid& patient, const core::Uuid& image) const;

    /// A finished backup: its folder, and the cards and images left out because they
    /// could not be read (the rest is still backed up).
    struct Backup {
        std::filesystem::path folder;
        int skippedCards = 0;
        int skippedImages = 0;
    };
    /// Copies every readable card and image into a new "Quor-XRay-Backup-" folder of
    /// `destination`, assembled under a staging name; any failure to write, or
    /// cancellation, leaves nothing behind.
    std::expected<Backup, XRayLibraryError> backup(const std::filesystem::path& destination,
                                                   const std::function<bool()>& isCancelled = {}) const;

    struct RestoreCounts {
        int cards = 0;
        int images = 0;
        /// Cards and images of the backup left out because they could not be read.
        int skippedCards = 0;
        int skippedImages = 0;
        bool operator==(const RestoreCounts&) const = default;
    };
    /// A restore that stopped: why, and what it had already added (which stays).
    struct RestoreError {
        XRayLibraryError error;
        RestoreCounts added;
    };
    /// Merges a backup folder into the library: cards missing from it are added whole,
    /// cards present get only their missing images; nothing present is overwritten.
    /// A card or image of the backup that cannot be read is left out and counted; only
    /// a library that cannot be written, or cancellation, stops the restore.
    /// A backup is untrusted: only UUID-named real folders and bounded regular files
    /// (no links, FIFOs or devices) are read, and only the record and source files are copied.
    std::expected<RestoreCounts, RestoreError> restore(const std::filesystem::path& backupFolder,
                                                       const std::function<bool()>& isCancelled = {}) const;

    /// The card or image folders of `folder`: not hidden, named by a UUID, real
    /// directories (no links), in listing order.
    static std::expected<std::vector<std::filesystem::path>, XRayLibraryError>
    uuidFolders(const std::filesystem::path& folder);

    /// The whole of a regular file that is no link, up to `limit` bytes; a larger file
    /// gives `tooLarge`, a link or special file `invalidArchive`.
    static std::expected<std::vector<std::uint8_t>, XRayLibraryError>
    readRegularFile(const std::filesystem::path& file, std::uint64_t limit, XRayLibraryFailure tooLarge);

private:
    std::filesystem::path m_root;
};

} // namespace quor::xray
