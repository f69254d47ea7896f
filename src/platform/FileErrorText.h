// SPDX-License-Identifier: LicenseRef-Quor
// Short Russian descriptions of file-system failures for the sentences the user reads.
#pragma once

#include <string>
#include <system_error>

namespace quor::platform {

/// A short lower-case Russian phrase for a file-system error ("на диске не хватает
/// места"), for use inside a longer sentence; unknown errors name their code.
std::string describeFileError(std::error_code error);

} // namespace quor::platform
