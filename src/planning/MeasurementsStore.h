// SPDX-License-Identifier: LicenseRef-Quor
// Reading and writing the per-series annotation files.
#pragma once

#include "planning/StoredSeriesMeasurements.h"
#include "platform/FolderLock.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor::planning {

class PersistenceNotices;
class SessionSnapshot;

/// Merges the workspace's miniscrews into those another writer stored meanwhile: a screw
/// added, edited or deleted here wins; a screw only the other writer stored stays; a
/// screw edited here but removed there stays removed. Screws compare exactly.
std::vector<OrthodonticMiniscrew> mergeMiniscrews(const std::vector<OrthodonticMiniscrew>& current,
                                                  const std::vector<OrthodonticMiniscrew>& baseline,
                                                  const std::vector<OrthodonticMiniscrew>& stored);

/// What the dental workspace writes: its measurements of the three planes (world points
/// already filled), canals, implants, the fingerprint of the shown volume and its
/// miniscrew state (current list, the list as last loaded or written, whether the
/// stored plan does not fit the shown volume, and the shown volume's geometry).
struct DentalMarkupWrite {
    std::string seriesUID;
    std::vector<Measurement> axial;
    std::vector<Measurement> sagittal;
    std::vector<Measurement> coronal;
    std::vector<NerveCanal> nerveCanals;
    std::vector<DentalImplant> implants;
    std::optional<VolumeGeometryFingerprint> volumeGeometry;
    std::vector<OrthodonticMiniscrew> screws;
    std::vector<OrthodonticMiniscrew> screwBaseline;
    bool screwGeometryMismatch = false;
    std::optional<MiniscrewVolumeGeometry> screwGeometry;
};

/// The outcome of a dental write. `record` is what the file now holds (the empty record
/// of the series when nothing could be written). When `screwsWritten`, the workspace
/// takes its current screws as its new baseline; when `planMismatch`, the plan in the
/// file does not fit the shown volume and the workspace clears its screws.
/// What the panorama view's write did: whether the file now holds it, and the record.
struct PanoramaMarkupWriteResult {
    bool written = false;
    StoredSeriesMeasurements record;
};

struct DentalMarkupWriteResult {
    bool written = false;
    StoredSeriesMeasurements record;
    bool screwsWritten = false;
    bool planMismatch = false;
};

/// The annotation files of one folder (the application's is Application Support /
/// "measurements"). Every failure is told through the persistence notices with a full
/// Russian sentence; nothing here ends the program or shows an alert itself. Writers
/// follow a read-modify-write of their own fields, writes are atomic (temporary file and
/// rename) after a backup of the previous file, and a file that does not decode is
/// moved aside as "<name>.damaged-<unix seconds>" before anything is written, never
/// copied over the backup. A file that cannot be read is named so, not damaged. A
/// series is written only after its markup was loaded in this store, so a screen that
/// has not restored a series yet cannot save over it. Every write holds the folder's
/// lock from the read of its base record to the rename, so two running copies saving
/// one file take turns and neither loses the other's fields; nothing is written that
/// the next load would refuse as too large. Main thread only.
class MeasurementsStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    MeasurementsStore(std::filesystem::path folder, SessionSnapshot& snapshot, PersistenceNotices& notices);
    /// The application's store, over `SessionSnapshot::shared` and `PersistenceNotices::shared`.
    static MeasurementsStore& shared();

    /// The file name of a series: the UID plus ".json" when the UID holds none of "/",
    /// "\", ":", "%" or control characters; otherwise those are written as %XX, so no
    /// two UIDs share a file. Empty for an empty UID.
    static std::string fileName(std::string_view seriesUID);

    /// The folder, created on demand; nothing (with a notice) when it cannot be made.
    std::optional<std::filesystem::path> folderURL();
    std::optional<std::filesystem::path> fileURL(const std::string& seriesUID);

    /// The stored markup, the backup's when the file does not decode, else the empty
    /// record. Never changes a file.
    StoredSeriesMeasurements load(const std::string& seriesUID);
    /// Writes `record` stamped with the current time; false (with a notice) on failure,
    /// the previous file then stays.
    bool save(const StoredSeriesMeasurements& record);
    /// Moves an undecodable file aside before a write; returns the record to build on
    /// (the backup's or the empty one) or nothing when the file could not be moved.
    std::optional<StoredSeriesMeasurements> setAsideDamaged(const std::filesystem::path& file,
                                                            const std::string& seriesUID);
    /// The panorama view's write of its cross-sections and curve (the curve only when
    /// it has two points or more); the record written, else (a refused write, a series
    /// never read) not written with the empty record or the one the disk refused.
    PanoramaMarkupWriteResult savePanoramaMarkup(const std::string& seriesUID,
                                                std::vector<StoredSeriesMeasurements::CrossSectionEntry> entries,
                                                const std::vector<std::vector<double>>& curve);
    /// The dental workspace's write of its fields, with the miniscrew merge.
    DentalMarkupWriteResult saveDentalMarkup(const DentalMarkupWrite& markup);
    /// Removes the file and all its companions; the snapshot forgets the series even
    /// when a removal fails. Returns the first failure.
    std::expected<void, AnnotationError> deleteSeries(const std::string& seriesUID);

    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    /// Records a decode left out: miniscrews, and implants or canals.
    struct Dropped {
        int screws = 0;
        int markup = 0;
    };

    std::optional<platform::FolderLock> lockFolder();
    /// The write itself, the folder's lock held.
    bool writeRecord(const std::filesystem::path& file, const StoredSeriesMeasurements& record);
    std::optional<StoredSeriesMeasurements> baseRecord(const std::filesystem::path& file, const std::string& seriesUID);
    /// The decoded file; `unreadable` tells a file that could not be read (no permission,
    /// no regular file) from one that does not decode.
    std::optional<StoredSeriesMeasurements> decodeFile(const std::filesystem::path& file, Dropped* dropped = nullptr,
                                                       bool* unreadable = nullptr);
    bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to);
    double now2001() const;

    std::filesystem::path m_folder;
    SessionSnapshot& m_snapshot;
    PersistenceNotices& m_notices;
    Clock m_clock = [] { return std::chrono::system_clock::now(); };
    std::set<std::string> m_loaded;
};

} // namespace quor::planning
