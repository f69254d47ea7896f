// SPDX-License-Identifier: LicenseRef-Quor
// ISO 8601 time stamps as stored in JSON files and logs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quor::core {

using SystemTime = std::chrono::system_clock::time_point;

/// Formats `time` in UTC as "YYYY-MM-DDTHH:MM:SSZ" (whole seconds, the form our
/// JSON files store).
std::string formatIsoDate(SystemTime time);

/// Parses "YYYY-MM-DDTHH:MM:SS" followed by "Z", "+HH:MM", "-HH:MM" or "+HHMM",
/// with optional fractional seconds. Dates that do not exist (2023-02-30) and any
/// other text give nothing.
std::optional<SystemTime> parseIsoDate(std::string_view text);

} // namespace quor::core
