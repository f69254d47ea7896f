// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorRawFrameDecoder.h"

#include "SensorFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace quor::sensor {
namespace {

using namespace test;
using DecodeKind = PexamorDecodeError::Kind;

// Feeds the first count packets in order, so a count below packets.size() leaves a partly filled
// decoder. Packets are numbered from 1, hence i + 1 in the message.
PexamorRawFrameDecoder decoderWith(const std::vector<std::vector<std::uint8_t>>& packets, std::size_t count)
{
    PexamorRawFrameDecoder decoder;
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(decoder.accept(packets[i]).has_value()) << "packet " << i + 1;
    return decoder;
}

TEST(PexamorRawFrameDecoder, FullFrameRestoresEverySampleAndIgnoresUnusedBytes)
{
    std::vector<std::uint16_t> samples(kFrameSamples);
    // The multiplication scatters the values, so neighbouring samples differ and a swapped or
    // shifted sample shows up in the comparison.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>((i * 2'654'435'761u) >> 7);
    auto payload = framePayload(samples);
    // Bytes that carry no sample: the header area, the 12 bytes after a row, the last 4.
    for (std::size_t i = 0; i < 1'772; ++i)
        payload[i] = 0xAB;
    // A row is 288 samples of 2 bytes, 576 bytes, followed by 12 unused ones, so rows start 588
    // bytes apart from offset 1,772.
    for (std::size_t i = 0; i < 12; ++i)
        payload[1'772 + 576 + i] = 0xCD;
    // The last row ends at 1,772 + 422 * 588 + 576 = 250,484, so only 4 bytes follow it instead of
    // 12.
    for (std::size_t i = 250'484; i < 250'488; ++i)
        payload[i] = 0xEF;
    auto packets = framePackets(payload);
    // The last packet's 12 surplus payload bytes are dropped.
    for (std::size_t i = 498; i < 510; ++i)
        packets.back()[i] = 0x77;
    // The checksum covers the bytes just changed; without sealing again the packet would be
    // refused and the frame would stay incomplete.
    sealPacket(packets.back());

    const PexamorRawFrameDecoder decoder = decoderWith(packets, packets.size());
    // 501 packets of 500 payload bytes make 250,500, but the count stops at the 250,488 the frame
    // needs.
    EXPECT_EQ(decoder.payloadSize(), 250'488u);
    const auto frame = decoder.makeFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pixels, samples);
}

TEST(PexamorRawFrameDecoder, InterleavedGroupsGoToBothHalvesOfTheirRow)
{
    std::vector<std::uint8_t> payload(250'488, 0);
    // One group holds two little-endian samples: 34 12 is 0x1234 for column 0 and 78 56 is 0x5678
    // for column 144, the start of the row's second half.
    const std::uint8_t group[] = {0x34, 0x12, 0x78, 0x56};
    std::copy(std::begin(group), std::end(group), payload.begin() + 1'772);
    std::copy(std::begin(group), std::end(group), payload.begin() + 1'772 + 588);
    const auto frame = decoderWith(framePackets(payload), 501).makeFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pixels[0], 0x1234);
    EXPECT_EQ(frame->pixels[144], 0x5678);
    // Index 288 is column 0 of the second row and 432 = 288 + 144 is the start of its second half.
    EXPECT_EQ(frame->pixels[288], 0x1234);
    EXPECT_EQ(frame->pixels[432], 0x5678);
    // Column 1 belongs to the next group, which is zero. Unpacking the samples in plain order
    // would put 0x5678 here.
    EXPECT_EQ(frame->pixels[1], 0);
}

TEST(PexamorRawFrameDecoder, RefusedPacketsLeaveTheDecoderUnchanged)
{
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> packet;
        PexamorDecodeError error;
    };
    // Builds packet 3 with one byte replaced. Resealing makes the checksum match again, so the
    // header check has to catch the change; without it the checksum check does. The inner lambda
    // copies its values because it runs after this call has returned.
    const auto withByte = [](std::size_t at, std::uint8_t value, bool reseal) {
        return [=] {
            auto p = dataPacket(3);
            p[at] = value;
            if (reseal)
                sealPacket(p);
            return p;
        };
    };
    // The packet number is big-endian in bytes 8 and 9: 03 00 reads as 0x0300 = 768 where 3 was
    // expected. For a wrong number the error carries the expected number, then the received one.
    const std::vector<Case> cases = {
        {"short", [] { auto p = dataPacket(3); p.pop_back(); return p; }, {DecodeKind::invalidPacketSize}},
        {"long", [] { auto p = dataPacket(3); p.push_back(0); return p; }, {DecodeKind::invalidPacketSize}},
        {"sync", withByte(1, 0xF7, true), {DecodeKind::invalidPacketHeader}},
        {"type", withByte(2, 0x02, true), {DecodeKind::invalidPacketHeader}},
        {"flag 2", withByte(3, 2, true), {DecodeKind::invalidPacketHeader}},
        {"checksum", withByte(100, 1, false), {DecodeKind::invalidPacketChecksum}},
        {"little-endian number", [] { auto p = dataPacket(0); p[8] = 3; p[9] = 0; sealPacket(p); return p; },
         {DecodeKind::unexpectedPacketIndex, 3, 768}},
        {"repeat of the last", [] { return dataPacket(2); }, {DecodeKind::unexpectedPacketIndex, 3, 2}},
        {"skips one", [] { return dataPacket(4); }, {DecodeKind::unexpectedPacketIndex, 3, 4}},
    };
    for (const auto& c : cases) {
        PexamorRawFrameDecoder decoder;
        ASSERT_TRUE(decoder.accept(dataPacket(1)).has_value());
        ASSERT_TRUE(decoder.accept(dataPacket(2, {}, 1)).has_value());
        const auto result = decoder.accept(c.packet());
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_EQ(decoder.receivedPacketCount(), 2) << c.name;
        EXPECT_EQ(decoder.payloadSize(), 1'000u) << c.name;
        // A refusal must not use up the number: the decoder still waits for packet 3, which lets a
        // caller ask for it again.
        EXPECT_TRUE(decoder.accept(dataPacket(3)).has_value()) << c.name;
    }
}

TEST(PexamorRawFrameDecoder, ChecksumKeepsTheLowSixteenBits)
{
    // The payload alone sums to 500 * 255 = 127,500, which leaves 127,500 - 65,536 = 61,964 in
    // sixteen bits.
    std::vector<std::uint8_t> payload(500, 0xFF); // sums far above 65,535
    auto packet = dataPacket(1, payload);
    PexamorRawFrameDecoder decoder;
    EXPECT_TRUE(decoder.accept(packet).has_value());
}

TEST(PexamorRawFrameDecoder, CompleteAndIncompleteFrames)
{
    const auto packets = framePackets(std::vector<std::uint8_t>(250'488, 0));
    const PexamorRawFrameDecoder partial = decoderWith(packets, 500);
    const auto early = partial.makeFrame();
    ASSERT_FALSE(early.has_value());
    // The last field is the number of packets received; the expected and received numbers stay 0
    // because no packet was at fault.
    EXPECT_EQ(early.error(), (PexamorDecodeError{DecodeKind::incompleteFrame, 0, 0, 500}));
    EXPECT_FALSE(PexamorRawFrameDecoder{}.makeFrame().has_value());

    PexamorRawFrameDecoder full = decoderWith(packets, 501);
    // The 3-byte packet is also refused as frameAlreadyComplete, not for its size, so completeness
    // is checked before the packet is looked at.
    for (const auto& extra : {dataPacket(502), std::vector<std::uint8_t>(3, 0)}) {
        const auto refused = full.accept(extra);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, DecodeKind::frameAlreadyComplete);
    }
    EXPECT_TRUE(full.makeFrame().has_value());
}

TEST(PexamorRawFrameDecoder, FuzzedPacketsNeverCorruptTheDecoder)
{
    // The fixed seed makes each run damage the packets in the same way, so a failure can be
    // repeated.
    std::mt19937 random(58);
    PexamorRawFrameDecoder decoder;
    int next = 1;
    for (int round = 0; round < 20'000 && next <= 501; ++round) {
        auto packet = dataPacket(next);
        const int flips = static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f)
            packet[random() % packet.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        if (random() % 5 == 0)
            packet.resize(random() % 600);
        // Resealing about a third of the full-size packets lets damaged contents get past the
        // checksum and reach the other checks.
        if (random() % 3 == 0 && packet.size() == 512)
            sealPacket(packet);
        const int before = decoder.receivedPacketCount();
        const auto result = decoder.accept(packet);
        // Only an accepted packet moves the number on, so the test keeps offering the one the
        // decoder waits for.
        if (result)
            ++next;
        EXPECT_EQ(decoder.receivedPacketCount(), before + (result ? 1 : 0));
        EXPECT_EQ(decoder.payloadSize(), std::min<std::size_t>(static_cast<std::size_t>(decoder.receivedPacketCount()) * 500, 250'488));
    }
}

} // namespace
} // namespace quor::sensor
