// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothNotesWriter.h"

#include "teeth/ToothNotesFile.h"

#include "platform/Log.h"

namespace quor::teeth {

namespace fs = std::filesystem;

namespace {

bool writeMerged(const fs::path& file, const std::string& bytes)
{
    return ToothNotesFile::write(file, bytes);
}

} // namespace

// Either argument may be empty: without `write` the merging write above is used, and without
// `deliver` the writing thread runs the answers itself.
ToothNotesWriter::ToothNotesWriter(Write write, Deliver deliver)
    : m_write(write ? std::move(write) : Write(writeMerged)), m_deliver(std::move(deliver))
{
}

ToothNotesWriter::~ToothNotesWriter()
{
    {
        // Set under the mutex, so `run` cannot miss it between testing its wait condition and
        // going to sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Not joinable when nothing was ever submitted, as the thread starts in `submit`.
    if (m_thread.joinable())
        m_thread.join();
}

ToothNotesWriter& ToothNotesWriter::shared()
{
    static ToothNotesWriter writer;
    return writer;
}

void ToothNotesWriter::setDeliver(Deliver deliver)
{
    const std::lock_guard lock(m_mutex);
    m_deliver = std::move(deliver);
}

void ToothNotesWriter::submit(const fs::path& file, std::string bytes, Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        // Finds the entry still waiting or makes an empty one. Bytes are replaced but callbacks
        // pile up: three submits of one file before its turn give one write and three answers.
        Pending& pending = m_pending[file];
        pending.bytes = std::move(bytes);
        if (done)
            pending.done.push_back(std::move(done));
        // The thread starts with the first write, so a program that never writes a note has none.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void ToothNotesWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, because `run` takes an entry out before writing it.
    m_idle.wait(lock, [this] { return m_pending.empty() && !m_writing; });
}

void ToothNotesWriter::discard(const fs::path& file)
{
    std::unique_lock lock(m_mutex);
    // Dropped before the wait; otherwise the thread could pick these bytes up as soon as the
    // current write ends.
    m_pending.erase(file);
    m_idle.wait(lock, [this, &file] { return m_writing != file; });
}

bool ToothNotesWriter::writeGuarded(const std::filesystem::path& file, const std::string& bytes) const
{
    // The writer's own thread: an exception here (out of memory) would end the program.
    try {
        return m_write(file, bytes);
    } catch (...) {
        platform::Log::tools().error("tooth notes not written: exception");
        return false;
    }
}

void ToothNotesWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty())
            return; // stopping, and everything is written
        // Taking the whole node out lets the write read its bytes without the lock, while a
        // `submit` of the same file starts a new entry.
        auto next = m_pending.extract(m_pending.begin());
        m_writing = next.key();
        lock.unlock();
        const bool written = writeGuarded(next.key(), next.mapped().bytes);
        lock.lock();
        m_writing.reset();
        std::vector<Done> done = std::move(next.mapped().done);
        // Copied under the lock, since `setDeliver` may replace the member during the call.
        const Deliver deliver = m_deliver;
        if (!done.empty()) {
            auto answer = [done = std::move(done), written] {
                for (const Done& each : done)
                    each(written);
            };
            // The mutex is not recursive, so a callback that submits again would deadlock if it
            // were still held.
            lock.unlock();
            if (deliver)
                deliver(std::move(answer));
            else
                answer();
            lock.lock();
        }
        m_idle.notify_all();
    }
}

} // namespace quor::teeth
