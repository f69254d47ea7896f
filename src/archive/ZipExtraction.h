// SPDX-License-Identifier: LicenseRef-Quor
// Extracting a ZIP archive's entries on several threads, placed in directory order.
#pragma once

#include "archive/ArchiveLimits.h"
#include "archive/SafeDestination.h"
#include "archive/ZipExtractor.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quor::core {
class MappedFile;
}

namespace quor::archive {

/// One extraction of a mapped archive's entries below an open destination. File
/// entries are unpacked by worker threads, each into its own unplaced temporary file;
/// the calling thread places them, makes the directory entries' folders and reports
/// progress strictly in directory order. The destination therefore ends as a serial
/// extraction leaves it: on the first failure in directory order, or a stop request,
/// the entries before it are in place, none after it is, no temporary file remains,
/// and the failure reported is that entry's. Only a window of entries (a few per
/// worker, and at most 64 MiB of packed bytes unless one entry is larger) is unpacked
/// ahead of the next one to place, which bounds the open files and the mapped bytes
/// in memory. With one thread everything runs on the calling thread, one entry at a
/// time. Used once, by one caller.
class ZipExtraction {
public:
    ZipExtraction(const core::MappedFile& archive, const std::vector<ZipExtractor::ZipEntry>& entries,
                  const SafeDestination& destination, const ProgressReceiver& progress, std::stop_token cancel);
    ZipExtraction(const ZipExtraction&) = delete;
    ZipExtraction& operator=(const ZipExtraction&) = delete;
    ~ZipExtraction();

    /// The threads that pay for `entries` on this machine: one for every MiB of
    /// packed file data, at most one per file entry and per processor, 16 in all.
    [[nodiscard]] static std::size_t threadsFor(const std::vector<ZipExtractor::ZipEntry>& entries);

    /// Extracts every entry with `threads` threads (1 or less: the calling thread alone).
    [[nodiscard]] std::expected<void, ZipExtractorError> run(std::size_t threads);

private:
    /// What unpacking one entry gave: its unplaced file, or why it failed.
    struct Slot {
        std::optional<PendingFile> file{};
        std::optional<ZipExtractorError> error{};
        std::exception_ptr thrown{};
    };

    bool isFile(std::size_t index) const;
    void admitUpTo(std::size_t placing);
    void work();
    Slot take(std::size_t index);
    Slot unpack(std::size_t index);
    std::optional<ZipExtractorError> place(std::size_t index, Slot& slot) const;
    void abandonFrom(std::size_t index);
    void stopWorkers();

    const core::MappedFile& m_archive;
    std::span<const std::uint8_t> m_bytes;
    const std::vector<ZipExtractor::ZipEntry>& m_entries;
    const SafeDestination& m_destination;
    const ProgressReceiver& m_progress;
    std::stop_token m_cancel;
    std::vector<std::optional<std::string>> m_relative; ///< the standardized path, or nothing when unsafe
    std::vector<std::uint64_t> m_budget;                ///< what a serial extraction would have left per entry

    std::size_t m_window = 1;
    std::size_t m_admitted = 0;
    std::uint64_t m_packedInWindow = 0;
    std::atomic<std::size_t> m_abandoned; ///< entries from this one on are not needed any more

    std::mutex m_mutex;
    std::condition_variable m_workQueued;
    std::condition_variable m_slotReady;
    std::deque<std::size_t> m_queue;
    /// A ring of `m_window` slots, entry i in slot i % m_window; a slot holds a value
    /// once its entry is ready to be placed.
    std::vector<std::optional<Slot>> m_slots;
    bool m_stopping = false;
    std::vector<std::jthread> m_workers;
};

} // namespace quor::archive
