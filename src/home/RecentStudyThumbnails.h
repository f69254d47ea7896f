// SPDX-License-Identifier: LicenseRef-Quor
// Grey thumbnails of recent studies, decoded off the main thread and cached for the run.
#pragma once

#include "core/GrayImage.h"
#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quor::home {

/// One grey image per (study, series) pair, decoded at most once per run: the
/// middle file of the series, or for a study whose files are not loaded one file
/// of its library folder. Every failure is an answer without an image, which is
/// remembered too. The cache is main-thread only; reading and decoding run on
/// the global thread pool.
class RecentStudyThumbnails : public QObject {
    Q_OBJECT
public:
    /// Files above this many bytes are never read.
    static constexpr std::uintmax_t maxFileBytes = 25'165'824;

    static RecentStudyThumbnails& shared();
    explicit RecentStudyThumbnails(QObject* parent = nullptr);

    /// Calls `done` on the main thread with the image (null when there is none):
    /// at once from the cache, else after a load. `done` is dropped when a given
    /// `context` is destroyed first; the load still fills the cache.
    void image(const dicom::DicomStudyPtr& study, const std::string& seriesID, QObject* context,
               std::function<void(QImage)> done);

    /// The cached answer, if the pair was tried (a null image is a remembered failure).
    std::optional<QImage> cached(const std::string& studyID, const std::string& seriesID) const;

    static std::string key(const std::string& studyID, const std::string& seriesID);
    /// The file at index count / 2 of the loaded files; nothing without files.
    static std::optional<std::filesystem::path> middleFileURL(const dicom::DicomSeries& series);
    /// The middle (by name, plain byte order) regular file among the folder's
    /// direct, non-hidden entries other than "study.json".
    static std::optional<std::filesystem::path> folderSampleFile(const std::filesystem::path& folder);
    /// The file's first frame under its default window; nothing for a file that
    /// is too large, unreadable, not DICOM or not renderable. Any thread.
    static std::optional<core::GrayImage> decodeThumbnail(const std::filesystem::path& file);
    /// The file when given (the folder is then not consulted), else a sample of the folder.
    static std::optional<core::GrayImage> loadThumbnail(const std::optional<std::filesystem::path>& file,
                                                        const std::optional<std::filesystem::path>& folder);

private:
    std::map<std::string, QImage> m_cache;
};

} // namespace quor::home
