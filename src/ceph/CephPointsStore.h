// SPDX-License-Identifier: LicenseRef-Quor
// The markup file of one cephalogram: landmarks, AI proposals, projection,
// sex, length segments, tooth adjustments and the chosen analysis.
#pragma once

#include "ceph/CephMetric.h"
#include "ceph/CephMetricEngine.h"
#include "ceph/CephTracingRecords.h"
#include "planning/PersistenceNotices.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::ceph {

/// The projection the points were placed on: "lateral" or "frontal" for the CBCT
/// volume, "imported-lateral" for an imported picture (angles and slab 0).
/// Equality is exact.
struct CephProjectionContext {
    std::string axis = "lateral";
    double yawDeg = 0.0;
    double rollDeg = 0.0;
    double slabMM = 0.0;
    bool operator==(const CephProjectionContext&) const = default;
};

/// Landmark code → numbers, as the file holds them (unknown codes included).
using StoredPointMap = std::map<std::string, std::vector<double>>;

/// The content of a markup file, field for field.
struct StoredCephLandmarks {
    std::int64_t version = 2;
    CephProjectionContext context;
    StoredPointMap points;
    std::optional<CephSex> sex;
    std::optional<StoredPointMap> ai;
    std::optional<std::vector<std::vector<double>>> lengths;
    std::optional<std::map<std::string, OrtoCephToothContours::Adjustment>> teeth;
    std::optional<std::string> method;
    std::optional<OrtoCephTemplate> templ; ///< "template"
};

/// A decoded file, with the raw "template" value when only that failed to decode
/// (written back unchanged by every later save but the analysis save).
struct LoadedCephMarkup {
    StoredCephLandmarks markup;
    std::optional<nlohmann::json> unreadableTemplate;
};

/// The points part of a markup as the ceph screen holds it.
struct LoadedCephPoints {
    CephPoints points;
    std::optional<CephProjectionContext> context;
    std::optional<CephSex> sex;
    CephPoints ai;
};

/// What the screen's save of the whole markup writes besides the kept fields.
struct CephScreenMarkup {
    CephProjectionContext context;
    CephPoints points;
    std::optional<CephSex> sex;
    CephPoints proposals;
    std::vector<CephLengthSegment> lengths;
    std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment> teeth;
};

/// A failed store operation, with the sentence the user sees.
struct CephStoreError {
    enum class Kind { noFolder, readFailed, damaged, encodeFailed, writeFailed, removeFailed };
    Kind kind;
    std::string detail; ///< the system's reason, for the log only
    std::string message() const;
};

// Conversions between the in-memory and the stored forms.
StoredPointMap storedCephPoints(const CephPoints& points);
/// Known codes with exactly two numbers; everything else is dropped.
CephPoints cephPointsFromStored(const StoredPointMap& stored);
/// None for an empty list.
std::optional<std::vector<std::vector<double>>> storedCephLengths(const std::vector<CephLengthSegment>& segments);
/// Entries of exactly four finite numbers, in order.
std::vector<CephLengthSegment> cephLengthsFromStored(const std::vector<std::vector<double>>& stored);
std::optional<std::map<std::string, OrtoCephToothContours::Adjustment>>
storedCephTeeth(const std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment>& teeth);

/// The markup files, one per markup key, in "<Application Support>/ceph". A key's
/// file name is the key with "/", "\", ":", "%" and control characters written as
/// "%XX" and ".json" appended, so distinct keys never share a file. Before each
/// rewrite the previous file is copied to ".backup"; a file that decodes in neither
/// form is read from its backup and, before the next write, set aside as
/// ".damaged-<unix seconds>" so it never lands in the backup. Main thread only.
class CephPointsStore {
public:
    CephPointsStore(std::filesystem::path folder, planning::PersistenceNotices& notices);
    static CephPointsStore& shared();

    static std::string fileName(std::string_view key);

    /// The folder, created on every call; none (with a notice) when it cannot be made.
    std::optional<std::filesystem::path> directory();
    std::optional<std::filesystem::path> fileURL(std::string_view key);

    /// The current form, else the current form without an undecodable "template".
    static std::optional<LoadedCephMarkup> decode(std::string_view bytes);
    /// The older form: a bare map of codes to number arrays.
    static std::optional<StoredPointMap> decodeOlderForm(std::string_view bytes);
    /// Compact JSON in field order; none when a number is not finite.
    static std::optional<std::string> encode(const StoredCephLandmarks& markup,
                                             const std::optional<nlohmann::json>& unreadableTemplate);

    LoadedCephPoints load(std::string_view key);
    std::vector<CephLengthSegment> loadLengths(std::string_view key);
    std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment> loadTeeth(std::string_view key);
    std::optional<OrtoCephSelection> loadSelection(std::string_view key);

    /// Saves the points part, keeping segments, teeth and the analysis of the file.
    /// Failures are posted; the markup in memory never changes.
    void save(std::string_view key, const CephPoints& points, const CephProjectionContext& context,
              std::optional<CephSex> sex, const CephPoints& proposals);
    /// The screen's save of the whole markup, keeping the analysis of the file; false
    /// (with a notice) when the file does not hold it.
    bool saveScreen(std::string_view key, const CephScreenMarkup& markup);
    /// Stores the chosen analysis and keeps everything else; a damaged file is
    /// refused untouched.
    std::expected<void, CephStoreError> saveSelection(const OrtoCephSelection& selection, std::string_view key,
                                                      const CephProjectionContext& context);
    /// The one writer: backup of the current file, then an atomic replace.
    std::expected<void, CephStoreError> write(const StoredCephLandmarks& markup, const std::filesystem::path& file,
                                              const std::optional<nlohmann::json>& unreadableTemplate);
    /// Deletes the file and its backup.
    std::expected<void, CephStoreError> removeMarkup(std::string_view key);

    /// Replaces the clock used for ".damaged-<unix seconds>" names (tests).
    void setClock(std::function<std::int64_t()> unixSeconds) { m_unixSeconds = std::move(unixSeconds); }

private:
    struct Kept {
        bool usable = true; ///< false when a damaged file could not be set aside
        std::optional<LoadedCephMarkup> loaded;
    };
    /// The decodable content of `file` for a rewrite; a damaged file is set aside
    /// first and its backup taken instead.
    Kept keptForRewrite(const std::filesystem::path& file);
    bool writeKeeping(std::string_view key, const std::function<StoredCephLandmarks(const Kept&)>& build);
    std::optional<LoadedCephMarkup> decodeFile(const std::filesystem::path& file) const;

    std::filesystem::path m_folder;
    planning::PersistenceNotices& m_notices;
    std::function<std::int64_t()> m_unixSeconds;
};

} // namespace quor::ceph
