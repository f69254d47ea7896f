// SPDX-License-Identifier: LicenseRef-Quor
// The rulers of one comparison side, stored per series.
#pragma once

#include "planning/PersistenceNotices.h"
#include "planning/StoredSeriesMeasurements.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::comparison {

/// The comparison ruler file of one series: "version" 1, "seriesUID", "savedAt" (seconds
/// since 2001-01-01 UTC, a number: an ISO text does not decode), the optional
/// "volumeGeometry" of the volume the rulers were drawn on and the rulers. Every key but
/// "volumeGeometry" is needed; arrays of any length are kept and judged by the side that
/// turns them back into rulers. Plain value.
struct StoredComparisonMeasurements {
    struct Item {
        std::string id;     ///< UUID text, upper case
        long long number = 0;
        std::string plane;  ///< "axial", "sagittal" or "coronal"
        long long sliceKey = 0;
        std::vector<double> a;
        std::vector<double> b;
        std::vector<double> labelOffset;
        bool operator==(const Item&) const = default;
    };

    int version = 1;
    std::string seriesUID;
    double savedAt = 0.0;
    std::optional<planning::VolumeGeometryFingerprint> volumeGeometry;
    std::vector<Item> measurements;

    bool operator==(const StoredComparisonMeasurements&) const = default;

    nlohmann::json toJson() const;
    static std::optional<StoredComparisonMeasurements> fromJson(const nlohmann::json& value);
};

/// The folder of the comparison ruler files (the application's is its data folder /
/// "comparison-measurements"). Failures are told through the persistence notices. Main thread.
class ComparisonMeasurementsStore {
public:
    ComparisonMeasurementsStore(std::filesystem::path folder, planning::PersistenceNotices& notices);
    static ComparisonMeasurementsStore& shared();

    std::optional<std::filesystem::path> folderURL();
    /// The file of a series (its escaped UID and ".json"); nothing for an empty UID.
    std::optional<std::filesystem::path> fileURL(const std::string& seriesUID);
    std::optional<StoredComparisonMeasurements> load(const std::string& seriesUID);
    /// Writes the file of the record's series; a record without rulers for a series that has
    /// no file writes nothing. False with a notice on failure.
    bool save(const StoredComparisonMeasurements& record);
    /// Deletes the file, its backup and set-aside copies; missing files are no failure.
    void remove(const std::string& seriesUID);

private:
    std::filesystem::path m_folder;
    planning::PersistenceNotices& m_notices;
};

} // namespace quor::comparison
