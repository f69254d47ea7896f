// SPDX-License-Identifier: LicenseRef-Quor
// Text decoding and clean-up for values read from other makers' files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::vendor {

/// Stateless helpers of the vendor converters; all results are UTF-8.
struct VendorText {
    /// The bytes as UTF-8, each malformed sequence replaced by U+FFFD.
    static std::string decodeUtf8Lossy(std::string_view bytes);
    /// Windows code page 1251; nothing when a byte has no character there (0x98).
    static std::optional<std::string> decodeWindows1251(std::string_view bytes);
    /// UTF-8 when valid, else Windows-1251, else nothing.
    static std::optional<std::string> decodeUtf8OrWindows1251(std::string_view bytes);
    /// UTF-16LE code units; unpaired surrogates become U+FFFD. An odd last byte is ignored.
    static std::string decodeUtf16LeLossy(std::string_view bytes);
    /// The text without blanks and tabs at both ends.
    static std::string_view trimBlanksAndTabs(std::string_view text);
    /// A value fit for a DICOM text element of at most `maxBytes` bytes: control
    /// characters and backslashes (the value separator) become blanks, and the text is
    /// cut at a UTF-8 character boundary.
    static std::string dicomValue(std::string_view text, std::size_t maxBytes);
    /// Whole-string decimal parse in the C locale (like strtod, no surrounding blanks);
    /// nothing when the text is not entirely one number.
    static std::optional<double> parseDouble(std::string_view text);
    /// Optional sign and decimal digits only; nothing on overflow of 64 bits.
    static std::optional<std::int64_t> parseInteger(std::string_view text);
    /// The shortest decimal text that reads back to the same double; whole numbers end
    /// in ".0" (1.0, -0.5, 1e+300).
    static std::string shortestDouble(double value);
};

} // namespace quor::vendor
