// SPDX-License-Identifier: LicenseRef-Quor
// The text of a name read from the disk, for records, titles and JSON.
#pragma once

#include <filesystem>
#include <string>

namespace quor::core {

/// The text under which a path or name from the disk is stored and shown. On Linux a
/// name is bytes that need not be UTF-8 (a folder unpacked by an old tool, a name in
/// code page 866 or 1251); stored text must be UTF-8 (JSON refuses anything else), so
/// the bytes go through `validUtf8`: a UTF-8 name comes back unchanged, and a byte
/// that starts no character becomes U+FFFD. That is what Qt's file name decoding
/// shows in a UTF-8 locale, it does not depend on the process's locale, and it never
/// guesses: a code page guessed wrong on a short name would read as a plausible but
/// different name in a patient's record, where U+FFFD shows plainly what could not be
/// read. The text names the file only when the path was valid UTF-8: a file that the
/// text must find again is copied under the text first (as the scan import does).
std::string pathText(const std::filesystem::path& path);

} // namespace quor::core
