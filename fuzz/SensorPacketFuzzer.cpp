// SPDX-License-Identifier: LicenseRef-Quor
// Offers arbitrary replies to the sensor's packet decoder, split into 512-byte packets
// and stray lengths: a refusal never changes it, and the payload never outgrows the frame.
#include "sensor/PexamorRawFrameDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::sensor::PexamorRawFrameDecoder;
    PexamorRawFrameDecoder decoder;
    std::span<const std::uint8_t> rest(data, size);
    while (!rest.empty()) {
        // The first byte picks the length of the next reply: mostly a packet, sometimes not.
        const std::size_t length = rest[0] < 200 ? 512 : rest[0];
        rest = rest.subspan(1);
        const auto packet = rest.first(std::min(length, rest.size()));
        rest = rest.subspan(packet.size());
        const int before = decoder.receivedPacketCount();
        const std::size_t payload = decoder.payloadSize();
        const auto accepted = decoder.accept(packet);
        if (!accepted && (decoder.receivedPacketCount() != before || decoder.payloadSize() != payload))
            __builtin_trap();
        if (decoder.payloadSize() > PexamorRawFrameDecoder::kPayloadSize)
            __builtin_trap();
    }
    if (decoder.makeFrame().has_value() != (decoder.receivedPacketCount() == PexamorRawFrameDecoder::kPacketCount))
        __builtin_trap();
    return 0;
}
