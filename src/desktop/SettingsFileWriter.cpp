// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/SettingsFileWriter.h"

#include "platform/Log.h"

#include <QtCore/QSettings>

namespace quor::desktop {

// Starts no thread; a writer that is given no value never has one.
SettingsFileWriter::SettingsFileWriter(QString filePath) : m_filePath(std::move(filePath)) {}

SettingsFileWriter::~SettingsFileWriter()
{
    {
        // The flag is set under the lock so that the thread cannot miss it between testing its
        // condition and going to sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SettingsFileWriter::write(const QString& key, const QVariant& value)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.emplace_back(key, value);
        ++m_handedOver;
        // Started while the lock is held, so two first writes at once cannot start two threads.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void SettingsFileWriter::waitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    // Values that others hand over during the wait are waited for too. With nothing handed over, 0
    // equals 0 and it returns at once.
    m_changed.wait(lock, [this] { return m_written == m_handedOver; });
}

void SettingsFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Stopping ends the loop only when the queue is empty, so what is still queued gets
        // written first.
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, nothing left
        // Takes the whole queue, so that callers can go on queueing while the disk is busy without
        // the lock.
        const auto batch = std::exchange(m_queue, {});
        lock.unlock();
        {
            // Made and ended on this thread: a QSettings belongs to the thread that made it.
            QSettings settings(m_filePath, QSettings::IniFormat);
            for (const auto& [key, value] : batch)
                settings.setValue(key, value);
            settings.sync();
            if (settings.status() != QSettings::NoError)
                platform::Logger("settings").error("settings file " + platform::privateValue(m_filePath.toStdString()) +
                                                   " could not be written");
        }
        lock.lock();
        // A failed batch counts as well; otherwise waitUntilWritten would wait forever.
        m_written += batch.size();
        m_changed.notify_all();
    }
}

} // namespace quor::desktop
