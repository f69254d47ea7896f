// SPDX-License-Identifier: LicenseRef-Quor
#include "core/Sha256.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quor::core {

namespace {

// Hashes bytes in blocks of 64, with two interchangeable compression paths that must give the same
// state for the same input. `add` feeds whole blocks to `compressBlocks` and keeps a remainder in
// m_block; `finish` pads through `add` itself and then writes the state out as bytes.
// `compressBlocks` picks the processor's SHA instructions or the portable loop on each call, from
// a check made once. This table serves both paths: the portable one reads one constant per round,
// the other loads four at a time.
constexpr std::array<std::uint32_t, 64> roundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t bigEndianWord(const std::uint8_t* bytes)
{
    // The bytes are widened before shifting, since a plain byte would become a signed int and 0x80
    // << 24 does not fit in one. Bytes 61 62 63 80 give 0x61626380 on any processor.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

} // namespace

namespace {

void compressOne(Sha256::State& state, const std::uint8_t* block)
{
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = bigEndianWord(block + 4 * i);
    // Each later word mixes four earlier ones, so the array must be filled in rising order. Sums
    // wrap modulo 2^32, as the algorithm requires, which unsigned arithmetic guarantees.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Copies, not references: `state` must keep its old values for the addition after the rounds.
    auto [a, b, c, d, e, f, g, h] = state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + roundConstants[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The order from h down to a matters, since each variable takes its neighbour's value
        // before that is overwritten; e needs the old d, and a comes last.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> rounds{a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i)
        state[i] += rounds[i];
}

#if defined(__x86_64__)
/// Four rounds: the message words plus constants, two rounds per instruction. The
/// instruction returns the new (A, B, E, F); the old one is then the (C, D, G, H) of the
/// next two rounds, so after both steps each variable again holds what its name says.
__attribute__((target("sha,sse4.1"))) inline void fourRounds(__m128i& abef, __m128i& cdgh, __m128i words, std::size_t group)
{
    // An unaligned load, so the constant table needs no special alignment.
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundConstants.data() + 4 * group));
    __m128i wk = _mm_add_epi32(words, k);
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    // The instruction uses the two low words alone, so the two high ones are moved down for the
    // second pair of rounds.
    wk = _mm_shuffle_epi32(wk, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

// Compiled for instructions the processor may lack; call it only after `hasShaInstructions` has
// returned true.
__attribute__((target("sha,sse4.1"))) void compressWithShaInstructions(Sha256::State& state, const std::uint8_t* data,
                                                                      std::size_t blocks)
{
    // The instructions keep the working variables as (A, B, E, F) and (C, D, G, H).
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // Names list the words from the highest lane to the lowest. Loading puts A in the lowest lane;
    // 0xB1 swaps neighbours to give C D A B, and 0x1B reverses the second half to E F G H. The
    // next two lines join the halves into the pairs the instructions expect.
    const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i savedABEF = abef, savedCDGH = cdgh;
        __m128i w[16];
        // The shuffle reverses the bytes in each 32-bit word, doing the work of `bigEndianWord` on
        // four words at once.
        for (std::size_t g = 0; g < 4; ++g)
            w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
        // Four schedule words per step. The alignr picks the words seven places back: for g = 4
        // these are words 9 to 12. The last operand supplies the words two places back, and msg2
        // works out those that lie within the new group itself.
        for (std::size_t g = 4; g < 16; ++g)
            w[g] = _mm_sha256msg2_epu32(
                _mm_add_epi32(_mm_sha256msg1_epu32(w[g - 4], w[g - 3]), _mm_alignr_epi8(w[g - 1], w[g - 2], 4)), w[g - 1]);
        for (std::size_t g = 0; g < 16; ++g)
            fourRounds(abef, cdgh, w[g], g);
        abef = _mm_add_epi32(abef, savedABEF);
        cdgh = _mm_add_epi32(cdgh, savedCDGH);
    }
    // Undoes the rearrangement made before the loop, so `state` again holds A to H in order and
    // either path can carry on from it.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

} // namespace

bool Sha256::hasShaInstructions()
{
#if defined(__x86_64__)
    // A function-local static, so the processor is asked once, and the first call may come from
    // several threads at the same time.
    static const bool present = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        // Must be kept before the next query overwrites c. SSSE3 is checked too, because the byte
        // shuffle and alignr belong to it.
        const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        return sse41 && (b & bit_SHA) != 0;
    }();
    return present;
#else
    return false;
#endif
}

void Sha256::compressBlocksPortable(State& state, const std::uint8_t* data, std::size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64)
        compressOne(state, data);
}

void Sha256::compressBlocks(State& state, const std::uint8_t* data, std::size_t blocks)
{
#if defined(__x86_64__)
    if (hasShaInstructions()) {
        compressWithShaInstructions(state, data, blocks);
        return;
    }
#endif
    compressBlocksPortable(state, data, blocks);
}

Sha256& Sha256::add(std::span<const std::uint8_t> bytes)
{
    // Counts padding as well, which is why `finish` reads the length before it pads.
    m_length += bytes.size();
    while (!bytes.empty()) {
        // Whole blocks go straight from the caller's bytes, without the copy into m_block.
        if (m_blockUsed == 0 && bytes.size() >= m_block.size()) {
            const std::size_t blocks = bytes.size() / m_block.size();
            compressBlocks(m_state, bytes.data(), blocks);
            bytes = bytes.subspan(blocks * m_block.size());
            continue;
        }
        // Reached with a part-filled block or fewer than 64 bytes. With 10 bytes held and 150
        // added, 54 fill the block, 64 are then compressed directly and 32 stay in m_block.
        const std::size_t taken = std::min(bytes.size(), m_block.size() - m_blockUsed);
        std::copy_n(bytes.begin(), taken, m_block.begin() + static_cast<std::ptrdiff_t>(m_blockUsed));
        m_blockUsed += taken;
        bytes = bytes.subspan(taken);
        if (m_blockUsed == m_block.size()) {
            compressBlocks(m_state, m_block.data(), 1);
            m_blockUsed = 0;
        }
    }
    return *this;
}

Sha256& Sha256::add(std::string_view text)
{
    return add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256::Digest Sha256::finish()
{
    // Taken first, since every `add` below raises m_length.
    const std::uint64_t bits = m_length * 8;
    const std::uint8_t marker = 0x80;
    add(std::span(&marker, 1));
    const std::uint8_t zero = 0;
    // Leaves exactly eight bytes for the length. After 3 message bytes and the marker, 52 zeros
    // follow; after 60 bytes, 3 zeros close that block and 56 more go into a further one.
    while (m_blockUsed != 56)
        add(std::span(&zero, 1));
    std::array<std::uint8_t, 8> length{};
    for (std::size_t i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // These eight bytes fill the block, so this call compresses the last one and m_state is final.
    add(length);
    Digest digest{};
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    return digest;
}

std::array<std::string, 32> hexByteStrings(const Sha256::Digest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::array<std::string, 32> out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {digits[digest[i] >> 4U], digits[digest[i] & 0xFU]};
    return out;
}

} // namespace quor::core
