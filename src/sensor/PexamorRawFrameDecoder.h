// SPDX-License-Identifier: LicenseRef-Quor
// Checks the sensor's 512-byte data packets and lays their payload out as a frame.
#pragma once

#include "sensor/PexamorRawFrame.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quor::sensor {

/// Why a packet or a frame was refused. Carries no user text: the frame reader turns
/// repeated refusals into its own sentence.
struct PexamorDecodeError {
    enum class Kind {
        unexpectedPacketIndex, ///< `expected`, `actual`: packet numbers
        incompleteFrame,       ///< `receivedPackets`
        invalidPacketSize,
        invalidPacketHeader,
        invalidPacketChecksum,
        frameAlreadyComplete,
    };
    Kind kind = Kind::invalidPacketSize;
    int expected = 0;
    int actual = 0;
    int receivedPackets = 0;

    friend bool operator==(const PexamorDecodeError&, const PexamorDecodeError&) = default;
};

/// Collects the payload of the 501 packets of one frame, in packet-number order. A
/// refused packet leaves the decoder unchanged so the reader can ask for it again.
/// A plain value owned by one frame reading; never reset, never shared.
class PexamorRawFrameDecoder {
public:
    static constexpr std::size_t kPacketSize = 512;
    static constexpr int kPacketCount = 501;
    static constexpr std::size_t kPayloadSize = 250'488;
    static constexpr std::size_t kPacketPayload = 500;

    /// Checks one reply (sync bytes, size, checksum, running number) and appends its payload.
    [[nodiscard]] std::expected<void, PexamorDecodeError> accept(std::span<const std::uint8_t> packet);

    /// The frame of a complete decoder; `incompleteFrame` before the 501st packet.
    [[nodiscard]] std::expected<PexamorRawFrame, PexamorDecodeError> makeFrame() const;

    int receivedPacketCount() const { return m_received; }
    std::size_t payloadSize() const { return m_payload.size(); }

private:
    std::vector<std::uint8_t> m_payload;
    int m_received = 0;
};

} // namespace quor::sensor
