// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomLoader.h"

#include "core/MappedFile.h"
#include "core/Parallel.h"
#include "dicom/DicomParser.h"
#include "platform/ImportsFolder.h"

#include <tbb/concurrent_vector.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::dicom {

namespace fs = std::filesystem;

namespace {

/// Files at least this large are first asked for their preamble, so that a large
/// file that is not DICOM is never read whole.
constexpr std::uintmax_t kPreambleCheckBytes = 1'048'576;
/// Files of the program's own folders at least this large are mapped rather than
/// read: their pixels then stay in the page cache instead of owned memory.
constexpr std::uintmax_t kMapBytes = 67'108'864;

/// Files up to this size are read into a buffer each loading thread keeps and
/// reuses for the load, so reading a slice touches no fresh memory.
constexpr std::uintmax_t kReusedBufferBytes = 8'388'608;

/// Each loading thread's read buffer, kept for one load and freed with it: a buffer
/// kept by the thread itself stayed resident (up to the largest file read, per thread)
/// for as long as the program ran.
using LoaderReadBuffers = tbb::enumerable_thread_specific<std::vector<std::uint8_t>>;
/// Native pixels, or the one compressed frame, of a single-frame file at least this
/// large stay in the file and are read when a volume is built (`StoredPixelData`).
constexpr std::size_t kStoredPixelMinimumBytes = 65'536;
/// Of a larger file only this much is read first: the header of a slice lies
/// within it, and native pixels that run from there to the file's end stay unread.
constexpr std::size_t kHeadBytes = 65'536;

std::error_code lastSystemError()
{
    return {errno, std::generic_category()};
}

struct OpenFile {
    int fd = -1;
    struct stat status {};
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads up to `count` bytes at `offset`; fewer when the file ends first.
std::expected<std::size_t, std::error_code> readAt(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(lastSystemError());
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool startsWithPreamble(int fd)
{
    std::uint8_t prefix[132];
    const auto count = readAt(fd, prefix, sizeof prefix, 0);
    return count && *count == sizeof prefix &&
           std::string_view(reinterpret_cast<const char*>(prefix + 128), 4) == "DICM";
}

core::ByteBuffer ownCopy(const core::ByteBuffer& buffer, const core::ByteBuffer& source)
{
    return buffer.sharesStorageWith(source) ? core::ByteBuffer::copyOf(buffer.bytes()) : buffer;
}

// The file with every pixel buffer that points into `source` copied out; the first
// frame and the pixels, which are the same bytes, stay one buffer.
DicomFilePtr withPixelsCopiedOut(const DicomFile& file, const core::ByteBuffer& source)
{
    const core::ByteBuffer& pixels = file.pixelData();
    std::optional<std::vector<core::ByteBuffer>> frames;
    if (file.encapsulatedFrames()) {
        frames.emplace();
        for (const core::ByteBuffer& frame : *file.encapsulatedFrames())
            frames->push_back(ownCopy(frame, source));
    }
    core::ByteBuffer ownPixels = frames && !frames->empty() && file.encapsulatedFrames()->front().data() == pixels.data()
                                     ? frames->front()
                                     : ownCopy(pixels, source);
    return std::make_shared<const DicomFile>(file.url(), file.metadata(), std::move(ownPixels), std::move(frames),
                                             file.isCompressed(), file.transferSyntax());
}

std::size_t pixelBytes(const DicomFile& file)
{
    if (!file.encapsulatedFrames())
        return file.pixelData().size();
    std::size_t total = 0;
    for (const core::ByteBuffer& frame : *file.encapsulatedFrames())
        total += frame.size();
    return total;
}

// Pixels that share the file's bytes keep all of them alive; when the rest of
// the file is the larger part (large private data, an embedded document), the
// pixels are copied out so that only they are kept.
DicomFilePtr keepOnlyThePixels(DicomFilePtr parsed, const core::ByteBuffer& bytes)
{
    if (pixelBytes(*parsed) >= bytes.size() / 2)
        return parsed;
    return withPixelsCopiedOut(*parsed, bytes);
}

// The parsed file without a reference into the reused buffer `scratch`: the large
// pixels of a single-frame file (native, or its one compressed frame when that is
// one fragment) are left in the file, only where they lie is kept; anything else
// that points into the buffer is copied out.
DicomFilePtr detachFromScratch(const DicomFile& file, const core::ByteBuffer& scratch, const struct stat& status)
{
    const core::ByteBuffer& pixels = file.pixelData();
    if (file.metadata().numberOfFrames <= 1 && !file.encapsulatedFrames() && pixels.sharesStorageWith(scratch) &&
        pixels.size() >= kStoredPixelMinimumBytes) {
        StoredPixelData stored;
        stored.offset = static_cast<std::uint64_t>(pixels.data() - scratch.data());
        stored.length = pixels.size();
        stored.fileSize = static_cast<std::uint64_t>(status.st_size);
        stored.modifiedNanoseconds =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
        return std::make_shared<const DicomFile>(file.url(), file.metadata(), core::ByteBuffer{}, std::nullopt,
                                                 file.isCompressed(), file.transferSyntax(), std::move(stored));
    }
    return withPixelsCopiedOut(file, scratch);
}

// The parse of a file of which only the first `headBytes` of `scratch` (the file's
// size) were read: kept only when its native pixels, left in the file, start within
// those bytes and run to the file's end. Every element the parser read then lay before
// them and none after, so the result is that of the whole file; anything else is
// parsed again from the whole file.
std::optional<DicomFilePtr> parsedFromHead(const fs::path& url, const core::ByteBuffer& scratch,
                                           std::size_t headBytes, const struct stat& status)
{
    auto parsed = DicomParser::parse(scratch, url, true);
    if (!parsed)
        return std::nullopt;
    const core::ByteBuffer& pixels = (*parsed)->pixelData();
    if ((*parsed)->isCompressed() || !pixels.sharesStorageWith(scratch))
        return std::nullopt;
    const auto offset = static_cast<std::size_t>(pixels.data() - scratch.data());
    if (offset > headBytes || offset + pixels.size() != scratch.size())
        return std::nullopt;
    DicomFilePtr detached = detachFromScratch(**parsed, scratch, status);
    if (!detached->storedPixelData())
        return std::nullopt;
    return detached;
}

std::expected<void, DicomError> openForParsing(const fs::path& url, OpenFile& file)
{
    file.fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &file.status) != 0)
        return std::unexpected(DicomError::readFailed(url, lastSystemError()));
    if (S_ISDIR(file.status.st_mode))
        return std::unexpected(DicomError::readFailed(url, std::make_error_code(std::errc::is_a_directory)));
    return {};
}

// Parses the file from bytes of its own: mapped, or read into owned memory.
std::expected<DicomFilePtr, DicomError> parseWholeFile(const fs::path& url, bool mapped)
{
    std::shared_ptr<const core::MappedFile> mapping;
    const auto bytes = [&]() -> std::expected<core::ByteBuffer, std::error_code> {
        if (!mapped)
            return core::MappedFile::readWhole(url);
        auto opened = core::MappedFile::open(url);
        if (!opened)
            return std::unexpected(opened.error());
        mapping = *opened;
        return mapping->bytes();
    }();
    if (!bytes)
        return std::unexpected(DicomError::readFailed(url, bytes.error()));
    auto parsed = DicomParser::parse(*bytes, url, true);
    // Another program shortened the mapped file while it was parsed: what was read
    // past its new end is zeros, not the file.
    if (mapping && !mapping->intact())
        return std::unexpected(DicomError::readFailed(url, core::MappedFile::shrunkError()));
    if (!parsed)
        return parsed;
    return keepOnlyThePixels(std::move(*parsed), *bytes);
}

std::expected<DicomFilePtr, DicomError> parseOpened(const fs::path& url, const OpenFile& file,
                                                    std::vector<std::uint8_t>& reused)
{
    const auto size = static_cast<std::uintmax_t>(file.status.st_size);
    if (size >= kPreambleCheckBytes && !startsWithPreamble(file.fd))
        return std::unexpected(DicomError::notADicomFile(url));

    if (size > kReusedBufferBytes) {
        // A mapping of a file the user may change could fault when the file
        // shrinks, so only the program's own files are mapped; the others are read
        // into owned memory. Either way the pixel bytes may point into what was read.
        const bool programOwned = size >= kMapBytes && DicomParser::isAppTemporaryLocation(url);
        return parseWholeFile(url, programOwned);
    }

    // Each loading thread reads its files into one buffer it keeps for the load,
    // parses them there and keeps from it only what the parsed file needs.
    reused.resize(static_cast<std::size_t>(size));
    const std::shared_ptr<const void> notOwning(reused.data(), [](const void*) {});
    if (reused.size() > kHeadBytes) {
        // A slice's header first: its pixels are read when a volume is built.
        const auto head = readAt(file.fd, reused.data(), kHeadBytes, 0);
        if (!head)
            return std::unexpected(DicomError::readFailed(url, head.error()));
        if (*head == kHeadBytes) {
            const core::ByteBuffer whole = core::ByteBuffer::withOwner(notOwning, reused);
            auto detached = parsedFromHead(url, whole, kHeadBytes, file.status);
            if (detached && notOwning.use_count() == 2)
                return std::move(*detached);
        }
    }
    const auto got = readAt(file.fd, reused.data(), reused.size(), 0);
    if (!got)
        return std::unexpected(DicomError::readFailed(url, got.error()));
    const core::ByteBuffer scratch = core::ByteBuffer::withOwner(notOwning, {reused.data(), *got});
    DicomFilePtr detached;
    {
        auto parsed = DicomParser::parse(scratch, url, true);
        if (!parsed)
            return parsed;
        detached = detachFromScratch(**parsed, scratch, file.status);
    }
    // Nothing may point into the reused buffer once the next file is read there.
    if (notOwning.use_count() != 2)
        return parseWholeFile(url, false);
    return detached;
}

void postProgress(const DicomLoader::LoadCallbacks& callbacks, std::int64_t done, std::int64_t total)
{
    if (!callbacks.progress)
        return;
    if (!callbacks.executor) {
        callbacks.progress(done, total);
        return;
    }
    callbacks.executor([progress = callbacks.progress, done, total] { progress(done, total); });
}

// Progress of the parse: held back until the walk has ended and the total is
// known, then one call each time another `chunkSize` files are done and one at
// the end, always in increasing order whichever thread finishes a file.
class ProgressGate {
public:
    explicit ProgressGate(const DicomLoader::LoadCallbacks& callbacks) : m_callbacks(callbacks) {}

    void setTotal(std::int64_t total)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_total = total;
            m_step = DicomLoader::chunkSize(total, tbb::this_task_arena::max_concurrency());
            m_totalKnown = true;
        }
        catchUp(m_done.load(std::memory_order_acquire));
    }

    void fileDone() { catchUp(m_done.fetch_add(1, std::memory_order_acq_rel) + 1); }

private:
    void catchUp(std::int64_t done)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_totalKnown)
            return;
        while (m_reported < m_total) {
            const std::int64_t next = std::min(m_reported + m_step, m_total);
            if (next > done)
                break;
            m_reported = next;
            postProgress(m_callbacks, next, m_total);
        }
    }

    const DicomLoader::LoadCallbacks& m_callbacks;
    std::atomic<std::int64_t> m_done{0};
    std::mutex m_mutex;
    bool m_totalKnown = false;
    std::int64_t m_total = 0;
    std::int64_t m_step = 1;
    std::int64_t m_reported = 0;
};

// One candidate of the walk and what became of it.
struct Candidate {
    fs::path path;
    std::optional<std::expected<DicomFilePtr, DicomError>> outcome;
    bool large = false;   ///< left for duplicate removal, parsed after the walk
    bool dropped = false; ///< a byte-identical copy of an earlier large file
};

// Parses a candidate as soon as the walk meets it; a large file is only marked,
// since it may yet turn out a duplicate.
void parseOrDefer(Candidate& candidate, ProgressGate& progress, LoaderReadBuffers& buffers)
{
    OpenFile file;
    if (auto opened = openForParsing(candidate.path, file); !opened) {
        candidate.outcome = std::unexpected(std::move(opened.error()));
    } else if (static_cast<std::uint64_t>(file.status.st_size) >= DicomLoader::kDuplicateCheckMinimumBytes) {
        candidate.large = true;
        return;
    } else {
        candidate.outcome = parseOpened(candidate.path, file, buffers.local());
    }
    progress.fileDone();
}

// Drops the large candidates that repeat an earlier one byte for byte and parses
// the others, in parallel.
void finishLargeCandidates(tbb::concurrent_vector<Candidate>& candidates, ProgressGate& progress,
                           const DicomLoader::StatusSink& status)
{
    std::vector<Candidate*> large;
    std::vector<fs::path> paths;
    for (Candidate& candidate : candidates) {
        if (candidate.large) {
            large.push_back(&candidate);
            paths.push_back(candidate.path);
        }
    }
    if (large.empty())
        return;
    const std::vector<fs::path> kept = DicomLoader::removeDuplicateFiles(paths, status);
    std::vector<Candidate*> toParse;
    for (Candidate* candidate : large) {
        if (std::find(kept.begin(), kept.end(), candidate->path) == kept.end()) {
            candidate->dropped = true;
            progress.fileDone();
        } else {
            toParse.push_back(candidate);
        }
    }
    core::parallelFor(0, toParse.size(), [&](std::size_t i) {
        toParse[i]->outcome = DicomLoader::parseFile(toParse[i]->path);
        progress.fileDone();
    });
}

// Pixel bytes that also keep the work folder their file came from.
struct LeasedBytes {
    core::ByteBuffer bytes;
    WorkFolderPtr folder;
};

// Makes every file of the tree that came from a work folder hold that folder, so
// the folder is removed only once no such file is left.
void holdWorkFolders(const std::vector<DicomPatientPtr>& patients, const std::vector<WorkFolderPtr>& folders)
{
    if (folders.empty())
        return;
    std::map<fs::path, WorkFolderPtr> byPath;
    for (const WorkFolderPtr& folder : folders)
        byPath.emplace(folder->path(), folder);
    const auto folderOf = [&](const fs::path& url) -> WorkFolderPtr {
        for (fs::path parent = url.parent_path(); parent.has_relative_path(); parent = parent.parent_path()) {
            if (const auto found = byPath.find(parent); found != byPath.end())
                return found->second;
            if (parent == parent.parent_path())
                break;
        }
        return nullptr;
    };
    for (const DicomPatientPtr& patient : patients)
        for (const DicomStudyPtr& study : patient->studies())
            for (const DicomSeriesPtr& series : study->series()) {
                std::vector<DicomFilePtr> files = series->files();
                for (DicomFilePtr& file : files) {
                    WorkFolderPtr folder = folderOf(file->url());
                    if (!folder)
                        continue;
                    if (file->storedPixelData()) {
                        StoredPixelData stored = *file->storedPixelData();
                        stored.keepAlive = folder;
                        file = std::make_shared<const DicomFile>(file->url(), file->metadata(), core::ByteBuffer{},
                                                                 std::nullopt, file->isCompressed(),
                                                                 file->transferSyntax(), std::move(stored));
                        continue;
                    }
                    auto leased = std::make_shared<const LeasedBytes>(LeasedBytes{file->pixelData(), folder});
                    file = std::make_shared<const DicomFile>(
                        file->url(), file->metadata(), core::ByteBuffer::withOwner(leased, leased->bytes.bytes()),
                        file->encapsulatedFrames(), file->isCompressed(), file->transferSyntax());
                }
                series->setFiles(std::move(files));
            }
}

} // namespace

namespace DicomLoader {

bool hasPreamble(const fs::path& url)
{
    std::error_code ec;
    if (!fs::is_regular_file(url, ec))
        return false;
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool marked = startsWithPreamble(fd);
    ::close(fd);
    return marked;
}

std::expected<DicomFilePtr, DicomError> parseFile(const fs::path& url)
{
    OpenFile file;
    if (auto opened = openForParsing(url, file); !opened)
        return std::unexpected(std::move(opened.error()));
    std::vector<std::uint8_t> buffer;
    return parseOpened(url, file, buffer);
}

std::int64_t chunkSize(std::int64_t candidates, std::int64_t processors)
{
    const std::int64_t quotient = candidates / (2 * std::max<std::int64_t>(processors, 1));
    return std::max<std::int64_t>(quotient, 8);
}

DicomLoadResult load(const fs::path& source, const LoadCallbacks& callbacks, const fs::path& workRoot,
                     std::span<const VolumeConverter> converters)
{
    const StatusSink status{callbacks.status, callbacks.executor};
    postStatus("Сканирую папку…", status);

    // The walk hands each candidate to the parsing threads the moment it meets it.
    tbb::concurrent_vector<Candidate> candidates;
    ProgressGate progress(callbacks);
    LoaderReadBuffers buffers;
    tbb::task_group parsing;
    CollectedFiles collected =
        walkFiles(source, status, workRoot.empty() ? platform::ImportsFolder::current() : workRoot, converters,
                  [&](const fs::path& path) {
                      Candidate* candidate = &*candidates.push_back(Candidate{path, {}});
                      parsing.run([candidate, &progress, &buffers] { parseOrDefer(*candidate, progress, buffers); });
                  });
    progress.setTotal(static_cast<std::int64_t>(candidates.size()));
    parsing.wait();
    buffers.clear();
    finishLargeCandidates(candidates, progress, status);

    DicomLoadResult result;
    result.notes = std::move(collected.notes);
    result.archiveFailures = std::move(collected.archiveFailures);
    // Collected in walk order, so the same folder always gives the same tree (the
    // first of two equal SOP instances is the first in the walk).
    std::vector<DicomFilePtr> parsed;
    parsed.reserve(candidates.size());
    for (Candidate& candidate : candidates) {
        if (candidate.dropped)
            continue;
        ++result.fileCount;
        auto& outcome = *candidate.outcome;
        if (outcome)
            parsed.push_back(std::move(*outcome));
        else
            result.failures.push_back({candidate.path, std::move(outcome.error())});
    }
    candidates.clear();
    result.parsedCount = static_cast<std::int64_t>(parsed.size());

    Assembly assembly = assemble(parsed);
    parsed.clear();
    result.patients = std::move(assembly.patients);
    std::move(assembly.failures.begin(), assembly.failures.end(), std::back_inserter(result.failures));
    holdWorkFolders(result.patients, collected.workFolders);
    return result;
}

std::vector<DicomLoadFailure> significantFailures(const std::vector<DicomLoadFailure>& failures)
{
    std::vector<DicomLoadFailure> significant;
    for (const DicomLoadFailure& failure : failures) {
        const auto kind = failure.error.kind();
        if (kind != DicomError::Kind::notADicomFile && kind != DicomError::Kind::noImage)
            significant.push_back(failure);
    }
    return significant;
}

std::optional<std::string> dominantFailureReason(const std::vector<DicomLoadFailure>& failures)
{
    std::vector<std::pair<std::string, std::size_t>> counts; // in order of first occurrence
    std::map<std::string, std::size_t> indexOf;
    for (const DicomLoadFailure& failure : significantFailures(failures)) {
        std::string sentence = failure.error.message();
        const auto [found, inserted] = indexOf.emplace(sentence, counts.size());
        if (inserted)
            counts.emplace_back(std::move(sentence), 0);
        ++counts[found->second].second;
    }
    if (counts.empty())
        return std::nullopt;
    // max_element keeps the first of equal counts.
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return best->first;
}

} // namespace DicomLoader

std::optional<std::string> studyOpenFailureMessage(const std::vector<DicomLoadFailure>& failures,
                                                   const std::vector<std::string>& notes,
                                                   const std::vector<std::string>& archiveFailures)
{
    if (!notes.empty())
        return notes.front();
    const auto reason = DicomLoader::dominantFailureReason(failures);
    if (!reason) {
        if (!archiveFailures.empty())
            return archiveFailures.front();
        return std::nullopt;
    }
    return "Снимок не открылся: не прочитано файлов DICOM — " +
           std::to_string(DicomLoader::significantFailures(failures).size()) + ". " + *reason;
}

std::optional<std::string> partialReadMessage(const std::vector<DicomPatientPtr>& patients,
                                              const std::vector<DicomLoadFailure>& failures)
{
    if (patients.empty())
        return std::nullopt;
    const auto reason = DicomLoader::dominantFailureReason(failures);
    if (!reason)
        return std::nullopt;
    return "Часть файлов снимка не прочитана (" + std::to_string(DicomLoader::significantFailures(failures).size()) +
           "). " + *reason;
}

} // namespace quor::dicom
