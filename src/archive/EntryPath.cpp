// SPDX-License-Identifier: LicenseRef-Quor
#include "archive/EntryPath.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quor::archive::EntryPath {

namespace {

// Byte length of the UTF-8 sequence that starts with `lead` (1 for stray bytes), so
// that "second character" means a character, not a byte.
std::size_t sequenceLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool secondCharacterIsColon(std::string_view name)
{
    if (name.empty())
        return false;
    const std::size_t second = sequenceLength(static_cast<unsigned char>(name.front()));
    return second < name.size() && name[second] == ':';
}

// True when `component` ("~" or "~name") names a home folder, which would turn the
// path into an absolute one.
bool namesHomeFolder(std::string_view component)
{
    if (component == "~")
        return true;
    const std::string user(component.substr(1));
    if (user.find('\0') != std::string::npos)
        return false;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    return ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found;
}

// Only a whole ".." component climbs out; "..IM2.dcm" is an ordinary file name.
bool isUnsafeStandardized(std::string_view path)
{
    return path.empty() || path.front() == '/' || path == ".." || path.starts_with("../");
}

// A NUL cuts the name short once it is handed to the system ("a/..\0/x" would
// reach mkdirat as ".."), so no name that holds one is ever written.
bool holdsNul(std::string_view name)
{
    return name.find('\0') != std::string_view::npos;
}

} // namespace

std::string standardize(std::string_view path)
{
    std::vector<std::string_view> components;
    bool absolute = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") {
            first = false;
            continue;
        }
        if (first && component.front() == '~' && namesHomeFolder(component)) {
            // The home folder itself is never written into; its exact place does not
            // matter, only that the result is absolute.
            absolute = true;
            components.push_back("home");
            first = false;
            continue;
        }
        first = false;
        if (component == ".." && !components.empty() && components.back() != "..") {
            components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            result += '/';
        result += components[i];
    }
    return result;
}

std::optional<std::string> safeZipPath(std::string_view name)
{
    if (name.empty() || holdsNul(name) || name.front() == '/' || name.front() == '\\' || secondCharacterIsColon(name))
        return std::nullopt;
    std::string standardized = standardize(name);
    if (isUnsafeStandardized(standardized))
        return std::nullopt;
    return standardized;
}

std::optional<std::string> safeRelativePath(std::string_view name)
{
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.empty() || holdsNul(slashed) || slashed.front() == '/' || secondCharacterIsColon(slashed))
        return std::nullopt;
    std::string standardized = standardize(slashed);
    if (isUnsafeStandardized(standardized))
        return std::nullopt;
    return standardized;
}

bool namesDestinationFolder(std::string_view name, bool backslashSeparates)
{
    std::string slashed(name);
    if (backslashSeparates)
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.empty() || holdsNul(slashed) || slashed.front() == '/' || slashed.front() == '\\'
        || secondCharacterIsColon(slashed))
        return false;
    return standardize(slashed).empty();
}

} // namespace quor::archive::EntryPath
