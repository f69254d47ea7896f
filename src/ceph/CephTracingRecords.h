// SPDX-License-Identifier: LicenseRef-Quor
// The plain records of a ceph tracing that its markup file stores: length
// segments, the placement mode, tooth-silhouette adjustments, the built-in
// analyses' names, custom templates and the chosen analysis.
#pragma once

#include "core/Uuid.h"
#include "core/Vec2.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quor::ceph {

/// A free length segment on the image, both ends in unit image coordinates
/// (fractions of the unmirrored image's width and height, y down).
struct CephLengthSegment {
    core::Vec2 a;
    core::Vec2 b;
    bool operator==(const CephLengthSegment&) const = default;
};

/// Which landmark becomes active after one is placed. Stored under the setting
/// "ortoCephPlacementMode" as its raw value; any other text reads as sequential.
enum class OrtoCephPlacementMode { sequential, pickEach };

std::string_view placementModeRawValue(OrtoCephPlacementMode mode);
std::string_view placementModeLabel(OrtoCephPlacementMode mode);
std::string_view placementModeHelp(OrtoCephPlacementMode mode);
OrtoCephPlacementMode placementModeFromSetting(std::optional<std::string_view> stored);

namespace OrtoCephToothContours {

/// The four silhouettes, stored as "U1", "L1", "U6", "L6".
enum class Tooth { upperIncisor, lowerIncisor, upperMolar, lowerMolar };

std::string_view toothRawValue(Tooth tooth);
std::optional<Tooth> toothFromRawValue(std::string_view raw);

/// The user's change to one silhouette: a size factor (used clamped to 0.6...1.5,
/// 1 when not finite) and, for a molar, the direction of its distal axis in radians
/// (none: it follows the occlusal direction). Values are stored as given.
struct Adjustment {
    double scale = 1.0;
    std::optional<double> distalAngle;
    bool operator==(const Adjustment&) const = default;
};

} // namespace OrtoCephToothContours

/// The built-in analyses, in the order they are listed.
enum class OrtoCephMethod { base, kim, ricketts, slavicek, sassouni, steiner, tweed, bjork, wits, softTissue, card };

const std::vector<OrtoCephMethod>& allOrtoCephMethods();
std::string_view methodRawValue(OrtoCephMethod method);
/// Exactly one of the eleven raw values ("steiner", not "Steiner").
std::optional<OrtoCephMethod> methodFromRawValue(std::string_view raw);
std::string_view methodTitle(OrtoCephMethod method);
std::string_view methodShortTitle(OrtoCephMethod method);

/// A custom analysis: its title, the landmark codes the user chose (codes that
/// name no landmark are kept and written back) and its metric rows in order.
struct OrtoCephTemplate {
    struct Row {
        std::string author;
        std::string metricID;
        std::optional<double> norm;
        double sd = 0.0;
        std::optional<std::string> normNote;
        bool usesSexNorm = false;
        bool operator==(const Row&) const = default;
        /// "author/metricID".
        std::string id() const { return author + "/" + metricID; }
    };

    core::Uuid id;
    std::string title;
    std::set<std::string> pointIDs;
    std::vector<Row> rows;

    bool operator==(const OrtoCephTemplate&) const = default;
};

/// The template's JSON object: "id" (upper-case UUID), "title", "pointIDs",
/// "rows"; a row's "norm" and "normNote" only when present. None when a norm or
/// SD is not finite (JSON cannot carry it).
std::optional<nlohmann::json> encodeOrtoCephTemplate(const OrtoCephTemplate& value);
/// None when a required key is missing, a type is wrong or the UUID is invalid.
std::optional<OrtoCephTemplate> decodeOrtoCephTemplate(const nlohmann::json& json);

/// The analysis in use: a built-in method or a custom template. A template never
/// equals a method, even one that reproduces it.
using OrtoCephSelection = std::variant<OrtoCephMethod, OrtoCephTemplate>;

} // namespace quor::ceph
