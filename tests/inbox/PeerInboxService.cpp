// SPDX-License-Identifier: LicenseRef-Quor
#include "PeerInboxService.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quor::inbox::test {

namespace fs = std::filesystem;

fs::path PeerInboxService::script() { return fs::path(QUOR_INBOX_PEER_DIR) / "inbox_peer.py"; }

// Starts the script and blocks until it has written its port number, for about 15 seconds at most
// (300 tries, 50 ms apart). Failure throws nothing here: the port stays 0 and running() is false,
// so a test should check that first.
PeerInboxService::PeerInboxService(fs::path folder, Options options)
    : m_folder(std::move(folder)), m_options(std::move(options))
{
    fs::create_directories(m_folder);
    // A port file left by an earlier run in this folder would otherwise be taken for the new
    // process's.
    fs::remove(m_folder / "port");
    std::vector<std::string> args = {"/usr/bin/python3", script().string(), "--dir", m_folder.string(),
                                     "--port", std::to_string(m_options.port), "--cert-name", m_options.certName,
                                     "--chunk-bytes", std::to_string(m_options.chunkBytes)};
    if (m_options.expired)
        args.emplace_back("--expired");
    // posix_spawn wants a null-terminated array of pointers. They point into the strings of
    // `args`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    // Making the certificate and binding take a moment on a busy machine.
    for (int i = 0; i < 300 && m_port == 0; ++i) {
        std::ifstream in(m_folder / "port");
        // The file may be absent or still empty. Extraction then fails, the port is set back to 0
        // and the loop tries again.
        if (!(in >> m_port))
            m_port = 0;
        if (m_port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PeerInboxService::~PeerInboxService() { stop(); }

void PeerInboxService::stop()
{
    // The check matters because kill() with -1 addresses a whole set of processes, not one.
    // waitpid() collects the child, so the process has really ended when stop() returns; a second
    // call, such as the destructor's, does nothing.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    m_port = 0;
}

QList<QSslCertificate> PeerInboxService::certificate() const
{
    return QSslCertificate::fromPath(QString::fromStdString((m_folder / (m_options.certName + ".pem")).string()));
}

void PeerInboxService::setRules(const nlohmann::json& rules) const
{
    // Written beside and renamed, so the service never reads half a file.
    const fs::path temp = m_folder / "rules.json.tmp";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the rename.
    std::ofstream(temp) << rules.dump();
    fs::rename(temp, m_folder / "rules.json");
    // The service notices a change by the file's time stamp.
    fs::last_write_time(m_folder / "rules.json", fs::file_time_type::clock::now());
}

std::vector<nlohmann::json> PeerInboxService::exchanges() const
{
    // A line that does not parse, for example one still being written, becomes a discarded value
    // instead of an exception; count() passes over it with is_object().
    std::vector<nlohmann::json> result;
    std::ifstream in(m_folder / "exchanges.jsonl");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(nlohmann::json::parse(line, nullptr, false));
    return result;
}

std::size_t PeerInboxService::count(const std::string& method, const std::string& prefix) const
{
    std::size_t n = 0;
    for (const nlohmann::json& e : exchanges())
        if (e.is_object() && e.value("method", "") == method && e.value("path", "").starts_with(prefix))
            ++n;
    return n;
}

} // namespace quor::inbox::test
