// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCaptureDiagnostics.h"

#include "core/IsoDate.h"

namespace quor::sensor {

namespace {

/// A present date must be an ISO text; absence is fine, anything else is not.
bool readDate(const nlohmann::json& value, const char* key, std::optional<PexamorCaptureDiagnostics::Date>& date)
{
    const auto it = value.find(key);
    if (it == value.end())
        return true;
    if (!it->is_string())
        return false;
    // A text that does not parse leaves the date empty and makes the read fail, so a damaged date
    // is not mistaken for an absent one.
    date = core::parseIsoDate(it->get<std::string>());
    return date.has_value();
}

// Accepts just a JSON true or false; a number such as 1 or a missing key fails and leaves `flag`
// as it was.
bool readFlag(const nlohmann::json& value, const char* key, bool& flag)
{
    const auto it = value.find(key);
    if (it == value.end() || !it->is_boolean())
        return false;
    flag = it->get<bool>();
    return true;
}

} // namespace

nlohmann::ordered_json PexamorCaptureDiagnostics::toJson() const
{
    nlohmann::ordered_json out;
    // An absent date is left out, not written as null: `readDate` would refuse a null, and the
    // record could not be read back.
    const auto putDate = [&out](const char* key, const std::optional<Date>& date) {
        if (date)
            out[key] = core::formatIsoDate(*date);
    };
    // This JSON type keeps insertion order, so the order of these statements is the order of the
    // keys.
    out["startedWaiting"] = startedWaiting;
    putDate("waitingStartedAt", waitingStartedAt);
    putDate("waitingFinishedAt", waitingFinishedAt);
    putDate("readySignalAt", readySignalAt);
    out["receivedFrame"] = receivedFrame;
    out["confirmedStop"] = confirmedStop;
    if (confirmedPowerOffAttempt)
        out["confirmedPowerOffAttempt"] = *confirmedPowerOffAttempt;
    return out;
}

std::optional<PexamorCaptureDiagnostics> PexamorCaptureDiagnostics::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    PexamorCaptureDiagnostics d;
    // The first field that fails ends the reading, and the partly filled record is dropped.
    if (!readFlag(value, "startedWaiting", d.startedWaiting) || !readFlag(value, "receivedFrame", d.receivedFrame)
        || !readFlag(value, "confirmedStop", d.confirmedStop) || !readDate(value, "waitingStartedAt", d.waitingStartedAt)
        || !readDate(value, "waitingFinishedAt", d.waitingFinishedAt) || !readDate(value, "readySignalAt", d.readySignalAt))
        return std::nullopt;
    if (const auto it = value.find("confirmedPowerOffAttempt"); it != value.end()) {
        // Whole numbers of either sign pass; 1.0 is a floating-point value in JSON terms here and
        // is refused.
        if (!it->is_number_integer())
            return std::nullopt;
        d.confirmedPowerOffAttempt = it->get<std::int64_t>();
    }
    return d;
}

} // namespace quor::sensor
