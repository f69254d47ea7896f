// SPDX-License-Identifier: LicenseRef-Quor
// The thinned cross-section point cloud of one tooth and the binary file of a series' sections.
#pragma once

#include "core/Float3.h"
#include "core/Uuid.h"
#include "core/Vec3.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quor::planning {
class PersistenceNotices;
}

namespace quor::teeth {

/// The thinned cells of one tooth in millimetres, with their mean and the largest
/// distance of a point from it. Equal field by field, points in order.
struct ToothSection {
    std::vector<core::Float3> points;
    core::Vec3 center;
    double radius = 0.0;

    /// The section of `points` with its centre and radius computed (both zero when empty).
    static ToothSection fromPoints(std::vector<core::Float3> points);
    bool operator==(const ToothSection& other) const;
};

/// Orders ids by their 16 bytes as unsigned numbers, which is the order of their
/// canonical upper-case text.
struct UuidLess {
    bool operator()(const core::Uuid& a, const core::Uuid& b) const { return a.bytes() < b.bytes(); }
};

/// The sections of a series, keyed by tooth label id.
using ToothSections = std::map<core::Uuid, ToothSection, UuidLess>;

/// The binary sections file of a series ("<series key>.sections.bin" beside the findings
/// file): the magic "QTS1", the record count, then per tooth its 16 id bytes, its point
/// count and its points as little-endian single-precision x, y, z. Records are ordered
/// by id; only points are stored, the centre and radius are recomputed on reading.
class ToothSectionStore {
public:
    static constexpr std::uint8_t magic[4] = {'Q', 'T', 'S', '1'};

    /// The file bytes of `sections`.
    static std::vector<std::uint8_t> encode(const ToothSections& sections);
    /// The sections in `bytes`, or nothing when they are not exactly one valid file
    /// (short, wrong magic, a record cut short or bytes after the last record).
    static std::optional<ToothSections> decode(std::span<const std::uint8_t> bytes);
    /// The little-endian 32-bit integer at `cursor`, advancing it by 4; nothing, with the
    /// cursor unchanged, when fewer than 4 bytes remain.
    static std::optional<std::uint32_t> readUInt32(std::size_t& cursor, std::span<const std::uint8_t> bytes);

    /// The sections file of a series inside `folder`; nothing for a series without a
    /// findings file name.
    static std::optional<std::filesystem::path> fileURL(const std::string& seriesUID,
                                                        const std::filesystem::path& folder);
    /// The stored sections; an empty map when the file is missing, unreadable or invalid.
    static ToothSections load(const std::string& seriesUID, const std::filesystem::path& folder);
    /// Writes `sections` atomically (no backup); a failure is told through `notices` and
    /// leaves the previous file. Returns whether the file was written.
    static bool save(const ToothSections& sections, const std::string& seriesUID,
                     const std::filesystem::path& folder, planning::PersistenceNotices& notices);
    /// Removes the file when it exists; the system's reason when that fails.
    static std::expected<void, std::string> remove(const std::string& seriesUID, const std::filesystem::path& folder);
};

} // namespace quor::teeth
