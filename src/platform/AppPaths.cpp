// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/AppPaths.h"

#include "core/MappedFile.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace quor::platform::AppPaths {

namespace fs = std::filesystem;

namespace {

// An absolute path from the environment, or nothing (relative values are ignored,
// as the XDG specification demands).
std::optional<fs::path> absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the caller moves on to its next fallback.
    if (!value || !*value)
        return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<fs::path> homeFolder()
{
    return absoluteFromEnvironment("HOME");
}

// Tries the variable first, then the home folder, then the temporary folder, so the caller gets a
// path to look in even without a home.
fs::path configFolder()
{
    if (auto config = absoluteFromEnvironment("XDG_CONFIG_HOME"))
        return *config;
    if (auto home = homeFolder())
        return *home / ".config";
    return fs::temp_directory_path();
}

// The user-dirs.dirs file holds a dozen short lines; anything far larger (or a
// pipe or device in its place) is not read.
constexpr std::uintmax_t kUserDirsMaxBytes = 64 * 1024;

// Reads XDG_DOCUMENTS_DIR="$HOME/Dokumente" from user-dirs.dirs.
std::optional<fs::path> documentsFromUserDirsFile()
{
    const fs::path file = configFolder() / "user-dirs.dirs";
    std::error_code ec;
    // The type is checked before the size, so a pipe or device is turned away unopened. A missing
    // file also ends here, and the caller falls back to the home folder.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kUserDirsMaxBytes || ec)
        return std::nullopt;
    auto bytes = core::MappedFile::readWhole(file);
    // The size is checked again on the bytes read, because the file may have grown since the first
    // check.
    if (!bytes || bytes->size() > kUserDirsMaxBytes)
        return std::nullopt;
    return documentsFromUserDirs(bytes->view(), homeFolder());
}

} // namespace

std::optional<fs::path> documentsFromUserDirs(std::string_view text, const std::optional<fs::path>& home)
{
    const std::string_view key = "XDG_DOCUMENTS_DIR=";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The rest of the text is cut off before the line is examined, so every `continue` below
        // moves on. A last line without a newline leaves the text empty and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        std::string_view value = line.substr(key.size());
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string expanded(value);
        // With home "/home/u", the value "$HOME/Dokumente" loses its first 5 characters and
        // becomes "/home/u/Dokumente". Without a home the search stops here, and later lines are
        // not tried.
        if (value.starts_with("$HOME")) {
            if (!home)
                return std::nullopt;
            expanded = home->string() + std::string(value.substr(5));
        }
        // System calls end a path at the first NUL, so such a value would name a different,
        // shorter path.
        if (expanded.find('\0') != std::string::npos)
            continue;
        fs::path path(expanded);
        if (path.is_absolute())
            return path;
    }
    return std::nullopt;
}

fs::path documentsFolder()
{
    if (auto documents = documentsFromUserDirsFile())
        return *documents;
    if (auto home = homeFolder())
        return *home / "Documents";
    return fs::temp_directory_path() / "Documents";
}

fs::path studyLibraryFolder()
{
    return documentsFolder() / "quorviewer";
}

fs::path applicationSupportFolder()
{
    if (auto data = absoluteFromEnvironment("XDG_DATA_HOME"))
        return *data / kAppIdentifier;
    if (auto home = homeFolder())
        return *home / ".local" / "share" / kAppIdentifier;
    return fs::temp_directory_path() / kAppIdentifier;
}

// Unlike applicationSupportFolder, this returns the shared cache folder without the program's own
// name, which importsFolder adds.
fs::path cachesFolder()
{
    if (auto cache = absoluteFromEnvironment("XDG_CACHE_HOME"))
        return *cache;
    if (auto home = homeFolder())
        return *home / ".cache";
    return fs::temp_directory_path();
}

fs::path importsFolder()
{
    return cachesFolder() / kAppIdentifier / "imports";
}

} // namespace quor::platform::AppPaths
