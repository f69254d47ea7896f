// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephMetric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace quor::ceph {
namespace {

// Builds the texts shown for metric rows and converts the patient sex between its enum, its stored
// word and the DICOM letter. The functions share no state and work from their arguments alone.
// Norm numbers pass through formatNormNumber, while the trend mark and the missing-points line are
// derived directly from a row's value, norm, sd and needs.
constexpr std::string_view kMinusSign = "\u2212";

/// "%.0f" for numbers within 1e-9 of a whole number (rounded half away from zero),
/// "%.1f" otherwise, with every "-" written as the minus sign.
std::string formatNormNumber(double number)
{
    // The tolerance absorbs rounding noise from arithmetic: 82.0000000001 prints as "82", 3.5 as
    // "3.5" and -1.2 as "−1.2".
    const bool whole = std::fabs(number - std::round(number)) < 1e-9;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, whole ? "%.0f" : "%.1f", number);
    std::string out;
    // The minus sign takes several bytes in UTF-8, so the text is rebuilt in a string instead of
    // being changed inside the buffer.
    for (const char* c = buffer; *c; ++c) {
        if (*c == '-')
            out += kMinusSign;
        else
            out += *c;
    }
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view cephSexRawValue(CephSex sex) { return sex == CephSex::female ? "female" : "male"; }

std::optional<CephSex> cephSexFromRawValue(std::string_view raw)
{
    if (raw == "female")
        return CephSex::female;
    if (raw == "male")
        return CephSex::male;
    return std::nullopt;
}

std::optional<CephSex> parseCephSex(std::string_view dicomSex)
{
    const std::string_view text = trimmed(dicomSex);
    if (text == "F" || text == "f")
        return CephSex::female;
    if (text == "M" || text == "m")
        return CephSex::male;
    return std::nullopt;
}

std::optional<std::string> CephMetric::normText(bool spaced) const
{
    if (!norm)
        return normNote;
    return formatNormNumber(*norm) + (spaced ? " \u00B1 " : "\u00B1") + formatNormNumber(sd);
}

std::optional<std::string> cephSdTrend(const CephMetric& metric)
{
    // Written as !(sd > 0) so that a NaN deviation is rejected together with zero and negative
    // ones.
    if (!metric.value || !metric.norm || !(metric.sd > 0.0))
        return std::nullopt;
    const double k = std::fabs(*metric.value - *metric.norm) / metric.sd;
    if (!std::isfinite(k) || k <= 1.0)
        return std::nullopt;
    // Counts the deviations passed, with an exact multiple still belonging to the lower step. For
    // norm 82 and sd 2, a value of 87 gives k = 2.5 and "2↑"; a value of 86 gives k = 2 and "1↑".
    const double steps = std::ceil(k) - 1.0;
    // Beyond this the whole number cannot be written exactly; such a row is no trend.
    if (steps >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return std::to_string(static_cast<std::int64_t>(steps)) + (*metric.value > *metric.norm ? "\u2191" : "\u2193");
}

std::vector<std::string> cephMetricGroups(const std::vector<CephMetric>& metrics)
{
    std::vector<std::string> groups;
    for (const CephMetric& metric : metrics)
        if (std::find(groups.begin(), groups.end(), metric.group) == groups.end())
            groups.push_back(metric.group);
    return groups;
}

std::optional<std::string> cephMissingPointsSummary(const std::vector<CephMetric>& metrics)
{
    // Rows blocked by a note leave evaluateCephRow with empty needs, so they are not counted here;
    // neither are rows whose formula gave no answer.
    std::size_t count = 0;
    for (const CephMetric& metric : metrics)
        if (!metric.value && !metric.needs.empty())
            ++count;
    if (count == 0)
        return std::nullopt;
    const std::string rows = count == 1 ? std::string("одного показателя") : std::to_string(count) + " показателей";
    return "Не все показатели рассчитаны: отсутствуют точки для " + rows + ".";
}

} // namespace quor::ceph
