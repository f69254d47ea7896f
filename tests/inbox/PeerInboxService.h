// SPDX-License-Identifier: LicenseRef-Quor
// The inbox service as a separate process (tests/inbox/peer/inbox_peer.py): its own HTTP
// stack, certificate and storage, with faults read from a rules file on every request.
#pragma once

#include <nlohmann/json.hpp>

#include <QtCore/QList>
#include <QtNetwork/QSslCertificate>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quor::inbox::test {

class PeerInboxService {
public:
    struct Options {
        std::string certName = "peer";
        bool expired = false;
        int port = 0;
        int chunkBytes = 65536;
    };

    PeerInboxService(std::filesystem::path folder, Options options);
    explicit PeerInboxService(std::filesystem::path folder) : PeerInboxService(std::move(folder), Options{}) {}
    ~PeerInboxService();
    PeerInboxService(const PeerInboxService&) = delete;
    PeerInboxService& operator=(const PeerInboxService&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    QList<QSslCertificate> certificate() const;
    /// Replaces the faults (a JSON list, see the script); takes effect at the next request.
    void setRules(const nlohmann::json& rules) const;
    /// Every exchange so far: method, path, status (0 when none was sent), note.
    std::vector<nlohmann::json> exchanges() const;
    /// How many exchanges had `method` and a path starting with `prefix`.
    std::size_t count(const std::string& method, const std::string& prefix) const;
    /// Ends the process (the network is gone).
    void stop();

    static std::filesystem::path script();

private:
    std::filesystem::path m_folder;
    Options m_options;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace quor::inbox::test
