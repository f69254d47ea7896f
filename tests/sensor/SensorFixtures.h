// SPDX-License-Identifier: LicenseRef-Quor
// Packets, calibration tables and archives as the sensor and its factory make them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quor::sensor::test {

/// A valid 512-byte data packet with `number` and the given 500 payload bytes
/// (shorter payloads are padded with 0); `flag` goes into byte 3.
std::vector<std::uint8_t> dataPacket(int number, const std::vector<std::uint8_t>& payload = {}, std::uint8_t flag = 0);

/// Rewrites bytes 510 and 511 with the byte sum of bytes 0 to 509.
void sealPacket(std::vector<std::uint8_t>& packet);

/// The 250,488 payload bytes of a frame whose sample i is `sample(i)` laid out as the sensor sends it.
std::vector<std::uint8_t> framePayload(const std::vector<std::uint16_t>& samples);

/// The 501 packets that carry `payload` (250,488 bytes).
std::vector<std::vector<std::uint8_t>> framePackets(const std::vector<std::uint8_t>& payload);

/// "Calibration.dat" with every gain `gain` and the three defect lists.
std::string calibrationTables(float gain, const std::vector<std::uint32_t>& pixels = {},
                              const std::vector<std::uint32_t>& rows = {}, const std::vector<std::uint32_t>& columns = {});

/// A frame of 121,824 samples that differ from their neighbours (i × 13 + 1, wrapping).
std::vector<std::uint16_t> rampSamples();

/// The 24-character serial used by the fixtures.
inline const std::string kSerial = "0123456789ABCDEF01234567";

} // namespace quor::sensor::test
