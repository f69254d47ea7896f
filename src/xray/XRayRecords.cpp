// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayRecords.h"

#include <algorithm>
#include <array>

#include "core/Text.h"

namespace quor::xray {

namespace {

// Maps tools and image sources to their stored names and back, and checks typed names and teeth
// lists. The lookups search small constant tables in either direction, so a name is set in one
// place. Going from value to name expects a row to exist, while going from name to value answers
// nullopt for unknown text. Typed text is first converted to UTF-16 and then tested or split with
// one shared white-space rule.
struct SourceName {
    XRayLibraryEntry::Source source;
    std::string_view raw;
    std::string_view fileName;
};

// The raw names are written into image entries, so changing one makes entries already stored under
// it fail to decode.
constexpr std::array<SourceName, 5> sourceNames{{
    {XRayLibraryEntry::Source::pexamor, "pexamor", "source.u16"},
    {XRayLibraryEntry::Source::dicom, "dicom", "source.dcm"},
    {XRayLibraryEntry::Source::tiff, "tiff", "source.tiff"},
    {XRayLibraryEntry::Source::png, "png", "source.png"},
    {XRayLibraryEntry::Source::jpeg, "jpeg", "source.jpeg"},
}};

// The search result is dereferenced without a test for the end, so an enumerator added to Source
// needs a row in sourceNames as well.
const SourceName& sourceNameOf(XRayLibraryEntry::Source source)
{
    return *std::ranges::find(sourceNames, source, &SourceName::source);
}

/// Unicode white space (line breaks included) as the teeth field may hold it.
bool isUnicodeSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The tens digit is the quadrant and the units digit the position: quadrants 1 to 4 have positions
// 1 to 8, quadrants 5 to 8 have 1 to 5. So 48 and 55 pass, while 49, 56 and 20 fail.
bool isToothNumber(int number)
{
    if (number < 10 || number >= 90)
        return false;
    const int position = number % 10;
    return position >= 1 && position <= (number < 50 ? 8 : 5);
}

} // namespace

constexpr std::array<std::pair<XRayTool, std::string_view>, 6> toolNames{{
    {XRayTool::pan, "pan"},
    {XRayTool::ruler, "ruler"},
    {XRayTool::rectangle, "rectangle"},
    {XRayTool::ellipse, "ellipse"},
    {XRayTool::freehand, "freehand"},
    {XRayTool::text, "text"},
}};

std::string_view rawValue(XRayTool tool)
{
    return std::ranges::find(toolNames, tool, &std::pair<XRayTool, std::string_view>::first)->second;
}

std::optional<XRayTool> toolFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(toolNames, raw, &std::pair<XRayTool, std::string_view>::second);
    if (found == toolNames.end())
        return std::nullopt;
    return found->first;
}

std::string_view rawValue(XRayLibraryEntry::Source source)
{
    return sourceNameOf(source).raw;
}

std::string_view sourceFileName(XRayLibraryEntry::Source source)
{
    return sourceNameOf(source).fileName;
}

std::optional<XRayLibraryEntry::Source> sourceFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(sourceNames, raw, &SourceName::raw);
    if (found == sourceNames.end())
        return std::nullopt;
    return found->source;
}

bool isSavableName(std::string_view name)
{
    const auto utf16 = core::utf8ToUtf16(name);
    // One unit that is not white space is enough. An empty name has none and gives false, as does
    // text that cannot be converted.
    return utf16 && std::ranges::any_of(*utf16, [](char16_t c) { return !isUnicodeSpace(c); });
}

std::optional<std::vector<int>> XRayImageNotes::parseTeeth(std::string_view text)
{
    const auto utf16 = core::utf8ToUtf16(text);
    if (!utf16)
        return std::nullopt;
    std::vector<int> teeth;
    std::u16string token;
    const auto finishToken = [&]() -> bool {
        // Neighbouring separators, as in "16, 17", and a separator at the end produce empty
        // tokens, which are skipped.
        if (token.empty())
            return true;
        const bool twoDigits =
            token.size() == 2 && token[0] >= u'0' && token[0] <= u'9' && token[1] >= u'0' && token[1] <= u'9';
        if (!twoDigits)
            return false;
        const int number = (token[0] - u'0') * 10 + (token[1] - u'0');
        if (!isToothNumber(number))
            return false;
        teeth.push_back(number);
        token.clear();
        return true;
    };
    for (const char16_t unit : *utf16) {
        // Every separator is in the Basic Multilingual Plane, so UTF-16 units suffice.
        if (isUnicodeSpace(unit) || unit == u',' || unit == u';') {
            if (!finishToken())
                return std::nullopt;
        } else {
            token.push_back(unit);
        }
    }
    // The last token has no separator after it, so it is finished here.
    if (!finishToken())
        return std::nullopt;
    // unique drops only adjacent duplicates, so sorting must come first: 17, 16, 16 becomes 16,
    // 16, 17 and then 16, 17.
    std::ranges::sort(teeth);
    const auto [first, last] = std::ranges::unique(teeth);
    teeth.erase(first, last);
    return teeth;
}

} // namespace quor::xray
