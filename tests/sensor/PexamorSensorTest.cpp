// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorSensor.h"

#include "FakeSensor.h"
#include "SensorFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace quor::sensor {
namespace {

using namespace test;
using SensorKind = PexamorSensorFailure::Kind;

// A registry whose device list the test sets; nothing stands for an unreadable registry.
struct ListedRegistry final : PexamorDeviceRegistry {
    // Starts as an empty list, which means a readable registry without devices. Tests change it
    // between calls to play unplugging and plugging in, and reset it to nothing for a failed read.
    std::optional<std::vector<PexamorSerialDevice>> devices = std::vector<PexamorSerialDevice>{};
    std::optional<std::vector<PexamorSerialDevice>> serialDevices() const override { return devices; }
};

TEST(PexamorSensor, HexDigits)
{
    // An empty string contains no wrong character, so the result says nothing about length.
    // Lowercase a to f count as wrong.
    EXPECT_FALSE(containsNonHexDigit("0123456789ABCDEF"));
    EXPECT_FALSE(containsNonHexDigit(""));
    EXPECT_TRUE(containsNonHexDigit("0123456789abcdef"));
    EXPECT_TRUE(containsNonHexDigit("0123G"));
    EXPECT_TRUE(containsNonHexDigit("01 23"));
}

TEST(PexamorSensor, SysfsRegistryFindsTheUsbAncestorOfEachTty)
{
    // The process number in the name keeps test processes running at the same time out of each
    // other's folder tree.
    const auto root = std::filesystem::temp_directory_path() / ("quor-sysfs-" + std::to_string(::getpid()));
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    };
    struct Device {
        std::string tty, vendor, product, serial, devnum;
    };
    for (const auto& d : std::vector<Device>{{"ttyUSB1", "10c4", "ea60", "B2", "7"},
                                             {"ttyUSB0", "10c4", "ea60", "A1", "5"},
                                             {"ttyUSB2", "10c4", "ea61", "C3", "9"},
                                             {"ttyACM0", "10c4", "ea60", "", "11"}}) {
        const auto usb = root / "sys/devices/usb1" / ("1-" + d.devnum);
        write(usb / "idVendor", d.vendor);
        write(usb / "idProduct", d.product);
        write(usb / "busnum", "1");
        write(usb / "devnum", d.devnum);
        // A device without a serial number gets no serial file at all, rather than an empty one.
        if (!d.serial.empty())
            write(usb / "serial", d.serial);
        // The tty folder sits below an interface folder, as in real sysfs, so the registry has to
        // climb from the device link past 1-x:1.0 to reach the folder with idVendor and the other
        // files.
        std::filesystem::create_directories(usb / "1-x:1.0" / d.tty);
        std::filesystem::create_directories(root / "sys/class/tty" / d.tty);
        std::filesystem::create_directory_symlink(usb / "1-x:1.0" / d.tty, root / "sys/class/tty" / d.tty / "device");
    }
    // A serial port that is no USB device is skipped.
    std::filesystem::create_directories(root / "sys/devices/platform/serial8250/ttyS0");
    std::filesystem::create_directories(root / "sys/class/tty/ttyS0");
    std::filesystem::create_directory_symlink(root / "sys/devices/platform/serial8250/ttyS0", root / "sys/class/tty/ttyS0/device");

    // The node is the one the tty's uevent names (a pseudo-terminal's is under pts/); a
    // name that would leave the device folder is no device.
    for (const auto& [tty, uevent] : {std::pair{"ttyACM0", "MAJOR=166\nMINOR=0\nDEVNAME=ttyACM0"},
                                      std::pair{"ttyUSB1", "MAJOR=136\nMINOR=9\nDEVNAME=pts/9"},
                                      std::pair{"ttyUSB2", "DEVNAME=../sda"}})
        write(root / "sys/class/tty" / tty / "uevent", uevent);

    auto registry = std::make_shared<PexamorSysfsRegistry>(root / "sys", "/dev");
    const auto devices = registry->serialDevices();
    ASSERT_TRUE(devices.has_value());
    std::vector<std::string> paths;
    for (const PexamorSerialDevice& device : *devices)
        paths.push_back(device.path);
    // Directory order is not fixed, so the paths are sorted before they are compared.
    std::ranges::sort(paths);
    // ttyUSB0 has no uevent file and keeps its tty name, and ttyUSB1 appears as pts/9. ttyUSB2 is
    // dropped for its DEVNAME, not for its product number: the registry lists devices, and
    // choosing bridges among them comes later.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/pts/9", "/dev/ttyACM0", "/dev/ttyUSB0"}));
    const auto bridges = PexamorSensor(registry).discoverBridges();
    ASSERT_TRUE(bridges.has_value());
    // The connection number holds the bus in the upper 32 bits and the device number in the lower:
    // bus 1, device 5 gives 4,294,967,301. Linux hands out a new device number on replugging, so
    // the value tells two connections of one bridge apart.
    EXPECT_EQ(*bridges, (std::vector<PexamorBridge>{{"A1", "/dev/ttyUSB0", (1ull << 32) | 5}}));
    // Allowing /dev/pts/ lets B2 in, and naming only these two prefixes leaves /dev/ttyACM0 out.
    // The expected order follows the ports, not the serials.
    const auto withPseudoTerminals = PexamorSensor(registry, {"/dev/ttyUSB", "/dev/pts/"}).discoverBridges();
    EXPECT_EQ(*withPseudoTerminals,
              (std::vector<PexamorBridge>{{"B2", "/dev/pts/9", (1ull << 32) | 7}, {"A1", "/dev/ttyUSB0", (1ull << 32) | 5}}));
    std::filesystem::remove_all(root);

    // A missing sysfs folder gives no value at all, which is different from an empty list: the
    // first becomes an error, the second an empty result.
    EXPECT_FALSE(PexamorSysfsRegistry(root / "gone").serialDevices().has_value());
    auto unreadable = std::make_shared<ListedRegistry>();
    unreadable->devices.reset();
    EXPECT_EQ(PexamorSensor(unreadable).discoverBridges().error().message(), "Не удалось прочитать список USB-устройств.");
    EXPECT_TRUE(PexamorSensor(std::make_shared<ListedRegistry>()).discoverBridges()->empty());
}

TEST(PexamorSensor, IdentifyChecksTheSelectionAndRemembersUnconfirmedPowerOff)
{
    FakeSensorBehaviour behaviour;
    // This sensor reports no firmware and never answers a power-off, which together give code 6.
    // The zeroed detector bytes alone would give code 5.
    behaviour.answerPowerOffs = 0;
    behaviour.detector[0] = 0;
    behaviour.detector[1] = 0;
    FakeSensor stubborn(behaviour);
    FakeSensor good({});
    auto registry = std::make_shared<ListedRegistry>();
    registry->devices = std::vector<PexamorSerialDevice>{{stubborn.path(), 0x10C4, 0xEA60, "S1", 1}, {good.path(), 0x10C4, 0xEA60, "S2", 2}};
    PexamorSensor sensor(registry, {"/dev/pts/"});
    const auto bridges = sensor.discoverBridges().value();
    ASSERT_EQ(bridges.size(), 2u);
    // The ports are pseudo-terminals with names the system picks, so the bridges are told apart by
    // serial and not by position.
    const PexamorBridge first = bridges[0].serial == "S1" ? bridges[0] : bridges[1];
    const PexamorBridge second = bridges[0].serial == "S1" ? bridges[1] : bridges[0];

    const auto identity = sensor.identify(second);
    ASSERT_TRUE(identity.has_value()) << identity.error().message();
    EXPECT_EQ(*identity, (PexamorIdentity{"8.1.2", kSerial, "6.6.0"}));

    const auto refused = sensor.identify(first);
    ASSERT_FALSE(refused.has_value());
    // The first attempt reports what went wrong on the wire. Later ones are turned away with
    // reconnectRequired, because a sensor that did not confirm power-off may still be on.
    EXPECT_EQ(refused.error(), (PexamorSensorFailure{SensorKind::protocolError, 6}));
    EXPECT_EQ(sensor.identify(first).error().kind, SensorKind::reconnectRequired);
    EXPECT_EQ(sensor.identify(first).error().message(),
              "Датчик не подтвердил выключение. Отсоедините Z1 от USB, подключите снова и обновите список.");

    // Unplugged: the listed bridge no longer matches. Plugged in again: a new connection is accepted.
    registry->devices = std::vector<PexamorSerialDevice>{{good.path(), 0x10C4, 0xEA60, "S2", 2}};
    // Once S1 is gone from the registry the answer is selectionChanged, no longer
    // reconnectRequired.
    EXPECT_EQ(sensor.validateSelection(first).error().kind, SensorKind::selectionChanged);
    registry->devices->push_back({stubborn.path(), 0x10C4, 0xEA60, "S1", 3});
    PexamorBridge replugged = first;
    // Port and serial are as before; only the connection number differs, 3 instead of 1, and that
    // is enough for the selection to be accepted again.
    replugged.connectionID = 3;
    EXPECT_TRUE(sensor.validateSelection(replugged).has_value());
}

TEST(PexamorSensor, CaptureKeepsTheFrameAndAsksForAReplugWhenPowerOffIsUnconfirmed)
{
    FakeSensorBehaviour behaviour;
    behaviour.samples = rampSamples();
    behaviour.answerPowerOffs = 1; // the identification's power-off only
    FakeSensor sensor(behaviour);
    auto registry = std::make_shared<ListedRegistry>();
    registry->devices = std::vector<PexamorSerialDevice>{{sensor.path(), 0x10C4, 0xEA60, "S1", 4}};
    PexamorSensor service(registry, {"/dev/pts/"});
    const PexamorBridge bridge = service.discoverBridges().value().at(0);
    PexamorCancellationFlag cancel;
    std::vector<PexamorCaptureProgress::Kind> progress;
    const auto outcome = service.capture(bridge, cancel, [&](const PexamorCaptureProgress& p) { progress.push_back(p.kind); }, kSerial);
    // There are two levels of result: the outer one says whether the capture was run at all, the
    // inner one holds the frame or the reason there is none. An unconfirmed power-off after a good
    // frame spoils neither.
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->result.has_value()) << outcome->result.error().text;
    EXPECT_EQ(outcome->result->pixels, behaviour.samples);
    EXPECT_TRUE(outcome->diagnostics.receivedFrame);
    EXPECT_EQ(progress.size(), 2u);
    // The unconfirmed power-off shows only now, at the next attempt on the same connection.
    EXPECT_EQ(service.capture(bridge, cancel, {}, kSerial).error().kind, SensorKind::reconnectRequired);
    PexamorBridge moved = bridge;
    moved.port = "/dev/pts/999";
    // A bridge whose port no longer matches the registry gets selectionChanged, even though its
    // connection is still waiting for a replug.
    EXPECT_EQ(service.capture(moved, cancel, {}, kSerial).error().kind, SensorKind::selectionChanged);
}

TEST(PexamorSensor, FailureSentences)
{
    // The codes are those identifySensorAtPath returns: 3 for a line already in use, 7 for a port
    // the user may not open, 8 for a missing port. A code without its own sentence, such as 42,
    // falls back to the general one.
    EXPECT_EQ((PexamorSensorFailure{SensorKind::protocolError, 3}).message(),
              "На порту уже идёт обмен данными. Освободите порт и повторите проверку.");
    EXPECT_EQ((PexamorSensorFailure{SensorKind::protocolError, 42}).message(), "Не удалось проверить датчик.");
    EXPECT_EQ((PexamorSensorFailure{SensorKind::protocolError, 7}).message(),
              "Нет прав на доступ к порту датчика. Добавьте пользователя в группу «dialout» и войдите в систему заново.");
    EXPECT_EQ((PexamorSensorFailure{SensorKind::protocolError, 8}).message(),
              "Порт датчика не найден. Подключите Z1 к USB и обновите список устройств.");
    EXPECT_EQ((PexamorSensorFailure{SensorKind::selectionChanged}).message(), "Выбранный USB-порт изменился. Обновите список устройств.");
}

TEST(PexamorUsbQueue, PendingWorkHoldsOffTermination)
{
    PexamorUsbQueue queue;
    std::promise<void> gate;
    // A shared future can be copied into the task, while a plain future can only be moved.
    auto released = gate.get_future().share();
    auto running = queue.submit([released] {
        released.wait();
        return 7;
    });
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(queue.pendingOperations(), 1);
    // Termination cannot be reserved while work is pending. The gate holds the task inside its
    // function, so the count is certain to be 1 here.
    EXPECT_FALSE(queue.reserveTermination());
    gate.set_value();
    EXPECT_EQ(running->get(), 7);
    // The count drops right after the work returns, on the queue's thread.
    for (int i = 0; i < 200 && queue.pendingOperations() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(queue.reserveTermination());
    // A reservation is exclusive: a second one fails until the first is released.
    EXPECT_FALSE(queue.reserveTermination());
    bool ran = false;
    // While termination is reserved, new work is refused outright instead of queued, so the count
    // stays 0.
    EXPECT_FALSE(queue.submit([&ran] { ran = true; }).has_value());
    EXPECT_EQ(queue.pendingOperations(), 0);
    queue.releaseTermination();
    auto again = queue.submit([&ran] { ran = true; });
    ASSERT_TRUE(again.has_value());
    // get() returns only after the task has finished, which makes reading the plain bool
    // afterwards well defined.
    again->get();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace quor::sensor
