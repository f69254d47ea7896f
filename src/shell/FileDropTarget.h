// SPDX-License-Identifier: LicenseRef-Quor
// A mode screen that takes the files dropped on the window while it is shown.
#pragma once

#include <filesystem>
#include <vector>

namespace quor::shell {

/// Implemented by an overlay screen whose own files would be misread by the CT and
/// scan libraries: the X-ray mode takes dropped films into the card it shows instead
/// of the CT library opening each as a one-slice study. Main thread only.
class FileDropTarget {
public:
    virtual ~FileDropTarget() = default;
    /// Whether the screen took the items (dropped, or opened from outside, in their
    /// order); false leaves them to the window's own routing.
    virtual bool takeDroppedFiles(const std::vector<std::filesystem::path>& items) = 0;

protected:
    FileDropTarget() = default;
    FileDropTarget(const FileDropTarget&) = default;
    FileDropTarget& operator=(const FileDropTarget&) = default;
};

} // namespace quor::shell
