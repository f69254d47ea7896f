// SPDX-License-Identifier: LicenseRef-Quor
#include "library/SeriesMarkup.h"

namespace quor::library {

std::expected<void, std::string> SeriesMarkup::clear(const std::string& seriesID) const
{
    std::expected<void, std::string> first;
    for (const Remove* step : {&measurements, &cephMarkup, &findings, &notes}) {
        if (!*step)
            continue;
        auto outcome = (*step)(seriesID);
        if (!outcome && first)
            first = std::move(outcome);
    }
    return first;
}

} // namespace quor::library
