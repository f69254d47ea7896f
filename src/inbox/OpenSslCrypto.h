// SPDX-License-Identifier: LicenseRef-Quor
// The inbox's cryptography on OpenSSL 3 (EVP).
#pragma once

#include "inbox/InboxCrypto.h"

namespace quor::inbox {

/// `InboxCrypto` on OpenSSL 3's EVP interface. Built into the inbox plugin and the
/// tests, never into the program itself.
class OpenSslCrypto final : public InboxCrypto {
public:
    std::optional<Bytes> newPrivateKey() const override;
    std::optional<Bytes> publicKey(std::span<const std::uint8_t> privateKey) const override;
    bool isValidPublicKey(std::span<const std::uint8_t> publicKey) const override;
    std::optional<Bytes> sharedSecret(std::span<const std::uint8_t> privateKey,
                                      std::span<const std::uint8_t> peerPublicKey) const override;
    std::optional<Bytes> hkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                                    std::span<const std::uint8_t> info, std::size_t length) const override;
    std::optional<Bytes> seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext) const override;
    std::optional<Bytes> open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed) const override;
    bool randomBytes(std::span<std::uint8_t> out) const override;
};

} // namespace quor::inbox
