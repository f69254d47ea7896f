// SPDX-License-Identifier: LicenseRef-Quor
// The diagnostic trail of the anatomy features: one timestamped line per event.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quor::anatomy {

/// Appends "<UTC ISO 8601 time> <message>\n" to "anatomy.log" in the
/// application's data folder and echoes the same bytes to stderr. The file is
/// bounded: once an append leaves it above 4 MiB it is cut to its last 1 MiB,
/// starting after the first line feed of that tail. Callers write bracketed tags
/// and counts only, never file paths or patient text. Never throws; every
/// file-system error is swallowed. Thread-safe: one process-wide lock serialises
/// the append, trim and echo.
void anatomyLog(std::string_view message);

/// The same append and trim on an explicit file (tests, tools). `echo` also
/// writes the line to stderr.
void appendAnatomyLogLine(const std::filesystem::path& file, std::string_view message, bool echo);

/// The size rule on its own: the bytes a file of `contents` keeps after an append
/// that left it above `kAnatomyLogLimit`.
std::string trimAnatomyLog(std::string_view contents);

inline constexpr std::size_t kAnatomyLogLimit = 4'194'304;
inline constexpr std::size_t kAnatomyLogKeep = 1'048'576;

} // namespace quor::anatomy
