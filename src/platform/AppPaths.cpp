// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/AppPaths.h"

#include <cstdlib>
#include <fstream>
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

fs::path configFolder()
{
    if (auto config = absoluteFromEnvironment("XDG_CONFIG_HOME"))
        return *config;
    if (auto home = homeFolder())
        return *home / ".config";
    return fs::temp_directory_path();
}

// Reads XDG_DOCUMENTS_DIR="$HOME/Dokumente" from user-dirs.dirs.
std::optional<fs::path> documentsFromUserDirs()
{
    std::ifstream file(configFolder() / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            auto home = homeFolder();
            if (!home)
                return std::nullopt;
            value = home->string() + value.substr(5);
        }
        fs::path path(value);
        if (path.is_absolute())
            return path;
    }
    return std::nullopt;
}

} // namespace

fs::path documentsFolder()
{
    if (auto documents = documentsFromUserDirs())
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
