// SPDX-License-Identifier: LicenseRef-Quor
// The receiver's half of the parcel format: the opened stream written into a folder.
#pragma once

#include "inbox/InboxMeta.h"
#include "inbox/InboxPackage.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quor::inbox {

/// Walks the plain stream of one delivery as its opened parts arrive (in index
/// order) and writes each record into the delivery folder under a safe, unique
/// relative path: nothing is written outside the folder (every path goes through
/// `InboxPackage::safePath` and is written below an opened folder that no link
/// can redirect). Each record is checked against the meta's "files" and "bytes"
/// and the free space before its file is made. Memory does not grow with the
/// delivery: only a path (at most 65,535 bytes) is ever collected, besides the
/// part in work and a few 1 MiB blocks of its output.
///
/// A part is inflated on a thread of the unpacker's own and its output written on
/// another, while the caller opens the next part: `feed` hands a part over once
/// the one before is done, and reports that one's failure. So a failure shows at
/// the next `feed` or at `finish`, always the first in stream order; the
/// unpacker is not used after it. One caller thread.
class InboxUnpacker {
public:
    using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;
    enum class Stage { magic, pathLength, path, size, body, end };

    /// unknownFormat for a version other than 1 or a compression other than
    /// "none" and "deflate-raw"; writeFailed when the folder cannot be opened.
    static std::expected<std::unique_ptr<InboxUnpacker>, InboxPackage::Failure>
    make(const std::filesystem::path& folder, const InboxMeta& meta, FreeSpace freeSpace);

    /// Stops the threads; a file still being written is dropped.
    ~InboxUnpacker();
    InboxUnpacker(const InboxUnpacker&) = delete;
    InboxUnpacker& operator=(const InboxUnpacker&) = delete;

    /// The plaintext of the next part (the bytes are taken over, or copied).
    std::expected<void, InboxPackage::Failure> feed(Bytes&& bytes);
    std::expected<void, InboxPackage::Failure> feed(std::span<const std::uint8_t> bytes);
    /// After the last part: waits for it, then badFormat unless the stream ended
    /// whole and matched the meta. Later calls give the same answer.
    std::expected<void, InboxPackage::Failure> finish();

    /// The relative paths created, in stream order; read after `finish` or a failure.
    const std::vector<std::string>& paths() const { return m_paths; }
    std::int64_t written() const { return m_written; }

    /// Plain bytes the inflater hands the writer at a time.
    static constexpr std::size_t outputBytes = 1024 * 1024;

private:
    struct State;
    struct Chunk;
    explicit InboxUnpacker(std::unique_ptr<State> state);

    void start();
    void stop();
    std::optional<InboxPackage::Failure> waitForWriter();
    void inflateLoop();
    std::optional<InboxPackage::Failure> inflatePart(Bytes& part);
    std::optional<InboxPackage::Failure> guardedInflate(Bytes& part);
    std::optional<InboxPackage::Failure> guardedConsume(const Chunk& chunk);
    void writeLoop();
    void hand(Chunk chunk);
    std::expected<void, InboxPackage::Failure> check();

    std::expected<void, InboxPackage::Failure> consume(std::span<const std::uint8_t> bytes);
    std::expected<void, InboxPackage::Failure> takeHead();
    std::expected<void, InboxPackage::Failure> beginFile(const std::string& path, std::int64_t size);
    std::expected<void, InboxPackage::Failure> endFile();
    std::string uniqueName(const std::string& relative);

    std::unique_ptr<State> m_state;
    Stage m_stage = Stage::magic;
    std::size_t m_need = 8;
    std::string m_head;
    std::string m_pendingPath;
    std::uint64_t m_remaining = 0;
    std::int64_t m_written = 0;
    std::vector<std::string> m_paths;
    std::unordered_set<std::string> m_taken;   ///< lower-cased files
    std::unordered_set<std::string> m_folders; ///< lower-cased folders that hold files
    std::unordered_map<std::string, int> m_nextCounter;
    std::optional<std::expected<void, InboxPackage::Failure>> m_finished;
};

} // namespace quor::inbox
