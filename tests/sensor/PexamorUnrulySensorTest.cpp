// SPDX-License-Identifier: LicenseRef-Quor
// Captures from a sensor in another process (tests/sensor/peer/sensor_peer.py) on a
// pseudo-terminal, which answers late, in pieces, with noise, with packets of another
// size, or is unplugged mid-frame and comes back under another device number.
#include "sensor/PexamorSensor.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace quor::sensor {
namespace {

namespace fs = std::filesystem;

const std::string kPeerSerial = "0123456789ABCDEF01234567";

// The sensor process: its pty's path is read from the link file it writes.
class PeerSensor {
public:
    PeerSensor(const fs::path& folder, std::vector<std::string> behaviour) : m_link(folder / "tty")
    {
        std::vector<std::string> args = {"/usr/bin/python3", QUOR_SENSOR_PEER, "--link", m_link.string(),
                                         "--events", (folder / "events").string()};
        args.insert(args.end(), behaviour.begin(), behaviour.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        for (int i = 0; i < 200 && path().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~PeerSensor()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PeerSensor(const PeerSensor&) = delete;
    PeerSensor& operator=(const PeerSensor&) = delete;

    std::string path() const
    {
        std::ifstream in(m_link);
        std::string p;
        std::getline(in, p);
        return p;
    }

private:
    fs::path m_link;
    pid_t m_pid = -1;
};

// The system's registry as it shows the peer: the pty's path, with the number of the
// device node standing in for the USB bus and device number (new on every re-plug).
struct PeerRegistry final : PexamorDeviceRegistry {
    const PeerSensor* peer = nullptr;
    std::optional<std::vector<PexamorSerialDevice>> serialDevices() const override
    {
        const std::string p = peer->path();
        if (p.empty() || !fs::exists(p))
            return std::vector<PexamorSerialDevice>{};
        const auto number = std::stoull(p.substr(p.rfind('/') + 1));
        return std::vector<PexamorSerialDevice>{{p, PexamorSensor::kVendorID, PexamorSensor::kProductID, "0001",
                                                 1000 + number}};
    }
};

std::uint16_t expectedSample(int row, int column) { return static_cast<std::uint16_t>((row * 131 + column * 7 + 1000) % 65536); }

bool isPeerFrame(const PexamorRawFrame& frame)
{
    for (int r = 0; r < kFrameRows; ++r)
        for (int c = 0; c < kFrameColumns; ++c)
            if (frame.pixels[static_cast<std::size_t>(r * kFrameColumns + c)] != expectedSample(r, c))
                return false;
    return true;
}

std::expected<PexamorCaptureOutcome, PexamorSensorFailure> captureOnce(PexamorSensor& sensor)
{
    const auto bridges = sensor.discoverBridges();
    if (!bridges || bridges->size() != 1)
        return std::unexpected(PexamorSensorFailure{PexamorSensorFailure::Kind::selectionChanged, 0});
    PexamorCancellationFlag cancel;
    return sensor.capture(bridges->front(), cancel, [](const PexamorCaptureProgress&) {}, kPeerSerial, 10'000);
}

struct Behaviour {
    const char* name;
    std::vector<std::string> args;
};

// A sensor that answers within the protocol's allowances but unlike a tidy stand-in:
// every frame still arrives whole and exact.
TEST(PexamorUnrulySensor, FramesArriveWholeFromASensorThatIsLateFragmentedOrNoisy)
{
    const std::vector<Behaviour> behaviours = {
        {"late replies", {"--reply-delay-ms", "1100", "--data-delay-ms", "20", "--late-packet", "5:420"}},
        {"a packet later than its allowance", {"--late-packet", "6:800"}},
        // The late reply and the answer to its repeat both come in bursts: the rest of one
        // must not shift the next.
        {"packets later than their allowance, in pieces", {"--late-every", "50:800", "--pieces", "4"}},
        {"replies in many small pieces", {"--pieces", "64", "--piece-gap-ms", "0"}},
        {"noise bytes before a packet", {"--noise-packet", "7"}},
        {"a short packet", {"--size-packet", "9:400"}},
        {"a long packet", {"--size-packet", "11:700"}},
    };
    for (const Behaviour& b : behaviours) {
        SCOPED_TRACE(b.name);
        quor::test::TempDir dir;
        PeerSensor peer(dir.path(), b.args);
        ASSERT_FALSE(peer.path().empty());
        auto registry = std::make_shared<PeerRegistry>();
        registry->peer = &peer;
        PexamorSensor sensor(registry, {"/dev/pts/"});
        const auto outcome = captureOnce(sensor);
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->result) << outcome->result.error().text;
        EXPECT_TRUE(isPeerFrame(*outcome->result));
    }
}

bool isRussian(const std::string& text) { return text.find('\xD0') != std::string::npos; }

// Unplugged in the middle of the frame and plugged in again under another device number:
// the capture ends with a sentence, the sensor is found again at its new port, and the
// next capture gives the whole frame.
TEST(PexamorUnrulySensor, AnUnplugMidFrameIsSaidAndTheReplugCapturesAgain)
{
    quor::test::TempDir dir;
    PeerSensor peer(dir.path(), {"--unplug-packet", "120", "--replug-ms", "400"});
    const std::string before = peer.path();
    ASSERT_FALSE(before.empty());
    auto registry = std::make_shared<PeerRegistry>();
    registry->peer = &peer;
    PexamorSensor sensor(registry, {"/dev/pts/"});
    const auto first = captureOnce(sensor);
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->result);
    EXPECT_TRUE(isRussian(first->result.error().text)) << first->result.error().text;
    for (int i = 0; i < 100 && peer.path() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(peer.path(), before);
    const auto second = captureOnce(sensor);
    ASSERT_TRUE(second) << second.error().message();
    ASSERT_TRUE(second->result) << second->result.error().text;
    EXPECT_TRUE(isPeerFrame(*second->result));
}

// Two sensors plugged in at once: each capture reads its own sensor's frame.
TEST(PexamorUnrulySensor, TwoSensorsAtOnceEachGiveTheirFrame)
{
    quor::test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    PeerSensor a(dir / "a", {});
    PeerSensor b(dir / "b", {"--pieces", "4"});
    struct Both final : PexamorDeviceRegistry {
        PeerRegistry first, second;
        std::optional<std::vector<PexamorSerialDevice>> serialDevices() const override
        {
            auto all = *first.serialDevices();
            all[0].usbSerial = "0001";
            auto more = *second.serialDevices();
            more[0].usbSerial = "0002";
            all.insert(all.end(), more.begin(), more.end());
            return all;
        }
    };
    auto registry = std::make_shared<Both>();
    registry->first.peer = &a;
    registry->second.peer = &b;
    PexamorSensor sensor(registry, {"/dev/pts/"});
    const auto bridges = sensor.discoverBridges();
    ASSERT_TRUE(bridges);
    ASSERT_EQ(bridges->size(), 2u);
    std::vector<std::future<std::expected<PexamorCaptureOutcome, PexamorSensorFailure>>> runs;
    for (const PexamorBridge& bridge : *bridges)
        runs.push_back(std::async(std::launch::async, [&sensor, bridge] {
            PexamorCancellationFlag cancel;
            return sensor.capture(bridge, cancel, [](const PexamorCaptureProgress&) {}, kPeerSerial, 10'000);
        }));
    for (auto& run : runs) {
        const auto outcome = run.get();
        ASSERT_TRUE(outcome);
        ASSERT_TRUE(outcome->result) << outcome->result.error().text;
        EXPECT_TRUE(isPeerFrame(*outcome->result));
    }
}

} // namespace
} // namespace quor::sensor
