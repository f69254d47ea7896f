// SPDX-License-Identifier: LicenseRef-Quor
// Receive codes: six ASCII digits whose last is a Damm check digit over the first five.
#pragma once

#include <string>
#include <string_view>

namespace quor::inbox {

/// The bare code inside typed or pasted text: what follows the last "#" (a share
/// link ends in "#" and the code), without white space (Unicode too) and "-".
/// Every other character stays. UTF-8 in and out.
std::string normalizedInboxCode(std::string_view text);

/// The Damm interim after running over `digits` (ASCII "0"-"9" only) from `start`.
int dammCheck(int start, std::string_view digits);

/// Six ASCII digits whose Damm check is 0.
bool isValidInboxCode(std::string_view code);

/// Whether the normalised text holds a Latin letter (codes of the older kind did).
bool inboxCodeHasLetters(std::string_view text);

/// "123 459" for a code of six characters; any other code unchanged.
std::string inboxCodeDisplay(std::string_view code);

} // namespace quor::inbox
