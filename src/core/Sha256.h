// SPDX-License-Identifier: LicenseRef-Quor
// SHA-256 digests (FIPS 180-4) of byte runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quor::core {

/// Incremental SHA-256: `add` any number of byte runs, then `finish` once for the
/// 32-byte digest. Used where the program derives stable names from text (not
/// for secrets); kept in the engine so start-up loads no crypto library for it.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256& add(std::span<const std::uint8_t> bytes);
    Sha256& add(std::string_view text);
    /// The digest of everything added; the object is spent afterwards.
    Digest finish();

    /// The digest of one text.
    static Digest of(std::string_view text) { return Sha256().add(text).finish(); }

    using State = std::array<std::uint32_t, 8>;
    /// Runs `blocks` 64-byte blocks through the compression function, with the
    /// processor's SHA instructions where it has them (see `hasShaInstructions`).
    static void compressBlocks(State& state, const std::uint8_t* data, std::size_t blocks);
    /// The same in portable code, on every processor.
    static void compressBlocksPortable(State& state, const std::uint8_t* data, std::size_t blocks);
    /// Whether this processor has the x86 SHA extensions that `compressBlocks` uses.
    static bool hasShaInstructions();

private:
    State m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_blockUsed = 0;
    std::uint64_t m_length = 0;
};

/// Each byte of a digest, in byte order, as two lower-case hex digits ("%02x");
/// joined without separators they give the usual 64-digit form.
std::array<std::string, 32> hexByteStrings(const Sha256::Digest& digest);

} // namespace quor::core
