// SPDX-License-Identifier: LicenseRef-Quor
// The store of the inbox's secrets and of the generated device identifier.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/CredentialValueStore.h"

#include <functional>
#include <string>

namespace quor::inbox {

/// Keeps the inbox's secrets (the device key, the account's device token) and the
/// generated device identifier in the keychain, read first. When no keychain
/// answers (no keychain service at all, or none on the session bus), they go to the
/// file store instead, readable by the owner only; a value left in a file moves
/// into the keychain once the keychain takes it and gives it back, and the file goes.
/// Secrets reach a file only when the keychain is absent: a keychain that is there
/// but locked or refusing keeps a secret out of the file, and its error is
/// answered when no file holds the value, so that nobody takes a momentarily
/// closed keychain for an empty one. The device identifier, which is no secret,
/// falls back to the file whenever the keychain does not take it. Values are never
/// logged. Main thread.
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
    void read(const std::string& key, bool secret, CredentialValueStore::ReadDone done);
    void moveIntoKeychain(CredentialValueStore& keychain, const std::string& key, const std::string& value);

    std::function<CredentialValueStore*()> m_keychain;
    CredentialValueStore& m_files;
    AliveToken m_alive;
};

} // namespace quor::inbox
