// SPDX-License-Identifier: LicenseRef-Quor
// The store of the inbox's secrets and of the generated device identifier.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/CredentialValueStore.h"

#include <functional>
#include <string>

namespace quor::inbox {

/// Secrets (the device key, the account's device token) live in the keychain
/// only: without a keychain, or when it refuses, they are not stored at all and
/// never fall back to a file. The generated device identifier, which is no
/// secret, prefers the keychain too and falls back to the file store when the
/// keychain does not take it; the keychain is read first, and a value left in the
/// file moves into the keychain only when the keychain has none (the file goes
/// once the keychain gives the value back). Values are never logged. Main thread.
class CredentialStore {
public:
    /// `keychain` may be null (no keychain service reachable).
    CredentialStore(std::function<CredentialValueStore*()> keychain, CredentialValueStore& files);

    void readSecret(const std::string& key, CredentialValueStore::ReadDone done);
    void writeSecret(const std::string& key, const std::string& value, CredentialValueStore::WriteDone done);
    void readWithFallback(const std::string& key, CredentialValueStore::ReadDone done);
    void writeWithFallback(const std::string& key, const std::string& value, CredentialValueStore::WriteDone done);
    /// Removes the key from both stores.
    void remove(const std::string& key);

private:
    std::function<CredentialValueStore*()> m_keychain;
    CredentialValueStore& m_files;
    AliveToken m_alive;
};

} // namespace quor::inbox
