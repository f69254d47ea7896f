// SPDX-License-Identifier: LicenseRef-Quor
// SHA-256 against the standard's examples and the padding edges.
#include "core/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::core {
namespace {

std::string hex(const Sha256::Digest& digest)
{
    std::string text;
    for (const std::string& byte : hexByteStrings(digest))
        text += byte;
    return text;
}

TEST(Sha256Test, HexByteStringsGiveTwoLowerCaseDigitsPerByteInOrder)
{
    Sha256::Digest digest{};
    digest[0] = 0x00;
    digest[1] = 0x0f;
    digest[2] = 0xa0;
    digest[31] = 0xff;
    const std::array<std::string, 32> bytes = hexByteStrings(digest);
    EXPECT_EQ(bytes[0], "00");
    EXPECT_EQ(bytes[1], "0f");
    EXPECT_EQ(bytes[2], "a0");
    EXPECT_EQ(bytes[3], "00");
    EXPECT_EQ(bytes[31], "ff");
}

TEST(Sha256Test, DigestsMatchTheStandardVectorsAndThePaddingEdges)
{
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 55 bytes still fit the length in their block, 56 need a second one, 64 fill one.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(Sha256::of(c.text)), c.digest) << c.text.size() << " bytes";
}

TEST(Sha256Test, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    // The standard's million "a", added in runs that straddle block boundaries.
    Sha256 hash;
    std::size_t added = 0;
    for (std::size_t run = 1; added < 1000000; run = run % 97 + 1) {
        const std::size_t size = std::min(run, 1000000 - added);
        hash.add(std::string(size, 'a'));
        added += size;
    }
    EXPECT_EQ(hex(hash.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, TheProcessorsShaInstructionsMatchThePortableRounds)
{
    // 1000 blocks of varied bytes, run through from a state that is not the initial one.
    std::vector<std::uint8_t> data(64 * 1000);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : data) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    Sha256::State portable{1, 22, 333, 4444, 55555, 666666, 7777777, 88888888};
    Sha256::State dispatched = portable;
    Sha256::compressBlocksPortable(portable, data.data(), 1000);
    Sha256::compressBlocks(dispatched, data.data(), 1000);
    EXPECT_EQ(dispatched, portable) << (Sha256::hasShaInstructions() ? "SHA instructions" : "portable only");

    // A whole input added at once takes the blocks straight from it.
    EXPECT_EQ(hex(Sha256().add(std::string(1000000, 'a')).finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace
} // namespace quor::core
