// SPDX-License-Identifier: LicenseRef-Quor
// Reads and sets the desktop's default opener of DICOM files and archives.
#pragma once

#include "library/CommandRunner.h"
#include "library/DefaultFileKind.h"
#include "library/DefaultHandlerError.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace quor::library {

/// Who opens a file kind by default.
struct DefaultHandlerState {
    bool isQuor = false;                    ///< Quor is the default opener
    std::optional<std::string> handlerName; ///< the opener's display name; none when nothing opens the kind

    bool operator==(const DefaultHandlerState&) const = default;
};

/// The freedesktop way of default openers: Quor is described by the desktop
/// entry "quor.desktop" in the user's applications folder, and `xdg-mime`
/// (run with an argument list, never a shell) reads and sets the default per
/// MIME type. Failures of the tool are written to the "tools" log.
/// Copies of Quor installed elsewhere share the desktop id, so they count as Quor.
/// The object holds no state beyond its environment; use it from one thread at a time.
class DefaultFileHandling {
public:
    static constexpr const char* desktopId = "quor.desktop";

    struct Environment {
        CommandRunner run;
        /// Where desktop entries are looked up, most important first; the first
        /// is the user's own folder, into which quor.desktop is written.
        std::vector<std::filesystem::path> applicationFolders;
        /// The program the desktop entry starts.
        std::filesystem::path executable;
    };

    /// The real environment: runCommand, the XDG applications folders and this program.
    static Environment systemEnvironment();

    explicit DefaultFileHandling(Environment environment);

    /// Never fails: a tool that cannot run or names nothing gives `isQuor` false
    /// and no name.
    DefaultHandlerState currentHandler(DefaultFileKind kind) const;

    /// Writes quor.desktop when missing or out of date, then makes it the default
    /// for every MIME type of the kind. Blocks while xdg-mime runs (at most a few
    /// seconds); see `makeDefaultHandlerAsync` for the main thread.
    std::expected<void, DefaultHandlerError> makeDefaultHandler(DefaultFileKind kind) const;

    /// Runs `makeDefaultHandler` on a worker thread with the system environment and
    /// calls `done` on `context`'s thread (normally the main thread) with the result.
    static void makeDefaultHandlerAsync(DefaultFileKind kind, QObject* context,
                                        std::function<void(std::expected<void, DefaultHandlerError>)> done);

    /// The text of quor.desktop for `executable`.
    static std::string desktopEntryText(const std::filesystem::path& executable);

private:
    std::optional<std::string> displayName(const std::string& id) const;
    std::expected<void, DefaultHandlerError> writeDesktopEntry() const;

    Environment m_environment;
};

} // namespace quor::library
