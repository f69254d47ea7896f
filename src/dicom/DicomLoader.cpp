// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomLoader.h"

#include "core/MappedFile.h"
#include "core/Parallel.h"
#include "dicom/DicomParser.h"
#include "platform/ImportsFolder.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

namespace quor::dicom {

namespace fs = std::filesystem;

namespace {

/// Files at least this large are first asked for their preamble, so that a large
/// file that is not DICOM is never read whole.
constexpr std::uintmax_t kPreambleCheckBytes = 1'048'576;
/// Files of the program's own folders at least this large are mapped rather than
/// read: their pixels then stay in the page cache instead of owned memory.
constexpr std::uintmax_t kMapBytes = 67'108'864;

bool mayBeDicom(const fs::path& url)
{
    std::FILE* file = std::fopen(url.c_str(), "rb");
    if (!file)
        return true; // the read that follows reports why
    char prefix[132];
    const std::size_t count = std::fread(prefix, 1, sizeof prefix, file);
    std::fclose(file);
    return count == sizeof prefix && std::string_view(prefix + 128, 4) == "DICM";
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

std::expected<DicomFilePtr, DicomError> parseFile(const fs::path& url)
{
    const bool programOwned = DicomParser::isAppTemporaryLocation(url);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(url, error);
    if (error)
        return std::unexpected(DicomError::readFailed(url, error));
    if (size >= kPreambleCheckBytes && !mayBeDicom(url))
        return std::unexpected(DicomError::notADicomFile(url));
    // Mapping pays off only for the program's own large files; the others are read
    // into owned memory. Either way the pixel bytes may point into what was read.
    std::shared_ptr<const core::MappedFile> mapping;
    const auto bytes = [&]() -> std::expected<core::ByteBuffer, std::error_code> {
        if (!programOwned || size < kMapBytes)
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
    // Pixels that share the file's bytes keep all of them alive; when the rest of
    // the file is the larger part (large private data, an embedded document), the
    // pixels are copied out so that only they are kept.
    const DicomFile& file = **parsed;
    if (!file.pixelData().sharesStorageWith(*bytes) || file.pixelData().size() >= bytes->size() / 2)
        return parsed;
    return std::make_shared<const DicomFile>(url, file.metadata(), core::ByteBuffer::copyOf(file.pixelData().bytes()),
                                             file.encapsulatedFrames(), file.isCompressed(), file.transferSyntax());
}

std::int64_t chunkSize(std::int64_t candidates, std::int64_t processors)
{
    const std::int64_t quotient = candidates / (2 * std::max<std::int64_t>(processors, 1));
    return std::max<std::int64_t>(quotient, 8);
}

std::vector<std::span<const fs::path>> chunked(std::span<const fs::path> list, std::int64_t size)
{
    std::vector<std::span<const fs::path>> chunks;
    if (list.empty())
        return chunks;
    const std::size_t step = size < 1 ? list.size() : static_cast<std::size_t>(size);
    for (std::size_t start = 0; start < list.size(); start += step)
        chunks.push_back(list.subspan(start, std::min(step, list.size() - start)));
    return chunks;
}

DicomLoadResult load(const fs::path& source, const LoadCallbacks& callbacks, const fs::path& workRoot,
                     std::span<const VolumeConverter> converters)
{
    const StatusSink status{callbacks.status, callbacks.executor};
    postStatus("Сканирую папку…", status);
    CollectedFiles collected =
        gatherFiles(source, status, workRoot.empty() ? platform::ImportsFolder::current() : workRoot, converters);

    DicomLoadResult result;
    const std::vector<fs::path>& candidates = collected.candidates;
    const auto total = static_cast<std::int64_t>(candidates.size());
    result.fileCount = total;
    result.notes = std::move(collected.notes);

    std::vector<DicomFilePtr> parsed;
    parsed.reserve(candidates.size());
    const std::int64_t size = chunkSize(total, tbb::this_task_arena::max_concurrency());
    std::int64_t done = 0;
    for (const auto chunk : chunked(candidates, size)) {
        // One chunk in flight at a time; within it every worker reads one file at
        // a time, so transient memory stays near one file per worker.
        std::vector<std::optional<std::expected<DicomFilePtr, DicomError>>> outcomes(chunk.size());
        core::parallelFor(0, chunk.size(), [&](std::size_t i) { outcomes[i] = parseFile(chunk[i]); });
        // Collected in candidate order, so the same folder always gives the same
        // tree (the first of two equal SOP instances is the first in the walk).
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            auto& outcome = *outcomes[i];
            if (outcome)
                parsed.push_back(std::move(*outcome));
            else
                result.failures.push_back({chunk[i], std::move(outcome.error())});
        }
        done += static_cast<std::int64_t>(chunk.size());
        postProgress(callbacks, done, total);
    }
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
                                                   const std::vector<std::string>& notes)
{
    if (!notes.empty())
        return notes.front();
    const auto reason = DicomLoader::dominantFailureReason(failures);
    if (!reason)
        return std::nullopt;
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
