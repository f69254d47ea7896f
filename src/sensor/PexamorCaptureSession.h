// SPDX-License-Identifier: LicenseRef-Quor
// One capture of the intra-oral sensor: the conversation's callbacks, the frame
// reader, the progress reports and what happened along the way.
#pragma once

#include "sensor/PexamorCaptureDiagnostics.h"
#include "sensor/PexamorRawFrame.h"
#include "sensor/PexamorSerialLink.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::sensor {

/// The caller's cancellation request: set from any thread, read on the sensor's queue.
class PexamorCancellationFlag {
public:
    void request()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

private:
    mutable std::mutex m_mutex;
    bool m_set = false;
};

/// Progress of one capture, reported on the sensor's queue.
struct PexamorCaptureProgress {
    enum class Kind { waiting, receiving, processing, finishing };
    Kind kind = Kind::waiting;
    std::int64_t deadlineMs = 0; ///< `waiting` only: monotonic-millisecond deadline of the exposure
    friend bool operator==(const PexamorCaptureProgress&, const PexamorCaptureProgress&) = default;
};

/// Why the frame reader gave up, with the sentence the user sees.
struct PexamorFrameReaderFailure {
    enum class Kind { incompletePacket, retryFailed, writeFailed, readFailed };
    Kind kind = Kind::readFailed;
    std::int64_t index = 0; ///< `incompletePacket`: the packet number, from 1
    std::string message() const;
    friend bool operator==(const PexamorFrameReaderFailure&, const PexamorFrameReaderFailure&) = default;
};

/// Why a capture gave no frame, with the sentence the user sees.
struct PexamorCaptureError {
    enum class Kind { status, reader, cancelled };
    Kind kind = Kind::status;
    PexamorCaptureStatus status = PexamorCaptureStatus::ok;
    std::optional<PexamorFrameReaderFailure> reader;
    std::string text;

    /// The sentence for a conversation's status.
    static std::string statusText(PexamorCaptureStatus status);
    /// The sentences of a port that cannot be opened, shared with the identification.
    static constexpr std::string_view portAccessDeniedText =
        "Нет прав на доступ к порту датчика. Добавьте пользователя в группу «dialout» и войдите в систему заново.";
    static constexpr std::string_view portMissingText =
        "Порт датчика не найден. Подключите Z1 к USB и обновите список устройств.";
};

/// Reads the 501 data packets after the exposure signal. A packet that times out or
/// fails the decoder is asked for again, 5 attempts in all; flush, write and read
/// failures end it at once. It does not look at cancellation: once the sensor has
/// exposed, its frame is read to the end.
namespace PexamorFrameReader {
inline constexpr int kAttempts = 5;
[[nodiscard]] std::expected<PexamorRawFrame, PexamorFrameReaderFailure> readFrame(int descriptor);
} // namespace PexamorFrameReader

/// One capture from the request to the decoded raw frame; lives for that capture on the sensor's queue.
class PexamorCaptureSession {
public:
    PexamorCaptureSession(std::function<bool()> isCancelled, std::function<void(const PexamorCaptureProgress&)> didUpdate);

    /// Runs the conversation on `path`. A frame that was read is returned even when the
    /// cancellation came late, the exposure signal came unclear or the sensor did not
    /// confirm power-off; the latter sets `needsReconnect`, as does any other unconfirmed
    /// power-off. After an unclear signal that brought no frame the wait's failure is given.
    [[nodiscard]] std::expected<PexamorRawFrame, PexamorCaptureError>
    run(const std::string& path, const std::vector<std::string>& prefixes, const std::string& expectedSerial,
        std::int64_t exposureAllowanceMs = PexamorSerialLink::kExposureAllowanceMs);

    const PexamorCaptureDiagnostics& diagnostics() const { return m_diagnostics; }
    /// The sensor was left without a confirmed power-off: it must be unplugged before the next capture.
    bool needsReconnect() const { return m_needsReconnect; }

private:
    std::function<bool()> m_isCancelled;
    std::function<void(const PexamorCaptureProgress&)> m_didUpdate;
    std::optional<std::expected<PexamorRawFrame, PexamorFrameReaderFailure>> m_received;
    PexamorCaptureDiagnostics m_diagnostics;
    bool m_needsReconnect = false;
};

} // namespace quor::sensor
