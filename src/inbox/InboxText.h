// SPDX-License-Identifier: LicenseRef-Quor
// Code points and white space of the texts the inbox reads from users and senders.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::inbox {

/// Each code point of UTF-8 text with its byte offset; a malformed byte counts as one.
std::vector<std::pair<std::size_t, char32_t>> utf8CodePoints(std::string_view text);

/// Unicode white space, line breaks included.
bool isUnicodeWhiteSpace(char32_t c);

} // namespace quor::inbox
