// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorSensor.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>

namespace quor::sensor {

namespace {

// A file that is absent or unreadable yields an empty string, which parsed() later turns into "no
// value".
std::string firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The device node's name as the kernel tells udev: DEVNAME in the tty's uevent
// ("ttyUSB0", or "pts/3" for a pseudo-terminal), else the tty's own name.
std::string deviceName(const std::filesystem::path& tty)
{
    std::ifstream in(tty / "uevent");
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("DEVNAME="))
            continue;
        const std::string name = line.substr(8);
        const std::filesystem::path relative(name);
        // The name is appended to the device root. An absolute path would replace that root in the
        // join and ".." would lead out of it, so neither is accepted.
        const bool plain = !name.empty() && relative.is_relative()
                           && std::ranges::none_of(relative, [](const std::filesystem::path& part) {
                                  return part == "." || part == "..";
                              });
        // A refused name comes back empty and makes the caller skip the tty; the fallback below
        // applies only when there is no DEVNAME line at all.
        return plain ? name : std::string{};
    }
    return tty.filename().string();
}

// Reads the leading digits in the given base, without a "0x" prefix: "00ff" in base 16 gives 255.
// Text after the digits is ignored; no digits, or a value too large for `Number`, gives nullopt.
template <typename Number>
std::optional<Number> parsed(const std::string& text, int base)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end == text.data())
        return std::nullopt;
    return value;
}

std::string firmware(std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// `code` matters only for protocolError, whose sentence is chosen by it.
std::unexpected<PexamorSensorFailure> failure(PexamorSensorFailure::Kind kind, int code = 0)
{
    return std::unexpected(PexamorSensorFailure{kind, code});
}

} // namespace

std::string PexamorSensorFailure::message() const
{
    switch (kind) {
    case Kind::registryUnavailable: return "Не удалось прочитать список USB-устройств.";
    case Kind::selectionChanged: return "Выбранный USB-порт изменился. Обновите список устройств.";
    case Kind::reconnectRequired:
        return "Датчик не подтвердил выключение. Отсоедините Z1 от USB, подключите снова и обновите список.";
    // Only this kind goes on to the second switch; the others have returned their sentence
    // already.
    case Kind::protocolError: break;
    }
    switch (code) {
    case 1:
        return "Не удалось открыть последовательный порт. Проверьте подключение и закройте другие программы, использующие "
               "датчик.";
    case 2: return "Не удалось настроить последовательный порт.";
    case 3: return "На порту уже идёт обмен данными. Освободите порт и повторите проверку.";
    case 4: return "Датчик не подтвердил включение электроники.";
    case 5: return "Датчик не передал корректные данные идентификации.";
    case 6: return "Датчик не подтвердил отключение питания. Отсоедините его от USB перед повторной проверкой.";
    case 7: return std::string(PexamorCaptureError::portAccessDeniedText);
    case 8: return std::string(PexamorCaptureError::portMissingText);
    default: return "Не удалось проверить датчик.";
    }
}

// Only upper-case letters count as hex digits, so "1a" is reported and "1A" is not. An empty text
// contains no offending character and gives false.
bool containsNonHexDigit(std::string_view text)
{
    return std::ranges::any_of(text, [](char c) { return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')); });
}

PexamorSysfsRegistry::PexamorSysfsRegistry(std::filesystem::path sysRoot, std::filesystem::path devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot))
{
}

std::optional<std::vector<PexamorSerialDevice>> PexamorSysfsRegistry::serialDevices() const
{
    std::error_code error;
    std::filesystem::directory_iterator ttys(m_sysRoot / "class" / "tty", error);
    // nullopt means the list could not be read, which the user is told; an empty vector means it
    // was read and held no USB serial device.
    if (error)
        return std::nullopt;
    std::vector<PexamorSerialDevice> devices;
    for (const auto& tty : ttys) {
        std::error_code linkError;
        // The first ancestor with USB device attributes is the bridge's USB device.
        std::filesystem::path node = std::filesystem::canonical(tty.path() / "device", linkError);
        // A tty without a `device` link, such as a virtual console, has no hardware behind it.
        if (linkError)
            continue;
        // Climbs from the tty's own node towards the root and stops at the first directory holding
        // `idVendor`. Arriving at the root means the tty does not hang on USB.
        while (!node.empty() && node != node.root_path() && !std::filesystem::exists(node / "idVendor", linkError))
            node = node.parent_path();
        if (node.empty() || node == node.root_path())
            continue;
        const auto vendor = parsed<std::uint16_t>(firstLine(node / "idVendor"), 16);
        const auto product = parsed<std::uint16_t>(firstLine(node / "idProduct"), 16);
        const auto bus = parsed<std::uint64_t>(firstLine(node / "busnum"), 10);
        const auto number = parsed<std::uint64_t>(firstLine(node / "devnum"), 10);
        const std::string name = deviceName(tty.path());
        // One unreadable attribute drops this tty alone, not the whole list. A missing serial is
        // let through here and filtered by discoverBridges().
        if (!vendor || !product || !bus || !number || name.empty())
            continue;
        // The connection ID packs the bus into the upper and the device number into the lower 32
        // bits: bus 1, device 5 gives 4,294,967,301.
        devices.push_back({(m_devRoot / name).string(), *vendor, *product, firstLine(node / "serial"), (*bus << 32) | *number});
    }
    return devices;
}

std::shared_ptr<PexamorSensor> makeSystemSensor()
{
    const char* standIn = std::getenv("QUOR_SENSOR_SYSFS_ROOT");
    // An unset and an empty variable both select the real system tree and the default port
    // prefixes.
    if (!standIn || !*standIn)
        return std::make_shared<PexamorSensor>(std::make_shared<PexamorSysfsRegistry>());
    // Only a stand-in sensor on a pseudo-terminal lives in such a tree.
    auto prefixes = PexamorSerialLink::defaultPortPrefixes();
    prefixes.emplace_back("/dev/pts/");
    return std::make_shared<PexamorSensor>(std::make_shared<PexamorSysfsRegistry>(standIn), std::move(prefixes));
}

// The worker starts at once and uses the mutex, the condition and the job list, so those members
// must be constructed before m_thread.
PexamorUsbQueue::PexamorUsbQueue() : m_thread([this] { run(); }) {}

PexamorUsbQueue& PexamorUsbQueue::shared()
{
    // Created on first use; its destructor runs at program exit and waits there for the jobs still
    // queued.
    static PexamorUsbQueue queue;
    return queue;
}

PexamorUsbQueue::~PexamorUsbQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker cannot test its wait condition just before the change
        // and then sleep through the notification.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool PexamorUsbQueue::admit(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_terminationReserved || m_stopping)
            return false;
        // Counted on admission rather than at the start of the job, so a job still waiting in the
        // queue already blocks reserveTermination().
        ++m_pending;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void PexamorUsbQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Woken with an empty list means stopping. While jobs remain they are still run, so
            // stopping drains the queue instead of discarding it.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the mutex, so a job may itself call admit() or keepPending().
        job();
        // `job` is declared before this lock and therefore destroyed after its release. A
        // keepPending() token captured by the job can then take the mutex in its deleter without a
        // deadlock.
        std::lock_guard lock(m_mutex);
        --m_pending;
    }
}

// Keeps the queue counted as busy beyond the end of a job, until the last copy of the token is
// gone. The token refers to this queue and must not outlive it.
std::shared_ptr<void> PexamorUsbQueue::keepPending()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_pending;
    }
    // The pointer is null on purpose: shared_ptr still calls the deleter when the last owner goes.
    // The token itself therefore tests as false.
    return std::shared_ptr<void>(nullptr, [this](void*) {
        std::lock_guard lock(m_mutex);
        --m_pending;
    });
}

bool PexamorUsbQueue::reserveTermination()
{
    std::lock_guard lock(m_mutex);
    // Test and reservation happen under one lock, so no job can be admitted between them. Once
    // reserved, admit() refuses until releaseTermination().
    if (m_pending != 0 || m_terminationReserved)
        return false;
    m_terminationReserved = true;
    return true;
}

void PexamorUsbQueue::releaseTermination()
{
    std::lock_guard lock(m_mutex);
    m_terminationReserved = false;
}

std::int64_t PexamorUsbQueue::pendingOperations() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

PexamorSensor::PexamorSensor(std::shared_ptr<const PexamorDeviceRegistry> registry, std::vector<std::string> portPrefixes)
    : m_registry(std::move(registry)), m_prefixes(std::move(portPrefixes))
{
}

std::expected<std::vector<PexamorBridge>, PexamorSensorFailure> PexamorSensor::discoverBridges() const
{
    // A sensor built without a registry is treated like one whose registry cannot be read.
    const auto devices = m_registry ? m_registry->serialDevices() : std::nullopt;
    if (!devices)
        return failure(PexamorSensorFailure::Kind::registryUnavailable);
    std::vector<PexamorBridge> bridges;
    for (const PexamorSerialDevice& device : *devices) {
        if (device.vendorID != kVendorID || device.productID != kProductID || device.usbSerial.empty()
            || !PexamorSerialLink::isAcceptedPortPath(device.path, m_prefixes))
            continue;
        bridges.push_back({device.usbSerial, device.path, device.connectionID});
    }
    // Sorted as text, so "ttyUSB10" comes before "ttyUSB2"; the order does not depend on how the
    // directory was listed.
    std::ranges::sort(bridges, {}, &PexamorBridge::port);
    return bridges;
}

std::expected<void, PexamorSensorFailure> PexamorSensor::validateSelection(const PexamorBridge& bridge)
{
    // The list is read afresh before each identification or capture, because the chosen bridge may
    // have been unplugged since the user picked it.
    const auto bridges = discoverBridges();
    if (!bridges)
        return std::unexpected(bridges.error());
    if (std::ranges::find(*bridges, bridge) == bridges->end())
        return failure(PexamorSensorFailure::Kind::selectionChanged);
    // Taken only after the discovery, so the mutex is not held while the registry is being read.
    std::lock_guard lock(m_reconnectMutex);
    // Connections that went away are forgotten: a re-plugged bridge comes back under a new ID.
    std::erase_if(m_needsReconnect, [&](std::uint64_t id) {
        return std::ranges::none_of(*bridges, [id](const PexamorBridge& b) { return b.connectionID == id; });
    });
    // The block belongs to the connection, not to the port or serial: it lasts until that ID is
    // absent from a later discovery.
    if (m_needsReconnect.contains(bridge.connectionID))
        return failure(PexamorSensorFailure::Kind::reconnectRequired);
    return {};
}

std::expected<PexamorIdentity, PexamorSensorFailure> PexamorSensor::identify(const PexamorBridge& bridge)
{
    if (auto valid = validateSelection(bridge); !valid)
        return std::unexpected(valid.error());
    PexamorRawIdentity raw;
    const int code = PexamorSerialLink::identifySensorAtPath(bridge.port, m_prefixes, &raw);
    if (code != 0) {
        // Code 6 means the power-off was not confirmed. Marking the connection makes
        // validateSelection() refuse further work on it until it is re-plugged.
        if (code == 6)
            markNeedsReconnect(bridge);
        return failure(PexamorSensorFailure::Kind::protocolError, code);
    }
    return PexamorIdentity{firmware(raw.detectorMajor, raw.detectorMinor, raw.detectorPatch), raw.detectorSerial,
                           firmware(raw.controllerMajor, raw.controllerMinor, raw.controllerPatch)};
}

std::expected<PexamorCaptureOutcome, PexamorSensorFailure>
PexamorSensor::capture(const PexamorBridge& bridge, const PexamorCancellationFlag& cancel,
                       std::function<void(const PexamorCaptureProgress&)> didUpdate, const std::string& expectedSerial,
                       std::int64_t exposureAllowanceMs)
{
    if (auto valid = validateSelection(bridge); !valid)
        return std::unexpected(valid.error());
    // The session holds `cancel` by reference, which is enough because it lives no longer than
    // this call.
    PexamorCaptureSession session([&cancel] { return cancel.isSet(); }, std::move(didUpdate));
    auto result = session.run(bridge.port, m_prefixes, expectedSerial, exposureAllowanceMs);
    // Asked whatever the outcome of the run, since a capture may leave the sensor in need of
    // re-plugging either way.
    if (session.needsReconnect())
        markNeedsReconnect(bridge);
    // A capture that went wrong is still an outcome and travels with its diagnostics; the error
    // side of the return type is kept for a refused selection.
    return PexamorCaptureOutcome{std::move(result), session.diagnostics()};
}

void PexamorSensor::markNeedsReconnect(const PexamorBridge& bridge)
{
    std::lock_guard lock(m_reconnectMutex);
    m_needsReconnect.insert(bridge.connectionID);
}

} // namespace quor::sensor
