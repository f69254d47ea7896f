// SPDX-License-Identifier: LicenseRef-Quor
// The system keychain (Secret Service, through QtKeychain) as a credential store.
#pragma once

#include "inbox/CredentialValueStore.h"

#include <string>

namespace quor::inbox {

/// One keychain item per key under the service name `service`; values are the
/// item's UTF-8 text. QtKeychain's insecure file fallback is off: without a
/// keychain service on the session bus (or without a session bus) the store
/// answers `unavailable`, and the credential store decides what falls back to its
/// own file. Jobs are
/// asynchronous (no nested event loop); a write is confirmed by reading the item
/// back. Built into the inbox plugin and the tests only. Main thread.
class KeychainValueStore final : public CredentialValueStore {
public:
    explicit KeychainValueStore(std::string service);

    void read(const std::string& key, ReadDone done) override;
    void write(const std::string& key, const std::string& value, WriteDone done) override;
    void remove(const std::string& key, std::function<void()> done) override;

private:
    std::string m_service;
};

} // namespace quor::inbox
