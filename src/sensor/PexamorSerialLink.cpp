// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorSerialLink.h"

#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quor::sensor::PexamorSerialLink {

namespace {

// Bounds the write of a command and the read of its reply. `exchangeSensorCommand` grants it to
// each in turn, while `exchangeFixedCommand` makes both share one allowance.
constexpr std::int64_t kExchangeMs = 1'400;
// Granted separately to the discard, the write and the read in `requestDataPacket`, so a repeat
// can take about three times this long.
constexpr std::int64_t kDataMs = 500;
// How long `identifySensor` listens before its first command; input within this time means the
// line is busy.
constexpr std::int64_t kQuietLineMs = 120;
// A reply that is still coming in pieces (a USB bridge hands it over in bursts) has no
// gap this long; a line quiet for it holds no rest of a refused or late reply.
constexpr std::int64_t kSettleMs = 40;
// One allowance for a whole confirmation, however many bytes or replies are read within it.
constexpr std::int64_t kConfirmMs = 2'000;
// Upper limit on how long a cancellation can go unnoticed while the line is silent during the
// exposure wait.
constexpr std::int64_t kPollSliceMs = 100;
// Limits the single-byte reads of one power-off attempt, so that a stream of stray bytes cannot
// hold the scan.
constexpr int kPowerOffScanLimit = 2'048;

// The exposure settings that travel with both the arm and the cancel command.
constexpr std::array<std::uint8_t, 10> kCaptureParameters = {0x00, 0x01, 0x00, 0x3C, 0x01, 0xF4, 0x00, 0x00, 0x00, 0x00};

const platform::Logger& logger()
{
    static const platform::Logger instance("sensor");
    return instance;
}

// The echo length of 4 means that a reply has to start with F4 F4 04 00, like the command itself.
const PexamorFixedCommand& powerOn()
{
    static const PexamorFixedCommand command = fixedCommand(0xF4, 0x04, 4);
    return command;
}
// Only three bytes are compared with the command, because the fourth byte of this reply already
// carries data: the detector's major firmware number.
const PexamorFixedCommand& identityRequest()
{
    static const PexamorFixedCommand command = fixedCommand(0xFA, 0x02, 3);
    return command;
}
const PexamorFixedCommand& powerOff()
{
    static const PexamorFixedCommand command = fixedCommand(0xF4, 0x01, 4);
    return command;
}

// `powerUpSensor` sends these in list order and stops at the first one the sensor does not
// acknowledge. The first payload has exactly 44 bytes, the most `frameCommand` carries; a longer
// one would be cut without an error.
std::vector<PexamorCommand> configurationRecords()
{
    const std::vector<std::uint8_t> first = {0x7F, 0xFF, 0x02, 0xAC, 0x00, 0x00, 0x01, 0x03, 0x0A, 0x00, 0x1A,
                                             0x18, 0x10, 0xF2, 0x18, 0x18, 0x19, 0x4C, 0x06, 0x7C, 0x11, 0x30,
                                             0x11, 0xB0, 0x0E, 0x82, 0x0F, 0x21, 0x16, 0x00, 0x16, 0x02, 0x17,
                                             0x10, 0x15, 0x00, 0x14, 0x10, 0x0D, 0x54, 0x12, 0x11, 0x12, 0x13};
    // The seventh record is the first one again with a single byte changed, from 0x03 to 0x02 at
    // index 7.
    std::vector<std::uint8_t> seventh = first;
    seventh[7] = 0x02;
    return {
        {0xF5, 0x01, 0x05, first},
        {0xF5, 0x05, 0x02, {0x05, 0x77, 0x05, 0x77, 0x06, 0x40, 0x17, 0x70}},
        {0xF5, 0x01, 0x05, {0x0F, 0x24, 0x16, 0x06, 0x0C, 0xC0, 0x0E, 0xC2, 0x0F, 0x34, 0x12, 0x1B, 0x13, 0x16}},
        {0xF5, 0x06, 0x06, {0x00, 0x1F, 0x6D, 0x50}},
        {0xF5, 0x01, 0x00, {0x93, 0x20}},
        {0xF5, 0x01, 0x05, {0x13, 0x00, 0x16, 0x02, 0x0F, 0x24, 0x12, 0x01, 0x12, 0x17}},
        {0xF5, 0x01, 0x05, seventh},
        {0xF5, 0x05, 0x02, {0x05, 0xDC, 0x05, 0x77, 0x04, 0xB0, 0x17, 0x70}},
    };
}

// Code 0x01 arms the sensor and 0x02 cancels; both carry the same parameters.
PexamorCommand captureCommand(std::uint8_t code)
{
    return {0xF6, code, 0x00, {kCaptureParameters.begin(), kCaptureParameters.end()}};
}

// The allowance starts at the call. On failure errno is the one `transferBytes` left, which
// `waitForExposure` uses to tell a short reply from a failed port.
bool readReply(int descriptor, Reply& reply, std::int64_t allowance)
{
    return transferBytes(descriptor, reply, false, monotonicMilliseconds() + allowance);
}

// Reads eight bytes of `reply` without checking its length, so the caller has to make sure of the
// size first.
bool headerIs(std::span<const std::uint8_t> reply, std::array<std::uint8_t, 8> header)
{
    return std::equal(header.begin(), header.end(), reply.begin());
}

// The version numbers are not adjacent: major and minor sit near the start, the patch levels at 46
// and 47. Detector bytes 8, 1 and 2 at 3, 4 and 46 thus mean firmware 8.1.2.
void fillIdentity(const Reply& reply, PexamorRawIdentity& identity)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    identity.detectorMajor = reply[3];
    identity.detectorMinor = reply[4];
    identity.detectorPatch = reply[46];
    identity.controllerMajor = reply[5];
    identity.controllerMinor = reply[6];
    identity.controllerPatch = reply[47];
    identity.detectorSerial.clear();
    // Twelve bytes become 24 upper-case digits, high half first: 0xA7 gives "A7". `captureOnPort`
    // relies on this length and letter case when it compares serials.
    for (std::size_t i = 10; i <= 21; ++i) {
        identity.detectorSerial.push_back(kHex[reply[i] >> 4]);
        identity.detectorSerial.push_back(kHex[reply[i] & 0x0F]);
    }
}

// The flag is looked at after the sleep, so a cancellation during it takes effect when the full
// time has passed.
bool checkedSleep(std::int64_t milliseconds, const PexamorCaptureCallbacks& callbacks)
{
    sleepMilliseconds(milliseconds);
    return !callbacks.isCancelled();
}

} // namespace

std::vector<std::string> defaultPortPrefixes() { return {"/dev/ttyUSB", "/dev/ttyACM"}; }

// Deadlines in this code are points on this clock. It does not jump when the system time is set,
// so a clock change neither cuts a wait short nor extends it.
std::int64_t monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec) / 1'000'000;
}

// Rounds up, so 0 appears only once the deadline is reached: 1 ms left gives 1, 1,000 ms gives 1
// and 1,001 ms gives 2.
std::int64_t secondsUntilDeadline(std::int64_t deadline, std::int64_t now)
{
    return now < deadline ? (deadline - now - 1) / 1'000 + 1 : 0;
}

std::int64_t secondsUntilDeadline(std::int64_t deadline) { return secondsUntilDeadline(deadline, monotonicMilliseconds()); }

void sleepMilliseconds(std::int64_t milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1'000), static_cast<long>((milliseconds % 1'000) * 1'000'000)};
    // When a signal interrupts the sleep, nanosleep writes the remaining time back into `left`, so
    // the loop sleeps the rest and not the full time again.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Returns 1 when the port is ready for `events`, 0 when time ran out and -1 with errno set when
// the port failed.
int waitForPort(int descriptor, short events, std::int64_t deadline)
{
    for (;;) {
        // Computed anew on each pass, so interrupting signals do not push the deadline back.
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (left < 1)
            return 0;
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left, 1'000'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
        // poll reports these conditions unasked, and they are tested before the wanted event: a
        // port that hung up counts as failed even if input is still waiting.
        if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO;
            return -1;
        }
        if (entry.revents & events)
            return 1;
    }
}

// Moves the whole buffer or fails; `deadline` covers all of it, not each piece. After a failed
// read the buffer may hold the first part of the data, and errno gives the reason: ETIMEDOUT for a
// timeout, EIO for a port that ended.
bool transferBytes(int descriptor, std::span<std::uint8_t> bytes, bool isWrite, std::int64_t deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int ready = waitForPort(descriptor, isWrite ? POLLOUT : POLLIN, deadline);
        // poll does not set errno on a timeout, and callers such as `requestDataPacket` tell a
        // timeout from a port error by this value.
        if (ready == 0)
            errno = ETIMEDOUT;
        if (ready <= 0)
            return false;
        const ssize_t moved = isWrite ? ::write(descriptor, bytes.data() + done, bytes.size() - done)
                                      : ::read(descriptor, bytes.data() + done, bytes.size() - done);
        // The port is opened non-blocking, so a call can still find nothing to do after poll
        // reported it ready. The loop then waits again under the same deadline.
        if (moved < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (moved < 0)
            return false;
        // Trying again after a zero-byte transfer could spin without progress until the deadline,
        // so it counts as a port failure.
        if (moved == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

bool isAcceptedPortPath(const std::string& path, const std::vector<std::string>& prefixes)
{
    // With the prefix "/dev/ttyUSB", "/dev/ttyUSB0" passes, while "/dev/ttyUSB" has nothing after
    // the prefix and "/dev/ttyUSB0/../sda" has a slash there. An empty prefix would accept any
    // path without a slash, so it is skipped.
    return std::ranges::any_of(prefixes, [&](const std::string& prefix) {
        return !prefix.empty() && path.size() > prefix.size() && path.starts_with(prefix)
               && path.find('/', prefix.size()) == std::string::npos;
    });
}

// Gives the result codes of `openSensorPort`: 3 for a port the user may not open, 4 for one that
// is gone and 1 for any other error, such as a port in use.
int portOpenFailure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return 3;
    case ENOENT:
    case ENODEV:
    case ENXIO: return 4;
    default: return 1;
    }
}

// On 0 the caller owns `descriptor` and has to put `saved` back before closing it. On any other
// result `descriptor` is -1 and nothing stays open. Result 1 means the port was refused or failed
// to open, 2 that its settings could not be made; 3 and 4 come from `portOpenFailure`.
int openSensorPort(const std::string& path, const std::vector<std::string>& prefixes, int& descriptor, termios& saved)
{
    descriptor = -1;
    if (!isAcceptedPortPath(path, prefixes))
        return 1;
    // O_NOFOLLOW refuses a symbolic link in place of the device, so the prefix check cannot be led
    // elsewhere by the last path component. O_NOCTTY keeps the port from becoming the program's
    // controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return portOpenFailure(errno);
    // Exclusive mode makes further opens by ordinary processes fail while this one is in use. The
    // settings are saved here, before anything changes them.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return 1;
    }
    // The first of the two speed steps may already have been applied when this fails, so the old
    // settings go back before the close.
    if (!configureSensorPort(fd, saved)) {
        ::tcsetattr(fd, TCSANOW, &saved);
        ::close(fd);
        return 2;
    }
    descriptor = fd;
    return 0;
}

bool configureSensorPort(int descriptor, const termios& saved)
{
    termios settings = saved;
    ::cfmakeraw(&settings);
    // Replaces all control flags: eight data bits, no parity, one stop bit, no hardware flow
    // control, modem lines ignored. On Linux the speed lives in the same field, so it has to be
    // set after this line.
    settings.c_cflag = CS8 | CREAD | CLOCAL;
    // With both values at 0 a read returns at once with whatever is there; all waiting is left to
    // `waitForPort` and its deadlines.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetspeed(&settings, B9600) != 0 || ::tcsetattr(descriptor, TCSANOW, &settings) != 0)
        return false;
    // The bridge then runs at 2,000,000 baud, which Linux names directly.
    return ::cfsetspeed(&settings, B2000000) == 0 && ::tcsetattr(descriptor, TCSANOW, &settings) == 0;
}

// Layout: header twice, code, sub-code, five zeros, payload length, payload, 16-bit sum with the
// low byte first, then CR LF. For header 0xF4, code 0x04 and no payload the sum is 0xF4 + 0xF4 +
// 0x04 = 0x1EC, so the 14-byte frame ends in EC 01 0D 0A.
std::vector<std::uint8_t> frameCommand(const PexamorCommand& command)
{
    // A longer payload is cut to 44 bytes; the length byte and the sum then describe the cut
    // payload, so the frame is still consistent.
    const std::size_t length = std::min<std::size_t>(command.payload.size(), 44);
    std::vector<std::uint8_t> frame(14 + length, 0);
    frame[0] = command.header;
    frame[1] = command.header;
    frame[2] = command.code;
    frame[3] = command.subCode;
    frame[9] = static_cast<std::uint8_t>(length);
    std::copy_n(command.payload.begin(), length, frame.begin() + 10);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 10 + length; ++i)
        sum += frame[i];
    frame[10 + length] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[11 + length] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    frame[12 + length] = 0x0D;
    frame[13 + length] = 0x0A;
    return frame;
}

// The empty payload makes a frame of 14 bytes, which `bytes` has to have room for because the copy
// does not check. `echoLength` says how many leading bytes a reply must repeat.
PexamorFixedCommand fixedCommand(std::uint8_t header, std::uint8_t code, std::size_t echoLength)
{
    PexamorFixedCommand fixed;
    const auto frame = frameCommand({header, code, 0x00, {}});
    std::copy(frame.begin(), frame.end(), fixed.bytes.begin());
    fixed.echoLength = echoLength;
    return fixed;
}

// The last two bytes hold the sum of the 510 before them, low byte first. That sum can reach 510 ×
// 255 = 130,050, hence the comparison modulo 65,536. A reply of nothing but zeros matches too, so
// callers also compare the leading bytes.
bool replyChecksumMatches(std::span<const std::uint8_t> reply)
{
    if (reply.size() != kReplySize)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 510; ++i)
        sum += reply[i];
    return (sum & 0xFFFF) == static_cast<unsigned>(reply[510] | (reply[511] << 8));
}

bool sendSensorCommand(int descriptor, const PexamorCommand& command)
{
    auto frame = frameCommand(command);
    return transferBytes(descriptor, frame, true, monotonicMilliseconds() + kExchangeMs);
}

// The size is tested first because `headerIs` reads eight bytes unchecked. A good reply repeats
// the header twice, then has the expected code, the sub-code and four zeros.
bool checkSensorReply(const PexamorCommand& command, std::uint8_t expectedCode, std::span<const std::uint8_t> reply)
{
    return reply.size() == kReplySize
           && headerIs(reply, {command.header, command.header, expectedCode, command.subCode, 0, 0, 0, 0})
           && replyChecksumMatches(reply);
}

// `reply` is overwritten even when the exchange fails, so its content counts only after true.
bool exchangeSensorCommand(int descriptor, const PexamorCommand& command, Reply& reply)
{
    return sendSensorCommand(descriptor, command) && readReply(descriptor, reply, kExchangeMs)
           && checkSensorReply(command, command.code, reply);
}

// Write and read share one deadline, so time lost in sending shortens the wait for the reply.
bool exchangeFixedCommand(int descriptor, const PexamorFixedCommand& command, Reply& reply)
{
    const std::int64_t deadline = monotonicMilliseconds() + kExchangeMs;
    auto bytes = command.bytes;
    return transferBytes(descriptor, bytes, true, deadline) && transferBytes(descriptor, reply, false, deadline)
           && std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(command.echoLength), reply.begin())
           && replyChecksumMatches(reply);
}

namespace {

// Discards the input until the line has been quiet for kSettleMs, for at most one data
// allowance. Flushing only what has arrived would leave the rest of a reply still on its
// way (the late answer to the first request, or to a repeat), and that rest would shift
// every later reply by its length: each repeat then reads a refused mix again.
bool discardUntilQuiet(int descriptor)
{
    const std::int64_t limit = monotonicMilliseconds() + kDataMs;
    for (;;) {
        if (::tcflush(descriptor, TCIFLUSH) != 0)
            return false;
        // Input arriving within the quiet time starts another pass: bytes that come after 30 ms
        // are flushed and a new 40 ms wait begins, until `limit` ends it.
        const std::int64_t now = monotonicMilliseconds();
        // A port error here is reported by the request's own write or read.
        if (now >= limit || waitForPort(descriptor, POLLIN, std::min(now + kSettleMs, limit)) <= 0)
            return true;
    }
}

} // namespace

// Returns 0 with `reply` filled, 1 when the reply did not arrive in time, 2 when the discard
// failed, 3 when the request could not be written and 4 for bad arguments or a failed read. The
// packet's content is not checked here; that is left to the caller.
int requestDataPacket(int descriptor, bool isRepeat, std::span<std::uint8_t> reply)
{
    if (descriptor < 0 || reply.size() != kReplySize)
        return 4;
    // A repeat discards whatever is left of the refused reply first.
    if (isRepeat && !discardUntilQuiet(descriptor))
        return 2;
    auto request = frameCommand({0xF8, 0x01, static_cast<std::uint8_t>(isRepeat ? 1 : 0), {}});
    if (!transferBytes(descriptor, request, true, monotonicMilliseconds() + kDataMs))
        return 3;
    if (!transferBytes(descriptor, reply, false, monotonicMilliseconds() + kDataMs))
        return errno == ETIMEDOUT ? 1 : 4;
    return 0;
}

// Returns 0, 1 for a failed port, 3 for a busy line, 4 when power-on failed, 5 when no usable
// identity came and 6 when power-off was not confirmed. `identity` is written only on 0.
int identifySensor(int descriptor, PexamorRawIdentity& identity)
{
    const int quiet = waitForPort(descriptor, POLLIN, monotonicMilliseconds() + kQuietLineMs);
    if (quiet < 0)
        return 1;
    // Unrequested input would be taken for the start of the first reply and shift everything after
    // it. Nothing has been switched on yet, so this return needs no power-off.
    if (quiet > 0)
        return 3;
    Reply power{};
    Reply reply{};
    int result = 0;
    if (!exchangeFixedCommand(descriptor, powerOn(), power)) {
        result = 4;
    } else {
        sleepMilliseconds(300);
        const bool read = exchangeFixedCommand(descriptor, identityRequest(), reply);
        const bool noFirmware = reply[3] == 0 && reply[4] == 0;
        const bool noSerial = std::all_of(reply.begin() + 10, reply.begin() + 22, [](std::uint8_t b) { return b == 0; });
        result = !read || noFirmware || noSerial ? 5 : 0;
    }
    // Also sent after a failed power-on, since a lost reply does not prove that the sensor stayed
    // off. An unconfirmed power-off replaces every earlier result, because callers must learn of
    // it first.
    if (!exchangeFixedCommand(descriptor, powerOff(), power))
        result = 6;
    if (result == 0)
        fillIdentity(reply, identity);
    return result;
}

int identifySensorAtPath(const std::string& path, const std::vector<std::string>& prefixes, PexamorRawIdentity* identity)
{
    if (!identity)
        return 1;
    int descriptor = -1;
    termios saved{};
    // The open results 3 and 4 are the identify codes 7 and 8 (3 means a busy line here).
    if (const int opened = openSensorPort(path, prefixes, descriptor, saved); opened != 0)
        return opened == 3 ? 7 : opened == 4 ? 8 : opened;
    int result = identifySensor(descriptor, *identity);
    // A failure to restore the settings is reported only if all else went well, so it cannot hide
    // an unconfirmed power-off.
    if (::tcsetattr(descriptor, TCSANOW, &saved) != 0 && result == 0)
        result = 2;
    ::close(descriptor);
    return result;
}

// `captureOnPort` casts the result straight to `PexamorCaptureStatus`, so 0, 3 and 4 have to keep
// matching its values. A failure here leaves the sensor as it is; the caller switches it off.
int powerUpSensor(int descriptor, const PexamorCaptureCallbacks& callbacks)
{
    if (callbacks.isCancelled())
        return 4;
    Reply reply{};
    sleepMilliseconds(110);
    if (!exchangeFixedCommand(descriptor, powerOn(), reply))
        return 3;
    if (!checkedSleep(110, callbacks))
        return 4;
    if (!exchangeSensorCommand(descriptor, {0xF4, 0x06, 0x00, {}}, reply))
        return 3;
    sleepMilliseconds(310);
    if (!exchangeSensorCommand(descriptor, {0xF4, 0x15, 0x00, {}}, reply))
        return 3;
    // Cancellation is checked between records and not inside an exchange, so no acknowledgement is
    // left unread on the line.
    for (const PexamorCommand& record : configurationRecords()) {
        if (callbacks.isCancelled())
            return 4;
        if (!exchangeSensorCommand(descriptor, record, reply))
            return 3;
        // The one record with sub-code 0 asks whether the electronics are on.
        if (record.subCode == 0 && (reply[11] != 0x93 || (reply[10] & 0x20) == 0))
            return 3;
    }
    return 0;
}

// Sends nothing: the armed sensor reports the exposure by itself. Returns 0 for an exposure, 4 for
// a cancellation, 5 at the deadline, 6 for a failed port or `kUnclearExposureSignal`. The caller
// casts the plain numbers to a status.
int waitForExposure(int descriptor, std::int64_t deadline, const PexamorCaptureCallbacks& callbacks)
{
    for (;;) {
        if (callbacks.isCancelled())
            return 4;
        const std::int64_t now = monotonicMilliseconds();
        if (now >= deadline)
            return 5;
        const int ready = waitForPort(descriptor, POLLIN, std::min(now + kPollSliceMs, deadline));
        if (ready < 0)
            return 6;
        if (ready == 0)
            continue;
        Reply reply{};
        // Once the first bytes are in, the reply gets its own allowance, so a signal that begins
        // just before the exposure deadline can still be read whole.
        if (!readReply(descriptor, reply, kExchangeMs)) {
            // A reply cut short is an unclear signal; a port that failed is not.
            if (errno != ETIMEDOUT) {
                logger().error("Pexamor Z1 port failed while waiting for the exposure");
                return 6;
            }
            logger().error("Pexamor Z1 sent a short reply while waiting for the exposure");
            return kUnclearExposureSignal;
        }
        // Bytes 8 and 9 have to be 01 F4 here, while a confirmed cancellation has 01 F2 there and
        // 0x00 as its third byte, so the two cannot be confused.
        const bool exposed = headerIs(reply, {0xF6, 0xF6, 0x01, 0, 0, 0, 0, 0}) && replyChecksumMatches(reply)
                             && reply[8] == 0x01 && reply[9] == 0xF4;
        if (exposed)
            return 0;
        char line[96];
        std::snprintf(line, sizeof line, "Pexamor Z1 unclear exposure signal (%02x %02x %02x)", reply[0], reply[1],
                      reply[2]);
        logger().error(line);
        return kUnclearExposureSignal;
    }
}

int cancelExposure(int descriptor)
{
    if (!sendSensorCommand(descriptor, captureCommand(0x02))) {
        logger().error("Pexamor Z1 did not send the cancellation request");
        return 0;
    }
    const std::int64_t deadline = monotonicMilliseconds() + kConfirmMs;
    // Two replies are allowed because an exposure signal may already be on its way when the
    // cancellation is sent. Both share one deadline.
    for (int replies = 0; replies < 2; ++replies) {
        Reply reply{};
        if (!transferBytes(descriptor, reply, false, deadline))
            break;
        if (headerIs(reply, {0xF6, 0xF6, 0x00, 0, 0, 0, 0, 0}) && replyChecksumMatches(reply) && reply[8] == 0x01
            && reply[9] == 0xF2) {
            logger().notice("Pexamor Z1 confirmed cancellation");
            return 1;
        }
        char line[80];
        std::snprintf(line, sizeof line, "Pexamor Z1 unexpected cancellation reply (%02x %02x %02x)", reply[0], reply[1],
                      reply[2]);
        logger().error(line);
    }
    logger().error("Pexamor Z1 did not confirm cancellation");
    return 0;
}

// Returns the number of the attempt that was confirmed, 1 or 2, and 0 when none was. A reply that
// stays away leads to a second attempt; a failed write ends at once.
int powerOffSensor(int descriptor)
{
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto command = powerOff().bytes;
        if (!transferBytes(descriptor, command, true, monotonicMilliseconds() + kExchangeMs)) {
            logger().error("Pexamor Z1 power-off write failed on attempt " + std::to_string(attempt));
            return 0;
        }
        // Stray bytes may come first: scan for the reply's four leading bytes.
        const std::int64_t deadline = monotonicMilliseconds() + kConfirmMs;
        Reply reply{};
        std::array<std::uint8_t, 4> last{};
        for (int reads = 0; reads < kPowerOffScanLimit; ++reads) {
            std::uint8_t byte = 0;
            if (!transferBytes(descriptor, {&byte, 1}, false, deadline))
                break;
            // `last` is a sliding window over the newest four bytes. After a stray 11, the bytes
            // F4 F4 01 00 fill it exactly on the fifth read, so the start is found at any offset.
            std::rotate(last.begin(), last.begin() + 1, last.end());
            last.back() = byte;
            if (last != std::array<std::uint8_t, 4>{0xF4, 0xF4, 0x01, 0x00})
                continue;
            // The four matched bytes are already off the line, so they are put back in front; the
            // checksum covers the whole reply.
            std::copy(last.begin(), last.end(), reply.begin());
            if (!transferBytes(descriptor, std::span(reply).subspan(4), false, deadline))
                break;
            if (replyChecksumMatches(reply)) {
                logger().notice("Pexamor Z1 confirmed power-off on attempt " + std::to_string(attempt));
                return attempt;
            }
            logger().error("Pexamor Z1 power-off reply failed its checksum");
            // Emptying the window makes the next match need four new bytes. The scan goes on
            // within the same attempt and deadline.
            last = {};
        }
        logger().error("Pexamor Z1 did not confirm power-off on attempt " + std::to_string(attempt));
    }
    return 0;
}

// Identifies the sensor, powers it up, arms it, waits, reads the frame and switches it off. Once
// `powerUpSensor` has been called, every path has to reach `powerOffSensor`, so failures there set
// `status` instead of returning. The earlier returns need no power-off, as `identifySensor` does
// its own.
PexamorCaptureStatus captureOnPort(int descriptor, const std::string& expectedSerial, const PexamorCaptureCallbacks& callbacks,
                                   std::int64_t exposureAllowanceMs)
{
    using Status = PexamorCaptureStatus;
    // These three callbacks are required. `didFinishWaiting` and `didConfirm` may be empty and are
    // tested before each call.
    if (descriptor < 0 || !callbacks.isCancelled || !callbacks.didArm || !callbacks.readFrame)
        return Status::invalidArgument;
    if (expectedSerial.size() != 24)
        return Status::identityMismatch;
    if (callbacks.isCancelled())
        return Status::cancelled;
    PexamorRawIdentity identity;
    if (const int identified = identifySensor(descriptor, identity); identified != 0)
        return identified == 6 ? Status::powerOffUnconfirmed : Status::deviceError;
    const bool firmware = identity.detectorMajor == 8 && identity.detectorMinor == 1 && identity.detectorPatch == 2
                          && identity.controllerMajor == 6 && identity.controllerMinor == 6 && identity.controllerPatch == 0;
    // Both comparisons are exact: a serial in lower-case digits does not match, nor does any
    // firmware but 8.1.2 with 6.6.0.
    if (identity.detectorSerial != expectedSerial || !firmware)
        return Status::identityMismatch;

    auto status = static_cast<Status>(powerUpSensor(descriptor, callbacks));
    if (status == Status::ok) {
        if (callbacks.isCancelled())
            status = Status::cancelled;
        else if (!sendSensorCommand(descriptor, captureCommand(0x01)))
            status = Status::deviceError;
    }
    if (status == Status::ok) {
        const std::int64_t deadline = monotonicMilliseconds() + exposureAllowanceMs;
        // The deadline is already running, so time spent in this callback is taken from the
        // exposure wait.
        callbacks.didArm(deadline);
        const int waited = waitForExposure(descriptor, deadline, callbacks);
        const bool unclear = waited == kUnclearExposureSignal;
        status = unclear ? Status::waitFailed : static_cast<Status>(waited);
        if (callbacks.didFinishWaiting)
            callbacks.didFinishWaiting(status);
        // An unclear signal may be a real exposure: the frame is asked for all the same,
        // and the exposure is cancelled below only when the sensor offers none.
        const bool read = (status == Status::ok || unclear) && callbacks.readFrame(descriptor);
        if (read) {
            // A frame that was read stays good whatever the cancellation flag says by now.
            status = Status::ok;
            // The outcome of this closing command is ignored, since the frame has already been
            // read.
            Reply reply{};
            (void)exchangeSensorCommand(descriptor, {0xF8, 0x02, 0x00, {}}, reply);
        } else if (status == Status::ok) {
            // The exposure has happened, so there is nothing left to cancel.
            status = callbacks.isCancelled() ? Status::cancelled : Status::frameFailed;
        } else if (cancelExposure(descriptor) == 1) {
            // The first argument tells what was confirmed, 0 for the cancellation and 1 for the
            // power-off; the second is the attempt. `status` keeps its reason, such as `cancelled`
            // or `timedOut`.
            if (callbacks.didConfirm)
                callbacks.didConfirm(0, 1);
        } else if (status == Status::cancelled || status == Status::timedOut) {
            // A `waitFailed` status is left as it is, because it already reports a failure; the
            // other two would suggest that the sensor had stopped.
            status = Status::stopUnconfirmed;
        }
    }
    const int attempt = powerOffSensor(descriptor);
    // Overrides everything before it, even a frame that was read.
    if (attempt == 0)
        return Status::powerOffUnconfirmed;
    if (callbacks.didConfirm)
        callbacks.didConfirm(1, attempt);
    return status;
}

PexamorCaptureStatus captureAtPath(const std::string& path, const std::vector<std::string>& prefixes,
                                   const std::string& expectedSerial, const PexamorCaptureCallbacks& callbacks,
                                   std::int64_t exposureAllowanceMs)
{
    int descriptor = -1;
    termios saved{};
    // Missing access and a missing port get their own status; results 1 and 2 both end as
    // `invalidArgument`.
    switch (openSensorPort(path, prefixes, descriptor, saved)) {
    case 0: break;
    case 3: return PexamorCaptureStatus::portAccessDenied;
    case 4: return PexamorCaptureStatus::portMissing;
    default: return PexamorCaptureStatus::invalidArgument;
    }
    const PexamorCaptureStatus status = captureOnPort(descriptor, expectedSerial, callbacks, exposureAllowanceMs);
    ::tcsetattr(descriptor, TCSANOW, &saved);
    ::close(descriptor);
    return status;
}

} // namespace quor::sensor::PexamorSerialLink
