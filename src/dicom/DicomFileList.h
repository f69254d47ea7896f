// SPDX-License-Identifier: LicenseRef-Quor
// An immutable, shared list of the files of a series.
#pragma once

#include "dicom/DicomFile.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quor::dicom {

/// A snapshot of a series' files: an immutable list shared by reference count, so
/// copying it is cheap and any thread may read it while the series is given new files.
/// Reads like a const `std::vector<DicomFilePtr>`.
class DicomFileList {
public:
    using const_iterator = std::vector<DicomFilePtr>::const_iterator;

    DicomFileList() : m_files(emptyList()) {}
    explicit DicomFileList(std::vector<DicomFilePtr> files)
        : m_files(std::make_shared<const std::vector<DicomFilePtr>>(std::move(files)))
    {
    }

    const std::vector<DicomFilePtr>& vector() const { return *m_files; }
    operator const std::vector<DicomFilePtr>&() const { return *m_files; }

    const_iterator begin() const { return m_files->begin(); }
    const_iterator end() const { return m_files->end(); }
    std::size_t size() const { return m_files->size(); }
    bool empty() const { return m_files->empty(); }
    const DicomFilePtr& front() const { return m_files->front(); }
    const DicomFilePtr& back() const { return m_files->back(); }
    const DicomFilePtr& operator[](std::size_t index) const { return (*m_files)[index]; }

private:
    static const std::shared_ptr<const std::vector<DicomFilePtr>>& emptyList()
    {
        static const auto list = std::make_shared<const std::vector<DicomFilePtr>>();
        return list;
    }

    std::shared_ptr<const std::vector<DicomFilePtr>> m_files;
};

} // namespace quor::dicom
