// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRegistrationSummary.h"

#include <charconv>

namespace quor::scans {

namespace {

// Turns the optional surface quality of a registration result into one Russian text for the user.
// A result without quality gives only a notice and the caution, and one without an RMS or maximum
// gives the coverage and the caution. Otherwise verdict, coverage, fit and misses are joined in
// front of it.
std::string summaryFixed(double value, int decimals)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    return std::string(buffer, end);
}

} // namespace

std::string registrationQualitySummary(const core::ScanRegistrationResult& result)
{
    const std::string caution = "Совмещение приблизительное. Перед применением проверьте положение на экране.";
    if (!result.surfaceQuality)
        return "Оценка по поверхности недоступна. " + caution;
    const auto& q = *result.surfaceQuality;
    // No samples leave nothing to share: say 0 rather than divide 0 by 0.
    const double share = q.sampledCount > 0
        ? static_cast<double>(static_cast<float>(q.coveredCount) / static_cast<float>(q.sampledCount)) * 100.0
        : 0.0;
    const std::string coverage = summaryFixed(share, 1) + "% точек в пределах 1 мм.";
    if (!q.rms || !q.maximumError)
        return "В пределах 3 мм соответствий нет. " + coverage + " " + caution;
    const float rms = *q.rms;
    // This verdict stands unless a branch replaces it. A good match needs an RMS of at most 0.3
    // and also every sample covered: with 999 of 1000 covered and an RMS of 0.1 the text still
    // asks for a check.
    std::string verdict = "Требуется проверка";
    if (rms > 0.5f)
        verdict = "Низкая точность";
    else if (q.coveredCount == q.sampledCount && rms <= 0.3f)
        verdict = "Хорошее совпадение";
    const std::string fit = "В пределах 3 мм RMS " + summaryFixed(rms, 2) + " мм, максимум "
        + summaryFixed(*q.maximumError, 2) + " мм.";
    const std::string misses
        = "За пределами 3 мм — " + std::to_string(q.sampledCount - q.matchedCount) + " из "
        + std::to_string(q.sampledCount) + " точек.";
    return verdict + ". " + coverage + " " + fit + " " + misses + " " + caution;
}

} // namespace quor::scans
