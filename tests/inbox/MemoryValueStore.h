// SPDX-License-Identifier: LicenseRef-Quor
// A keychain stand-in for the inbox tests: values in memory, answers on the next event-loop turn.
#pragma once

#include "inbox/CredentialValueStore.h"

#include <QtCore/QTimer>

#include <map>
#include <optional>
#include <string>

namespace quor::inbox::test {

class MemoryValueStore final : public CredentialValueStore {
public:
    std::map<std::string, std::string> values;
    /// Every read answers with this error (a locked or absent keychain).
    std::optional<CredentialError> readError;
    bool writesFail = false;
    int writes = 0;

    void read(const std::string& key, ReadDone done) override
    {
        QTimer::singleShot(0, &m_context, [this, key, done = std::move(done)] {
            if (readError)
                return done(std::unexpected(*readError));
            const auto found = values.find(key);
            done(found == values.end() ? std::nullopt : std::optional(found->second));
        });
    }
    void write(const std::string& key, const std::string& value, WriteDone done) override
    {
        ++writes;
        QTimer::singleShot(0, &m_context, [this, key, value, done = std::move(done)] {
            if (!writesFail)
                values[key] = value;
            done(!writesFail);
        });
    }
    void remove(const std::string& key, std::function<void()> done) override
    {
        values.erase(key);
        if (done)
            QTimer::singleShot(0, &m_context, std::move(done));
    }

private:
    // Answers still queued when the store goes are dropped with it.
    QObject m_context;
};

} // namespace quor::inbox::test
