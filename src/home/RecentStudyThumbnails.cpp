// SPDX-License-Identifier: LicenseRef-Quor
#include "home/RecentStudyThumbnails.h"

#include "core/MappedFile.h"
#include "desktop/BackgroundTask.h"
#include "dicom/DicomParser.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <system_error>
#include <vector>

namespace quor::home {

// Finds, decodes and caches one grey picture per study and series. A request is answered from the
// cache at once, or its file path is picked on the calling thread and a background task reads and
// renders it. The result then comes back through a callback that fills the cache before it tells
// the caller. The static helpers hold no state, which lets the background task use them without
// touching the cache.
RecentStudyThumbnails& RecentStudyThumbnails::shared()
{
    // Allocated once and never deleted, so no destructor runs for it at program exit.
    static auto* instance = new RecentStudyThumbnails;
    return *instance;
}

RecentStudyThumbnails::RecentStudyThumbnails(QObject* parent) : QObject(parent) {}

std::string RecentStudyThumbnails::key(const std::string& studyID, const std::string& seriesID)
{
    return studyID + "|" + seriesID;
}

// An empty optional means the pair has no stored answer; an optional holding a null QImage means
// it was tried and gave no picture. Callers must keep the two apart.
std::optional<QImage> RecentStudyThumbnails::cached(const std::string& studyID, const std::string& seriesID) const
{
    const auto it = m_cache.find(key(studyID, seriesID));
    if (it == m_cache.end())
        return std::nullopt;
    return it->second;
}

void RecentStudyThumbnails::image(const dicom::DicomStudyPtr& study, const std::string& seriesID, QObject* context,
                                  std::function<void(QImage)> done)
{
    const std::string cacheKey = key(study->id(), seriesID);
    if (const auto it = m_cache.find(cacheKey); it != m_cache.end()) {
        done(it->second);
        return;
    }
    // Stays empty when no series has the id or the matching one has no files; loadThumbnail then
    // turns to the library folder.
    std::optional<std::filesystem::path> file;
    for (const auto& series : study->series())
        if (series->id() == seriesID) {
            file = middleFileURL(*series);
            break;
        }
    const std::optional<std::filesystem::path> folder = study->libraryFolder();
    QPointer<QObject> guard(context);
    // A null guard alone is ambiguous: either no context was given or it has since been destroyed.
    // This flag tells them apart, so a call without a context still gets its answer.
    const bool hasContext = context != nullptr;
    // The work captures only copied paths, so the study tree is not read from the background
    // thread.
    desktop::runInBackground(
        "recent thumbnail", this,
        [file, folder] {
            const std::optional<core::GrayImage> grey = loadThumbnail(file, folder);
            if (!grey || grey->isEmpty())
                return QImage();
            const QImage view(grey->bytes().data(), grey->width(), grey->height(), grey->bytesPerRow(),
                              QImage::Format_Grayscale8);
            // The view only borrows the pixels of grey, which is freed when this function returns,
            // so the image must own a deep copy.
            return view.copy();
        },
        [this, guard, hasContext, cacheKey, done = std::move(done)](desktop::BackgroundResult<QImage> thumbnail) {
            // A thumbnail that failed shows the placeholder and is not remembered: the next
            // look tries again.
            if (thumbnail)
                m_cache[cacheKey] = *thumbnail;
            if (!hasContext || guard)
                done(thumbnail.value_or(QImage()));
        });
}

std::optional<std::filesystem::path> RecentStudyThumbnails::middleFileURL(const dicom::DicomSeries& series)
{
    const auto& files = series.files();
    if (files.empty())
        return std::nullopt;
    return files[files.size() / 2]->url();
}

// Directory order is unspecified, hence the sort: the same folder contents give the same sample.
// With 5 files the index is 2, the third by name; with 4 it is also 2.
std::optional<std::filesystem::path> RecentStudyThumbnails::folderSampleFile(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || name == "study.json")
            continue;
        std::error_code statusError;
        // is_regular_file follows links, so a link to a regular file passes it and needs the
        // separate symlink test.
        if (!it->is_regular_file(statusError) || statusError || it->is_symlink(statusError))
            continue;
        files.push_back(it->path());
    }
    if (files.empty())
        return std::nullopt;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    return files[files.size() / 2];
}

std::optional<core::GrayImage> RecentStudyThumbnails::decodeThumbnail(const std::filesystem::path& file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // Checked before reading, so an oversized file is never loaded into memory; a file of exactly
    // maxFileBytes still passes.
    if (error || size > maxFileBytes)
        return std::nullopt;
    auto bytes = core::MappedFile::readWhole(file);
    if (!bytes)
        return std::nullopt;
    auto parsed = dicom::DicomParser::parse(*bytes, file, dicom::DicomParser::isAppTemporaryLocation(file));
    if (!parsed)
        return std::nullopt;
    const auto window = volume::SliceRenderer::defaultWindow(**parsed);
    return volume::SliceRenderer::render(**parsed, window.center, window.width);
}

std::optional<core::GrayImage> RecentStudyThumbnails::loadThumbnail(const std::optional<std::filesystem::path>& file,
                                                                    const std::optional<std::filesystem::path>& folder)
{
    // A given file that fails to decode ends the attempt; the folder is no fallback for it.
    if (file)
        return decodeThumbnail(*file);
    if (!folder)
        return std::nullopt;
    const auto sample = folderSampleFile(*folder);
    if (!sample)
        return std::nullopt;
    return decodeThumbnail(*sample);
}

} // namespace quor::home
