// SPDX-License-Identifier: LicenseRef-Quor
// Strict readers of JSON values shared by the planning records (private to planning).
#pragma once

#include "core/Vec3.h"
#include "core/Uuid.h"
#include "planning/AnnotationError.h"

#include <cmath>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quor::planning::detail {

using Json = nlohmann::json;

// Reads typed values out of parsed JSON and reports failure as a value instead of throwing on a
// missing field or a wrong type. The required readers look the key up through requiredField, check
// the type, and pass the first error on unchanged. Each error carries only the key or label given
// by the caller, so a missing field and one of the wrong type look the same.
inline AnnotationError decodeError(std::string_view what)
{
    return {AnnotationError::Kind::decodeFailed, std::string(what)};
}

/// The value under `key`, or nothing when the key is missing or null.
inline const Json* optionalField(const Json& object, std::string_view key)
{
    // A value that is not an object is treated like a missing key. The returned pointer refers
    // into the object, so it is valid only while that object lives unchanged.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

inline std::expected<const Json*, AnnotationError> requiredField(const Json& object, std::string_view key)
{
    if (const Json* value = optionalField(object, key))
        return value;
    return std::unexpected(decodeError(key));
}

// Accepts integers and floats alike, but no numeric strings or booleans.
inline std::expected<double, AnnotationError> number(const Json& value, std::string_view what)
{
    if (!value.is_number())
        return std::unexpected(decodeError(what));
    return value.get<double>();
}

inline std::expected<double, AnnotationError> requiredNumber(const Json& object, std::string_view key)
{
    const auto value = requiredField(object, key);
    if (!value)
        return std::unexpected(value.error());
    return number(**value, key);
}

inline std::expected<long long, AnnotationError> requiredInteger(const Json& object, std::string_view key)
{
    const auto value = requiredField(object, key);
    if (!value)
        return std::unexpected(value.error());
    if ((*value)->is_number_integer())
        return (*value)->get<long long>();
    // A whole number written as 3.0 is still an integer.
    if ((*value)->is_number_float()) {
        const double d = (*value)->get<double>();
        // 3.0 passes as 3, while 3.5 fails. The bound lies just under 2^63, about 9.223e18,
        // because converting a larger double to long long would be undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e18)
            return static_cast<long long>(d);
    }
    return std::unexpected(decodeError(key));
}

inline std::expected<std::string, AnnotationError> requiredString(const Json& object, std::string_view key)
{
    const auto value = requiredField(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->is_string())
        return std::unexpected(decodeError(key));
    return (*value)->get<std::string>();
}

/// An array whose every element is a number.
inline std::expected<std::vector<double>, AnnotationError> numbers(const Json& value, std::string_view what)
{
    if (!value.is_array())
        return std::unexpected(decodeError(what));
    std::vector<double> out;
    out.reserve(value.size());
    // One element of another type rejects the whole array, so no partial list is returned. An
    // empty array is valid and gives an empty vector.
    for (const Json& element : value) {
        if (!element.is_number())
            return std::unexpected(decodeError(what));
        out.push_back(element.get<double>());
    }
    return out;
}

inline std::expected<std::vector<double>, AnnotationError> requiredNumbers(const Json& object, std::string_view key)
{
    const auto value = requiredField(object, key);
    if (!value)
        return std::unexpected(value.error());
    return numbers(**value, key);
}

/// A 3-vector stored as exactly three numbers.
inline std::expected<core::Vec3, AnnotationError> vec3(const Json& value, std::string_view what)
{
    const auto n = numbers(value, what);
    if (!n)
        return std::unexpected(n.error());
    // The length is checked before indexing; two or four numbers are an error, not padded or cut.
    if (n->size() != 3)
        return std::unexpected(decodeError(what));
    return core::Vec3{(*n)[0], (*n)[1], (*n)[2]};
}

inline std::expected<core::Uuid, AnnotationError> requiredUuid(const Json& object, std::string_view key)
{
    const auto text = requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    // Text that is not a valid UUID gives the same error as a missing key.
    const auto id = core::Uuid::parse(*text);
    if (!id)
        return std::unexpected(decodeError(key));
    return *id;
}

// Writes the x, y, z order that vec3 reads back.
inline Json vecJson(const core::Vec3& v)
{
    return Json::array({v.x, v.y, v.z});
}

} // namespace quor::planning::detail
