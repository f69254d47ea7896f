// SPDX-License-Identifier: LicenseRef-Quor
// One numbered tooth of a series and its JSON form in the findings file.
#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::teeth {

/// Why a findings record could not be decoded or encoded; `detail` is for the log.
struct FindingsError {
    enum class Kind {
        decodeFailed, ///< a required key is missing, of the wrong kind or out of range
        notFinite,    ///< a number to be written is NaN or infinite
    };
    Kind kind = Kind::decodeFailed;
    std::string detail;

    /// The user sentence for the failure.
    std::string message() const;
};

/// Who set a label's number; the stored text is the case's name.
enum class FindingSource { heuristic, model, user };

std::string_view toText(FindingSource source);
std::optional<FindingSource> findingSourceFromText(std::string_view text);

/// Voxel box of a tooth: columns (X), rows (Y), slices (Z). From the model numbering the
/// minimum is the first occupied index and the maximum one past the last.
struct VoxelBox {
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    std::int64_t minZ = 0;
    std::int64_t maxX = 0;
    std::int64_t maxY = 0;
    std::int64_t maxZ = 0;
    bool operator==(const VoxelBox&) const = default;
};

/// Which FDI tooth a part of a series is, where its centre lies (mm, volume frame) and
/// which voxels it occupies. `editedAt` (seconds since 2001-01-01 UTC) is set by a manual
/// change of the number. `confidence` of a model label is the share of the class's cells
/// in the kept component.
struct ToothLabel {
    core::Uuid id;
    std::int64_t fdi = 0;
    std::vector<double> centroidMM;
    VoxelBox bboxVoxel;
    FindingSource source = FindingSource::model;
    double confidence = 0.0;
    std::optional<double> editedAt;
    bool operator==(const ToothLabel&) const = default;
};

/// The label object of the findings file; fails on a non-finite number.
std::expected<nlohmann::json, FindingsError> encodeLabel(const ToothLabel& label);
/// Strict reading: a missing required key, a value of the wrong kind, an id that is no
/// UUID or an unknown source fails. "editedAt" missing or null gives no date.
std::expected<ToothLabel, FindingsError> decodeLabel(const nlohmann::json& object);

} // namespace quor::teeth
