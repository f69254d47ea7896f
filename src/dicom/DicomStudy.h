// SPDX-License-Identifier: LicenseRef-Quor
// One study of the patient/study/series tree.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dicom/DicomSeries.h"

namespace quor::dicom {

/// A study of the DICOM tree, identified by `id` (the key the loader grouped
/// by). Shared by reference count (`DicomStudyPtr`); owns its series. The loader
/// makes it with both library fields absent; the study library sets them. The
/// mutable fields are changed only on the main thread.
class DicomStudy {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    DicomStudy(std::string id, std::string description, std::string date, std::vector<DicomSeriesPtr> series = {},
               std::optional<std::filesystem::path> libraryFolder = std::nullopt,
               std::optional<TimePoint> lastOpenedAt = std::nullopt)
        : m_id(std::move(id)), m_description(std::move(description)), m_date(std::move(date)),
          m_series(std::move(series)), m_libraryFolder(std::move(libraryFolder)), m_lastOpenedAt(lastOpenedAt)
    {
    }

    const std::string& id() const { return m_id; }
    const std::string& description() const { return m_description; }
    /// The study date as stored in its DICOM files (normally YYYYMMDD).
    const std::string& date() const { return m_date; }

    const std::vector<DicomSeriesPtr>& series() const { return m_series; }
    void setSeries(std::vector<DicomSeriesPtr> series) { m_series = std::move(series); }

    /// The study's folder in the study library once it has been copied there.
    const std::optional<std::filesystem::path>& libraryFolder() const { return m_libraryFolder; }
    void setLibraryFolder(std::optional<std::filesystem::path> folder) { m_libraryFolder = std::move(folder); }

    /// When the user last opened the study.
    const std::optional<TimePoint>& lastOpenedAt() const { return m_lastOpenedAt; }
    void setLastOpenedAt(std::optional<TimePoint> time) { m_lastOpenedAt = time; }

    /// The sentence about files of this study that could not be read when it was
    /// scanned from where the user opened it; empty when all were read. The study
    /// is short by them wherever it is opened from later.
    const std::string& readWarning() const { return m_readWarning; }
    void setReadWarning(std::string text) { m_readWarning = std::move(text); }

private:
    std::string m_id;
    std::string m_description;
    std::string m_date;
    std::vector<DicomSeriesPtr> m_series;
    std::optional<std::filesystem::path> m_libraryFolder;
    std::optional<TimePoint> m_lastOpenedAt;
    std::string m_readWarning;
};

using DicomStudyPtr = std::shared_ptr<DicomStudy>;

} // namespace quor::dicom
