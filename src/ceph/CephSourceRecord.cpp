// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephSourceRecord.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace quor::ceph {
namespace {

using nlohmann::ordered_json;

// Rejects an absent, NaN, infinite, zero or negative scale, so callers can divide or multiply by
// what passes.
bool positive(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0.0; }

// Returns false just for a value of the wrong type. A missing key and an explicit null both count
// as success and leave `out` as it was, which is how decode tells "not given" from "damaged".
template <typename T> bool readOptional(const nlohmann::json& object, const char* key, std::optional<T>& out)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string())
            return false;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        // A count written as 1024.0 is a floating-point value in JSON and fails here, while the
        // branch for doubles takes both 1 and 1.0.
        if (!found->is_number_integer())
            return false;
    } else {
        if (!found->is_number())
            return false;
    }
    out = found->get<T>();
    return true;
}

} // namespace

std::optional<std::pair<double, double>> CephSourceRecord::pixelSizeMM() const
{
    // One bad axis discards both: 0.1 along x with no y gives none, never a half-known size.
    if (!positive(pixelMMX) || !positive(pixelMMY))
        return std::nullopt;
    return std::pair{*pixelMMX, *pixelMMY};
}

bool CephSourceRecord::hasNonSquarePixels() const
{
    const auto size = pixelSizeMM();
    // The comparison is exact, with no tolerance, so 0.1 and 0.1001 already count as different. An
    // unknown size gives false.
    return size && size->first != size->second;
}

std::string CephSourceRecord::markupKey(std::string_view ownerKey) const
{
    if (kind == CephSourceKind::cbct)
        return std::string(ownerKey);
    // Owner "S1" with source "ab" gives "S1__trg__ab", so each imported picture has its own
    // markup, apart from the projection's under "S1".
    return std::string(ownerKey) + "__trg__" + sourceID;
}

std::string CephSourceRecord::encode() const
{
    // The ordered variant keeps insertion order; the plain json type would sort the keys by name.
    ordered_json fields;
    fields["kind"] = kind == CephSourceKind::cbct ? "cbct" : "imported";
    fields["sourceID"] = sourceID;
    if (originalName)
        fields["originalName"] = *originalName;
    if (pixelWidth)
        fields["pixelWidth"] = *pixelWidth;
    if (pixelHeight)
        fields["pixelHeight"] = *pixelHeight;
    // JSON has no place for a number that is not finite; such a scale is no scale.
    if (pixelMMX && std::isfinite(*pixelMMX))
        fields["pixelMMX"] = *pixelMMX;
    if (pixelMMY && std::isfinite(*pixelMMY))
        fields["pixelMMY"] = *pixelMMY;
    if (scaleNote)
        fields["scaleNote"] = *scaleNote;
    // The original name comes from the disk as text already; should a byte that is not
    // UTF-8 reach it anyway, it is written as U+FFFD instead of throwing out of the save.
    return fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<CephSourceRecord> CephSourceRecord::decode(std::string_view text)
{
    // With exceptions off, malformed or empty text yields a discarded value, which the object test
    // below turns into none.
    const nlohmann::json fields = nlohmann::json::parse(text, nullptr, false);
    if (!fields.is_object())
        return std::nullopt;
    const auto kind = fields.find("kind");
    const auto sourceID = fields.find("sourceID");
    if (kind == fields.end() || !kind->is_string() || sourceID == fields.end() || !sourceID->is_string())
        return std::nullopt;
    CephSourceRecord record;
    if (*kind == "cbct")
        record.kind = CephSourceKind::cbct;
    else if (*kind == "imported")
        record.kind = CephSourceKind::imported;
    else
        return std::nullopt;
    record.sourceID = sourceID->get<std::string>();
    // One field of the wrong type makes the whole record unreadable. Ranges are not checked here:
    // a scale of 0 decodes, and pixelSizeMM filters it out later.
    if (!readOptional(fields, "originalName", record.originalName) ||
        !readOptional(fields, "pixelWidth", record.pixelWidth) || !readOptional(fields, "pixelHeight", record.pixelHeight) ||
        !readOptional(fields, "pixelMMX", record.pixelMMX) || !readOptional(fields, "pixelMMY", record.pixelMMY) ||
        !readOptional(fields, "scaleNote", record.scaleNote))
        return std::nullopt;
    return record;
}

} // namespace quor::ceph
