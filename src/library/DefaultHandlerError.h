// SPDX-License-Identifier: LicenseRef-Quor
// Why Quor could not be made the default opener of a file kind.
#pragma once

#include <filesystem>
#include <string>

namespace quor::library {

/// Failure of `DefaultFileHandling::makeDefaultHandler`, with the sentence shown
/// in the settings.
struct DefaultHandlerError {
    enum class Kind {
        toolMissing,        ///< xdg-mime could not be started
        toolFailed,         ///< xdg-mime ran but did not succeed (`exitCode`, -1 when killed)
        desktopEntryFailed, ///< the quor.desktop entry could not be written into `folder`
    };
    Kind kind;
    int exitCode = -1;
    std::filesystem::path folder;

    std::string message() const;
    bool operator==(const DefaultHandlerError&) const = default;
};

} // namespace quor::library
