// SPDX-License-Identifier: LicenseRef-Quor
// The extractors' name for the Russian descriptions of file-system failures, which live in
// platform beside the export writer that needs them too.
#pragma once

#include "platform/FileErrorText.h"

namespace quor::archive {

using platform::describeFileError;

} // namespace quor::archive
