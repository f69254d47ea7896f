// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothLabel.h"

#include <cmath>
#include <algorithm>
#include <limits>

namespace quor::teeth {

using Json = nlohmann::json;

namespace {

// Converts one tooth label to and from its JSON object. Decoding goes through small helpers that
// look up a key, check its kind and range and return an error value whose detail names the key or
// part that failed. The first failure ends the read, so a caller gets a whole label or none.
// Encoding tests the floating-point numbers before it builds anything, and both directions take
// the source's text from one place. No state is kept between calls.
std::unexpected<FindingsError> decodeError(std::string_view what)
{
    return std::unexpected(FindingsError{FindingsError::Kind::decodeFailed, std::string(what)});
}

// An absent key and an explicit null both give nullptr, so a null "editedAt" means no date and a
// null required key is a failure. The pointer goes into `object` and holds only while that object
// lives unchanged.
const Json* field(const Json& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

/// A JSON integer that fits a signed 64-bit value; an integral number written with a
/// fraction (11.0) counts too.
std::optional<std::int64_t> integerValue(const Json& value)
{
    // is_number_integer() is also true for unsigned values, so they are excluded here and go
    // through the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // 9223372036854775807 still passes; 9223372036854775808 would wrap to a negative number in
        // the cast and gives nothing instead.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        // 11.0 gives 11 and 11.5 gives nothing. NaN differs from its own trunc and an infinity
        // fails the range test, so the cast only meets values it can represent.
        const double d = value.get<double>();
        // 2^63 is the first double above the range.
        if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::expected<std::int64_t, FindingsError> requiredInteger(const Json& object, std::string_view key)
{
    const Json* value = field(object, key);
    // Absent, null, fractional and out-of-range values all end in the same error, with the key as
    // its detail.
    const auto integer = value ? integerValue(*value) : std::nullopt;
    if (!integer)
        return decodeError(key);
    return *integer;
}

std::expected<double, FindingsError> requiredNumber(const Json& object, std::string_view key)
{
    const Json* value = field(object, key);
    // is_number() accepts integers too, so a stored 1 reads as 1.0.
    if (!value || !value->is_number())
        return decodeError(key);
    return value->get<double>();
}

std::expected<VoxelBox, FindingsError> decodeBox(const Json& object)
{
    if (!object.is_object())
        return decodeError("bboxVoxel");
    VoxelBox box;
    const std::pair<const char*, std::int64_t*> keys[] = {{"minX", &box.minX}, {"minY", &box.minY},
                                                          {"minZ", &box.minZ}, {"maxX", &box.maxX},
                                                          {"maxY", &box.maxY}, {"maxZ", &box.maxZ}};
    // The first bad key in this order is the one reported: with "minY" and "maxZ" both missing,
    // the detail is "minY".
    for (const auto& [key, target] : keys) {
        const auto value = requiredInteger(object, key);
        if (!value)
            return std::unexpected(value.error());
        *target = *value;
    }
    return box;
}

} // namespace

std::string FindingsError::message() const
{
    return "Нумерация зубов не сохранена. Проверьте свободное место и доступ к диску.";
}

std::string_view toText(FindingSource source)
{
    switch (source) {
    case FindingSource::heuristic:
        return "heuristic";
    case FindingSource::model:
        return "model";
    case FindingSource::user:
        return "user";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast.
    return "model";
}

std::optional<FindingSource> findingSourceFromText(std::string_view text)
{
    // Searching through toText keeps the two directions in step. A new source has to join this
    // list as well, or its stored text would fail to decode. The match is exact, including case.
    for (const FindingSource source : {FindingSource::heuristic, FindingSource::model, FindingSource::user})
        if (toText(source) == text)
            return source;
    return std::nullopt;
}

std::expected<Json, FindingsError> encodeLabel(const ToothLabel& label)
{
    const auto finite = [](double v) { return std::isfinite(v); };
    // The JSON library writes NaN and infinity as null. decodeLabel would then refuse a required
    // number, and would read a null "editedAt" as no date.
    if (!std::ranges::all_of(label.centroidMM, finite) || !finite(label.confidence) ||
        (label.editedAt && !finite(*label.editedAt)))
        return std::unexpected(FindingsError{FindingsError::Kind::notFinite, label.id.toString()});
    const VoxelBox& b = label.bboxVoxel;
    Json object = {
        {"bboxVoxel",
         {{"maxX", b.maxX}, {"maxY", b.maxY}, {"maxZ", b.maxZ}, {"minX", b.minX}, {"minY", b.minY}, {"minZ", b.minZ}}},
        {"centroidMM", label.centroidMM},
        {"confidence", label.confidence},
        {"fdi", label.fdi},
        {"id", label.id.toString()},
        {"source", std::string(toText(label.source))},
    };
    if (label.editedAt)
        object["editedAt"] = *label.editedAt;
    return object;
}

std::expected<ToothLabel, FindingsError> decodeLabel(const Json& object)
{
    if (!object.is_object())
        return decodeError("toothLabels");
    ToothLabel label;
    const Json* id = field(object, "id");
    // get_ref throws on another kind, so the string check stands first; a wrong kind and an
    // unparsable id then give the same error value.
    const auto uuid = id && id->is_string() ? core::Uuid::parse(id->get_ref<const std::string&>()) : std::nullopt;
    if (!uuid)
        return decodeError("id");
    label.id = *uuid;
    const auto fdi = requiredInteger(object, "fdi");
    if (!fdi)
        return std::unexpected(fdi.error());
    label.fdi = *fdi;
    const Json* centroid = field(object, "centroidMM");
    if (!centroid || !centroid->is_array())
        return decodeError("centroidMM");
    // The array may have any length, including zero; one element that is no number fails the
    // label.
    for (const Json& v : *centroid) {
        if (!v.is_number())
            return decodeError("centroidMM");
        label.centroidMM.push_back(v.get<double>());
    }
    const Json* box = field(object, "bboxVoxel");
    auto decodedBox = box ? decodeBox(*box) : decodeError("bboxVoxel");
    if (!decodedBox)
        return std::unexpected(decodedBox.error());
    label.bboxVoxel = *decodedBox;
    const Json* source = field(object, "source");
    const auto decodedSource =
        source && source->is_string() ? findingSourceFromText(source->get_ref<const std::string&>()) : std::nullopt;
    if (!decodedSource)
        return decodeError("source");
    label.source = *decodedSource;
    const auto confidence = requiredNumber(object, "confidence");
    if (!confidence)
        return std::unexpected(confidence.error());
    label.confidence = *confidence;
    // Only absence or null leaves the date unset. A value of another kind fails the label instead
    // of being dropped.
    if (const Json* edited = field(object, "editedAt")) {
        if (!edited->is_number())
            return decodeError("editedAt");
        label.editedAt = edited->get<double>();
    }
    return label;
}

} // namespace quor::teeth
