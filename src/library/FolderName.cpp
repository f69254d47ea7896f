// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FolderName.h"

#include "core/Text.h"
#include "core/TextCase.h"

#include <vector>

namespace quor::library {

using core::Utf8Character;
using core::isUnicodeWhitespace;
using core::utf8Characters;

namespace {

// Builds single path components for patient, study and series folders from text found in the data.
// Text passes either through safeNameBody, which trims, limits the length and falls back to
// "unknown", or through cleanedPiece, which replaces characters one for one. A byte limit follows,
// as file systems count bytes, not characters. Entries without a codePoint end up as "_" on both
// ways.
constexpr std::size_t maxComponentBytes = 255;
// 80 characters can take 320 bytes in UTF-8, so this limit alone does not keep a name within
// maxComponentBytes.
constexpr std::size_t maxNameCharacters = 80;
// Leaves room for the UID: 64 bytes, "_" and 12 characters of up to 4 bytes make at most 113, so
// the final cut never reaches it.
constexpr std::size_t maxDateBytes = 64;
constexpr std::size_t uidSuffixCharacters = 12;

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

bool isForbidden(char32_t c)
{
    switch (c) {
    case '/':
    case '\\':
    case ':':
    case '?':
    case '%':
    case '*':
    case '|':
    case '<':
    case '>':
    case '"':
        return true;
    default:
        return false;
    }
}

std::string encode(const std::vector<Utf8Character>& characters)
{
    std::string out;
    for (const Utf8Character& c : characters)
        out += c.codePoint ? std::string(c.bytes) : std::string("_");
    return out;
}

// The finishing rules every component passes: no leading dot, at most 255 bytes.
std::string finishComponent(std::string name)
{
    // Replacing the first dot is enough: ".." becomes "_.", which no longer names the parent
    // folder.
    if (!name.empty() && name.front() == '.')
        name.front() = '_';
    return std::string(core::truncateUtf8(name, maxComponentBytes));
}

// Separators, control characters and stray bytes become "_"; nothing else changes.
std::string cleanedPiece(std::string_view text)
{
    std::string out;
    for (const Utf8Character& c : utf8Characters(text)) {
        if (!c.codePoint || isControl(*c.codePoint) || isForbidden(*c.codePoint))
            out.push_back('_');
        else
            out += c.bytes;
    }
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return core::toLowerAscii(a) == core::toLowerAscii(b);
}

} // namespace

namespace {

// The name rule without the finishing rules, for use after a fixed prefix.
std::string safeNameBody(std::string_view text)
{
    std::vector<Utf8Character> characters = utf8Characters(text);
    for (Utf8Character& c : characters) {
        // Carets turn into blanks before the trim, so empty name parts at the end vanish: "A^B^^"
        // gives "A B".
        if (c.codePoint == U'^')
            c = {U' ', " "};
        else if (c.codePoint && isForbidden(*c.codePoint))
            c = {U'_', "_"};
    }
    std::size_t begin = 0;
    std::size_t end = characters.size();
    while (begin < end && characters[begin].codePoint && isUnicodeWhitespace(*characters[begin].codePoint))
        ++begin;
    while (end > begin && characters[end - 1].codePoint && isUnicodeWhitespace(*characters[end - 1].codePoint))
        --end;
    if (begin == end)
        return "unknown";
    std::vector<Utf8Character> kept(characters.begin() + static_cast<std::ptrdiff_t>(begin),
                                characters.begin() + static_cast<std::ptrdiff_t>(std::min(end, begin + maxNameCharacters)));
    // Runs after the trim, so a control character that counts as white space is dropped at the
    // ends and becomes "_" only inside the name.
    for (Utf8Character& c : kept) {
        if (c.codePoint && isControl(*c.codePoint))
            c = {U'_', "_"};
    }
    return encode(kept);
}

} // namespace

std::string folderSafeName(std::string_view text)
{
    return finishComponent(safeNameBody(text));
}

std::string patientFolderName(std::string_view patientName, std::string_view patientID)
{
    // Only an empty patientName falls back to the ID; one made of carets alone gives "unknown".
    std::string name = folderSafeName(patientName.empty() ? patientID : patientName);
    // Ignoring case also turns "scans" into "scans_", which keeps it apart from "Scans" on a file
    // system that ignores case.
    if (equalsIgnoringAsciiCase(name, "Scans") || equalsIgnoringAsciiCase(name, "study.json"))
        name += "_";
    return name;
}

std::string studyFolderName(std::string_view studyDate, std::string_view studyUID)
{
    std::string date = studyDate.empty() ? std::string("nodate") : cleanedPiece(studyDate);
    date = std::string(core::truncateUtf8(date, maxDateBytes));
    // An empty date and the UID "1.2.840.113619.2.55" give "nodate_.113619.2.55"; the dot is not
    // leading here, so it stays.
    return finishComponent(date + "_" + cleanedPiece(lastCharacters(studyUID, uidSuffixCharacters)));
}

std::string seriesFolderName(std::string_view seriesUID)
{
    // The prefix already rules out a leading dot, so safeNameBody is enough and a dot at the start
    // of the UID piece is kept.
    return std::string(core::truncateUtf8("series_" + safeNameBody(lastCharacters(seriesUID, uidSuffixCharacters)),
                                          maxComponentBytes));
}

std::string lastCharacters(std::string_view text, std::size_t count)
{
    const std::vector<Utf8Character> characters = utf8Characters(text);
    if (characters.size() <= count)
        return std::string(text);
    std::string out;
    // The subtraction cannot wrap, since text of count characters or fewer has already been
    // returned.
    for (std::size_t i = characters.size() - count; i < characters.size(); ++i)
        out += characters[i].bytes;
    return out;
}

} // namespace quor::library
