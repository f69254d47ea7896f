// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxKey.h"

#include "inbox/Base64.h"
#include "inbox/InboxPackage.h"

namespace quor::inbox {

namespace {

using ReadResult = std::expected<std::optional<std::string>, CredentialError>;

// Deriving the public key serves as the validity test: text can be sound Base64 and still hold the
// wrong length or a number that is no P-256 scalar.
std::optional<Bytes> decodeKey(const InboxCrypto& crypto, const std::string& text)
{
    std::optional<Bytes> raw = base64Decode(text);
    if (!raw || !crypto.publicKey(*raw))
        return std::nullopt;
    return raw;
}

} // namespace

InboxKey::InboxKey(CredentialStore& store, std::function<const InboxCrypto*()> crypto)
    : m_store(store), m_crypto(std::move(crypto))
{
}

std::optional<std::string> InboxKey::publicKeyText(const InboxCrypto& crypto, const Bytes& privateKey)
{
    const std::optional<Bytes> pub = crypto.publicKey(privateKey);
    if (!pub)
        return std::nullopt;
    return base64Encode(*pub);
}

void InboxKey::publicKey(std::function<void(std::optional<std::string>)> done)
{
    // Queued before anything else, so a non-empty queue means a run is under way. Only the caller
    // that finds itself alone starts one, and every way out must go through finishPublic, or later
    // callers would wait forever.
    m_waiting.push_back(std::move(done));
    if (m_waiting.size() > 1)
        return;
    const InboxCrypto* crypto = m_crypto();
    if (!crypto)
        return finishPublic(std::nullopt);
    m_store.readSecret(storageKey, m_alive.guard([this, crypto](ReadResult stored) {
        // A read error ends the run here; going on would overwrite a key that may still be in the
        // store.
        if (!stored)
            return finishPublic(std::nullopt);
        if (*stored) {
            if (std::optional<Bytes> raw = decodeKey(*crypto, **stored)) {
                std::optional<std::string> text = publicKeyText(*crypto, *raw);
                // The private bytes are cleared once the public text has been made, which is all
                // this path hands out.
                wipe(*raw);
                return finishPublic(std::move(text));
            }
        }
        std::optional<Bytes> fresh = crypto->newPrivateKey();
        if (!fresh)
            return finishPublic(std::nullopt);
        const std::optional<std::string> text = publicKeyText(*crypto, *fresh);
        std::string encoded = base64Encode(*fresh);
        wipe(*fresh);
        // The public key is given out only after the private key was kept. Otherwise parcels could
        // be sealed to a key nobody can open them with.
        m_store.writeSecret(storageKey, encoded, m_alive.guard([this, text](bool kept) {
            finishPublic(kept ? text : std::nullopt);
        }));
    }));
}

void InboxKey::finishPublic(std::optional<std::string> result)
{
    // The queue is emptied before the callbacks run, so one that calls publicKey again starts a
    // new run and doesn't change the vector being walked.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& done : waiting)
        done(result);
}

// Doesn't join the queue: each call reads the store itself, and one made while publicKey is still
// creating the key may find nothing.
void InboxKey::privateKey(std::function<void(std::optional<Bytes>)> done)
{
    const InboxCrypto* crypto = m_crypto();
    if (!crypto)
        return done(std::nullopt);
    // The answer captures the crypto pointer but not this object, so the implementation must stay
    // alive until the store replies.
    m_store.readSecret(storageKey, [crypto, done = std::move(done)](
                                       std::expected<std::optional<std::string>, CredentialError> stored) {
        // A store error, an absent key and stored text that is no key all look the same to the
        // caller.
        if (!stored || !*stored)
            return done(std::nullopt);
        done(decodeKey(*crypto, **stored));
    });
}

} // namespace quor::inbox
