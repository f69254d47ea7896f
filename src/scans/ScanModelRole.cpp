// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanModelRole.h"

#include "core/TextCase.h"

#include <string>

namespace quor::scans::ScanModelRoles {

// Ties each model role to its stored text and guesses a role from a file name. fromText walks this
// list and returns the role whose text equals the input, so a new role must be added both here and
// to the switch in text before it can be read back.
const std::array<ScanModelRole, 6>& all()
{
    static constexpr std::array<ScanModelRole, 6> roles{ScanModelRole::upper,       ScanModelRole::lower,
                                                        ScanModelRole::buccalLeft,  ScanModelRole::buccalRight,
                                                        ScanModelRole::cbct,        ScanModelRole::additional};
    return roles;
}

std::string_view text(ScanModelRole role)
{
    switch (role) {
    case ScanModelRole::upper: return "upper";
    case ScanModelRole::lower: return "lower";
    case ScanModelRole::buccalLeft: return "buccalLeft";
    case ScanModelRole::buccalRight: return "buccalRight";
    case ScanModelRole::cbct: return "cbct";
    case ScanModelRole::additional: return "additional";
    }
    // Reached only for a value outside the enumerators; the empty view matches no stored text.
    return {};
}

std::optional<ScanModelRole> fromText(std::string_view value)
{
    for (const ScanModelRole role : all())
        if (text(role) == value)
            return role;
    return std::nullopt;
}

ScanModelRole guess(std::string_view fileName)
{
    const std::string name = core::lowerCasedText(fileName);
    struct Row {
        std::initializer_list<std::string_view> words;
        ScanModelRole role;
    };
    // Words are searched anywhere in the lower-cased name, so they must be lower case themselves:
    // "Mandible_2.STL" becomes "mandible_2.stl" and hits the fourth row. The first row with a
    // match wins.
    const Row rows[] = {
        {{"buccal_1", "buccal1", "bite_left", "biteleft"}, ScanModelRole::buccalLeft},
        {{"buccal_2", "buccal2", "bite_right", "biteright"}, ScanModelRole::buccalRight},
        {{"upper", "maxilla", "maxillary", "верх"}, ScanModelRole::upper},
        {{"lower", "mandible", "mandibular", "низ", "ниж"}, ScanModelRole::lower},
    };
    for (const Row& row : rows)
        for (const std::string_view word : row.words)
            if (name.find(word) != std::string::npos)
                return row.role;
    return ScanModelRole::additional;
}

} // namespace quor::scans::ScanModelRoles
