// SPDX-License-Identifier: LicenseRef-Quor
// A stand-in for the sensor on the master side of a pseudo-terminal: it reads the
// driver's command frames byte for byte and answers as the device does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quor::sensor::test {

struct FakeSensorBehaviour {
    std::array<std::uint8_t, 12> serialBytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
    std::uint8_t detector[3] = {8, 1, 2};
    std::uint8_t controller[3] = {6, 6, 0};
    bool chatty = false;             ///< talks on the line before anything was sent
    bool answerPowerOn = true;
    int answerPowerOffs = 1'000;     ///< how many power-off requests are answered
    bool strayBeforePowerOff = false;
    bool exposes = true;
    int exposureDelayMs = 150;
    /// How the exposure signal reaches the line: whole, with a wrong checksum, or cut
    /// short after 300 bytes; `stray` sends, instead of exposing, a reply that is no
    /// exposure signal at all.
    enum class Signal { clean, badChecksum, cutShort, stray } signal = Signal::clean;
    bool confirmCancel = true;
    std::vector<std::uint16_t> samples; ///< the frame sent after the exposure
    int corruptPacketOnce = 0;       ///< this packet's first reply has a bad checksum
    int misnumberPacketOnce = 0;     ///< this packet's first reply carries the previous number
    int silentFromPacket = 0;        ///< from this packet on nothing is answered
    int hangUpAtPacket = 0;          ///< at this packet the line goes away
};

class FakeSensor {
public:
    explicit FakeSensor(FakeSensorBehaviour behaviour);
    ~FakeSensor();

    /// The slave device's path, e.g. /dev/pts/7.
    const std::string& path() const { return m_path; }
    /// Command codes received, as "F4 04 00" strings, in order.
    std::vector<std::string> commands() const;
    int dataRequests() const { return m_dataRequests; }
    int repeatedRequests() const { return m_repeats; }
    /// When the packet that ends the frame's payload was last written, in steady-clock
    /// nanoseconds; 0 before any.
    std::int64_t lastPacketSentNs() const { return m_lastPacketSentNs; }

private:
    void run();
    void handle(const std::vector<std::uint8_t>& frame);
    void reply(std::vector<std::uint8_t> bytes);
    void writeRaw(const std::vector<std::uint8_t>& bytes);
    void sendExposureSignal();
    void hangUp();

    FakeSensorBehaviour m_behaviour;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_armed{false};
    std::atomic<std::int64_t> m_exposeAt{0};
    std::atomic<int> m_dataRequests{0};
    std::atomic<int> m_repeats{0};
    std::atomic<std::int64_t> m_lastPacketSentNs{0};
    int m_powerOffs = 0;
    int m_nextPacket = 1;
    bool m_corrupted = false, m_misnumbered = false;
    std::vector<std::uint8_t> m_payload;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

} // namespace quor::sensor::test
