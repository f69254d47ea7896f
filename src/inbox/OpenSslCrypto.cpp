// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/OpenSslCrypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace quor::inbox {

namespace {

// Implements P-256 key agreement, HKDF and AES-256-GCM as calls on OpenSSL that share no state.
// Every call builds the groups and contexts it needs, and owning pointers free them on each early
// return. Private keys travel as 32 big-endian bytes and pass one range check; public keys are
// 65-byte uncompressed points. The shared secret is the raw result of the agreement: deriving a
// key from it and sealing with that key are separate calls, which the caller has to chain. A
// failure comes back as an empty optional or as false, without a reason.
template <auto Free>
struct Deleter {
    // The free function is part of the deleter's type, so these pointers carry no extra state, and
    // unique_ptr does not call it for null. Numbers are freed with BN_clear_free, which wipes them
    // first, because they hold private scalars.
    template <typename T>
    void operator()(T* p) const { Free(p); }
};
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;

// Also the length of the shared secret, which is one coordinate of a point on the curve.
constexpr std::size_t scalarBytes = 32;
// One format byte, then the x and y coordinates: 1 + 32 + 32.
constexpr std::size_t publicKeyBytes = 65;
constexpr std::size_t tagBytes = 16;
// Has to name the same curve as the NID in p256(), since keys built by name are combined with
// points computed in that group.
constexpr char groupName[] = "prime256v1";

Group p256() { return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)); }

// The scalar as a number in [1, n-1], or nothing.
Number scalarOf(const EC_GROUP* group, std::span<const std::uint8_t> privateKey)
{
    // A shorter or longer key is refused, not padded or cut.
    if (privateKey.size() != scalarBytes)
        return nullptr;
    // The bytes are read big-endian, so leading zero bytes are part of the 32 and must be kept by
    // whoever stores the key.
    Number d(BN_bin2bn(privateKey.data(), static_cast<int>(privateKey.size()), nullptr));
    // The order n itself is refused and n-1 is the largest scalar accepted. Zero or n would give
    // the point at infinity as public key.
    if (!d || BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group)) >= 0)
        return nullptr;
    return d;
}

std::optional<Bytes> encodePoint(const EC_GROUP* group, const EC_POINT* point)
{
    // The call returns the number of bytes written, or 0 on failure. Infinity would encode as a
    // single byte, so comparing with 65 catches both.
    Bytes out(publicKeyBytes);
    if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), nullptr) !=
        publicKeyBytes)
        return std::nullopt;
    return out;
}

// An EVP key of the group: with the private scalar when given, always with the public point.
Pkey makeKey(const BIGNUM* privateScalar, std::span<const std::uint8_t> publicKey)
{
    // The builder keeps references to the pushed bytes and number, not copies, so both have to
    // stay alive until OSSL_PARAM_BLD_to_param has returned.
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(), publicKey.size()))
        return nullptr;
    // A null scalar is not an error here: it yields a key with the public half only, as needed for
    // the peer.
    if (privateScalar && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, privateScalar))
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0)
        return nullptr;
    EVP_PKEY* key = nullptr;
    // The selection has to match what was pushed, or the private part would be left out or missed.
    const int selection = privateScalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
    if (EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) <= 0)
        return nullptr;
    return Pkey(key);
}

// OpenSSL's update and random calls take int lengths; a larger size_t would turn into a wrong or
// negative count in the cast.
bool fitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

} // namespace

std::optional<Bytes> OpenSslCrypto::newPrivateKey() const
{
    const Group group = p256();
    if (!group)
        return std::nullopt;
    // Rejection sampling keeps the scalar uniform in [1, n-1].
    for (int attempt = 0; attempt < 64; ++attempt) {
        // A fresh candidate each round. The order of P-256 is so close to 2^256 that a random
        // value misses the range about once in 2^32 tries, so 64 failed rounds mean something
        // other than bad luck.
        Bytes candidate(scalarBytes);
        // RAND_priv_bytes draws from OpenSSL's generator for private values, separate from the one
        // behind RAND_bytes.
        if (RAND_priv_bytes(candidate.data(), static_cast<int>(candidate.size())) != 1)
            return std::nullopt;
        if (scalarOf(group.get(), candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Bytes> OpenSslCrypto::publicKey(std::span<const std::uint8_t> privateKey) const
{
    const Group group = p256();
    if (!group)
        return std::nullopt;
    const Number d = scalarOf(group.get(), privateKey);
    Point point(EC_POINT_new(group.get()));
    // Multiplies the curve's generator by d. With d in [1, n-1] the product cannot be infinity, so
    // no check for it follows.
    if (!d || !point || EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, nullptr) != 1)
        return std::nullopt;
    return encodePoint(group.get(), point.get());
}

bool OpenSslCrypto::isValidPublicKey(std::span<const std::uint8_t> publicKey) const
{
    // The length is tested first, so an empty span is never indexed. The format byte matters too:
    // the hybrid encodings 0x06 and 0x07 are also 65 bytes long, and oct2point would read them.
    if (publicKey.size() != publicKeyBytes || publicKey[0] != 0x04)
        return false;
    const Group group = p256();
    Point point(group ? EC_POINT_new(group.get()) : nullptr);
    // oct2point refuses points off the curve; infinity has no uncompressed form.
    return point &&
           EC_POINT_oct2point(group.get(), point.get(), publicKey.data(), publicKey.size(), nullptr) == 1 &&
           EC_POINT_is_at_infinity(group.get(), point.get()) == 0;
}

std::optional<Bytes> OpenSslCrypto::sharedSecret(std::span<const std::uint8_t> privateKey,
                                                 std::span<const std::uint8_t> peerPublicKey) const
{
    // The peer's point is checked before any private key work; a point off the curve could leak
    // bits of the scalar through the result.
    if (!isValidPublicKey(peerPublicKey))
        return std::nullopt;
    const std::optional<Bytes> ownPublic = publicKey(privateKey);
    const Group group = p256();
    if (!ownPublic || !group)
        return std::nullopt;
    // Cannot be null here, because publicKey() has already accepted the same bytes. That matters:
    // makeKey would take null as a request for a public-only key.
    const Number d = scalarOf(group.get(), privateKey);
    const Pkey own = makeKey(d.get(), *ownPublic);
    const Pkey peer = makeKey(nullptr, peerPublicKey);
    if (!own || !peer)
        return std::nullopt;
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    // The last argument 1 asks OpenSSL to validate the peer key again as it is set.
    if (!context || EVP_PKEY_derive_init(context.get()) <= 0 ||
        EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 1) <= 0)
        return std::nullopt;
    std::size_t length = 0;
    // With a null buffer the call only reports the size needed; the second call does the
    // derivation.
    if (EVP_PKEY_derive(context.get(), nullptr, &length) <= 0)
        return std::nullopt;
    Bytes secret(length);
    if (EVP_PKEY_derive(context.get(), secret.data(), &length) <= 0 || length != scalarBytes)
        return std::nullopt;
    secret.resize(length);
    return secret;
}

std::optional<Bytes> OpenSslCrypto::hkdfSha256(std::span<const std::uint8_t> inputKey,
                                               std::span<const std::uint8_t> salt,
                                               std::span<const std::uint8_t> info, std::size_t length) const
{
    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    KdfContext context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context)
        return std::nullopt;
    // A writable array, because the parameter constructor takes a char pointer. The size 0 given
    // with it below means that OpenSSL measures the string itself.
    char digest[] = "SHA256";
    // OSSL_PARAM takes non-const pointers; the KDF only reads them.
    auto* ikm = const_cast<std::uint8_t*>(inputKey.data());
    auto* saltBytes = const_cast<std::uint8_t*>(salt.data());
    auto* infoBytes = const_cast<std::uint8_t*>(info.data());
    // No mode is set, so OpenSSL runs its default, extract and then expand. The entries only point
    // at the locals and the caller's spans, which have to live until the derive call returns.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm, inputKey.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes, salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes, info.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(length);
    // HKDF with SHA-256 can give at most 255 blocks of 32 bytes, 8160 in all; a longer request
    // fails here.
    if (EVP_KDF_derive(context.get(), out.data(), out.size(), params) <= 0)
        return std::nullopt;
    return out;
}

std::optional<Bytes> OpenSslCrypto::seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                         std::span<const std::uint8_t> aad,
                                         std::span<const std::uint8_t> plaintext) const
{
    // The nonce is not part of the output, so the caller has to keep or rebuild it for open(), and
    // must not use it twice with the same key: GCM loses its protection then.
    if (key.size() != 32 || nonce.size() != 12 || !fitsInt(aad.size()) || !fitsInt(plaintext.size()))
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        return std::nullopt;
    int produced = 0;
    // A null output buffer marks the input as associated data: authenticated, not encrypted. It
    // has to go in before the text.
    if (!aad.empty() &&
        EVP_EncryptUpdate(context.get(), nullptr, &produced, aad.data(), static_cast<int>(aad.size())) != 1)
        return std::nullopt;
    // Ciphertext and then tag: 5 bytes of text give 21 bytes, with the tag at offset 5.
    Bytes out(plaintext.size() + tagBytes);
    int written = 0;
    if (!plaintext.empty() && EVP_EncryptUpdate(context.get(), out.data(), &written, plaintext.data(),
                                                static_cast<int>(plaintext.size())) != 1)
        return std::nullopt;
    int tail = 0;
    // GCM does not pad, so the ciphertext is as long as the text and Final adds nothing; it
    // completes the tag, which can be read only afterwards.
    if (EVP_EncryptFinal_ex(context.get(), out.data() + written, &tail) != 1 ||
        static_cast<std::size_t>(written + tail) != plaintext.size())
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagBytes),
                            out.data() + plaintext.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<Bytes> OpenSslCrypto::open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                         std::span<const std::uint8_t> aad,
                                         std::span<const std::uint8_t> sealed) const
{
    if (key.size() != 32 || nonce.size() != 12 || sealed.size() < tagBytes || !fitsInt(aad.size()) ||
        !fitsInt(sealed.size()))
        return std::nullopt;
    // The reverse of seal(): 21 sealed bytes hold 5 of text. Exactly 16 bytes are an empty text,
    // whose tag is still checked.
    const std::size_t textBytes = sealed.size() - tagBytes;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
        return std::nullopt;
    int produced = 0;
    // Has to be the same associated data as at sealing, or the tag check fails.
    if (!aad.empty() &&
        EVP_DecryptUpdate(context.get(), nullptr, &produced, aad.data(), static_cast<int>(aad.size())) != 1)
        return std::nullopt;
    Bytes out(textBytes);
    int written = 0;
    if (textBytes > 0 && EVP_DecryptUpdate(context.get(), out.data(), &written, sealed.data(),
                                           static_cast<int>(textBytes)) != 1)
        return std::nullopt;
    // The tag is set before Final, which checks it; plaintext is thrown away on a mismatch.
    std::uint8_t tag[tagBytes];
    std::copy(sealed.end() - static_cast<std::ptrdiff_t>(tagBytes), sealed.end(), tag);
    int tail = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagBytes), tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out.data() + written, &tail) != 1)
        return std::nullopt;
    return out;
}

bool OpenSslCrypto::randomBytes(std::span<std::uint8_t> out) const
{
    // On false the buffer's contents must not be used as random data.
    return fitsInt(out.size()) && RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

} // namespace quor::inbox
