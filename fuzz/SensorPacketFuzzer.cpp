// SPDX-License-Identifier: LicenseRef-Quor
// Drives the sensor's packet decoder the way a noisy line does. The first byte picks
// how the rest is read:
// - raw: arbitrary replies, mostly 512 bytes long, offered as they come;
// - scripted: each byte is one reply the sensor might send for the next request (the
//   right packet, a repeat of the last one, a wrong number, a bad checksum or header,
//   a short or long reply), with payloads drawn from a generator the input seeds. A
//   few hundred bytes so reach a whole frame, which is checked sample by sample
//   against the payload laid out independently here.
// Always: a refusal leaves the decoder as it was and has the kind the packet earns,
// the payload never outgrows the frame, and only a complete decoder makes a frame.
#include "sensor/PexamorRawFrameDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using quor::sensor::PexamorDecodeError;
using quor::sensor::PexamorRawFrameDecoder;
using Kind = PexamorDecodeError::Kind;

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void seal(std::vector<std::uint8_t>& packet)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 510; ++i)
        sum += packet[i];
    packet[510] = static_cast<std::uint8_t>(sum & 0xFF);
    packet[511] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
}

/// A sealed packet with `number` and 500 payload bytes from the generator.
std::vector<std::uint8_t> packet(int number, std::uint8_t flag, std::uint32_t& state)
{
    std::vector<std::uint8_t> bytes(512, 0);
    bytes[0] = 0xF8;
    bytes[1] = 0xF8;
    bytes[2] = 0x01;
    bytes[3] = flag;
    bytes[4] = static_cast<std::uint8_t>(state); // not examined by the decoder
    bytes[8] = static_cast<std::uint8_t>(number >> 8);
    bytes[9] = static_cast<std::uint8_t>(number & 0xFF);
    for (std::size_t i = 10; i < 510; ++i) {
        state = state * 1'664'525u + 1'013'904'223u;
        bytes[i] = static_cast<std::uint8_t>(state >> 24);
    }
    seal(bytes);
    return bytes;
}

/// Offers `reply` and checks the decoder against what it should have done.
void offer(PexamorRawFrameDecoder& decoder, std::vector<std::uint8_t>& payload, std::span<const std::uint8_t> reply,
           std::optional<Kind> refusal)
{
    const int before = decoder.receivedPacketCount();
    const std::size_t size = decoder.payloadSize();
    const auto accepted = decoder.accept(reply);
    require(decoder.payloadSize() <= PexamorRawFrameDecoder::kPayloadSize);
    if (!accepted) {
        require(decoder.receivedPacketCount() == before && decoder.payloadSize() == size);
        if (refusal)
            require(accepted.error().kind == *refusal);
        if (accepted.error().kind == Kind::unexpectedPacketIndex)
            require(accepted.error().expected == before + 1 && accepted.error().actual != before + 1);
        return;
    }
    require(!refusal);
    require(decoder.receivedPacketCount() == before + 1);
    const std::size_t take = std::min<std::size_t>(500, PexamorRawFrameDecoder::kPayloadSize - payload.size());
    payload.insert(payload.end(), reply.begin() + 10, reply.begin() + 10 + static_cast<std::ptrdiff_t>(take));
    require(decoder.payloadSize() == payload.size());
}

void runRaw(std::span<const std::uint8_t> rest)
{
    PexamorRawFrameDecoder decoder;
    std::vector<std::uint8_t> payload;
    while (!rest.empty()) {
        // The first byte picks the length of the next reply: mostly a packet, sometimes not.
        const std::size_t length = rest[0] < 200 ? 512 : rest[0];
        rest = rest.subspan(1);
        const auto reply = rest.first(std::min(length, rest.size()));
        rest = rest.subspan(reply.size());
        std::optional<Kind> refusal;
        if (decoder.receivedPacketCount() == PexamorRawFrameDecoder::kPacketCount)
            refusal = Kind::frameAlreadyComplete;
        else if (reply.size() != 512)
            refusal = Kind::invalidPacketSize;
        offer(decoder, payload, reply, refusal);
    }
    require(decoder.makeFrame().has_value() == (decoder.receivedPacketCount() == PexamorRawFrameDecoder::kPacketCount));
}

void runScripted(std::span<const std::uint8_t> script)
{
    PexamorRawFrameDecoder decoder;
    std::vector<std::uint8_t> payload;
    std::uint32_t state = script.empty() ? 1u : script[0];
    for (const std::uint8_t step : script) {
        const int next = decoder.receivedPacketCount() + 1;
        const bool complete = next > PexamorRawFrameDecoder::kPacketCount;
        const auto flag = static_cast<std::uint8_t>(step >> 7);
        std::vector<std::uint8_t> reply = packet(next, flag, state);
        std::optional<Kind> refusal;
        switch (step & 0x0F) {
        case 8: // the sensor repeats the packet it already sent
            reply = packet(next - 1, flag, state);
            refusal = Kind::unexpectedPacketIndex;
            break;
        case 9: // the number written little-endian or skipped ahead
            reply[8] = static_cast<std::uint8_t>(next & 0xFF);
            reply[9] = static_cast<std::uint8_t>((next >> 8) + 1 + (step >> 4));
            seal(reply);
            refusal = Kind::unexpectedPacketIndex;
            break;
        case 10: // a bit lost on the line
            reply[10 + (step >> 4) * 31] ^= 0x10;
            refusal = Kind::invalidPacketChecksum;
            break;
        case 11: // a header byte lost, or a flag the request never carries
            reply[(step >> 4) % 4] = (step >> 4) % 4 == 3 ? 2 : 0xF9;
            seal(reply);
            refusal = Kind::invalidPacketHeader;
            break;
        case 12: // cut short or run on
            reply.resize((step & 0x10) ? 511 : 513, 0);
            refusal = Kind::invalidPacketSize;
            break;
        default: break; // the right packet
        }
        if (complete)
            refusal = Kind::frameAlreadyComplete;
        offer(decoder, payload, reply, refusal);
    }
    const auto frame = decoder.makeFrame();
    if (decoder.receivedPacketCount() != PexamorRawFrameDecoder::kPacketCount) {
        require(!frame && frame.error().kind == Kind::incompleteFrame
                && frame.error().receivedPackets == decoder.receivedPacketCount());
        return;
    }
    require(frame.has_value() && frame->pixels.size() == quor::sensor::kFrameSamples);
    // Each row starts 1,772 + 588 × r bytes in; its groups of four carry one sample of
    // the left half and the matching one of the right half.
    for (std::size_t r = 0; r < 423; ++r)
        for (std::size_t j = 0; j < 144; ++j) {
            const std::size_t o = 1'772 + 588 * r + 4 * j;
            require(frame->pixels[r * 288 + j] == (payload[o] | (payload[o + 1] << 8)));
            require(frame->pixels[r * 288 + j + 144] == (payload[o + 2] | (payload[o + 3] << 8)));
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1)
        runScripted(rest);
    else
        runRaw(rest);
    return 0;
}
