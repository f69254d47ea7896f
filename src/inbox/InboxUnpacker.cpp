// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxUnpacker.h"

#include "archive/SafeDestination.h"
#include "core/Text.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace quor::inbox {

using Failure = InboxPackage::Failure;

/// What the inflater hands the writer: plain bytes, a failure in their place, or
/// the end of a part.
struct InboxUnpacker::Chunk {
    // May be longer than `size`: the inflater's buffers keep their full length, and just the first
    // `size` bytes are output.
    Bytes bytes;
    std::size_t size = 0;
    std::optional<Failure> failure;
    bool partEnd = false;
};

struct InboxUnpacker::State {
    std::filesystem::path folder;
    // Empty when the meta gives no number; the checks against it are then skipped.
    std::optional<std::int64_t> expectedBytes;
    std::optional<std::int64_t> expectedFiles;
    FreeSpace freeSpace;
    archive::SafeDestination destination;
    // Holds a value from `beginFile` to `endFile`, while a record's body is being written.
    std::optional<archive::PendingFile> file;
    std::string fileName;
    // Set once zlib is initialised, so the destructor ends no stream that was never begun. It also
    // tells `inflatePart` whether parts are compressed.
    bool inflating = false;
    bool inflateEnded = false; ///< the inflater's, read by others once it is idle
    z_stream zip{};

    // The pipeline: the caller hands `input` to the inflater, whose output goes
    // through `chunks` to the writer; the writer gives used buffers back (`spare`).
    std::mutex mutex;
    // Shared by the waits of the caller, the inflater and the writer, each with its own condition;
    // hence `notify_all`, as waking a single thread could pick the wrong one.
    std::condition_variable changed;
    // Room for one part. `feed` refills it after the writer has finished the part before, so
    // nothing unread is overwritten.
    std::optional<Bytes> input;
    std::deque<Chunk> chunks;
    std::vector<Bytes> spare;
    std::optional<Failure> failure; ///< the first in stream order
    // Mirrors `failure` so that the inflater can stop early without taking the lock.
    std::atomic<bool> failed = false;
    std::atomic<bool> halted = false; ///< `stopping`, read without the lock
    std::uint64_t handed = 0; ///< parts handed to the inflater
    std::uint64_t done = 0;   ///< parts the writer finished
    bool stopping = false;
    std::thread inflater;
    std::thread writer;

    State(archive::SafeDestination&& d) : destination(std::move(d)) {}
    ~State()
    {
        if (inflating)
            inflateEnd(&zip);
    }
};

namespace {

// The bytes 01 2C give 1 * 256 + 44 = 300. The cast to unsigned keeps a byte above 7F from being
// sign-extended over the higher ones. Eight bytes are the most the result can hold.
std::uint64_t bigEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (const char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// Keys of `m_taken`, `m_folders` and `m_nextCounter` pass through here, so "A.txt" and "a.txt"
// clash even on a file system that would keep them apart.
std::string lowered(std::string_view text) { return core::toLowerAscii(text); }

} // namespace

InboxUnpacker::InboxUnpacker(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The threads use this object and its state, so they must be joined before any member is
// destroyed.
InboxUnpacker::~InboxUnpacker() { stop(); }

std::expected<std::unique_ptr<InboxUnpacker>, Failure>
InboxUnpacker::make(const std::filesystem::path& folder, const InboxMeta& meta, FreeSpace freeSpace)
{
    if (meta.version != 1 || (meta.compression != "none" && meta.compression != "deflate-raw"))
        return std::unexpected(Failure::unknownFormat);
    auto destination = archive::SafeDestination::open(folder);
    if (!destination)
        return std::unexpected(Failure::writeFailed);
    auto state = std::make_unique<State>(std::move(*destination));
    state->folder = folder;
    state->expectedBytes = meta.bytes;
    state->expectedFiles = meta.files;
    state->freeSpace = std::move(freeSpace);
    if (meta.compression == "deflate-raw") {
        // Negative window bits tell zlib to expect raw DEFLATE, with no zlib header or checksum
        // around it.
        if (inflateInit2(&state->zip, -MAX_WBITS) != Z_OK)
            return std::unexpected(Failure::writeFailed);
        state->inflating = true;
    }
    return std::unique_ptr<InboxUnpacker>(new InboxUnpacker(std::move(state)));
}

// Called by each `feed` that comes before `finish`; a joinable writer shows that the threads
// already run.
void InboxUnpacker::start()
{
    State& s = *m_state;
    if (s.writer.joinable())
        return;
    s.writer = std::thread([this] { writeLoop(); });
    s.inflater = std::thread([this] { inflateLoop(); });
}

void InboxUnpacker::stop()
{
    State& s = *m_state;
    {
        // Setting the flag under the lock keeps a thread that has just tested its condition from
        // going to sleep and missing the wake-up.
        const std::lock_guard lock(s.mutex);
        s.stopping = true;
        s.halted = true;
    }
    s.changed.notify_all();
    // Joined threads are no longer joinable, so a second call, as from the destructor after
    // `finish`, does nothing here.
    if (s.inflater.joinable())
        s.inflater.join();
    if (s.writer.joinable())
        s.writer.join();
}

// Waits until the writer is done with every part handed over; the first failure.
std::optional<Failure> InboxUnpacker::waitForWriter()
{
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    // Equal counts mean that both threads are idle: the inflater has no input and the writer has
    // taken the last part's end mark. The caller may then read what they wrote.
    s.changed.wait(lock, [&s] { return s.done == s.handed; });
    return s.failure;
}

std::expected<void, Failure> InboxUnpacker::feed(std::span<const std::uint8_t> bytes)
{
    return feed(Bytes(bytes.begin(), bytes.end()));
}

std::expected<void, Failure> InboxUnpacker::feed(Bytes&& bytes)
{
    State& s = *m_state;
    // Answering before `start` keeps threads from being launched again once `finish` has stopped
    // them.
    if (m_finished)
        return bytes.empty() ? std::expected<void, Failure>{} : std::unexpected(Failure::badFormat);
    start();
    if (const std::optional<Failure> failure = waitForWriter())
        return std::unexpected(*failure);
    // An empty part has still waited for the one before and reported its failure, but is not
    // handed over.
    if (bytes.empty())
        return {};
    {
        const std::lock_guard lock(s.mutex);
        s.input = std::move(bytes);
        // Counted under the same lock as the input is set, so `waitForWriter` cannot take the new
        // part for a finished one.
        ++s.handed;
    }
    s.changed.notify_all();
    return {};
}

// The two threads' steps, each ending in a failure instead of the program when it throws
// (out of memory, say): nothing of the parcel is kept then.
std::optional<Failure> InboxUnpacker::guardedInflate(Bytes& part)
{
    try {
        return inflatePart(part);
    } catch (...) {
        return Failure::writeFailed;
    }
}

std::optional<Failure> InboxUnpacker::guardedConsume(const Chunk& chunk)
{
    try {
        // The span is cut to `size`; what lies behind it in the buffer is not output.
        if (auto consumed = consume({chunk.bytes.data(), chunk.size}); !consumed)
            return consumed.error();
        return std::nullopt;
    } catch (...) {
        return Failure::writeFailed;
    }
}

void InboxUnpacker::inflateLoop()
{
    State& s = *m_state;
    while (true) {
        Bytes part;
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&s] { return s.stopping || s.input; });
            if (s.stopping)
                return;
            part = std::move(*s.input);
            // Moving from the value leaves the optional engaged; without the reset the loop would
            // take an emptied part again.
            s.input.reset();
        }
        if (const std::optional<Failure> failure = guardedInflate(part))
            hand(Chunk{{}, 0, failure, false});
        // Sent after a failure too. The writer counts parts by this mark, and `waitForWriter`
        // would block forever if one were left out.
        hand(Chunk{{}, 0, std::nullopt, true});
    }
}

// Inflates one part into chunks for the writer; the failure of bytes that are no
// valid DEFLATE or that follow the stream's end.
std::optional<Failure> InboxUnpacker::inflatePart(Bytes& part)
{
    State& s = *m_state;
    if (!s.inflating) {
        // Read before the move, because the braces are evaluated left to right and `part` would
        // already be empty.
        const std::size_t size = part.size();
        hand(Chunk{std::move(part), size, std::nullopt, false});
        return std::nullopt;
    }
    // `feed` hands over no empty parts, so a part arriving after the stream's end always carries
    // surplus bytes.
    if (s.inflateEnded)
        return Failure::badFormat;
    // zlib keeps its state between calls, so one DEFLATE stream may run across part borders.
    s.zip.next_in = part.data();
    // Parts are at most 64 MiB, so avail_in (32 bits) holds a whole part.
    s.zip.avail_in = static_cast<uInt>(part.size());
    // Leaving early returns no failure: either the writer has already recorded one or the unpacker
    // is stopping.
    while (!s.failed && !s.halted) {
        Bytes out;
        {
            const std::lock_guard lock(s.mutex);
            if (!s.spare.empty()) {
                out = std::move(s.spare.back());
                s.spare.pop_back();
            }
        }
        out.resize(outputBytes);
        s.zip.next_out = out.data();
        s.zip.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&s.zip, Z_NO_FLUSH);
        // `Z_BUF_ERROR` only means that no progress was possible, for want of input here, and the
        // next part may continue the stream.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Failure::badFormat;
        const std::size_t produced = out.size() - s.zip.avail_out;
        // Room left over shows that zlib held back no output. A part that inflates to 2.5 MiB
        // gives chunks of 1, 1 and 0.5 MiB, and the third has room.
        const bool room = s.zip.avail_out > 0;
        if (produced > 0)
            hand(Chunk{std::move(out), produced, std::nullopt, false});
        if (result == Z_STREAM_END) {
            s.inflateEnded = true;
            // Compressed bytes after the final block belong to no stream.
            return s.zip.avail_in > 0 ? std::optional(Failure::badFormat) : std::nullopt;
        }
        // With exactly 2 MiB of output the second block is full and leaves no room, so a third
        // call is made; it produces nothing and ends the part through the second condition.
        if ((s.zip.avail_in == 0 && room) || (result == Z_BUF_ERROR && produced == 0))
            return std::nullopt;
    }
    return std::nullopt;
}

// Queues a chunk for the writer, waiting while a few wait already.
void InboxUnpacker::hand(Chunk chunk)
{
    // Bounds the memory when the disk is slower than the inflater.
    constexpr std::size_t queued = 4;
    State& s = *m_state;
    {
        std::unique_lock lock(s.mutex);
        // Without the test for `stopping`, a full queue would keep `stop` waiting for this thread
        // after the writer had left.
        s.changed.wait(lock, [&s] { return s.stopping || s.chunks.size() < queued; });
        if (s.stopping)
            return;
        s.chunks.push_back(std::move(chunk));
    }
    s.changed.notify_all();
}

void InboxUnpacker::writeLoop()
{
    State& s = *m_state;
    while (true) {
        Chunk chunk;
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&s] { return s.stopping || !s.chunks.empty(); });
            if (s.stopping)
                return;
            chunk = std::move(s.chunks.front());
            s.chunks.pop_front();
        }
        // Wakes the inflater if it waits in `hand` for a free place.
        s.changed.notify_all();
        std::optional<Failure> failure = chunk.failure;
        // After a failure chunks are still taken from the queue but not written, so the inflater
        // is not blocked and part ends keep being counted.
        if (!failure && !chunk.partEnd && !s.failed)
            failure = guardedConsume(chunk);
        {
            const std::lock_guard lock(s.mutex);
            // The queue keeps stream order, so the first failure seen here is the first in the
            // stream.
            if (failure && !s.failure) {
                s.failure = failure;
                s.failed = true;
            }
            if (chunk.partEnd)
                ++s.done;
            else if (chunk.bytes.capacity() == outputBytes && s.spare.size() < 8)
                s.spare.push_back(std::move(chunk.bytes));
        }
        if (chunk.partEnd)
            s.changed.notify_all();
    }
}

std::expected<void, Failure> InboxUnpacker::finish()
{
    if (!m_finished) {
        // With no `feed` before, there is no writer to wait for, and `check` refuses the stream
        // because its magic never came.
        const std::optional<Failure> failure = m_state->writer.joinable() ? waitForWriter() : std::nullopt;
        // Once the threads are joined, `check` can read their fields without the lock.
        stop();
        m_finished = failure ? std::unexpected(*failure) : check();
    }
    return *m_finished;
}

std::expected<void, Failure> InboxUnpacker::check()
{
    State& s = *m_state;
    // The compressed stream never reached its final block, even if the records inside looked
    // complete.
    if (s.inflating && !s.inflateEnded)
        return std::unexpected(Failure::badFormat);
    // The end stage is reached only through a path length of zero, so a stream that stops cleanly
    // after a file is still refused.
    const bool whole = m_stage == Stage::end && !s.file && (!s.expectedBytes || *s.expectedBytes == m_written) &&
                       (!s.expectedFiles || *s.expectedFiles == static_cast<std::int64_t>(m_paths.size()));
    if (!whole)
        return std::unexpected(Failure::badFormat);
    return {};
}

std::expected<void, Failure> InboxUnpacker::consume(std::span<const std::uint8_t> bytes)
{
    State& s = *m_state;
    while (!bytes.empty()) {
        if (m_stage == Stage::body) {
            // With 10 bytes of the file left and 25 in hand, 10 are written and the other 15 go on
            // as the next record's head.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size()));
            if (!s.file->write(bytes.first(n)))
                return std::unexpected(Failure::writeFailed);
            m_written += static_cast<std::int64_t>(n);
            m_remaining -= n;
            bytes = bytes.subspan(n);
            if (m_remaining == 0)
                if (auto ended = endFile(); !ended)
                    return ended;
            continue;
        }
        if (m_stage == Stage::end)
            return std::unexpected(Failure::badFormat);
        // A head may be split over chunks: with 3 of 8 bytes collected, a chunk of 2 brings it to
        // 5 and the rest waits for the next one.
        const std::size_t take = std::min(m_need - m_head.size(), bytes.size());
        m_head.append(reinterpret_cast<const char*>(bytes.data()), take);
        bytes = bytes.subspan(take);
        if (m_head.size() == m_need)
            if (auto taken = takeHead(); !taken)
                return taken;
    }
    return {};
}

// Called with exactly `m_need` bytes. Sets the next stage and its `m_need`, which is never zero,
// so `consume` always moves forward.
std::expected<void, Failure> InboxUnpacker::takeHead()
{
    const std::string head = std::exchange(m_head, {});
    switch (m_stage) {
    case Stage::magic:
        if (head != InboxPackage::magic)
            return std::unexpected(Failure::badFormat);
        m_stage = Stage::pathLength;
        m_need = 2;
        return {};
    case Stage::pathLength: {
        const auto length = static_cast<std::size_t>(bigEndian(head));
        // A path length of zero is the end mark of the stream.
        if (length == 0) {
            m_stage = Stage::end;
            return {};
        }
        m_stage = Stage::path;
        m_need = length;
        return {};
    }
    case Stage::path:
        if (!core::isValidUtf8(head))
            return std::unexpected(Failure::badFormat);
        m_pendingPath = head;
        m_stage = Stage::size;
        m_need = 8;
        return {};
    case Stage::size:
        // A size of 2^63 or more turns negative in the cast, and `beginFile` refuses it as too
        // big.
        return beginFile(m_pendingPath, static_cast<std::int64_t>(bigEndian(head)));
    case Stage::body:
    case Stage::end:
        break;
    }
    return std::unexpected(Failure::badFormat);
}

std::expected<void, Failure> InboxUnpacker::beginFile(const std::string& path, std::int64_t size)
{
    State& s = *m_state;
    if (s.expectedFiles && static_cast<std::int64_t>(m_paths.size()) >= *s.expectedFiles)
        return std::unexpected(Failure::badFormat);
    if (size < 0)
        return std::unexpected(Failure::tooBig);
    if (s.expectedBytes) {
        // A negative total in the meta counts as 0.
        const std::int64_t limit = std::max<std::int64_t>(*s.expectedBytes, 0);
        // Subtracting avoids the overflow that `m_written + size` could have. With a limit of 100
        // and 60 written, a size of 40 passes (60 < 60 is false) and 50 fails (50 < 60).
        if (limit - size < m_written)
            return std::unexpected(Failure::tooBig);
    }
    if (size > 0 && s.freeSpace) {
        // When the free space is unknown the record goes ahead.
        if (const std::optional<std::int64_t> free = s.freeSpace(s.folder);
            free && !InboxPackage::leavesReserve(*free, size, InboxPackage::freeSpaceReserve))
            return std::unexpected(Failure::diskFull);
    }
    // A path that `safePath` refuses is replaced, not rejected: after two files it becomes
    // "file-3".
    const std::string name =
        InboxPackage::safePath(path).value_or("file-" + std::to_string(m_paths.size() + 1));
    const std::string unique = uniqueName(name);
    // A record may not make a file where another made a folder, or the reverse.
    const std::string lower = lowered(unique);
    // Catches a file "a" after "a/b"; the loop below catches "a/b" after a file "a". Both run
    // before the destination is touched.
    if (m_folders.contains(lower))
        return std::unexpected(Failure::badFormat);
    for (std::size_t slash = lower.find('/'); slash != std::string::npos; slash = lower.find('/', slash + 1))
        if (m_taken.contains(lower.substr(0, slash)))
            return std::unexpected(Failure::badFormat);
    auto file = s.destination.beginFile(unique);
    if (!file)
        return std::unexpected(Failure::writeFailed);
    // Each parent is entered: "a/b/c.txt" adds "a" and "a/b".
    for (std::size_t slash = lower.find('/'); slash != std::string::npos; slash = lower.find('/', slash + 1))
        m_folders.insert(lower.substr(0, slash));
    s.file.emplace(std::move(*file));
    // Listed before the body arrives, so after a failure the last path may belong to a file that
    // was never committed.
    m_paths.push_back(unique);
    m_remaining = static_cast<std::uint64_t>(size);
    m_stage = Stage::body;
    // No body bytes will come, so the file is committed at once.
    if (size == 0)
        return endFile();
    return {};
}

std::expected<void, Failure> InboxUnpacker::endFile()
{
    State& s = *m_state;
    const bool committed = s.file && s.file->commit().has_value();
    // Dropped whether or not the commit worked, so `check` finds no open file after a record's
    // end.
    s.file.reset();
    m_stage = Stage::pathLength;
    m_need = 2;
    if (!committed)
        return std::unexpected(Failure::writeFailed);
    return {};
}

std::string InboxUnpacker::uniqueName(const std::string& relative)
{
    // The insert both tests and reserves the name.
    if (m_taken.insert(lowered(relative)).second)
        return relative;
    const std::size_t slash = relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    // A dot in first place starts a hidden name, not an extension: a second ".profile" becomes
    // ".profile-2", while a second "docs/a.tar.gz" becomes "docs/a.tar-2.gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? last.substr(0, dot) : last;
    const std::string extension = hasExtension ? last.substr(dot) : std::string();
    // Counters below the remembered one were all taken already (nothing is ever
    // released), so starting there gives the same names without rescanning.
    int& counter = m_nextCounter.try_emplace(lowered(relative), 2).first->second;
    while (true) {
        std::string candidate = folder + stem + "-" + std::to_string(counter) + extension;
        ++counter;
        // A candidate may be taken by a record that bore that very name: with "a.txt" and
        // "a-2.txt" present, another "a.txt" becomes "a-3.txt".
        if (m_taken.insert(lowered(candidate)).second)
            return candidate;
    }
}

} // namespace quor::inbox
