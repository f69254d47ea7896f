// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/FileCollector.h"

#include "archive/ArchiveExpander.h"
#include "core/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace quor::dicom::DicomLoader {

namespace fs = std::filesystem;

namespace {

// Archives of kinds we do not unpack; the study may be inside one.
constexpr std::array<std::string_view, 5> kUnopenedArchiveExtensions{"gz", "tgz", "tar", "bz2", "xz"};

// Compared by exact match, so entries must be lower case and without the dot, the form
// lowerExtension returns.
constexpr std::array<std::string_view, 12> kSkippedExtensions{"txt",  "xml", "json", "log", "ds_store", "pdf",
                                                              "html", "htm", "jpg",  "jpeg", "png",     "gif"};

// Only the last suffix counts: "scan.DCM" gives "dcm" and "study.tar.gz" gives "gz". A name
// without an extension gives an empty string, which is on neither list above, so it rules no file
// out.
std::string lowerExtension(const fs::path& file)
{
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return core::toLowerAscii(extension);
}

// The folder's entries without hidden ones, ordered by name so that every load
// of the same folder hands the files on in the same order. What was listed
// before a listing error is kept.
std::optional<std::vector<fs::directory_entry>> visibleEntries(const fs::path& folder)
{
    std::error_code error;
    // With skip_permission_denied a folder we may not read lists as empty; other failures to open
    // it give nullopt.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return std::nullopt;
    std::vector<fs::directory_entry> entries;
    while (it != fs::directory_iterator()) {
        if (!it->path().filename().string().starts_with('.'))
            entries.push_back(*it);
        // The error_code overload is used because ++ would throw, and one bad folder would then
        // end the whole walk.
        it.increment(error);
        if (error)
            break;
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
}

// One walk and the state its steps share. folder() lists and feeds file(), which sorts each file;
// archive() and convert() call folder() again on what they produced, one depth further down. All
// results are appended to the same CollectedFiles.
class Walk {
public:
    // Apart from the span the arguments are kept as references, and the default `found` is a
    // temporary that dies with the full expression. A Walk must therefore be built and used in one
    // expression, as the callers below do.
    Walk(CollectedFiles& collected, const StatusSink& status, const fs::path& workRoot,
         std::span<const VolumeConverter> converters, const CandidateCallback& found = {})
        : m_collected(collected), m_status(status), m_workRoot(workRoot), m_converters(converters), m_found(found)
    {
    }

    // `depth` counts expansions and conversions, not directories: subfolders keep the depth of the
    // root they lie under.
    void folder(const fs::path& root, int depth)
    {
        auto top = visibleEntries(root);
        if (!top)
            return;
        // Depth first, each folder's content right after the folder itself, without
        // recursion so that a deeply nested tree cannot exhaust the stack.
        std::vector<Listing> stack;
        stack.push_back(Listing::of(std::move(*top)));
        while (!stack.empty()) {
            Listing& listing = stack.back();
            // A finished listing is popped and its parent resumes at its own `next`.
            if (listing.next == listing.entries.size()) {
                stack.pop_back();
                continue;
            }
            // Copied, with the index already advanced, because pushing an inner listing may
            // reallocate the stack and leave `listing` dangling. `besideExtensions` refers into
            // the same element and is used only on the path that pushes nothing.
            const fs::directory_entry entry = listing.entries[listing.next++];
            const std::vector<std::string>& besideExtensions = listing.extensions;
            std::error_code error;
            // symlink_status looks at the link itself, so a link is neither a directory nor a
            // regular file below. Following links could lead back to a parent folder and never
            // end.
            const fs::file_status status = entry.symlink_status(error);
            if (error)
                continue;
            if (fs::is_directory(status)) {
                if (auto inner = visibleEntries(entry.path()))
                    stack.push_back(Listing::of(std::move(*inner)));
                continue;
            }
            if (fs::is_regular_file(status))
                file(entry.path(), depth, besideExtensions);
        }
    }

private:
    /// One folder's entries being walked, with the extensions they carry: which
    /// main files of a format lie in the folder is known from the names, so the
    /// other files need no probe of the disk for one.
    struct Listing {
        std::vector<fs::directory_entry> entries;
        // Index of the entry to handle next; equal to entries.size() when the listing is done.
        std::size_t next = 0;
        std::vector<std::string> extensions; ///< lower case, sorted, each once

        // A folder with a.HDR, b.hdr and c.img gets the extensions {"hdr", "img"}. Subfolder names
        // contribute theirs too.
        static Listing of(std::vector<fs::directory_entry> entries)
        {
            std::vector<std::string> extensions;
            for (const fs::directory_entry& entry : entries)
                extensions.push_back(lowerExtension(entry.path()));
            // std::unique drops only neighbouring repeats and isCompanionFile searches by
            // bisection, so both depend on this sort.
            std::ranges::sort(extensions);
            extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
            return {std::move(entries), 0, std::move(extensions)};
        }
    };

    // The first matching test decides, so their order matters. Converters are asked before the
    // skip list, which lets a main file with a skipped extension still be converted.
    void file(const fs::path& path, int depth, const std::vector<std::string>& besideExtensions)
    {
        if (const auto kind = archive::ArchiveExpander::kindOf(path)) {
            archive(path, *kind, depth);
            return;
        }
        // The first converter that detects the file claims it for good: if its conversion then
        // fails, no later converter is tried and the file does not become a candidate.
        for (const VolumeConverter& converter : m_converters) {
            if (converter.detect(path)) {
                convert(path, converter, depth);
                return;
            }
        }
        // Reached only when kindOf recognised no kind it can expand. The user is told, since
        // otherwise the study would seem to be missing without a reason.
        if (std::ranges::find(kUnopenedArchiveExtensions, lowerExtension(path)) != kUnopenedArchiveExtensions.end()) {
            m_collected.archiveFailures.push_back("Архив «" + core::printableText(path.filename().string())
                                                  + "» Quor не открывает — распакуйте его вручную и откройте папку.");
            return;
        }
        if (isSkippedExtension(lowerExtension(path)) || isCompanionFile(path, besideExtensions))
            return;
        m_collected.candidates.push_back(path);
        // Runs inside the walk, so a slow callback holds up the files after it. The path is
        // already in `candidates` by then.
        if (m_found)
            m_found(path);
    }

    // One converter claiming the file is enough to keep it out of the candidates.
    bool isCompanionFile(const fs::path& path, const std::vector<std::string>& besideExtensions) const
    {
        return std::ranges::any_of(m_converters, [&](const VolumeConverter& converter) {
            if (!converter.isCompanionFile)
                return false;
            // A cheap gate before the converter is asked: with companionsBeside "hdr", nothing in
            // a folder without an .hdr name is checked further. The value must be lower case
            // without a dot to match the listing; an empty one means the converter is asked every
            // time.
            if (!converter.companionsBeside.empty() &&
                !std::ranges::binary_search(besideExtensions, converter.companionsBeside))
                return false;
            return converter.isCompanionFile(path);
        });
    }

    void archive(const fs::path& path, archive::ArchiveKind kind, int depth)
    {
        const std::string name = core::printableText(path.filename().string());
        // Bounds the recursion from archive() through folder() and file() back to archive(), so an
        // archive nested without end stops here. Only a status is posted; nothing is added to
        // archiveFailures.
        if (depth >= kMaxArchiveDepth) {
            postStatus("Пропущен " + name + " (вложенность > " + std::to_string(kMaxArchiveDepth) + ")", m_status);
            return;
        }
        postStatus("Распаковка " + name + "…", m_status);
        std::string failure;
        WorkFolderPtr expanded = expandArchive(path, kind, m_workRoot, &failure);
        if (!expanded) {
            // The study may be inside (a locked archive in an archive): should nothing
            // else open, the user reads why this one did not.
            if (failure.ends_with('.'))
                failure.pop_back();
            // The sentence puts its own full stop after `failure`, which is why a trailing one was
            // removed above.
            m_collected.archiveFailures.push_back("Архив «" + name + "» не открылся: " + failure
                                                  + ". Распакуйте его вручную и откройте папку.");
            return;
        }
        // An archive below depth 0 lies in one of our own work folders: once
        // expanded, its bytes are not needed again.
        if (depth > 0) {
            // A file that cannot be deleted only costs disk space, so the error is dropped. The
            // listing being walked was read beforehand and is not disturbed.
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        // Candidates found inside are paths into this folder. Holding it here keeps them on disk
        // after `expanded` goes out of scope.
        m_collected.workFolders.push_back(expanded);
        folder(expanded->path(), depth + 1);
    }

    // The converter's output is walked like any other folder, so its files become candidates
    // through the same tests in file(). The added depth counts towards the archive limit as well.
    void convert(const fs::path& path, const VolumeConverter& converter, int depth)
    {
        postStatus(std::string(converter.statusText), m_status);
        WorkFolderPtr output = WorkFolder::create(m_workRoot);
        auto converted = converter.convert(path, output->path());
        if (!converted) {
            // A failed conversion is kept apart from archive failures, and the walk goes on with
            // the next file.
            m_collected.notes.push_back(std::move(converted.error()));
            return; // the work folder goes with `output`
        }
        m_collected.workFolders.push_back(output);
        folder(output->path(), depth + 1);
    }

    CollectedFiles& m_collected;
    const StatusSink& m_status;
    const fs::path& m_workRoot;
    std::span<const VolumeConverter> m_converters;
    const CandidateCallback& m_found;
};

// A 64-bit hash fed in runs of bytes (FNV-1a over 8-byte words, then a final mix).
class Hasher {
public:
    // The seed changes the starting state, so hashes are comparable only between hashers given the
    // same one.
    explicit Hasher(std::uint64_t seed) : m_state(0xcbf29ce484222325ULL ^ seed) {}

    // How the input is split affects the result: 12 bytes in one run are one word and four single
    // bytes, while two runs of 6 are twelve single bytes. Inputs to be compared must be fed in the
    // same runs.
    void feed(const unsigned char* bytes, std::size_t count)
    {
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            std::uint64_t word = 0;
            // memcpy reads the word without needing `bytes` to be aligned.
            std::memcpy(&word, bytes + i, 8);
            m_state = (m_state ^ word) * 0x100000001b3ULL;
            // Multiplication carries changes only towards the higher bits; the shift brings them
            // back down.
            m_state ^= m_state >> 29;
        }
        for (; i < count; ++i)
            m_state = (m_state ^ bytes[i]) * 0x100000001b3ULL;
    }

    std::uint64_t value() const
    {
        std::uint64_t h = m_state;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

private:
    std::uint64_t m_state;
};

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives null.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle openForReading(const fs::path& path)
{
    return FileHandle(std::fopen(path.c_str(), "rb"));
}

// Two 32-bit draws fill the upper and lower half; widening before the shift keeps the first from
// being lost.
std::uint64_t randomValue()
{
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()};
}

} // namespace

void postStatus(const std::string& text, const StatusSink& sink)
{
    if (!sink.callback)
        return;
    if (!sink.executor) {
        sink.callback(text);
        return;
    }
    // Callback and text are captured by copy because the executor may run this after the caller's
    // sink and string are gone.
    sink.executor([callback = sink.callback, text] { callback(text); });
}

bool isSkippedExtension(std::string_view extension)
{
    return std::find(kSkippedExtensions.begin(), kSkippedExtensions.end(), extension) != kSkippedExtensions.end();
}

CollectedFiles gatherFiles(const fs::path& source, const StatusSink& status, const fs::path& workRoot,
                           std::span<const VolumeConverter> converters)
{
    CollectedFiles collected;
    collectFiles(source, collected, status, 0, workRoot, converters);
    // Done after the whole walk, so copies in different folders or archives are matched too; the
    // first in walk order stays.
    collected.candidates = removeDuplicateFiles(collected.candidates, status);
    return collected;
}

CollectedFiles walkFiles(const fs::path& source, const StatusSink& status, const fs::path& workRoot,
                         std::span<const VolumeConverter> converters, const CandidateCallback& found)
{
    CollectedFiles collected;
    Walk(collected, status, workRoot, converters, found).folder(source, 0);
    return collected;
}

void collectFiles(const fs::path& folder, CollectedFiles& collected, const StatusSink& status, int depth,
                  const fs::path& workRoot, std::span<const VolumeConverter> converters)
{
    Walk(collected, status, workRoot, converters).folder(folder, depth);
}

WorkFolderPtr expandArchive(const fs::path& archive, archive::ArchiveKind kind, const fs::path& workRoot,
                            std::string* failure)
{
    WorkFolderPtr folder = WorkFolder::create(workRoot);
    // The archive is passed over and the half-filled folder goes with `folder`.
    if (auto expanded = archive::ArchiveExpander::expand(kind, archive, folder->path()); !expanded) {
        if (failure)
            *failure = expanded.error().message();
        return nullptr;
    }
    return folder;
}

std::vector<fs::path> removeDuplicateFiles(const std::vector<fs::path>& candidates, const StatusSink& status)
{
    std::vector<fs::path> kept;
    kept.reserve(candidates.size());
    // (size, fingerprint) -> the kept files with that key; equal keys are only a
    // hint, the bytes decide.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<fs::path>> seen;
    std::size_t dropped = 0;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(candidate, error);
        // Smaller files, and those whose size cannot be read, are kept unchecked: two identical 10
        // MiB files both stay.
        if (error || size < kDuplicateCheckMinimumBytes) {
            kept.push_back(candidate);
            continue;
        }
        // The first file with a key creates an empty list. An unreadable file has a random
        // fingerprint and so practically always a list of its own.
        auto& sameKey = seen[{size, fileFingerprint(candidate, size)}];
        const bool duplicate = std::any_of(sameKey.begin(), sameKey.end(), [&](const fs::path& earlier) {
            return filesHaveEqualContents(earlier, candidate);
        });
        if (duplicate) {
            ++dropped;
            continue;
        }
        sameKey.push_back(candidate);
        kept.push_back(candidate);
    }
    if (dropped > 0)
        postStatus("Пропущено " + std::to_string(dropped) + " дубль-копий (одинаковые файлы)", status);
    return kept;
}

std::uint64_t fileFingerprint(const fs::path& file, std::uint64_t size)
{
    FileHandle handle = openForReading(file);
    if (!handle)
        return randomValue();
    // Drawn once per process, so fingerprints must not be stored and compared in a later run.
    static const std::uint64_t seed = randomValue();
    Hasher hasher(seed);
    std::vector<unsigned char> block(kFingerprintBlockBytes);
    // fread fills the block before feed runs, and after a short read only the bytes obtained are
    // hashed.
    hasher.feed(block.data(), std::fread(block.data(), 1, block.size(), handle.get()));
    // For a file of 60 MiB the second block starts at byte 61865984, 59 MiB in. Differences in
    // between go unseen, hence the full comparison in removeDuplicateFiles.
    if (size > 2 * kFingerprintBlockBytes) {
        const auto tail = static_cast<long>(size - kFingerprintBlockBytes);
        if (std::fseek(handle.get(), tail, SEEK_SET) == 0)
            hasher.feed(block.data(), std::fread(block.data(), 1, block.size(), handle.get()));
    }
    return hasher.value();
}

bool filesHaveEqualContents(const fs::path& first, const fs::path& second)
{
    FileHandle a = openForReading(first);
    FileHandle b = openForReading(second);
    // Unreadable counts as different, so a file is never dropped on a guess.
    if (!a || !b)
        return false;
    std::vector<unsigned char> blockA(kFingerprintBlockBytes);
    std::vector<unsigned char> blockB(kFingerprintBlockBytes);
    while (true) {
        const std::size_t readA = std::fread(blockA.data(), 1, blockA.size(), a.get());
        const std::size_t readB = std::fread(blockB.data(), 1, blockB.size(), b.get());
        if (readA != readB || std::memcmp(blockA.data(), blockB.data(), readA) != 0)
            return false;
        // A short block means end of file or a read error, and ferror tells them apart. Files of
        // exactly 2 MiB end on a third round that reads 0 bytes from each.
        if (readA < blockA.size())
            return std::ferror(a.get()) == 0 && std::ferror(b.get()) == 0;
    }
}

} // namespace quor::dicom::DicomLoader
