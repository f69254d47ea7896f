// SPDX-License-Identifier: LicenseRef-Quor
// A work folder of the DICOM loader that is removed once nothing needs it.
#pragma once

#include <filesystem>
#include <memory>

namespace quor::dicom {

/// One folder into which the loader expands an archive or converts a vendor
/// volume: a fresh UUID-named folder below a work root (normally this running
/// copy's imports folder). The folder is created by whoever fills it; the object
/// removes it, with everything inside, when the last holder lets it go. The
/// loader makes every parsed file from the folder hold it (through its pixel
/// buffer), so the folder lives exactly as long as a file of the returned tree
/// may still be read or copied by its path, and repeated opens of the same
/// source cannot fill the disk. Held by `std::shared_ptr`; thread-safe.
class WorkFolder {
public:
    /// A new, not yet existing folder below `root`.
    static std::shared_ptr<WorkFolder> create(const std::filesystem::path& root);

    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit WorkFolder(std::filesystem::path path) : m_path(std::move(path)) {}

    std::filesystem::path m_path;
};

using WorkFolderPtr = std::shared_ptr<WorkFolder>;

} // namespace quor::dicom
