// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephSourceRecord.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace quor::ceph {
namespace {

using nlohmann::ordered_json;

bool positive(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0.0; }

template <typename T> bool readOptional(const nlohmann::json& object, const char* key, std::optional<T>& out)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string())
            return false;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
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
    if (!positive(pixelMMX) || !positive(pixelMMY))
        return std::nullopt;
    return std::pair{*pixelMMX, *pixelMMY};
}

bool CephSourceRecord::hasNonSquarePixels() const
{
    const auto size = pixelSizeMM();
    return size && size->first != size->second;
}

std::string CephSourceRecord::markupKey(std::string_view ownerKey) const
{
    if (kind == CephSourceKind::cbct)
        return std::string(ownerKey);
    return std::string(ownerKey) + "__trg__" + sourceID;
}

std::string CephSourceRecord::encode() const
{
    ordered_json json;
    json["kind"] = kind == CephSourceKind::cbct ? "cbct" : "imported";
    json["sourceID"] = sourceID;
    if (originalName)
        json["originalName"] = *originalName;
    if (pixelWidth)
        json["pixelWidth"] = *pixelWidth;
    if (pixelHeight)
        json["pixelHeight"] = *pixelHeight;
    // JSON has no place for a number that is not finite; such a scale is no scale.
    if (pixelMMX && std::isfinite(*pixelMMX))
        json["pixelMMX"] = *pixelMMX;
    if (pixelMMY && std::isfinite(*pixelMMY))
        json["pixelMMY"] = *pixelMMY;
    if (scaleNote)
        json["scaleNote"] = *scaleNote;
    return json.dump();
}

std::optional<CephSourceRecord> CephSourceRecord::decode(std::string_view text)
{
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto kind = json.find("kind");
    const auto sourceID = json.find("sourceID");
    if (kind == json.end() || !kind->is_string() || sourceID == json.end() || !sourceID->is_string())
        return std::nullopt;
    CephSourceRecord record;
    if (*kind == "cbct")
        record.kind = CephSourceKind::cbct;
    else if (*kind == "imported")
        record.kind = CephSourceKind::imported;
    else
        return std::nullopt;
    record.sourceID = sourceID->get<std::string>();
    if (!readOptional(json, "originalName", record.originalName) ||
        !readOptional(json, "pixelWidth", record.pixelWidth) || !readOptional(json, "pixelHeight", record.pixelHeight) ||
        !readOptional(json, "pixelMMX", record.pixelMMX) || !readOptional(json, "pixelMMY", record.pixelMMY) ||
        !readOptional(json, "scaleNote", record.scaleNote))
        return std::nullopt;
    return record;
}

} // namespace quor::ceph
