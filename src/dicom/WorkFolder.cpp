// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/WorkFolder.h"

#include "core/Uuid.h"

#include <system_error>

namespace quor::dicom {

std::shared_ptr<WorkFolder> WorkFolder::create(const std::filesystem::path& root)
{
    return std::shared_ptr<WorkFolder>(new WorkFolder(root / core::Uuid::random().toString()));
}

WorkFolder::~WorkFolder()
{
    // A folder that cannot be removed now is left to the start-up clean-up of
    // the imports folder.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace quor::dicom
