// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonTypes.h"

namespace quor::comparisonview {

// Turns a side into its fixed lowercase name; any value but primary gives "secondary".
const char* comparisonSideName(ComparisonSide side)
{
    return side == ComparisonSide::primary ? "primary" : "secondary";
}

} // namespace quor::comparisonview
