// SPDX-License-Identifier: LicenseRef-Quor
// What happened during one capture of the intra-oral sensor, and its JSON form.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace quor::sensor {

/// What happened during one capture, kept with the outcome.
struct PexamorCaptureDiagnostics {
    using Date = std::chrono::system_clock::time_point;
    bool startedWaiting = false;
    std::optional<Date> waitingStartedAt;
    std::optional<Date> waitingFinishedAt;
    std::optional<Date> readySignalAt;
    bool receivedFrame = false;
    bool confirmedStop = false;
    std::optional<std::int64_t> confirmedPowerOffAttempt;

    /// "startedWaiting", "waitingStartedAt", "waitingFinishedAt", "readySignalAt",
    /// "receivedFrame", "confirmedStop", "confirmedPowerOffAttempt" in this order; the
    /// flags always, the dates (ISO 8601, UTC) and the attempt only when present.
    nlohmann::ordered_json toJson() const;
    /// The three flags are required; a missing date or attempt stays absent. Nothing on any other shape.
    static std::optional<PexamorCaptureDiagnostics> fromJson(const nlohmann::json& value);
};

} // namespace quor::sensor
