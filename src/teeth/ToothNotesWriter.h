// SPDX-License-Identifier: LicenseRef-Quor
// Writes notes files on a thread of its own, a burst of saves of one file as one write.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quor::teeth {

/// Takes the bytes of notes files off the caller's thread. A file's bytes wait until
/// its earlier write is done; meanwhile newer bytes of the same file replace them, so a
/// burst of keystrokes is written once, with the last text. Every `submit` is answered
/// through its `done` with the outcome of the write that carried its bytes (or newer
/// ones), in write order, through `deliver` (the UI hands its main-thread queue there;
/// by default `done` runs on the writing thread). Nothing accepted is lost: `flush`
/// waits for every pending write and the destructor writes them before it ends.
/// Thread-safe.
class ToothNotesWriter {
public:
    /// Writes one file; false on failure. The default is `ToothNotesFile::write`: the
    /// notes merged into what another running copy stored, then replaced atomically.
    using Write = std::function<bool(const std::filesystem::path&, const std::string&)>;
    using Done = std::function<void(bool written)>;
    using Deliver = std::function<void(std::function<void()>)>;

    explicit ToothNotesWriter(Write write = {}, Deliver deliver = {});
    ~ToothNotesWriter();
    ToothNotesWriter(const ToothNotesWriter&) = delete;
    ToothNotesWriter& operator=(const ToothNotesWriter&) = delete;

    /// The application's writer; the UI sets its deliverer before handing it to a document.
    static ToothNotesWriter& shared();

    void setDeliver(Deliver deliver);
    /// Queues `bytes` for `file`, replacing bytes of it not yet written.
    void submit(const std::filesystem::path& file, std::string bytes, Done done);
    /// Returns once everything submitted before has been written (or failed).
    void flush();
    /// Drops the bytes of `file` not yet written (their `done` is not called) and waits
    /// for a write of it under way, so the file can be removed after this.
    void discard(const std::filesystem::path& file);

private:
    struct Pending {
        std::string bytes;
        std::vector<Done> done;
    };

    void run();
    /// `m_write`, false when it threw.
    bool writeGuarded(const std::filesystem::path& file, const std::string& bytes) const;

    Write m_write;
    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::filesystem::path, Pending> m_pending;
    std::optional<std::filesystem::path> m_writing;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quor::teeth
