// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayStagingFolder.h"

namespace quor::xray {

// Wraps `platform::StagingFolder` so that creation and clean-up both pass the same `stagingRule`:
// folders made by `make` carry the prefix that `removeAbandoned` looks for. Platform errors leave
// `make` as library errors through `fileSystemError`.
std::expected<XRayStagingFolder, XRayLibraryError> XRayStagingFolder::make(const std::filesystem::path& parent)
{
    auto folder = platform::StagingFolder::make(parent, stagingRule);
    if (!folder)
        return std::unexpected(fileSystemError(folder.error()));
    return XRayStagingFolder(std::move(*folder));
}

int XRayStagingFolder::moveItem(const std::filesystem::path& target) const
{
    return m_folder.moveOut("item", target).value();
}

void XRayStagingFolder::removeAbandoned(const std::filesystem::path& folder)
{
    platform::StagingFolder::removeAbandoned(folder, stagingRule);
}

} // namespace quor::xray
