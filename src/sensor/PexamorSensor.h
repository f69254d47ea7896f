// SPDX-License-Identifier: LicenseRef-Quor
// The service face of the intra-oral sensor: its USB serial bridges, their check and
// identification, the reconnect registry and the one work queue all sensor I/O runs on.
#pragma once

#include "sensor/PexamorCaptureSession.h"
#include "sensor/PexamorSerialLink.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quor::sensor {

/// One USB serial bridge of a sensor. `connectionID` changes when it is plugged in again.
struct PexamorBridge {
    std::string serial; ///< the USB serial number of the bridge, never empty
    std::string port;   ///< the tty device path
    std::uint64_t connectionID = 0;
    friend bool operator==(const PexamorBridge&, const PexamorBridge&) = default;
};

/// A sensor's identity as shown to the user.
struct PexamorIdentity {
    std::string detectorFirmware;   ///< "8.1.2"
    std::string detectorSerial;     ///< 24 upper-case hex digits
    std::string controllerFirmware; ///< "6.6.0"
    friend bool operator==(const PexamorIdentity&, const PexamorIdentity&) = default;
};

/// A failure of discovery, selection or identification, with the sentence the user sees.
struct PexamorSensorFailure {
    enum class Kind { protocolError, registryUnavailable, selectionChanged, reconnectRequired };
    Kind kind = Kind::protocolError;
    int code = 0; ///< `protocolError`: the identify result code
    std::string message() const;
    friend bool operator==(const PexamorSensorFailure&, const PexamorSensorFailure&) = default;
};

/// One serial device of the system with what its USB ancestor says about it.
struct PexamorSerialDevice {
    std::string path;
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::string usbSerial;
    std::uint64_t connectionID = 0; ///< from the USB bus and device number, which change on re-plug
};

/// The system's device registry as the sensor needs it. Tests list their pseudo-terminal.
class PexamorDeviceRegistry {
public:
    virtual ~PexamorDeviceRegistry() = default;
    /// Every tty device that has a USB device above it; nothing when the registry cannot be read.
    virtual std::optional<std::vector<PexamorSerialDevice>> serialDevices() const = 0;
};

/// Reads /sys/class/tty: each tty's first ancestor with USB device attributes
/// (idVendor, idProduct, serial, busnum, devnum), as udev does, and the device
/// node the tty's uevent names (DEVNAME) under the device root.
class PexamorSysfsRegistry final : public PexamorDeviceRegistry {
public:
    explicit PexamorSysfsRegistry(std::filesystem::path sysRoot = "/sys", std::filesystem::path devRoot = "/dev");
    std::optional<std::vector<PexamorSerialDevice>> serialDevices() const override;

private:
    std::filesystem::path m_sysRoot, m_devRoot;
};

/// True when any byte lies outside 0-9 and A-F (lower-case letters count as invalid).
bool containsNonHexDigit(std::string_view text);

/// Runs sensor work one operation at a time on its own thread and counts what is
/// pending, so that quitting waits for the sensor and no work starts once it began.
class PexamorUsbQueue {
public:
    PexamorUsbQueue();
    ~PexamorUsbQueue();
    /// The program's one sensor queue, made on first use and kept for the whole run.
    static PexamorUsbQueue& shared();
    PexamorUsbQueue(const PexamorUsbQueue&) = delete;
    PexamorUsbQueue& operator=(const PexamorUsbQueue&) = delete;

    /// Queues `work`; nothing (and nothing counted) once termination is reserved.
    template <typename Work>
    std::optional<std::future<std::invoke_result_t<Work>>> submit(Work work)
    {
        using Result = std::invoke_result_t<Work>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        auto future = task->get_future();
        if (!admit([task] { (*task)(); }))
            return std::nullopt;
        return future;
    }

    /// Called from a running job: counts one more pending operation until the returned
    /// token is released, so work that goes on after the job (a frame still to be
    /// processed and kept) holds off termination like the job itself.
    std::shared_ptr<void> keepPending();

    /// Takes the termination reservation when nothing is pending; false otherwise.
    bool reserveTermination();
    void releaseTermination();
    std::int64_t pendingOperations() const;

private:
    bool admit(std::function<void()> job);
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::int64_t m_pending = 0;
    bool m_terminationReserved = false;
    bool m_stopping = false;
    std::thread m_thread;
};

/// The result of one capture and what happened along the way.
struct PexamorCaptureOutcome {
    std::expected<PexamorRawFrame, PexamorCaptureError> result;
    PexamorCaptureDiagnostics diagnostics;
};

/// Discovery, selection check and identification of sensor bridges.
class PexamorSensor {
public:
    static constexpr std::uint16_t kVendorID = 0x10C4;
    static constexpr std::uint16_t kProductID = 0xEA60;

    explicit PexamorSensor(std::shared_ptr<const PexamorDeviceRegistry> registry,
                           std::vector<std::string> portPrefixes = PexamorSerialLink::defaultPortPrefixes());

    /// The sensor bridges of the system, sorted by port; empty when there are none.
    [[nodiscard]] std::expected<std::vector<PexamorBridge>, PexamorSensorFailure> discoverBridges() const;
    /// The bridge is still plugged in as listed and needs no re-plug.
    [[nodiscard]] std::expected<void, PexamorSensorFailure> validateSelection(const PexamorBridge& bridge);
    /// Reads the sensor's identity; a sensor that did not confirm power-off marks its bridge.
    [[nodiscard]] std::expected<PexamorIdentity, PexamorSensorFailure> identify(const PexamorBridge& bridge);
    /// One capture on `bridge` for the sensor whose calibration has `expectedSerial`. Only
    /// the selection check fails here; every later failure is inside the outcome. A sensor
    /// left without a confirmed power-off marks its bridge for a re-plug. Runs on the queue.
    [[nodiscard]] std::expected<PexamorCaptureOutcome, PexamorSensorFailure>
    capture(const PexamorBridge& bridge, const PexamorCancellationFlag& cancel,
            std::function<void(const PexamorCaptureProgress&)> didUpdate, const std::string& expectedSerial,
            std::int64_t exposureAllowanceMs = PexamorSerialLink::kExposureAllowanceMs);

    /// Refuses `bridge` until it is plugged in again (after an unconfirmed power-off).
    void markNeedsReconnect(const PexamorBridge& bridge);

    const std::vector<std::string>& portPrefixes() const { return m_prefixes; }

private:
    std::shared_ptr<const PexamorDeviceRegistry> m_registry;
    std::vector<std::string> m_prefixes;
    std::mutex m_reconnectMutex;
    std::set<std::uint64_t> m_needsReconnect;
};

/// The sensor service of this computer, over /sys. The environment variable
/// QUOR_SENSOR_SYSFS_ROOT, which only tests set, names a stand-in tree read in its place
/// (as udev's tools take another sysfs root); the stand-in sensor there is a
/// pseudo-terminal, so /dev/pts/ ports are accepted then as well.
std::shared_ptr<PexamorSensor> makeSystemSensor();

} // namespace quor::sensor
