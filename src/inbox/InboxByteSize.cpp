// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxByteSize.h"

#include <cmath>
#include <cstdio>

namespace quor::inbox {

std::string formatByteSize(std::int64_t bytes)
{
    const double mebibytes = static_cast<double>(bytes) / 1048576.0;
    if (mebibytes < 1)
        return "меньше 1 МБ";
    if (mebibytes < 1024)
        return std::to_string(static_cast<long long>(std::round(mebibytes))) + " МБ";
    // Rounding is done before printing because printf rounds the exact half 1.25 to 1.2; here 1280
    // MiB gives 12.5, then 13, then "1,3".
    const double gibibytes = std::round(mebibytes / 1024 * 10) / 10;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", gibibytes);
    std::string out(text);
    // Finds nothing to replace when the C locale already prints a comma.
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out + " ГБ";
}

} // namespace quor::inbox
