// SPDX-License-Identifier: LicenseRef-Quor
// Runs a permission check without root's power to open any file.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quor::test {

/// Runs `check` in a forked child process that has dropped the capabilities that
/// let root read, write and search files whatever their permission bits
/// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), so a test of "no read
/// permission" checks the same thing as root (CI) as it does for a user.
/// `check` returns its failures as text, empty when it passed. Returns that text,
/// or nothing when the child could not be started or the capabilities not
/// dropped (the caller skips then). The child must not use GoogleTest macros.
std::optional<std::string> runWithoutFileAccess(const std::function<std::string()>& check);

} // namespace quor::test
