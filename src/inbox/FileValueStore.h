// SPDX-License-Identifier: LicenseRef-Quor
// The file fallback of the credential store: one small file per key, readable by the owner only.
#pragma once

#include "inbox/CredentialValueStore.h"

#include <filesystem>

namespace quor::inbox {

/// One file per key in `folder` ("/" in a key becomes "_", then ".dat"): the
/// value's UTF-8 bytes and nothing else. It holds secrets (the device key, the
/// device token) when no keychain answers, so the folder is made 0700 and each
/// file is created 0600 before a byte is written, then renamed into place; a
/// folder that is not this user's own, or a link, is neither written nor read.
/// Values are never logged. Answers at once. Main thread.
class FileValueStore final : public CredentialValueStore {
public:
    explicit FileValueStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    /// Application Support/"QuorSub".
    static std::filesystem::path standardFolder();

    void read(const std::string& key, ReadDone done) override;
    void write(const std::string& key, const std::string& value, WriteDone done) override;
    void remove(const std::string& key, std::function<void()> done) override;

    std::filesystem::path fileOf(const std::string& key) const;

private:
    std::filesystem::path m_folder;
};

} // namespace quor::inbox
