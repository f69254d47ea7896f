// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FileUrl.h"

namespace quor::library {

namespace fs = std::filesystem;

namespace {

// Converts between paths and file URLs byte by byte, whatever the text encoding. Writing escapes
// the bytes isUnreserved refuses; reading checks scheme and host first, then undoes the escapes,
// so an absolute path comes back unchanged.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// Gives 0 to 15, or -1 for a character that is no hex digit; the caller tests for -1 before
// combining digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string fileUrlFromPath(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : (ec ? path : absolute).native()) {
        // Where char is signed, a byte above 0x7F would be negative and index outside hex; as
        // unsigned, 0xD0 gives "%D0".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            url.push_back(ch);
            continue;
        }
        url.push_back('%');
        url.push_back(hex[c >> 4]);
        url.push_back(hex[c & 0x0F]);
    }
    return url;
}

std::optional<fs::path> pathFromFileUrl(std::string_view url)
{
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() || url.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    url.remove_prefix(scheme.size());
    if (url.substr(0, 9) == "localhost")
        url.remove_prefix(9);
    if (url.empty() || url.front() != '/')
        return std::nullopt;
    std::string path;
    path.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            path.push_back(url[i]);
            continue;
        }
        // Both digits must exist: in "/a%4" the escape is at 2 and the size is 4, so 4 >= 4
        // refuses it.
        if (i + 2 >= url.size())
            return std::nullopt;
        const int high = hexDigit(url[i + 1]);
        const int low = hexDigit(url[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // "%00" decodes to a NUL, which would end the path early in any C call.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return fs::path(path);
}

} // namespace quor::library
