// SPDX-License-Identifier: LicenseRef-Quor
// A store of small secrets under text keys, answered asynchronously.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace quor::inbox {

/// Why a store could not answer: it is absent (no keychain service), refused
/// (locked, access denied) or failed otherwise. A key that is simply not stored
/// is no error.
enum class CredentialError { unavailable, refused, failed };

/// One store of text values under text keys: the keychain (Secret Service) or the
/// file fallback. Operations answer once, on the main thread, possibly later (the
/// keychain asks its service without a nested event loop). Values are never logged.
class CredentialValueStore {
public:
    using ReadDone = std::function<void(std::expected<std::optional<std::string>, CredentialError>)>;
    using WriteDone = std::function<void(bool stored)>;

    virtual ~CredentialValueStore() = default;
    virtual void read(const std::string& key, ReadDone done) = 0;
    virtual void write(const std::string& key, const std::string& value, WriteDone done) = 0;
    virtual void remove(const std::string& key, std::function<void()> done) = 0;
};

} // namespace quor::inbox
