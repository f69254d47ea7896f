// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/CredentialStore.h"

namespace quor::inbox {

using ReadResult = std::expected<std::optional<std::string>, CredentialError>;

CredentialStore::CredentialStore(std::function<CredentialValueStore*()> keychain, CredentialValueStore& files)
    : m_keychain(std::move(keychain)), m_files(files)
{
}

void CredentialStore::readSecret(const std::string& key, CredentialValueStore::ReadDone done)
{
    CredentialValueStore* keychain = m_keychain();
    if (!keychain)
        return done(std::unexpected(CredentialError::unavailable));
    keychain->read(key, std::move(done));
}

void CredentialStore::writeSecret(const std::string& key, const std::string& value,
                                  CredentialValueStore::WriteDone done)
{
    CredentialValueStore* keychain = m_keychain();
    if (!keychain)
        return done(false);
    keychain->write(key, value, std::move(done));
}

void CredentialStore::readWithFallback(const std::string& key, CredentialValueStore::ReadDone done)
{
    CredentialValueStore* keychain = m_keychain();
    if (!keychain)
        return m_files.read(key, std::move(done));
    keychain->read(key, m_alive.guard([this, keychain, key, done = std::move(done)](ReadResult fromKeychain) {
        if (fromKeychain && *fromKeychain)
            return done(fromKeychain);
        // A refused or absent keychain: the file answers, and nothing moves.
        if (!fromKeychain)
            return m_files.read(key, done);
        m_files.read(key, m_alive.guard([this, keychain, key, done](ReadResult fromFile) {
            if (!fromFile || !*fromFile)
                return done(fromFile);
            const std::string value = **fromFile;
            keychain->write(key, value, m_alive.guard([this, key, value, done](bool moved) {
                if (moved)
                    m_files.remove(key, {});
                done(std::optional(value));
            }));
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
