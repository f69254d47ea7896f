// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/ZipExtraction.h"

#include "archive/EntryPath.h"
#include "archive/ZipEntryDecoder.h"
#include "core/MappedFile.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>
#include <system_error>

namespace quor::archive {

namespace {

using ExtractionKind = ZipExtractorError::Kind;

// Entries unpacked ahead of placement per worker, so that one slow entry at the
// head of the window does not leave the other workers idle.
constexpr std::size_t kEntriesPerWorker = 4;
// Packed bytes admitted ahead of placement: their mapped pages are in memory while
// the entries are unpacked.
constexpr std::uint64_t kPackedBytesInWindow = 64ULL << 20;
// Below about this much packed data per thread a thread's start and hand-offs cost
// more than its share of inflating saves.
constexpr std::uint64_t kPackedBytesPerThread = 1ULL << 20;
// Past this the destination's file system, not inflating, sets the pace.
constexpr std::size_t kMostThreads = 16;
constexpr std::size_t kNoEntry = std::numeric_limits<std::size_t>::max();

bool isDirectoryName(const std::string& name)
{
    return name.ends_with('/');
}

} // namespace

ZipExtraction::ZipExtraction(const core::MappedFile& archive, const std::vector<ZipExtractor::ZipEntry>& entries,
                             const SafeDestination& destination, const ProgressReceiver& progress,
                             std::stop_token cancel)
    : m_archive(archive), m_bytes(archive.data(), archive.size()), m_entries(entries), m_destination(destination),
      m_progress(progress), m_cancel(std::move(cancel)), m_abandoned(kNoEntry)
{
    m_relative.reserve(entries.size());
    m_budget.reserve(entries.size());
    std::uint64_t written = 0;
    for (const auto& entry : entries) {
        auto relative = EntryPath::safeZipPath(entry.fileName);
        // A folder entry that names the destination itself ("./") makes nothing: its path is empty.
        if (!relative && isDirectoryName(entry.fileName) && EntryPath::namesDestinationFolder(entry.fileName, false))
            relative.emplace();
        m_relative.push_back(std::move(relative));
        m_budget.push_back(kArchiveSizeLimit - std::min(written, kArchiveSizeLimit));
        // Entries are only reached once every earlier one is written in full, and a
        // file written in full has exactly its declared size: so each entry's budget
        // (the limit less what was written before it) is known before anything runs.
        if (!isDirectoryName(entry.fileName))
            written += std::min(entry.uncompressedSize, kArchiveSizeLimit);
    }
}

ZipExtraction::~ZipExtraction()
{
    stopWorkers();
}

std::size_t ZipExtraction::threadsFor(const std::vector<ZipExtractor::ZipEntry>& entries)
{
    std::uint64_t packed = 0;
    std::size_t files = 0;
    for (const auto& entry : entries) {
        if (isDirectoryName(entry.fileName))
            continue;
        ++files;
        packed += std::min(entry.compressedSize, std::numeric_limits<std::uint64_t>::max() - packed);
    }
    const auto processors = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const auto byBytes = static_cast<std::size_t>(std::min<std::uint64_t>(packed / kPackedBytesPerThread, kMostThreads));
    return std::max<std::size_t>(1, std::min({processors, kMostThreads, files, byBytes}));
}

std::expected<void, ZipExtractorError> ZipExtraction::run(std::size_t threads)
{
    const std::size_t workers = threads <= 1 ? 0 : threads;
    m_window = workers == 0 ? 1 : workers * kEntriesPerWorker;
    m_slots.clear();
    m_slots.resize(m_window);
    struct StopAtEnd {
        ZipExtraction* extraction;
        ~StopAtEnd() { extraction->stopWorkers(); }
    } stopAtEnd{this};
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break; // no more threads: those made, and the calling thread, do the work
        }
    }

    const std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_cancel.stop_requested())
            return std::unexpected(ZipExtractorError::of(ExtractionKind::cancelled));
        admitUpTo(i);
        Slot slot = take(i);
        if (slot.thrown)
            std::rethrow_exception(slot.thrown);
        // A read of an archive that shrank while it was mapped found zeros in place of
        // its bytes: whatever was decoded from them is void, and the archive is unreadable.
        // This is tested before the entry is placed, as another worker's read may have
        // turned bytes to zeros after this entry's checksum and before its write.
        if (!m_archive.intact())
            return std::unexpected(ZipExtractorError::withFile(ExtractionKind::readFailed, m_archive.path(),
                                                               core::MappedFile::shrunkError()));
        if (auto failure = place(i, slot))
            return std::unexpected(*failure);
        if (isFile(i))
            m_packedInWindow -= m_entries[i].compressedSize;
        if (m_progress)
            m_progress(i + 1, count);
    }
    return {};
}

bool ZipExtraction::isFile(std::size_t index) const
{
    return m_relative[index].has_value() && !isDirectoryName(m_entries[index].fileName);
}

void ZipExtraction::admitUpTo(std::size_t placing)
{
    bool queued = false;
    {
        const std::lock_guard lock(m_mutex);
        while (m_admitted < m_entries.size() && m_admitted < placing + m_window
               && m_admitted < m_abandoned.load(std::memory_order_relaxed)) {
            const std::size_t index = m_admitted;
            if (!isFile(index)) {
                // Directories and unsafe names are dealt with when they are placed.
                m_slots[index % m_window].emplace();
                if (!m_relative[index])
                    abandonFrom(index + 1);
            } else {
                const std::uint64_t packed = m_entries[index].compressedSize;
                if (m_packedInWindow > 0
                    && (packed > kPackedBytesInWindow || m_packedInWindow > kPackedBytesInWindow - packed))
                    break;
                m_packedInWindow += packed;
                m_queue.push_back(index);
                queued = true;
            }
            ++m_admitted;
        }
    }
    if (queued)
        m_workQueued.notify_all();
}

void ZipExtraction::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            m_workQueued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            index = m_queue.front();
            m_queue.pop_front();
        }
        Slot done = unpack(index);
        {
            const std::lock_guard lock(m_mutex);
            m_slots[index % m_window].emplace(std::move(done));
        }
        m_slotReady.notify_one();
    }
}

ZipExtraction::Slot ZipExtraction::take(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    std::optional<Slot>& slot = m_slots[index % m_window];
    while (!slot) {
        // Entries are queued in order and every earlier one is placed, so an entry
        // still queued is at the front: no worker has started it, and it is needed now.
        if (!m_queue.empty() && m_queue.front() == index) {
            m_queue.pop_front();
            lock.unlock();
            Slot done = unpack(index);
            lock.lock();
            slot.emplace(std::move(done));
            break;
        }
        m_slotReady.wait(lock);
    }
    Slot taken = std::move(*slot);
    slot.reset();
    return taken;
}

ZipExtraction::Slot ZipExtraction::unpack(std::size_t index)
{
    Slot slot;
    try {
        const ZipExtractor::ZipEntry& entry = m_entries[index];
        const auto target = m_destination.folder() / *m_relative[index];
        auto file = m_destination.beginUnplacedFile();
        if (!file) {
            slot.error = ZipExtractorError::withFile(ExtractionKind::writeFailed, target, file.error());
            abandonFrom(index + 1);
            return slot;
        }
        const auto sink = [&](std::span<const std::uint8_t> chunk) -> std::expected<void, ZipExtractorError> {
            // Abandoned entries lie past a failure; their result would be dropped.
            if (m_cancel.stop_requested() || index >= m_abandoned.load(std::memory_order_relaxed))
                return std::unexpected(ZipExtractorError::of(ExtractionKind::cancelled));
            if (auto result = file->write(chunk); !result)
                return std::unexpected(ZipExtractorError::withFile(ExtractionKind::writeFailed, target, result.error()));
            return {};
        };
        auto written = ZipEntryDecoder::decode(entry, m_bytes, m_budget[index], sink);
        m_archive.release(entry.localHeaderOffset, entry.compressedSize + ZipEntryDecoder::kLocalHeaderSize);
        if (!written) {
            slot.error = written.error();
            abandonFrom(index + 1);
            return slot;
        }
        slot.file.emplace(std::move(*file));
    } catch (...) {
        slot.thrown = std::current_exception();
        abandonFrom(index + 1);
    }
    return slot;
}

std::optional<ZipExtractorError> ZipExtraction::place(std::size_t index, Slot& slot) const
{
    const ZipExtractor::ZipEntry& entry = m_entries[index];
    if (!m_relative[index])
        return ZipExtractorError::withText(ExtractionKind::unsafePath, entry.fileName);
    const std::string& relative = *m_relative[index];
    if (isDirectoryName(entry.fileName)) {
        // A folder that cannot be made shows up as a write failure of its first file.
        if (!relative.empty())
            (void)m_destination.createDirectories(relative);
        return std::nullopt;
    }
    const auto target = m_destination.folder() / relative;
    if (slot.error) {
        // A file's folders are made before it is unpacked, so their failure is the one reported.
        if (auto parent = m_destination.prepareParent(relative); !parent)
            return ZipExtractorError::withFile(ExtractionKind::writeFailed, target, parent.error());
        return slot.error;
    }
    if (auto placed = m_destination.place(*slot.file, relative); !placed)
        return ZipExtractorError::withFile(ExtractionKind::writeFailed, target, placed.error());
    return std::nullopt;
}

void ZipExtraction::abandonFrom(std::size_t index)
{
    std::size_t current = m_abandoned.load(std::memory_order_relaxed);
    while (index < current && !m_abandoned.compare_exchange_weak(current, index, std::memory_order_relaxed)) {
    }
}

void ZipExtraction::stopWorkers()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    abandonFrom(0);
    m_workQueued.notify_all();
    m_workers.clear(); // joins them
    m_slots.clear();   // removes the files that were not placed
}

} // namespace quor::archive
