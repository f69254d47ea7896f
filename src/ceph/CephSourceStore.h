// SPDX-License-Identifier: LicenseRef-Quor
// Where each cephalogram comes from: "source.json" and the stored picture, one
// folder per owner key under "<Application Support>/ceph-sources".
#pragma once

#include "ceph/CephImageSource.h"
#include "ceph/CephSourceRecord.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quor::ceph {

class CephPointsStore;

/// The image-source store. Owner keys are a series id, "standalone-cephalostat" or
/// a ceph library entry id. A folder name keeps letters, digits (any script, marks
/// included), "-", "_" and "." and writes every other character as "_"; a key
/// that is empty or only dots is written as "%2E…" ("%" for the empty key), so no
/// key names the store folder itself or its parent. Every path the store builds
/// from a key or a source id is checked to lie inside the store folder. The
/// markup files of an imported source move and go with it. Main thread only.
class CephSourceStore {
public:
    /// Says whether the picture at a path opens and decodes (the Qt layer's decoder).
    using ImageCheck = std::function<bool(const std::filesystem::path&)>;

    CephSourceStore(std::filesystem::path folder, CephPointsStore& markups);
    static CephSourceStore& shared();

    static std::string cephSourceFolderName(std::string_view key);

    /// The store folder, created on demand (a failure shows in the next file operation).
    std::filesystem::path cephSourcesDirectory();
    std::optional<std::filesystem::path> cephSourceFolder(std::string_view ownerKey) const;
    std::optional<std::filesystem::path> cephSourceImageURL(std::string_view ownerKey, std::string_view sourceID) const;

    /// The record of `ownerKey`; none when missing, unreadable or undecodable.
    std::optional<CephSourceRecord> readCephSourceRecord(std::string_view ownerKey) const;
    std::expected<void, CephImageSourceError> writeCephSourceRecord(const CephSourceRecord& record, std::string_view ownerKey);

    /// Stores an imported picture already encoded as PNG under a new source id and
    /// records it with its size and scale; older PNG files of the folder go.
    std::expected<CephSourceRecord, CephImageSourceError>
    storeImportedCephSource(std::string_view pngBytes, int width, int height, const std::optional<CephPixelScale>& scale,
                     std::string_view fileName, std::string_view ownerKey);
    /// Removes every PNG of the folder but the one of `sourceID`; never fails.
    void pruneCephSourceImages(std::string_view ownerKey, std::string_view sourceID);
    /// Copies an imported source and its markup to a new owner key that has no folder yet.
    std::expected<CephSourceRecord, CephImageSourceError> copyCephSource(std::string_view from, std::string_view to,
                                                                     const ImageCheck& imageDecodes);
    /// The record with a new scale and without the header's scale note.
    std::expected<CephSourceRecord, CephImageSourceError>
    saveCephSourceScale(std::string_view ownerKey, const CephSourceRecord& record, std::pair<double, double> pixelSizeMM);
    /// Removes the source folder and, for an imported source, its markup files.
    std::expected<void, CephImageSourceError> removeCephSource(std::string_view ownerKey);
    /// As `remove`, for the series of a study the library deletes.
    std::expected<void, CephImageSourceError> removeCephSourceOfStudy(std::string_view seriesID);

private:
    std::expected<void, CephImageSourceError> removeFolder(std::string_view ownerKey);

    std::filesystem::path m_folder;
    CephPointsStore& m_markups;
};

} // namespace quor::ceph
