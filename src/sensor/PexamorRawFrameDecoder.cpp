// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorRawFrameDecoder.h"

#include <algorithm>

namespace quor::sensor {

namespace {

// Counted in the joined payload of all packets, not within a single packet.
constexpr std::size_t kFirstRowOffset = 1'772;
// A row uses 4 × 144 = 576 bytes of its stride; the remaining 12 are not read.
constexpr std::size_t kRowStride = 588;
constexpr std::size_t kGroupsPerRow = 144;

PexamorDecodeError decodeFailure(PexamorDecodeError::Kind kind)
{
    PexamorDecodeError error;
    error.kind = kind;
    return error;
}

// Covers the first 510 bytes, all but the checksum itself. The sum can reach 130,050, so only its
// low 16 bits are compared. The caller must have checked the packet size.
std::uint16_t checksumOf(std::span<const std::uint8_t> packet)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 510; ++i)
        sum += packet[i];
    return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

} // namespace

std::expected<void, PexamorDecodeError> PexamorRawFrameDecoder::accept(std::span<const std::uint8_t> packet)
{
    using Kind = PexamorDecodeError::Kind;
    if (m_received >= kPacketCount)
        return std::unexpected(decodeFailure(Kind::frameAlreadyComplete));
    // Must come before the checks below, which index into the packet without looking at its size.
    if (packet.size() != kPacketSize)
        return std::unexpected(decodeFailure(Kind::invalidPacketSize));
    if (packet[0] != 0xF8 || packet[1] != 0xF8 || packet[2] != 0x01 || packet[3] > 1)
        return std::unexpected(decodeFailure(Kind::invalidPacketHeader));
    // The checksum is little-endian while the packet number below is big-endian.
    const auto stated = static_cast<std::uint16_t>(packet[510] | (packet[511] << 8));
    if (checksumOf(packet) != stated)
        return std::unexpected(decodeFailure(Kind::invalidPacketChecksum));
    // Packet numbers start at 1, so with nothing received yet the first packet must carry 1. A
    // repeated or skipped packet is refused with both numbers reported.
    const int number = (packet[8] << 8) | packet[9];
    if (number != m_received + 1) {
        PexamorDecodeError error = decodeFailure(Kind::unexpectedPacketIndex);
        error.expected = m_received + 1;
        error.actual = number;
        return std::unexpected(error);
    }
    // The last packet carries 12 bytes past the frame; they are dropped.
    const std::size_t count = std::min(kPacketPayload, kPayloadSize - m_payload.size());
    if (m_payload.empty())
        m_payload.reserve(kPayloadSize);
    m_payload.insert(m_payload.end(), packet.begin() + 10, packet.begin() + 10 + static_cast<std::ptrdiff_t>(count));
    // Counted only after every check has passed and the payload is stored, so count and payload
    // advance together.
    ++m_received;
    return {};
}

std::expected<PexamorRawFrame, PexamorDecodeError> PexamorRawFrameDecoder::makeFrame() const
{
    // The last sample ends at byte 1,772 + 588 × 422 + 576 = 250,484, just inside the 250,488
    // bytes of a full payload. The size test guards the unchecked pointer reads below.
    if (m_received != kPacketCount || m_payload.size() < kFirstRowOffset + kRowStride * (kFrameRows - 1) + 4 * kGroupsPerRow) {
        PexamorDecodeError error = decodeFailure(PexamorDecodeError::Kind::incompleteFrame);
        error.receivedPackets = m_received;
        return std::unexpected(error);
    }
    PexamorRawFrame frame;
    frame.pixels.assign(kFrameSamples, 0);
    // Each 4-byte group holds one sample of the row's left half and one of its right half.
    for (std::size_t r = 0; r < static_cast<std::size_t>(kFrameRows); ++r) {
        const std::uint8_t* row = m_payload.data() + kFirstRowOffset + kRowStride * r;
        std::uint16_t* out = frame.pixels.data() + r * static_cast<std::size_t>(kFrameColumns);
        for (std::size_t j = 0; j < kGroupsPerRow; ++j) {
            const std::uint8_t* group = row + 4 * j;
            // Samples are little-endian: bytes 0x34, 0x12 give 0x1234. Group 0 fills columns 0 and
            // 144, group 143 fills columns 143 and 287.
            out[j] = static_cast<std::uint16_t>(group[0] | (group[1] << 8));
            out[j + kGroupsPerRow] = static_cast<std::uint16_t>(group[2] | (group[3] << 8));
        }
    }
    return frame;
}

} // namespace quor::sensor
