// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorCaptureStatus.h"

#include "sensor/PexamorSerialLink.h"

namespace quor::xraymode {

namespace {

using ui::QuorStatus;

// Words the phase of a running capture for `captureStatusLine`. The request is tested first: once
// it is cleared while the task still runs, the capture is being cancelled, whatever progress was
// last stored.
PexamorStatusNote activeStatus(const PexamorReviewState& state, std::int64_t nowMs)
{
    using Kind = sensor::PexamorCaptureProgress::Kind;
    if (!state.captureRequest)
        return {QuorStatus::unknown, QStringLiteral("Отмена захвата…")};
    if (!state.captureProgress)
        return {QuorStatus::unknown, QStringLiteral("Подготовка датчика…")};
    switch (state.captureProgress->kind) {
    case Kind::waiting: {
        const std::int64_t seconds = sensor::PexamorSerialLink::secondsUntilDeadline(state.captureProgress->deadlineMs, nowMs);
        // The countdown stops at 1; below that the text changes, so "0 с" is never shown.
        if (seconds >= 1)
            return {QuorStatus::good, QStringLiteral("Ожидание кадра Z1 · %1 с").arg(seconds)};
        return {QuorStatus::unknown, QStringLiteral("Завершение ожидания…")};
    }
    case Kind::receiving: return {QuorStatus::unknown, QStringLiteral("Приём кадра…")};
    case Kind::processing: return {QuorStatus::unknown, QStringLiteral("Обработка кадра…")};
    case Kind::finishing: return {QuorStatus::unknown, QStringLiteral("Завершение ожидания…")};
    }
    return {};
}

} // namespace

std::optional<PexamorStatusNote> captureStatusLine(const PexamorFrameReview& review, std::int64_t nowMs)
{
    const PexamorReviewState& state = review.state();
    // The order of the tests is the priority of the messages. A running capture hides an older
    // failure, and a failure hides a notice. `captureTaskActive` counts too, so the cancelling
    // text has its turn.
    if (state.captureRequest || state.captureTaskActive)
        return activeStatus(state, nowMs);
    if (state.failure)
        return PexamorStatusNote{QuorStatus::warn, QString::fromStdString(*state.failure)};
    if (const auto& error = review.workspace().libraryError())
        return PexamorStatusNote{QuorStatus::warn, QString::fromStdString(*error)};
    if (review.reviewBusy())
        return PexamorStatusNote{QuorStatus::unknown, QStringLiteral("Обработка…")};
    if (state.notice)
        return PexamorStatusNote{QuorStatus::good, QString::fromStdString(*state.notice)};
    if (review.canCapture())
        return PexamorStatusNote{QuorStatus::good, QStringLiteral("Pexamor Z1 готов к захвату")};
    // `canCapture()` already needs the runtime, so this point means that the calibration, model,
    // bridge or test capture support is lacking.
    if (review.runtimeAvailable())
        return PexamorStatusNote{QuorStatus::unknown, QStringLiteral("Для захвата настройте датчик")};
    return std::nullopt;
}

} // namespace quor::xraymode
