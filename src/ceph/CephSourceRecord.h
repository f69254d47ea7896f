// SPDX-License-Identifier: LicenseRef-Quor
// Where the current cephalogram comes from, and its "source.json" form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quor::ceph {

/// `cbct`: projected from the study's volume; `imported`: a ready-made cephalogram.
enum class CephSourceKind { cbct, imported };

/// The source record of one picture. A `cbct` record has `sourceID` "cbct" and no
/// optional field; an imported one carries its name and pixel size, and its scale
/// (millimetres per pixel along x and y) with a scale note when the file gave one.
struct CephSourceRecord {
    CephSourceKind kind = CephSourceKind::cbct;
    std::string sourceID = "cbct";
    std::optional<std::string> originalName;
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;
    std::optional<double> pixelMMX;
    std::optional<double> pixelMMY;
    std::optional<std::string> scaleNote;

    bool operator==(const CephSourceRecord&) const = default;

    static CephSourceRecord cbct() { return {}; }

    /// (pixelMMX, pixelMMY) when both are present, finite and positive.
    std::optional<std::pair<double, double>> pixelSizeMM() const;
    /// Both present, finite, positive and different.
    bool hasNonSquarePixels() const;
    /// The key of the picture's markup: the owner key, then "__trg__" and the
    /// source id for an imported picture; the owner key itself for a projection.
    std::string markupKey(std::string_view ownerKey) const;

    /// Compact JSON in field order, absent fields left out, no version field.
    std::string encode() const;
    /// Any key order, unknown keys ignored; none without a valid "kind" and a
    /// "sourceID", or when a known key has the wrong type.
    static std::optional<CephSourceRecord> decode(std::string_view json);
};

} // namespace quor::ceph
