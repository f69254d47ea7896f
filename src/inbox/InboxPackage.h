// SPDX-License-Identifier: LicenseRef-Quor
// The parcel format: constants, keys, sealing and opening of the meta and the parts.
#pragma once

#include "inbox/InboxCrypto.h"
#include "inbox/InboxMeta.h"
#include "inbox/InboxSendFailure.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::inbox {

/// A parcel is a run of parts of one byte stream, each sealed with AES-256-GCM
/// under a key that only the recipient's device key can derive; the plain stream
/// is "QUORBOX1", then per file a record (16-bit path length, UTF-8 path, 64-bit
/// size, body), then a 16-bit zero; optionally raw DEFLATE over all of it.
/// Integers are big-endian. A part's index and whether it is the last are not
/// stored but authenticated, so parts cannot be swapped, re-indexed or dropped.
namespace InboxPackage {

/// Why a parcel could not be read.
enum class Failure { cannotOpen, badFormat, unknownFormat, tooBig, diskFull, writeFailed };

inline constexpr std::string_view info = "quor-inbox v1";
inline constexpr std::string_view metaInfo = "quor-inbox v1|meta";
inline constexpr std::string_view magic = "QUORBOX1";
inline constexpr std::array<std::uint8_t, 12> metaNonce{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr std::size_t tagBytes = 16;
inline constexpr std::int64_t defaultPartBytes = 16 * 1024 * 1024;
inline constexpr std::int64_t defaultPartLimit = 192;
/// Our caps on what a service may ask of us or hand us: the part size it names
/// and a part's sealed bytes, the number of parts of one parcel.
inline constexpr std::int64_t maxPartBytes = 64 * 1024 * 1024;
inline constexpr std::int64_t maxParts = 4096;
/// What a received record may leave free on the disk.
inline constexpr std::int64_t freeSpaceReserve = std::int64_t{1} << 30;

/// Four zero bytes and the index as 64-bit big-endian.
std::array<std::uint8_t, 12> partNonce(std::uint64_t index);
/// `info`, "|", the index in decimal, "|", "1" for the last part else "0".
std::string partAAD(std::uint64_t index, bool last);

/// The meta of a parcel, opened under the parcel key: cannotOpen when it is
/// shorter than the tag or does not authenticate, badFormat when it is no JSON object.
std::expected<InboxMeta, Failure> openMeta(const InboxCrypto& crypto, std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> sealedMeta);

/// Part `index` of a parcel of `parts` parts, opened: cannotOpen when it is too
/// short or does not authenticate under its index and last mark.
std::expected<Bytes, Failure> openPart(const InboxCrypto& crypto, std::span<const std::uint8_t> key,
                                       std::uint64_t index, std::uint64_t parts,
                                       std::span<const std::uint8_t> sealedPart);

/// A record path made safe to join to the delivery folder: "\" as "/", empty,
/// "." and ".." pieces dropped, control characters as "_", pieces cut to 255
/// UTF-8 bytes (at a character boundary). Nothing when no piece is left.
std::optional<std::string> safePath(std::string_view path);

/// The bytes free for the user on the volume of `folder` (or its nearest existing
/// parent); nothing when it cannot be read.
std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder);

/// Whether an item id may name a delivery folder: 1 to 128 of [A-Za-z0-9_-].
bool isSafeItemId(std::string_view item);

/// `a - b >= reserve` without overflow, for free-space checks with untrusted sizes.
bool leavesReserve(std::int64_t freeBytes, std::int64_t neededBytes, std::int64_t reserve);

} // namespace InboxPackage

/// The recipient's inputs of the parcel key.
struct InboxEnvelope {
    Bytes recipient; ///< the device private key, raw 32-byte scalar
    Bytes senderKey; ///< the sender's one-time public key, X9.63
    Bytes salt;

    /// HKDF-SHA256(ECDH(recipient, senderKey), salt, info) of 32 bytes; cannotOpen
    /// when a key is invalid or the agreement fails.
    std::expected<Bytes, InboxPackage::Failure> key(const InboxCrypto& crypto) const;
};

/// The sender's side of one parcel: the parcel key, the one-time public key and
/// the salt, new for every parcel. The key is wiped when the seal goes.
struct InboxSeal {
    Bytes key;
    Bytes senderKey;
    Bytes salt;

    InboxSeal() = default;
    InboxSeal(const InboxSeal&) = default;
    InboxSeal(InboxSeal&&) = default;
    InboxSeal& operator=(const InboxSeal&) = default;
    InboxSeal& operator=(InboxSeal&&) = default;
    ~InboxSeal();

    /// A seal for the recipient's X9.63 public key: notFound when it is no valid
    /// P-256 key, offline when the random source or the derivation fails.
    static std::expected<InboxSeal, InboxSendFailure> make(const InboxCrypto& crypto,
                                                           std::span<const std::uint8_t> recipientPublicKey);

    /// The ciphertext and tag of `plaintext` under the parcel key.
    std::optional<Bytes> seal(const InboxCrypto& crypto, std::span<const std::uint8_t> plaintext,
                              std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> aad) const;
};

/// Bytes of a text, for the additional data.
inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// Overwrites a secret before its memory goes back.
void wipe(Bytes& secret);

} // namespace quor::inbox
