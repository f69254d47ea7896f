// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorSerialLink.h"

#include "FakeSensor.h"
#include "SensorFixtures.h"
#include "sensor/PexamorCaptureSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quor::sensor {
namespace {

using namespace test;
namespace Link = PexamorSerialLink;
using Status = PexamorCaptureStatus;

// The fake sensor sits on a pseudo-terminal, so the tests pass this prefix instead of
// defaultPortPrefixes().
std::vector<std::string> ptyPrefixes() { return {"/dev/pts/"}; }

TEST(PexamorSerialLink, SecondsUntilDeadlineRoundsUp)
{
    // Times are in milliseconds and part of a second counts as a whole one: 1,000 ahead gives 1
    // and 1,001 gives 2. A deadline that is due or past gives 0, never a negative number.
    const std::int64_t now = 1'000'000;
    for (const auto& [ahead, seconds] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {1'000, 1}, {1'001, 2}, {0, 0}, {-5'000, 0}, {60'000, 60}})
        EXPECT_EQ(Link::secondsUntilDeadline(now + ahead, now), seconds) << ahead;
}

TEST(PexamorSerialLink, CommandFramesMatchTheWire)
{
    const auto hex = [](const std::vector<std::uint8_t>& bytes) {
        std::string text;
        // Room for two hex digits, the space and the terminating zero.
        char cell[4];
        for (const auto b : bytes) {
            std::snprintf(cell, sizeof cell, "%02X ", b);
            text += cell;
        }
        return text;
    };
    // The first byte is sent twice and the two bytes before 0D 0A are the sum of the preceding
    // bytes, low byte first: F4 + F4 + 04 = 0x1EC, written EC 01.
    EXPECT_EQ(hex(Link::frameCommand({0xF4, 0x04, 0x00, {}})), "F4 F4 04 00 00 00 00 00 00 00 EC 01 0D 0A ");
    EXPECT_EQ(hex(Link::frameCommand({0xFA, 0x02, 0x00, {}})), "FA FA 02 00 00 00 00 00 00 00 F6 01 0D 0A ");
    EXPECT_EQ(hex(Link::frameCommand({0xF8, 0x01, 0x01, {}})), "F8 F8 01 01 00 00 00 00 00 00 F2 01 0D 0A ");
    // With data, the byte before it gives its length, 2, and the sum takes in both: F5 + F5 + 01 +
    // 02 + 93 + 20 = 0x2A0, written A0 02.
    EXPECT_EQ(hex(Link::frameCommand({0xF5, 0x01, 0x00, {0x93, 0x20}})),
              "F5 F5 01 00 00 00 00 00 00 02 93 20 A0 02 0D 0A ");
}

TEST(PexamorSerialLink, PortPathsOutsideTheBridgeFoldersAreRefused)
{
    // A path needs at least one character after the prefix and no further slash there, so ../
    // cannot lead out of the folder.
    const auto prefixes = Link::defaultPortPrefixes();
    for (const auto& [path, accepted] : std::vector<std::pair<std::string, bool>>{
             {"/dev/ttyUSB0", true}, {"/dev/ttyACM3", true}, {"/dev/ttyUSB", false}, {"/dev/ttyS0", false},
             {"/dev/ttyUSB0/../sda", false}, {"/dev/ttyUSB/x", false}, {"", false}, {"/tmp/ttyUSB0", false}})
        EXPECT_EQ(Link::isAcceptedPortPath(path, prefixes), accepted) << path;
    PexamorRawIdentity identity;
    EXPECT_EQ(Link::identifySensorAtPath("/dev/ttyS0", prefixes, &identity), 1);
    // The path is acceptable here, but without a place for the identity the call is refused with
    // 1, the same code as for a bad path.
    EXPECT_EQ(Link::identifySensorAtPath("/dev/ttyUSB0", prefixes, nullptr), 1);
}

TEST(PexamorSerialLink, APortThatCannotBeOpenedSaysWhy)
{
    // Errors fall into three groups: no permission gives 3, no such device gives 4, and anything
    // else listed here gives 1. identifySensorAtPath reports the first two under its own numbers,
    // 7 and 8.
    for (const auto& [error, code] : std::vector<std::pair<int, int>>{
             {EACCES, 3}, {EPERM, 3}, {ENOENT, 4}, {ENODEV, 4}, {ENXIO, 4}, {EBUSY, 1}, {EIO, 1}, {ELOOP, 1}})
        EXPECT_EQ(Link::portOpenFailure(error), code) << error;

    // The sensor was unplugged: its port is gone.
    PexamorRawIdentity identity;
    // The path passes the prefix check but names no existing terminal, so the failure comes from
    // opening it.
    const std::string gone = "/dev/pts/4000000";
    EXPECT_EQ(Link::identifySensorAtPath(gone, ptyPrefixes(), &identity), 8);
    EXPECT_EQ(Link::captureAtPath(gone, ptyPrefixes(), kSerial, {}), Status::portMissing);

    // A port the user may not open. Root opens anything, so the test gives up root
    // itself in a child (CI runs as root); a user keeps no right on a mode-0000 file.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const bool root = ::geteuid() == 0;
    // Root's child becomes another user, whom mode 0600 shuts out. An ordinary user owns the
    // terminal, so the owner's rights must go as well.
    ASSERT_EQ(::chmod(name, root ? 0600 : 0000), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Exit code 255 is kept for a failure here, so it cannot pass for a test result.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        PexamorRawIdentity denied;
        // Both results travel in the exit code, which has only 8 bits: the identify code in the
        // upper four, the capture status in the lower four. Nothing else the child does reaches
        // the parent's assertions.
        const int identified = Link::identifySensorAtPath(name, ptyPrefixes(), &denied);
        const auto captured = Link::captureAtPath(name, ptyPrefixes(), kSerial, {});
        ::_exit(identified * 16 + static_cast<int>(captured));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(master);
    ::close(slave);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255) << "the child could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 7 * 16 + static_cast<int>(Status::portAccessDenied));
}

TEST(PexamorSerialLink, DataRequestRefusesAWrongBufferWithoutWriting)
{
    FakeSensor sensor({});
    // One byte less than a 512-byte packet. The second call has the right size but -1 as its first
    // argument; both give 4 before any request goes out.
    std::vector<std::uint8_t> small(511);
    EXPECT_EQ(Link::requestDataPacket(5, false, small), 4);
    std::vector<std::uint8_t> full(512);
    EXPECT_EQ(Link::requestDataPacket(-1, false, full), 4);
    EXPECT_EQ(sensor.dataRequests(), 0);
}

TEST(PexamorSerialLink, IdentifyCodes)
{
    struct Case {
        const char* name;
        FakeSensorBehaviour behaviour;
        int code;
    };
    // The codes follow the course of an identification: 3 when the line is busy before anything is
    // sent, 4 when power-on gets no answer, 5 when no firmware is reported. 6 replaces 5 when the
    // power-off that follows is not confirmed either.
    std::vector<Case> cases(5);
    cases[0] = {"answers", {}, 0};
    cases[1].name = "someone else talks";
    cases[1].behaviour.chatty = true;
    cases[1].code = 3;
    cases[2].name = "power-on unanswered";
    cases[2].behaviour.answerPowerOn = false;
    cases[2].code = 4;
    cases[3].name = "no firmware";
    cases[3].behaviour.detector[0] = cases[3].behaviour.detector[1] = 0;
    cases[3].code = 5;
    cases[4].name = "no firmware, power-off unanswered";
    cases[4].behaviour.detector[0] = cases[4].behaviour.detector[1] = 0;
    cases[4].behaviour.answerPowerOffs = 0;
    cases[4].code = 6;
    for (const auto& c : cases) {
        // Each case gets its own fake sensor, so the recorded commands belong to that case alone.
        FakeSensor sensor(c.behaviour);
        PexamorRawIdentity identity;
        EXPECT_EQ(Link::identifySensorAtPath(sensor.path(), ptyPrefixes(), &identity), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(identity.detectorSerial, kSerial);
            EXPECT_EQ(identity.detectorPatch, 2);
            EXPECT_EQ(identity.controllerMajor, 6);
        }
        if (c.code == 3) {
            EXPECT_TRUE(sensor.commands().empty()) << "nothing is sent to a busy line";
        }
    }
}

// Keeps what the frame reader delivered.
struct PacketReader {
    // Empty means the reader was never called. Otherwise it holds the frame or the reason reading
    // failed, which the capture status alone does not tell.
    std::optional<std::expected<PexamorRawFrame, PexamorFrameReaderFailure>> result;
    bool operator()(int descriptor)
    {
        // The capture learns only whether reading succeeded; the frame itself stays here for the
        // test.
        result = PexamorFrameReader::readFrame(descriptor);
        return result->has_value();
    }
};

// Records what a capture reports through its callbacks. They hold a pointer to this object, so it
// must outlive the capture. The flag is atomic because one test sets it from another thread while
// the capture polls it.
struct Recorder {
    std::atomic<bool> cancel{false};
    std::int64_t deadline = 0;
    std::vector<Status> waits;
    // Kind and value of each confirmation, in order of arrival. A full capture reports {1, 1}; a
    // cancelled one reports {0, 1} first.
    std::vector<std::pair<int, int>> confirms;
    PacketReader reader;
    PexamorCaptureCallbacks callbacks()
    {
        return {[this] { return cancel.load(); }, [this](std::int64_t d) { deadline = d; },
                [this](Status s) { waits.push_back(s); }, [this](int fd) { return reader(fd); },
                [this](int kind, int value) { confirms.emplace_back(kind, value); }};
    }
};

TEST(PexamorSerialLinkCapture, FullCaptureDeliversTheFrameSentAndRetriesBadPackets)
{
    FakeSensorBehaviour behaviour;
    behaviour.samples = rampSamples();
    // Two separate faults, a damaged packet 5 and a wrong number on packet 9, each happening once.
    // Each costs one repeated request, hence the 2 expected below.
    behaviour.corruptPacketOnce = 5;
    behaviour.misnumberPacketOnce = 9;
    // Bytes arriving ahead of the power-off answer must not be taken for it, or the run would not
    // end with ok.
    behaviour.strayBeforePowerOff = true;
    FakeSensor sensor(behaviour);
    Recorder recorder;
    // Taken before the capture starts, so the deadline, set later for a wait of 60,000 ms, cannot
    // lie below start + 60,000.
    const std::int64_t start = Link::monotonicMilliseconds();
    EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), kSerial, recorder.callbacks()), Status::ok);
    EXPECT_GE(recorder.deadline, start + 60'000);
    EXPECT_EQ(recorder.waits, std::vector<Status>{Status::ok});
    EXPECT_EQ(recorder.confirms, (std::vector<std::pair<int, int>>{{1, 1}}));
    ASSERT_TRUE(recorder.reader.result && recorder.reader.result->has_value());
    EXPECT_EQ((*recorder.reader.result)->pixels, behaviour.samples);
    EXPECT_EQ(sensor.repeatedRequests(), 2);

    const auto commands = sensor.commands();
    // Fatal when too short, because the checks below take the first 16 commands and the last two.
    ASSERT_GE(commands.size(), 20u);
    // The first three commands identify the sensor and end with its power-off, F4 01 00. The
    // capture then powers it on again with a second F4 04 00, so a complete run contains at least
    // two power-offs.
    const std::vector<std::string> opening = {"F4 04 00", "FA 02 00", "F4 01 00", "F4 04 00", "F4 06 00", "F4 15 00",
                                              "F5 01 05", "F5 05 02", "F5 01 05", "F5 06 06", "F5 01 00", "F5 01 05",
                                              "F5 01 05", "F5 05 02", "F6 01 00", "F8 01 00"};
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 16), opening);
    EXPECT_EQ(commands[commands.size() - 2], "F8 02 00");
    EXPECT_EQ(commands.back(), "F4 01 00");
}

TEST(PexamorSerialLinkCapture, IdentityMismatchStopsBeforePowerUp)
{
    FakeSensor sensor({});
    Recorder recorder;
    // Lowercase digits, a short serial and a well-formed serial of another sensor all end as a
    // mismatch; a malformed one gets no status of its own.
    for (const std::string& serial : {std::string("0123456789abcdef01234567"), std::string("0123"),
                                      std::string("FEDCBA9876543210FEDCBA98")})
        EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), serial, recorder.callbacks()), Status::identityMismatch)
            << serial;
    FakeSensorBehaviour oldFirmware;
    // The serial matches here, so the changed controller version alone causes the refusal.
    oldFirmware.controller[2] = 1;
    FakeSensor older(oldFirmware);
    EXPECT_EQ(Link::captureAtPath(older.path(), ptyPrefixes(), kSerial, recorder.callbacks()), Status::identityMismatch);
    const auto olderCommands = older.commands();
    // F4 06 00 comes right after the second power-on in a full capture. Its absence shows that the
    // run stopped before preparing an exposure.
    EXPECT_EQ(std::count(olderCommands.begin(), olderCommands.end(), "F4 06 00"), 0);
    // Without callbacks the capture is refused even though the serial is right.
    EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), kSerial, PexamorCaptureCallbacks{}), Status::invalidArgument);
}

TEST(PexamorSerialLinkCapture, ExposureThatNeverComes)
{
    struct Case {
        const char* name;
        bool confirmCancel;
        int answerPowerOffs;
        Status status;
    };
    // The status names the most serious open question. timedOut needs both the cancel and the
    // power-off confirmed; a missing confirmation of either replaces it. One answered power-off
    // covers the identification, so the final one goes unanswered, while 1,000 is more than a run
    // needs.
    for (const auto& c : std::vector<Case>{{"cancel confirmed", true, 1'000, Status::timedOut},
                                           {"cancel unconfirmed", false, 1'000, Status::stopUnconfirmed},
                                           {"power-off unconfirmed", true, 1, Status::powerOffUnconfirmed}}) {
        FakeSensorBehaviour behaviour;
        behaviour.exposes = false;
        behaviour.confirmCancel = c.confirmCancel;
        behaviour.answerPowerOffs = c.answerPowerOffs;
        FakeSensor sensor(behaviour);
        Recorder recorder;
        // The last argument shortens the wait to 300 ms; the default would hold each case for a
        // minute.
        EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), kSerial, recorder.callbacks(), 300), c.status) << c.name;
        // The wait itself ends with timedOut in all three cases; only the clean-up afterwards
        // changes the returned status.
        EXPECT_EQ(recorder.waits, std::vector<Status>{Status::timedOut}) << c.name;
        const auto commands = sensor.commands();
        // The cancel command goes out exactly once, even when it is not confirmed, and the
        // power-off still follows as the last command.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "F6 02 00"), 1) << c.name;
        EXPECT_EQ(commands.back(), "F4 01 00") << c.name;
    }
}

TEST(PexamorSerialLinkCapture, CancellationIsSeenWithinAHundredMilliseconds)
{
    FakeSensorBehaviour behaviour;
    behaviour.exposes = false;
    FakeSensor sensor(behaviour);
    Recorder recorder;
    std::atomic<std::int64_t> cancelledAt{0}, noticedAt{0};
    // The copy still polls recorder.cancel and still records confirmations; only the two callbacks
    // replaced below differ.
    auto callbacks = recorder.callbacks();
    // The cancel comes from a separate thread so that this callback returns at once and the wait
    // can begin. After 250 ms the capture is well inside its wait.
    callbacks.didArm = [&](std::int64_t) {
        std::thread([&] {
            Link::sleepMilliseconds(250);
            // Stamped before the flag is set, so the measured delay covers the whole time the
            // capture needed to notice it.
            cancelledAt = Link::monotonicMilliseconds();
            recorder.cancel = true;
        }).detach();
    };
    callbacks.didFinishWaiting = [&](Status s) {
        noticedAt = Link::monotonicMilliseconds();
        // This callback replaces the recorder's own, so it has to keep the status itself for the
        // check below.
        recorder.waits.push_back(s);
    };
    EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), kSerial, callbacks), Status::cancelled);
    EXPECT_EQ(recorder.waits, std::vector<Status>{Status::cancelled});
    // The wait polls in slices of 100 ms; the rest of the margin is thread scheduling.
    EXPECT_LE(noticedAt - cancelledAt, 150);
    // The exposure is cancelled first and the power-off follows; both are confirmed.
    EXPECT_EQ(recorder.confirms, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(PexamorSerialLinkCapture, FrameFailures)
{
    struct Case {
        const char* name;
        // 0 leaves the fault out, so each case sets just one of the two.
        int silentFrom = 0, hangUpAt = 0;
        Status status;
        PexamorFrameReaderFailure failure;
    };
    using Kind = PexamorFrameReaderFailure::Kind;
    // A sensor that falls silent at packet 7 still confirms its power-off, so the status is
    // frameFailed and the failure names the packet. One unplugged at packet 40 can confirm
    // nothing: powerOffUnconfirmed takes precedence over the failed frame, and the read failure
    // carries no packet number.
    for (const auto& c : std::vector<Case>{{"silent packet", 7, 0, Status::frameFailed, {Kind::incompletePacket, 7}},
                                           {"unplugged mid-frame", 0, 40, Status::powerOffUnconfirmed, {Kind::readFailed, 0}}}) {
        FakeSensorBehaviour behaviour;
        behaviour.samples = rampSamples();
        behaviour.silentFromPacket = c.silentFrom;
        behaviour.hangUpAtPacket = c.hangUpAt;
        FakeSensor sensor(behaviour);
        Recorder recorder;
        EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), kSerial, recorder.callbacks()), c.status) << c.name;
        // Tells a reader that ran and failed from one that was never called.
        ASSERT_TRUE(recorder.reader.result && !recorder.reader.result->has_value()) << c.name;
        EXPECT_EQ(recorder.reader.result->error(), c.failure) << c.name;
    }
    // Power-off unconfirmed after a good frame: the frame was read, the status says so.
    FakeSensorBehaviour behaviour;
    behaviour.samples = rampSamples();
    // The one answer goes to the power-off after identification, leaving the one after the frame
    // unconfirmed.
    behaviour.answerPowerOffs = 1;
    FakeSensor sensor(behaviour);
    Recorder recorder;
    EXPECT_EQ(Link::captureAtPath(sensor.path(), ptyPrefixes(), kSerial, recorder.callbacks()), Status::powerOffUnconfirmed);
    EXPECT_TRUE(recorder.reader.result && recorder.reader.result->has_value());
}

} // namespace
} // namespace quor::sensor
