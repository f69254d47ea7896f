// SPDX-License-Identifier: LicenseRef-Quor
// Writes values into a settings file on a thread of its own, in the order they were handed over.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quor::desktop {

/// A writer for one INI settings file: `write` queues a value and returns at once; a
/// thread started on the first write stores the queued values, oldest first, and writes
/// the file once per batch. Writing the file waits for the disk twice (its lock and its
/// contents are synced), which on a busy disk takes a tenth of a second and more.
///
/// The thread uses a QSettings of its own on the file; the program's other QSettings on
/// it see a value once it is stored. Thread-safe. The destructor writes what is still
/// queued before it returns.
class SettingsFileWriter {
public:
    explicit SettingsFileWriter(QString filePath);
    ~SettingsFileWriter();
    SettingsFileWriter(const SettingsFileWriter&) = delete;
    SettingsFileWriter& operator=(const SettingsFileWriter&) = delete;

    void write(const QString& key, const QVariant& value);
    /// Returns once every value handed over so far is in the file (or its write failed).
    void waitUntilWritten();

private:
    void run();

    const QString m_filePath;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<QString, QVariant>> m_queue;
    std::uint64_t m_handedOver = 0;
    std::uint64_t m_written = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quor::desktop
