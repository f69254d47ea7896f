// SPDX-License-Identifier: LicenseRef-Quor
// The intra-oral sensor's serial protocol: port set-up, command framing, reply checks
// and the two whole conversations (identification and one capture).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <termios.h>
#include <vector>

namespace quor::sensor {

/// A parameter command: header byte (sent twice), code, sub-code and up to 44 payload bytes.
struct PexamorCommand {
    std::uint8_t header = 0;
    std::uint8_t code = 0;
    std::uint8_t subCode = 0;
    std::vector<std::uint8_t> payload;
};

/// A complete 14-byte command and how many leading reply bytes must echo it.
struct PexamorFixedCommand {
    std::array<std::uint8_t, 14> bytes{};
    std::size_t echoLength = 0;
};

/// The identity as the sensor reports it; `detectorSerial` is 24 upper-case hex digits.
struct PexamorRawIdentity {
    std::uint8_t detectorMajor = 0, detectorMinor = 0, detectorPatch = 0;
    std::string detectorSerial;
    std::uint8_t controllerMajor = 0, controllerMinor = 0, controllerPatch = 0;
};

/// Result of a capture conversation; the values appear in the capture's error texts.
enum class PexamorCaptureStatus : std::uint32_t {
    ok = 0,
    invalidArgument = 1,
    identityMismatch = 2,
    deviceError = 3,
    cancelled = 4,
    timedOut = 5,
    waitFailed = 6,
    frameFailed = 7,
    stopUnconfirmed = 8,
    powerOffUnconfirmed = 9,
    /// The port could not be opened: the user may not use it (the group "dialout").
    portAccessDenied = 10,
    /// The port could not be opened: its device is gone (the sensor was unplugged).
    portMissing = 11,
};

/// How a capture conversation reports to and asks its caller, on the conversation's
/// thread. `isCancelled` may be set from any thread and must be safe to read at any
/// time. `isCancelled`, `didArm` and `readFrame` are required.
struct PexamorCaptureCallbacks {
    std::function<bool()> isCancelled;
    std::function<void(std::int64_t deadline)> didArm; ///< exposure deadline, monotonic ms
    std::function<void(PexamorCaptureStatus)> didFinishWaiting;
    std::function<bool(int descriptor)> readFrame; ///< reads the packets with `requestDataPacket`
    std::function<void(int kind, int value)> didConfirm; ///< 0: cancellation (1); 1: power-off (attempt)
};

/// Blocking, stateless conversations with the sensor. Every call but
/// `secondsUntilDeadline` belongs on the sensor's one work queue; each conversation
/// opens the port, works, writes the port's previous settings back and closes it.
/// Results are small integer codes; the callers turn them into sentences.
namespace PexamorSerialLink {

inline constexpr std::size_t kReplySize = 512;
inline constexpr std::int64_t kExposureAllowanceMs = 60'000;
using Reply = std::array<std::uint8_t, kReplySize>;

/// Device name prefixes of the sensor's USB serial bridge.
std::vector<std::string> defaultPortPrefixes();

std::int64_t monotonicMilliseconds();
/// Whole seconds left until `deadline`, rounded up; 0 once it is reached.
std::int64_t secondsUntilDeadline(std::int64_t deadline);
std::int64_t secondsUntilDeadline(std::int64_t deadline, std::int64_t now);
void sleepMilliseconds(std::int64_t milliseconds);

/// 1 ready, 0 deadline reached, −1 error (errno EIO on hang-up or port error).
int waitForPort(int descriptor, short events, std::int64_t deadline);
/// Moves exactly `bytes.size()` bytes before the deadline (errno ETIMEDOUT when it passes).
bool transferBytes(int descriptor, std::span<std::uint8_t> bytes, bool isWrite, std::int64_t deadline);

/// A path under one of `prefixes` naming a device directly in that folder.
bool isAcceptedPortPath(const std::string& path, const std::vector<std::string>& prefixes);
/// The open result for an `open` that failed with `error`: 3 for no permission
/// (EACCES, EPERM: on a stock desktop the bridges' ports belong to the group
/// "dialout"), 4 for a device that is not there (ENOENT, ENODEV, ENXIO), 1 otherwise.
int portOpenFailure(int error);
/// 0 opened, exclusive and configured; 1 refused or not opened; 2 not configured;
/// 3 and 4 as `portOpenFailure` tells.
int openSensorPort(const std::string& path, const std::vector<std::string>& prefixes, int& descriptor, termios& saved);
bool configureSensorPort(int descriptor, const termios& saved);

std::vector<std::uint8_t> frameCommand(const PexamorCommand& command);
PexamorFixedCommand fixedCommand(std::uint8_t header, std::uint8_t code, std::size_t echoLength);
bool replyChecksumMatches(std::span<const std::uint8_t> reply);
bool sendSensorCommand(int descriptor, const PexamorCommand& command);
bool checkSensorReply(const PexamorCommand& command, std::uint8_t expectedCode, std::span<const std::uint8_t> reply);
bool exchangeSensorCommand(int descriptor, const PexamorCommand& command, Reply& reply);
bool exchangeFixedCommand(int descriptor, const PexamorFixedCommand& command, Reply& reply);

/// One data request: 0 read, 1 no complete reply in time, 2 flush failed, 3 write
/// failed, 4 bad arguments or another read failure. The reply is not checked here.
int requestDataPacket(int descriptor, bool isRepeat, std::span<std::uint8_t> reply);

/// Identify codes: 0 read; 1 port or poll failure; 2 port settings; 3 someone else is
/// talking on the line; 4 power-on unconfirmed; 5 identity failed; 6 power-off unconfirmed;
/// 7 no permission to open the port; 8 no device at the port's path.
int identifySensor(int descriptor, PexamorRawIdentity& identity);
int identifySensorAtPath(const std::string& path, const std::vector<std::string>& prefixes, PexamorRawIdentity* identity);

/// What `waitForExposure` gives besides the capture statuses 0 (exposed), 4
/// (cancelled), 5 (deadline) and 6 (port failure): the sensor spoke while armed, but
/// not the clean exposure signal (a byte lost or changed on the line, a short reply).
inline constexpr int kUnclearExposureSignal = 16;

int powerUpSensor(int descriptor, const PexamorCaptureCallbacks& callbacks);
int waitForExposure(int descriptor, std::int64_t deadline, const PexamorCaptureCallbacks& callbacks);
int cancelExposure(int descriptor);
int powerOffSensor(int descriptor);

/// The whole capture on an open port. `exposureAllowanceMs` is how long the armed
/// sensor waits for the X-ray pulse. After an unclear exposure signal the frame is
/// still asked for, as the patient may have been exposed: `readFrame` runs, and only
/// when the sensor offers no frame is the exposure cancelled (`waitFailed`).
PexamorCaptureStatus captureOnPort(int descriptor, const std::string& expectedSerial, const PexamorCaptureCallbacks& callbacks,
                                   std::int64_t exposureAllowanceMs = kExposureAllowanceMs);
PexamorCaptureStatus captureAtPath(const std::string& path, const std::vector<std::string>& prefixes,
                                   const std::string& expectedSerial, const PexamorCaptureCallbacks& callbacks,
                                   std::int64_t exposureAllowanceMs = kExposureAllowanceMs);

} // namespace PexamorSerialLink

} // namespace quor::sensor
