// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCaptureSession.h"

#include "sensor/PexamorRawFrameDecoder.h"

#include <array>

namespace quor::sensor {

namespace {

// Runs one capture over the serial link and turns its outcome into either a raw frame or an error
// with the sentence for the user. The session hands a set of callbacks to the link, which calls
// them as the capture proceeds; they record diagnostics, report progress and have the frame reader
// fetch the packets. The reader's result is kept in the session, so that after the link returns a
// frame can take precedence over the link's final status. Diagnostics and the reconnect flag are
// reset at the start of each run and describe the latest one.
std::unexpected<PexamorFrameReaderFailure> readerFailure(PexamorFrameReaderFailure::Kind kind, std::int64_t index = 0)
{
    return std::unexpected(PexamorFrameReaderFailure{kind, index});
}

// For failures told by the link's status alone; the reader's failure stays empty.
PexamorCaptureError statusError(PexamorCaptureStatus status)
{
    return {PexamorCaptureError::Kind::status, status, std::nullopt, PexamorCaptureError::statusText(status)};
}

} // namespace

std::string PexamorFrameReaderFailure::message() const
{
    switch (kind) {
    case Kind::incompletePacket: return "Не удалось принять пакет кадра № " + std::to_string(index) + ".";
    case Kind::retryFailed: return "Не удалось подготовить порт к повторному чтению.";
    case Kind::writeFailed: return "Не удалось отправить запрос данных в датчик.";
    case Kind::readFailed: return "Последовательный порт перестал отдавать данные.";
    }
    return {};
}

std::string PexamorCaptureError::statusText(PexamorCaptureStatus status)
{
    switch (status) {
    case PexamorCaptureStatus::invalidArgument: return "Не удалось открыть или настроить порт Z1.";
    case PexamorCaptureStatus::identityMismatch:
        return "Проверка съёмки доступна для Z1 с прошивкой 8.1.2 и контроллером 6.6.0. Серийный номер должен совпадать с "
               "калибровкой.";
    case PexamorCaptureStatus::deviceError: return "Не удалось подготовить датчик. Проверьте соединение.";
    case PexamorCaptureStatus::timedOut: return "За время ожидания кадр не поступил.";
    case PexamorCaptureStatus::waitFailed: return "Датчик вернул некорректный ответ при ожидании кадра.";
    case PexamorCaptureStatus::stopUnconfirmed:
        return "Датчик подтвердил отключение питания. Подтверждение отмены ожидания не получено.";
    case PexamorCaptureStatus::powerOffUnconfirmed:
        return "Датчик не подтвердил отключение питания. Отсоедините его от USB перед повторной проверкой.";
    case PexamorCaptureStatus::portAccessDenied: return std::string(portAccessDeniedText);
    case PexamorCaptureStatus::portMissing: return std::string(portMissingText);
    // These statuses have no sentence of their own and share the general one below; `run` words a
    // cancellation itself.
    case PexamorCaptureStatus::ok:
    case PexamorCaptureStatus::cancelled:
    case PexamorCaptureStatus::frameFailed: break;
    }
    return "Кадр датчика не получен.";
}

std::expected<PexamorRawFrame, PexamorFrameReaderFailure> PexamorFrameReader::readFrame(int descriptor)
{
    using Kind = PexamorFrameReaderFailure::Kind;
    std::array<std::uint8_t, PexamorSerialLink::kReplySize> reply{};
    PexamorRawFrameDecoder decoder;
    for (int packet = 1; packet <= PexamorRawFrameDecoder::kPacketCount; ++packet) {
        bool accepted = false;
        // Both a missing reply and a reply the decoder refuses use up an attempt. From the second
        // attempt on, the request is marked as a repeat.
        for (int attempt = 1; attempt <= kAttempts && !accepted; ++attempt) {
            // Results 0 and 1 stay in the loop; the others mean that the port itself failed, so
            // the frame is given up without further attempts.
            switch (PexamorSerialLink::requestDataPacket(descriptor, attempt > 1, reply)) {
            case 0: accepted = decoder.accept(reply).has_value(); break;
            case 1: break; // no reply in time: ask again
            case 2: return readerFailure(Kind::retryFailed);
            case 3: return readerFailure(Kind::writeFailed);
            default: return readerFailure(Kind::readFailed);
            }
        }
        if (!accepted)
            return readerFailure(Kind::incompletePacket, packet);
    }
    auto frame = decoder.makeFrame();
    // Should the decoder still hold back the frame, the error names the packet after the last one
    // counted: 5 received gives number 6.
    if (!frame)
        return readerFailure(Kind::incompletePacket, decoder.receivedPacketCount() + 1);
    return std::move(*frame);
}

PexamorCaptureSession::PexamorCaptureSession(std::function<bool()> isCancelled,
                                             std::function<void(const PexamorCaptureProgress&)> didUpdate)
    : m_isCancelled(std::move(isCancelled)), m_didUpdate(std::move(didUpdate))
{
}

std::expected<PexamorRawFrame, PexamorCaptureError> PexamorCaptureSession::run(const std::string& path,
                                                                              const std::vector<std::string>& prefixes,
                                                                              const std::string& expectedSerial,
                                                                              std::int64_t exposureAllowanceMs)
{
    using Status = PexamorCaptureStatus;
    m_received.reset();
    m_diagnostics = {};
    m_needsReconnect = false;
    const auto update = [this](PexamorCaptureProgress progress) {
        if (m_didUpdate)
            m_didUpdate(progress);
    };

    PexamorCaptureCallbacks callbacks;
    // An empty cancellation function counts as not cancelled.
    callbacks.isCancelled = [this] { return m_isCancelled && m_isCancelled(); };
    callbacks.didArm = [this, update](std::int64_t deadline) {
        m_diagnostics.startedWaiting = true;
        m_diagnostics.waitingStartedAt = std::chrono::system_clock::now();
        update({PexamorCaptureProgress::Kind::waiting, deadline});
    };
    // The wait's own outcome: a frame read after an unclear signal (not `ok`) was asked
    // for on the chance that the sensor had exposed.
    std::optional<Status> waited;
    // `waited` is a local captured by reference, so these callbacks may be called only while `run`
    // is active. A single clock reading serves both dates, which makes the end of waiting and the
    // ready signal equal on success.
    callbacks.didFinishWaiting = [this, update, &waited](Status status) {
        waited = status;
        const auto now = std::chrono::system_clock::now();
        m_diagnostics.waitingFinishedAt = now;
        if (status == Status::ok) {
            m_diagnostics.readySignalAt = now;
            update({PexamorCaptureProgress::Kind::receiving, 0});
        } else {
            update({PexamorCaptureProgress::Kind::finishing, 0});
        }
    };
    callbacks.readFrame = [this, update, &waited](int descriptor) {
        // After a clear signal `receiving` was already reported when the wait ended; this covers
        // the other cases, so it is reported once either way.
        if (waited != Status::ok)
            update({PexamorCaptureProgress::Kind::receiving, 0});
        // The whole result is kept, which gives three states later: empty when no read was tried,
        // an error when it failed, or the frame.
        m_received = PexamorFrameReader::readFrame(descriptor);
        m_diagnostics.receivedFrame = m_received->has_value();
        return m_diagnostics.receivedFrame;
    };
    // Kind 1 carries the number of the power-off attempt that was confirmed, kind 0 confirms the
    // stop; other kinds are ignored.
    callbacks.didConfirm = [this](int kind, int value) {
        if (kind == 1)
            m_diagnostics.confirmedPowerOffAttempt = value;
        else if (kind == 0)
            m_diagnostics.confirmedStop = true;
    };

    const Status status = PexamorSerialLink::captureAtPath(path, prefixes, expectedSerial, callbacks, exposureAllowanceMs);
    // Set before any return, so the caller can learn of the needed re-plug even when a frame is
    // delivered.
    m_needsReconnect = status == Status::powerOffUnconfirmed;
    // An exposed frame that was read is never thrown away: neither a late cancellation
    // nor an unconfirmed power-off (which only asks for a re-plug) undoes it.
    if (m_received && m_received->has_value())
        return std::move(**m_received);
    // After an unclear signal that brought no frame, the wait's failure is the one to tell.
    if (m_received && waited == Status::ok) {
        // Reading the error is valid here because a successful read has returned above. The link's
        // status is kept next to the reader's failure.
        const PexamorFrameReaderFailure failure = m_received->error();
        return std::unexpected(PexamorCaptureError{PexamorCaptureError::Kind::reader, status, failure, failure.message()});
    }
    if (status == Status::cancelled)
        return std::unexpected(PexamorCaptureError{PexamorCaptureError::Kind::cancelled, status, std::nullopt, "Съёмка отменена."});
    // Also reached when the wait timed out and the read tried after it failed: the user is then
    // told of the timeout, not of a missing packet.
    return std::unexpected(statusError(status));
}

} // namespace quor::sensor
