// SPDX-License-Identifier: LicenseRef-Quor
// The cryptography the inbox needs: P-256 key agreement, HKDF-SHA256, AES-256-GCM, random bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::inbox {

using Bytes = std::vector<std::uint8_t>;

/// The primitives a parcel is made of. The program gets its implementation from
/// the inbox plugin (OpenSSL's libcrypto), so start-up loads no crypto library;
/// tests use the same implementation directly. Private keys are the raw 32-byte
/// scalar, public keys the 65-byte uncompressed X9.63 form (04 || X || Y).
/// Implementations hold no state and are safe from any thread.
class InboxCrypto {
public:
    virtual ~InboxCrypto() = default;

    /// A new random private key; nothing when the random source fails.
    virtual std::optional<Bytes> newPrivateKey() const = 0;
    /// The public key of a raw private key; nothing when it is no valid P-256 scalar.
    virtual std::optional<Bytes> publicKey(std::span<const std::uint8_t> privateKey) const = 0;
    /// Whether the bytes are a point on P-256 in uncompressed X9.63 form.
    virtual bool isValidPublicKey(std::span<const std::uint8_t> publicKey) const = 0;
    /// The ECDH shared secret (the X coordinate, 32 bytes); nothing when a key is invalid.
    virtual std::optional<Bytes> sharedSecret(std::span<const std::uint8_t> privateKey,
                                              std::span<const std::uint8_t> peerPublicKey) const = 0;
    /// HKDF-SHA256 (RFC 5869) of `length` bytes.
    virtual std::optional<Bytes> hkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                                            std::span<const std::uint8_t> info, std::size_t length) const = 0;
    /// AES-256-GCM: the ciphertext followed by the 16-byte tag.
    virtual std::optional<Bytes> seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                      std::span<const std::uint8_t> aad,
                                      std::span<const std::uint8_t> plaintext) const = 0;
    /// Opens what `seal` made; nothing when it does not authenticate or is shorter than the tag.
    virtual std::optional<Bytes> open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                      std::span<const std::uint8_t> aad,
                                      std::span<const std::uint8_t> sealed) const = 0;
    /// Fills `out` from a cryptographically secure source; false when it cannot.
    virtual bool randomBytes(std::span<std::uint8_t> out) const = 0;
};

} // namespace quor::inbox
