// SPDX-License-Identifier: LicenseRef-Quor
// The superimposition of an ordered pair of series on disk.
#pragma once

#include "comparison/SuperimpositionRecords.h"
#include "planning/PersistenceNotices.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::comparison {

/// One JSON file per ordered pair (base, overlay): "version" 1, both series UIDs, "savedAt"
/// (seconds since 2001-01-01 UTC, a number), the transform, the confirmation, the point
/// pairs (without identifiers) and the optional fit and automatic scores. Optional keys are
/// left out when absent. Reading needs every other key with its JSON type; arrays of any
/// length are kept and judged by the state that restores them. Plain value.
struct StoredSuperimposition {
    struct StoredPointPair {
        std::vector<double> base;
        std::vector<double> overlay;
        bool operator==(const StoredPointPair&) const = default;
    };

    int version = 1;
    std::string baseSeriesUID;
    std::string overlaySeriesUID;
    double savedAt = 0.0;
    std::vector<double> translationMM;
    std::vector<double> rotationDeg;
    bool isConfirmed = false;
    std::vector<StoredPointPair> pairs;
    std::optional<double> fitRMSMM;
    std::optional<double> fitMaxErrorMM;
    std::optional<long long> fitPairCount;
    std::optional<double> autoScore;
    std::optional<double> autoInitialScore;

    bool operator==(const StoredSuperimposition&) const = default;

    nlohmann::json toJson() const;
    static std::optional<StoredSuperimposition> fromJson(const nlohmann::json& value);
};

/// The record of a superimposition state for (base, overlay), stamped `savedAt`.
StoredSuperimposition superimpositionRecord(const std::string& base, const std::string& overlay, double savedAt,
                                            const SuperimpositionSnapshot& state);

/// The same superimposition seen from the other side: the translation -R^T * t, the angles
/// of R^T ((0, 0, 0) when they fail), each pair's points exchanged; the rest as given.
/// `base` and `overlay` name the new roles.
StoredSuperimposition swappedSuperimpositionRecord(const std::string& base, const std::string& overlay,
                                                   double savedAt, const SuperimpositionSnapshot& state);

/// The folder of the superimposition files (the application's is its data folder /
/// "superimposition"). Failures are told through the persistence notices. Main thread.
class SuperimpositionStore {
public:
    SuperimpositionStore(std::filesystem::path folder, planning::PersistenceNotices& notices);
    static SuperimpositionStore& shared();

    /// The folder, created when missing; nothing (with a notice) when it cannot be made.
    std::optional<std::filesystem::path> folderURL();
    std::optional<std::filesystem::path> fileURL(const std::string& base, const std::string& overlay);
    std::optional<StoredSuperimposition> load(const std::string& base, const std::string& overlay);
    /// Writes the record to the file of its own two UIDs; false with a notice on failure.
    bool save(const StoredSuperimposition& record);
    /// Deletes every pair file (with its backups and set-aside copies) that names the series.
    void removeFiles(const std::string& seriesUID);

private:
    std::filesystem::path m_folder;
    planning::PersistenceNotices& m_notices;
};

} // namespace quor::comparison
