// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxPackage.h"

#include <sys/statvfs.h>

#include <limits>
#include <system_error>
#include <vector>

namespace quor::inbox {

namespace InboxPackage {

// Derives the key of a parcel, opens the sealed meta and numbered parts with it, and checks path
// names, item ids and disk space. Both ends reach the same 32-byte key: the sender pairs a
// one-time private key with the recipient's public key, the recipient pairs its own private key
// with the sender's public one, and HKDF mixes in the salt they share. The helpers keep no state;
// only the envelope and the seal carry key material between calls.
std::array<std::uint8_t, 12> partNonce(std::uint64_t index)
{
    std::array<std::uint8_t, 12> nonce{};
    // The index goes big-endian into the last eight bytes and the first four stay zero: part 258
    // ends in 1, 2. Each index thus has its own nonce, which authenticated encryption under one
    // key needs.
    for (int i = 0; i < 8; ++i)
        nonce[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(index >> (56 - 8 * i));
    return nonce;
}

std::string partAAD(std::uint64_t index, bool last)
{
    return std::string(info) + "|" + std::to_string(index) + "|" + (last ? "1" : "0");
}

std::expected<InboxMeta, Failure> openMeta(const InboxCrypto& crypto, std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> sealedMeta)
{
    if (sealedMeta.size() < tagBytes)
        return std::unexpected(Failure::cannotOpen);
    const std::optional<Bytes> plain = crypto.open(key, metaNonce, bytesOf(metaInfo), sealedMeta);
    if (!plain)
        return std::unexpected(Failure::cannotOpen);
    std::optional<InboxMeta> meta = InboxMeta::decode(*plain);
    if (!meta)
        return std::unexpected(Failure::badFormat);
    return std::move(*meta);
}

std::expected<Bytes, Failure> openPart(const InboxCrypto& crypto, std::span<const std::uint8_t> key,
                                       std::uint64_t index, std::uint64_t parts,
                                       std::span<const std::uint8_t> sealedPart)
{
    if (sealedPart.size() < tagBytes || index >= parts)
        return std::unexpected(Failure::cannotOpen);
    // Position and last flag are authenticated with the part, so a part that was moved, or an
    // earlier one presented as the last, does not open. The range test above also keeps index + 1
    // from wrapping.
    const std::string aad = partAAD(index, index + 1 == parts);
    std::optional<Bytes> plain = crypto.open(key, partNonce(index), bytesOf(aad), sealedPart);
    if (!plain)
        return std::unexpected(Failure::cannotOpen);
    return std::move(*plain);
}

std::optional<std::string> safePath(std::string_view path)
{
    std::string unified(path);
    for (char& c : unified)
        if (c == '\\')
            c = '/';
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The <= gives the text after a final slash its turn, even when empty; npos from find() is
    // brought down to the size, which ends the loop.
    while (start <= unified.size()) {
        const std::size_t slash = std::min(unified.find('/', start), unified.size());
        std::string piece = unified.substr(start, slash - start);
        start = slash + 1;
        for (char& c : piece)
            if (static_cast<unsigned char>(c) < 32 || c == 127)
                c = '_';
        // Cut at a character boundary: never leave half a UTF-8 sequence.
        if (piece.size() > 255) {
            // piece[255] is the first byte to go. While it is a continuation byte, the cut moves
            // back to the start of its character: a two-byte letter at 254 and 255 goes entirely,
            // leaving 254 bytes.
            std::size_t cut = 255;
            while (cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80)
                --cut;
            piece.resize(cut);
        }
        // These pieces are dropped, not resolved, so the result is relative and has no step
        // upwards: "/a/../b\c" becomes "a/b/c".
        if (piece.empty() || piece == "." || piece == "..")
            continue;
        pieces.push_back(std::move(piece));
    }
    if (pieces.empty())
        return std::nullopt;
    std::string joined = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i)
        joined += "/" + pieces[i];
    return joined;
}

std::optional<std::int64_t> freeSpace(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::path probe = std::filesystem::absolute(folder, error).lexically_normal();
    if (error)
        return std::nullopt;
    // statvfs needs an existing path, so a folder not yet created is measured at its nearest
    // existing parent.
    while (!std::filesystem::exists(probe, error) && probe.has_relative_path())
        probe = probe.parent_path();
    struct statvfs volume {};
    if (statvfs(probe.c_str(), &volume) != 0)
        return std::nullopt;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t unit = std::max<std::uint64_t>(volume.f_frsize, 1);
    // Dividing first avoids an overflow in the product below; a volume too large for the type
    // counts as the maximum.
    if (volume.f_bavail > most / unit)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(volume.f_bavail * unit);
}

bool isSafeItemId(std::string_view item)
{
    if (item.empty() || item.size() > 128)
        return false;
    for (const char c : item) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool leavesReserve(std::int64_t freeBytes, std::int64_t neededBytes, std::int64_t reserve)
{
    // Whatever a parcel claims, the difference is exact: an overflow means it lies
    // beyond the 64-bit range, above it when `neededBytes` is negative.
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(freeBytes, neededBytes, &difference))
        return neededBytes < 0;
    // With 10 free, 8 needed and a reserve of 3 the answer is no, as only 2 remain; a remainder
    // equal to the reserve is enough.
    return difference >= reserve;
}

} // namespace InboxPackage

void wipe(Bytes& secret)
{
    // Writes through volatile must happen; plain writes to memory about to be cleared could be
    // optimised away.
    volatile std::uint8_t* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

std::expected<Bytes, InboxPackage::Failure> InboxEnvelope::key(const InboxCrypto& crypto) const
{
    std::optional<Bytes> shared = crypto.sharedSecret(recipient, senderKey);
    if (!shared)
        return std::unexpected(InboxPackage::Failure::cannotOpen);
    std::optional<Bytes> derived = crypto.hkdfSha256(*shared, salt, bytesOf(InboxPackage::info), 32);
    // Wiped before derived is tested, so that a failed derivation leaves no shared secret behind
    // either.
    wipe(*shared);
    if (!derived)
        return std::unexpected(InboxPackage::Failure::cannotOpen);
    return std::move(*derived);
}

InboxSeal::~InboxSeal() { wipe(key); }

std::expected<InboxSeal, InboxSendFailure> InboxSeal::make(const InboxCrypto& crypto,
                                                           std::span<const std::uint8_t> recipientPublicKey)
{
    if (!crypto.isValidPublicKey(recipientPublicKey))
        return std::unexpected(InboxSendFailure::notFound);
    std::optional<Bytes> oneTime = crypto.newPrivateKey();
    if (!oneTime)
        return std::unexpected(InboxSendFailure::offline);
    InboxSeal seal;
    seal.salt.resize(32);
    std::optional<Bytes> senderKey = crypto.publicKey(*oneTime);
    std::optional<Bytes> shared = crypto.sharedSecret(*oneTime, recipientPublicKey);
    // The one-time key has served both uses by now; wiping it before the results are tested covers
    // the failing exits too.
    wipe(*oneTime);
    if (!senderKey || !shared || !crypto.randomBytes(seal.salt))
        return std::unexpected(InboxSendFailure::offline);
    std::optional<Bytes> key = crypto.hkdfSha256(*shared, seal.salt, bytesOf(InboxPackage::info), 32);
    wipe(*shared);
    if (!key)
        return std::unexpected(InboxSendFailure::offline);
    seal.key = std::move(*key);
    seal.senderKey = std::move(*senderKey);
    return seal;
}

std::optional<Bytes> InboxSeal::seal(const InboxCrypto& crypto, std::span<const std::uint8_t> plaintext,
                                     std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> aad) const
{
    return crypto.seal(key, nonce, aad, plaintext);
}

} // namespace quor::inbox
