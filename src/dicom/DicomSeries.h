// SPDX-License-Identifier: LicenseRef-Quor
// One series of the patient/study/series tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomFile.h"

namespace quor::dicom {

/// A series of the DICOM tree, identified by `id` (the key the loader grouped
/// by). Shared by reference count (`DicomSeriesPtr`). The fixed fields never
/// change; `files` and `stubSliceCount` are changed only on the main thread, which
/// the readers on other threads must respect (they take a copy of `files`).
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

    /// The slices in display order.
    const std::vector<DicomFilePtr>& files() const { return m_files; }
    void setFiles(std::vector<DicomFilePtr> files) { m_files = std::move(files); }

    /// Slice count of a series known from the study library's manifest whose
    /// files are not loaded yet.
    std::int64_t stubSliceCount() const { return m_stubSliceCount; }
    void setStubSliceCount(std::int64_t count) { m_stubSliceCount = count; }

    /// The number of files when any are loaded, otherwise `stubSliceCount`.
    std::int64_t sliceCount() const
    {
        return m_files.empty() ? m_stubSliceCount : static_cast<std::int64_t>(m_files.size());
    }

private:
    std::string m_id;
    std::string m_description;
    std::string m_modality;
    std::int64_t m_seriesNumber = 0;
    std::vector<DicomFilePtr> m_files;
    std::int64_t m_stubSliceCount = 0;
};

using DicomSeriesPtr = std::shared_ptr<DicomSeries>;

} // namespace quor::dicom
