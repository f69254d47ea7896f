// SPDX-License-Identifier: LicenseRef-Quor
// One series of the patient/study/series tree.
#pragma once

#include "dicom/DicomFileList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quor::dicom {

/// A series of the DICOM tree, identified by `id` (the key the loader grouped
/// by). Shared by reference count (`DicomSeriesPtr`). The fixed fields never
/// change. `files()` hands out an immutable snapshot, so any thread may read a
/// series' files while another gives it new ones; `stubSliceCount` is atomic.
class DicomSeries {
public:
    DicomSeries(std::string id, std::string description, std::string modality, std::int64_t seriesNumber,
                std::vector<DicomFilePtr> files = {}, std::int64_t stubSliceCount = 0)
        : m_id(std::move(id)), m_description(std::move(description)), m_modality(std::move(modality)),
          m_seriesNumber(seriesNumber), m_files(std::move(files)), m_stubSliceCount(stubSliceCount)
    {
    }

    const std::string& id() const { return m_id; }
    const std::string& description() const { return m_description; }
    const std::string& modality() const { return m_modality; }
    std::int64_t seriesNumber() const { return m_seriesNumber; }

    /// The slices in display order, as a snapshot that later `setFiles` calls
    /// leave unchanged. Thread-safe.
    DicomFileList files() const
    {
        const std::lock_guard lock(m_filesMutex);
        return m_files;
    }
    /// Gives the series new slices. Thread-safe; snapshots taken before keep the old list.
    void setFiles(std::vector<DicomFilePtr> files)
    {
        DicomFileList list(std::move(files));
        const std::lock_guard lock(m_filesMutex);
        std::swap(m_files, list);
    } // the old list is let go outside the lock

    /// Slice count of a series known from the study library's manifest whose
    /// files are not loaded yet.
    std::int64_t stubSliceCount() const { return m_stubSliceCount; }
    void setStubSliceCount(std::int64_t count) { m_stubSliceCount = count; }

    /// The number of files when any are loaded, otherwise `stubSliceCount`.
    std::int64_t sliceCount() const
    {
        const DicomFileList list = files();
        return list.empty() ? m_stubSliceCount.load() : static_cast<std::int64_t>(list.size());
    }

private:
    std::string m_id;
    std::string m_description;
    std::string m_modality;
    std::int64_t m_seriesNumber = 0;
    mutable std::mutex m_filesMutex;
    DicomFileList m_files;
    std::atomic<std::int64_t> m_stubSliceCount = 0;
};

using DicomSeriesPtr = std::shared_ptr<DicomSeries>;

} // namespace quor::dicom
