// SPDX-License-Identifier: LicenseRef-Quor
// "patient.json" and "image.json": compact UTF-8 JSON in the order written, no
// version field, dates as seconds since 2001, UUIDs in upper case.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "xray/XRayRecords.h"

namespace quor::xray {

/// Why a record file did not decode, in the decoder's words
/// (for example "Invalid number of keys found, expected one.").
struct XRayDecodeError {
    std::string message;
    bool operator==(const XRayDecodeError&) const = default;
};

std::string encodePatient(const XRayPatient& patient);
std::string encodeEntry(const XRayLibraryEntry& entry);

/// Decodes a "patient.json"; keys in any order, UUIDs in either case, missing
/// optional keys absent. Any missing required key, wrong type, non-finite number
/// or unknown enumeration value fails.
std::expected<XRayPatient, XRayDecodeError> decodePatient(std::string_view json);
/// Decodes an "image.json". A stored filter "detail" is read as no filter.
std::expected<XRayLibraryEntry, XRayDecodeError> decodeEntry(std::string_view json);

} // namespace quor::xray
