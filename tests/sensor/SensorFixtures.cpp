// SPDX-License-Identifier: LicenseRef-Quor
#include "SensorFixtures.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace quor::sensor::test {

namespace {

// Writes the low byte first: 121,824 is 0x0001DBE0 and goes out as E0 DB 01 00.
void putU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

} // namespace

void sealPacket(std::vector<std::uint8_t>& packet)
{
    // The sum can reach 510 × 255 = 130,050, so only its low 16 bits are kept, low byte first. The
    // packet must already hold 512 bytes.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 510; ++i)
        sum += packet[i];
    packet[510] = static_cast<std::uint8_t>(sum & 0xFFu);
    packet[511] = static_cast<std::uint8_t>((sum >> 8) & 0xFFu);
}

std::vector<std::uint8_t> dataPacket(int number, const std::vector<std::uint8_t>& payload, std::uint8_t flag)
{
    std::vector<std::uint8_t> packet(512, 0);
    packet[0] = 0xF8;
    packet[1] = 0xF8;
    packet[2] = 0x01;
    packet[3] = flag;
    // The number goes high byte first, unlike the samples and the checksum.
    packet[8] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
    packet[9] = static_cast<std::uint8_t>(number & 0xFF);
    // An empty payload has no data pointer, which memcpy may not be given even for no bytes.
    const auto copied = static_cast<std::ptrdiff_t>(std::min<std::size_t>(payload.size(), 500));
    std::copy_n(payload.begin(), copied, packet.begin() + 10);
    // Sealing comes last because the sum covers header and payload. An empty packet number 1 with
    // flag 0 sums to 498 (0x1F2), so it ends in F2 01.
    sealPacket(packet);
    return packet;
}

std::vector<std::uint8_t> framePayload(const std::vector<std::uint16_t>& samples)
{
    std::vector<std::uint8_t> payload(250'488, 0);
    for (std::size_t r = 0; r < 423; ++r)
        for (std::size_t j = 0; j < 144; ++j) {
            // Each row takes 588 bytes, of which 576 carry samples and the last 12 stay 0. The
            // row's two halves are interleaved: for r = 1, j = 2, samples 290 and 434 land at
            // bytes 2,368 to 2,371.
            const std::size_t o = 1'772 + 588 * r + 4 * j;
            const std::uint16_t left = samples[r * 288 + j];
            const std::uint16_t right = samples[r * 288 + j + 144];
            payload[o] = static_cast<std::uint8_t>(left & 0xFF);
            payload[o + 1] = static_cast<std::uint8_t>(left >> 8);
            payload[o + 2] = static_cast<std::uint8_t>(right & 0xFF);
            payload[o + 3] = static_cast<std::uint8_t>(right >> 8);
        }
    return payload;
}

std::vector<std::vector<std::uint8_t>> framePackets(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::vector<std::uint8_t>> packets;
    for (int n = 1; n <= 501; ++n) {
        const auto begin = static_cast<std::size_t>(n - 1) * 500;
        // Packet 501 starts at byte 250,000 and gets the remaining 488 bytes; dataPacket pads it
        // with zeros.
        const auto end = std::min(begin + 500, payload.size());
        packets.push_back(dataPacket(n, std::vector<std::uint8_t>(payload.begin() + static_cast<std::ptrdiff_t>(begin),
                                                                  payload.begin() + static_cast<std::ptrdiff_t>(end))));
    }
    return packets;
}

std::string calibrationTables(float gain, const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>& rows,
                              const std::vector<std::uint32_t>& columns)
{
    std::string out;
    putU32(out, 0xFFFF'FFFEu);
    putU32(out, 121'824);
    // The gain is stored by its bit pattern, so 1.0 becomes 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(gain);
    for (int i = 0; i < 121'824; ++i)
        putU32(out, bits);
    for (const auto* list : {&pixels, &rows, &columns}) {
        // Each list is preceded by its length, so an empty list still writes a zero word.
        putU32(out, static_cast<std::uint32_t>(list->size()));
        for (const std::uint32_t v : *list)
            putU32(out, v);
    }
    return out;
}

std::vector<std::uint16_t> rampSamples()
{
    std::vector<std::uint16_t> samples(121'824);
    // Sample 5,041 is 65,534 and sample 5,042 wraps to 11. Samples 144 apart, which share a group
    // of four bytes, differ too, so swapped halves show up.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(i * 13 + 1);
    return samples;
}

} // namespace quor::sensor::test
