// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/CredentialStore.h"

namespace quor::inbox {

using ReadResult = std::expected<std::optional<std::string>, CredentialError>;

// Routes reads, writes and removals between two value stores, asking m_keychain() anew in each
// public call and using the files alone when it gives null. The steps that follow an answer are
// wrapped by m_alive.guard(), so a chain stops there, without calling `done`, once this object is
// gone. Outside remove(), a file copy is deleted only after the keychain reported a successful
// write, so a failed move loses nothing.
CredentialStore::CredentialStore(std::function<CredentialValueStore*()> keychain, CredentialValueStore& files)
    : m_keychain(std::move(keychain)), m_files(files)
{
}

void CredentialStore::readSecret(const std::string& key, CredentialValueStore::ReadDone done)
{
    read(key, true, std::move(done));
}

void CredentialStore::readWithFallback(const std::string& key, CredentialValueStore::ReadDone done)
{
    read(key, false, std::move(done));
}

void CredentialStore::read(const std::string& key, bool secret, CredentialValueStore::ReadDone done)
{
    CredentialValueStore* keychain = m_keychain();
    if (!keychain)
        return m_files.read(key, std::move(done));
    keychain->read(key, m_alive.guard([this, keychain, key, secret, done = std::move(done)](ReadResult fromKeychain) {
        // A value in the keychain wins; the file is not even read.
        if (fromKeychain && *fromKeychain)
            return done(fromKeychain);
        m_files.read(key, m_alive.guard([this, keychain, key, secret, done, fromKeychain](ReadResult fromFile) {
            if (fromFile && *fromFile) {
                // Only a keychain that answered "not stored" takes the value over.
                if (fromKeychain)
                    moveIntoKeychain(*keychain, key, **fromFile);
                // Answered without waiting for the move. If that fails, the file stays and a later
                // read can try again.
                return done(fromFile);
            }
            const bool absent = !fromKeychain && fromKeychain.error() == CredentialError::unavailable;
            // With no value in either store, a secret's read answers the keychain's error unless
            // that is `unavailable`; in the other cases the file's answer stands.
            done(secret && !fromKeychain && !absent ? fromKeychain : fromFile);
        }));
    }));
}

void CredentialStore::moveIntoKeychain(CredentialValueStore& keychain, const std::string& key,
                                       const std::string& value)
{
    keychain.write(key, value, m_alive.guard([this, key](bool moved) {
        if (moved)
            m_files.remove(key, {});
    }));
}

void CredentialStore::writeSecret(const std::string& key, const std::string& value,
                                  CredentialValueStore::WriteDone done)
{
    CredentialValueStore* keychain = m_keychain();
    if (!keychain)
        return m_files.write(key, value, std::move(done));
    keychain->write(key, value, m_alive.guard([this, keychain, key, value, done = std::move(done)](bool stored) {
        if (stored) {
            // An older copy left in the file would be answered by a later read while the keychain
            // fails.
            m_files.remove(key, {});
            return done(true);
        }
        // Why it failed decides: a keychain that is not there sends the secret to
        // the file, one that is there but refused keeps it out.
        keychain->read(key, m_alive.guard([this, key, value, done](ReadResult probe) {
            // The write told only true or false, so this read fetches the reason. A found value or
            // "not stored" also means the keychain is there, and the answer is false.
            if (!probe && probe.error() == CredentialError::unavailable)
                return m_files.write(key, value, done);
            done(false);
        }));
    }));
}

void CredentialStore::writeWithFallback(const std::string& key, const std::string& value,
                                        CredentialValueStore::WriteDone done)
{
    CredentialValueStore* keychain = m_keychain();
    if (!keychain)
        return m_files.write(key, value, std::move(done));
    keychain->write(key, value, m_alive.guard([this, key, value, done = std::move(done)](bool stored) {
        if (stored) {
            m_files.remove(key, {});
            return done(true);
        }
        // No probe here: any failed write goes to the file, and `done` gets the file's result.
        m_files.write(key, value, done);
    }));
}

void CredentialStore::remove(const std::string& key)
{
    if (CredentialValueStore* keychain = m_keychain())
        keychain->remove(key, {});
    m_files.remove(key, {});
}

} // namespace quor::inbox
