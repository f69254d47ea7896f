// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxCode.h"

#include "core/Text.h"
#include "inbox/InboxText.h"

#include <array>
#include <optional>

namespace quor::inbox {

namespace {

// The quasigroup of order 10 published with the Damm algorithm.
constexpr std::array<std::array<int, 10>, 10> dammTable{{
    {0, 3, 1, 7, 5, 9, 8, 6, 4, 2},
    {7, 0, 9, 2, 1, 5, 4, 8, 6, 3},
    {4, 2, 0, 6, 8, 7, 1, 3, 5, 9},
    {1, 7, 5, 0, 9, 8, 3, 4, 2, 6},
    {6, 1, 2, 3, 0, 4, 5, 9, 7, 8},
    {3, 6, 7, 4, 2, 0, 9, 5, 8, 1},
    {5, 8, 6, 9, 7, 2, 0, 1, 3, 4},
    {8, 9, 4, 5, 3, 6, 2, 0, 1, 7},
    {9, 4, 3, 8, 6, 1, 7, 2, 0, 5},
    {2, 5, 8, 1, 4, 3, 6, 7, 9, 0},
}};

// Plain range tests, unlike isdigit and isalpha, depend on no locale and accept negative char
// values from UTF-8 bytes.
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::string normalizedInboxCode(std::string_view text)
{
    // The last "#" counts, so an earlier one in a pasted link is dropped with the rest of the
    // link. Without any, the whole text is used.
    if (const std::size_t hash = text.rfind('#'); hash != std::string_view::npos)
        text = text.substr(hash + 1);
    std::string out;
    // Walks code points, not bytes, because Unicode spaces such as the no-break space take several
    // bytes in UTF-8.
    const auto points = utf8CodePoints(text);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const auto [offset, c] = points[k];
        // A character ends where the next begins, or at the end of the text for the last one, so
        // its bytes are copied unchanged.
        const std::size_t end = k + 1 < points.size() ? points[k + 1].first : text.size();
        if (!isUnicodeWhiteSpace(c) && c != U'-')
            out.append(text.substr(offset, end - offset));
    }
    return out;
}

// From 0, "12345" runs through 3, 5, 4, 0 and 9, so 9 is the check digit. Appending it gives 0,
// because the table's diagonal is all zeros: "123459" is valid.
int dammCheck(int start, std::string_view digits)
{
    int interim = start;
    for (const char d : digits)
        interim = dammTable[static_cast<std::size_t>(interim)][static_cast<std::size_t>(d - '0')];
    return interim;
}

bool isValidInboxCode(std::string_view code)
{
    if (code.size() != 6)
        return false;
    // Must come before dammCheck, which uses each character as a table index without checking it.
    for (const char c : code)
        if (!isAsciiDigit(c))
            return false;
    return dammCheck(0, code) == 0;
}

bool inboxCodeHasLetters(std::string_view text)
{
    // Normalising first keeps the letters of a link's address from counting; only what follows the
    // "#" is looked at.
    const std::string normalized = normalizedInboxCode(text);
    for (const char c : normalized)
        if (isAsciiLetter(c))
            return true;
    return false;
}

std::string inboxCodeDisplay(std::string_view code)
{
    // Six characters, not bytes: a code with Cyrillic letters counts its letters.
    const std::optional<std::u16string> wide = core::utf8ToUtf16(code);
    // The length is counted in UTF-16 units. Text that is not valid UTF-8 has no wide form and is
    // returned as it came.
    if (wide && wide->size() == 6)
        return core::utf16ToUtf8(wide->substr(0, 3)) + " " + core::utf16ToUtf8(wide->substr(3));
    return std::string(code);
}

} // namespace quor::inbox
