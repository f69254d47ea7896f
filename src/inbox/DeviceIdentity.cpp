// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/DeviceIdentity.h"

#include "core/Sha256.h"
#include "core/Text.h"
#include "core/Uuid.h"

#include <array>
#include <fstream>

namespace quor::inbox::DeviceIdentity {

namespace {

// The application's key: it names the purpose, it protects nothing.
constexpr std::string_view applicationKey = "quor-inbox device-id v1";

// Holds for keys of up to 64 bytes, the SHA-256 block size, because HMAC would first hash a longer
// key and the loop below only copies. The one key passed here has 23 bytes, so the other 41 bytes
// of the block stay zero.
core::Sha256::Digest hmacSha256(std::string_view key, std::string_view message)
{
    std::array<std::uint8_t, 64> block{};
    for (std::size_t i = 0; i < key.size() && i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(key[i]);
    std::array<std::uint8_t, 64> inner{};
    std::array<std::uint8_t, 64> outer{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        inner[i] = block[i] ^ 0x36;
        outer[i] = block[i] ^ 0x5c;
    }
    // The message is bound to the inner pad first, then that digest is hashed again behind the
    // outer pad; swapping the two pads would give a different identifier for every machine.
    const core::Sha256::Digest innerDigest = core::Sha256().add(inner).add(message).finish();
    return core::Sha256().add(outer).add(innerDigest).finish();
}

} // namespace

std::optional<std::string> fromMachineID(std::string_view machineID)
{
    // The id is trimmed before hashing, so a trailing line break in the file doesn't change the
    // identifier.
    const std::string_view id = core::trimmed(machineID);
    if (id.empty())
        return std::nullopt;
    const core::Sha256::Digest digest = hmacSha256(applicationKey, id);
    // A UUID has room for 16 bytes, so only the first half of the 32-byte digest is used.
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(digest.begin(), 16, bytes.begin());
    // Marked as a random (version 4) UUID, as an application-specific machine id is.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the UUID variant, and keeps the other six: 0xE5 becomes 0x25,
    // then 0xA5.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return core::Uuid(bytes).toString();
}

std::optional<std::string> fromMachineIDFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // At most 256 bytes are read. A shorter file puts the stream into a failed state, which is
    // expected here; gcount tells how much arrived, and the padding zeros are cut off before the
    // text is hashed.
    std::string text(256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return fromMachineID(text);
}

void current(CredentialStore& store, const std::filesystem::path& machineIDFile,
             std::function<void(std::string)> done)
{
    // With a usable machine id, `done` runs before this call returns and the store is never asked.
    if (std::optional<std::string> id = fromMachineIDFile(machineIDFile))
        return done(*id);
    // The store is captured by reference and used again in the answer, so it must outlive the
    // pending read.
    store.readWithFallback(fallbackKey, [&store, done = std::move(done)](
                                            std::expected<std::optional<std::string>, CredentialError> stored) {
        // A read error, a missing value and an empty value all lead to a new identifier.
        if (stored && *stored && !(*stored)->empty())
            return done(**stored);
        const std::string generated = core::Uuid::random().toString();
        // The caller gets the new identifier whether or not it was kept. If the write failed, a
        // later call that finds nothing stored generates a different one.
        store.writeWithFallback(fallbackKey, generated, [done, generated](bool) { done(generated); });
    });
}

} // namespace quor::inbox::DeviceIdentity
