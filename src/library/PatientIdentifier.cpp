// SPDX-License-Identifier: LicenseRef-Quor
#include "library/PatientIdentifier.h"

#include "core/Text.h"
#include "core/TextCase.h"

namespace quor::library {

using core::Utf8Character;
using core::isUnicodeWhitespace;
using core::upperCased;
using core::utf8Characters;

// Builds a key from two fields treated differently: the ID is only trimmed, keeping its case and
// inner blanks, while the name is normalized, so "Ivanov^Ivan" and " ivanov  ivan" both end in
// "IVANOV IVAN".
std::string patientIdentifier(std::string_view patientID, std::string_view patientName)
{
    const auto idCharacters = utf8Characters(patientID);
    std::size_t begin = 0;
    std::size_t end = idCharacters.size();
    // A character without a code point never counts as blank, so its bytes stay in the key.
    auto blank = [](const Utf8Character& c) { return c.codePoint && isUnicodeWhitespace(*c.codePoint); };
    while (begin < end && blank(idCharacters[begin]))
        ++begin;
    while (end > begin && blank(idCharacters[end - 1]))
        --end;
    std::string id;
    for (std::size_t i = begin; i < end; ++i)
        id += idCharacters[i].bytes;
    if (id.empty())
        id = "UNKNOWN";
    // Written even before an empty name; it keeps ID "A" with name "BC" apart from ID "AB" with
    // name "C".
    id += '\x1F';

    bool pendingBlank = false;
    bool anyWord = false;
    for (const Utf8Character& c : utf8Characters(patientName)) {
        if (c.codePoint && (*c.codePoint == U'^' || isUnicodeWhitespace(*c.codePoint))) {
            // The blank is only remembered until another word starts, so leading and trailing
            // separators add nothing.
            pendingBlank = anyWord;
            continue;
        }
        if (pendingBlank)
            id += ' ';
        pendingBlank = false;
        anyWord = true;
        if (c.codePoint)
            core::appendUtf8(id, upperCased(*c.codePoint));
        else
            id += c.bytes;
    }
    return id;
}

} // namespace quor::library
