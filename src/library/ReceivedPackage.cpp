// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ReceivedPackage.h"

#include "core/PathText.h"
#include "core/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace quor::library {

namespace fs = std::filesystem;

namespace {

/// A dot followed by 1 to 5 ASCII letters or digits, at least one of them a letter.
bool hasExtensionLikeSuffix(const std::string& name)
{
    // Only the text after the last dot counts. "scan.dcm" gives "dcm" and passes; "1.2.840" gives
    // "840", which has no letter, so such a name does not count as having an extension and its
    // content is examined instead.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view suffix = std::string_view(name).substr(dot + 1);
    if (suffix.empty() || suffix.size() > 5)
        return false;
    bool hasLetter = false;
    for (const char c : suffix) {
        const auto byte = static_cast<unsigned char>(c);
        // The range test comes first so that the locale cannot make a byte of a multi-byte UTF-8
        // character pass as a letter.
        if (byte >= 0x80 || !std::isalnum(byte))
            return false;
        hasLetter = hasLetter || std::isalpha(byte);
    }
    return hasLetter;
}

ReceivedFileKind kindFromFirstBytes(const fs::path& file)
{
    // O_NONBLOCK and the type test: a pipe or device is never waited on or read.
    std::array<unsigned char, 4> head{};
    // Stays 0 when the file cannot be opened or is not regular, and becomes -1 when the read
    // fails; either way no signature below matches and the kind is `other`.
    ssize_t got = 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            got = ::pread(fd, head.data(), head.size(), 0);
        ::close(fd);
    }
    const auto starts = [&](std::initializer_list<unsigned char> magic) {
        // The length test keeps a file shorter than the signature from being compared against the
        // unfilled zeros of `head`.
        return got >= static_cast<ssize_t>(magic.size()) && std::equal(magic.begin(), magic.end(), head.begin());
    };
    if (starts({0x50, 0x4B, 0x03, 0x04}))
        return ReceivedFileKind::zip;
    if (starts({0x52, 0x61, 0x72, 0x21}))
        return ReceivedFileKind::rar;
    if (starts({0x37, 0x7A, 0xBC, 0xAF}))
        return ReceivedFileKind::sevenZip;
    if (starts({0x1F, 0x8B}))
        return ReceivedFileKind::unopenableArchive;
    return ReceivedFileKind::other;
}

/// Appends ".<extension>" unless the file already has it; a taken name or a failed rename is ignored.
void ensureExtension(const fs::path& file, const std::string& extension)
{
    const std::string current = file.extension().string();
    if (core::toLowerAscii(current) == "." + extension)
        return;
    fs::path renamed = file;
    // Appends rather than replaces: "1.2.840" becomes "1.2.840.zip", whereas replace_extension
    // would lose the "840".
    renamed += "." + extension;
    std::error_code error;
    // rename would silently replace an existing file, so only a name known to be free is used.
    // symlink_status does not follow links, so a dangling link also counts as taken, as does a
    // name whose status cannot be read.
    if (fs::symlink_status(renamed, error).type() != fs::file_type::not_found)
        return;
    fs::rename(file, renamed, error);
}

} // namespace

ReceivedFileKind classifyReceivedFile(const fs::path& file)
{
    const std::string extension = core::toLowerAscii(file.extension().string());
    if (extension == ".zip")
        return ReceivedFileKind::zip;
    if (extension == ".rar")
        return ReceivedFileKind::rar;
    if (extension == ".7z")
        return ReceivedFileKind::sevenZip;
    for (const char* unopenable : {".gz", ".tgz", ".tar", ".bz2", ".xz"}) {
        if (extension == unopenable)
            return ReceivedFileKind::unopenableArchive;
    }
    // A name that is only a dot and letters arrives here too: for ".zip" the standard library
    // reports no extension, but the suffix test sees "zip", so the file is `other` and its bytes
    // are not read.
    if (hasExtensionLikeSuffix(file.filename().string()))
        return ReceivedFileKind::other;
    return kindFromFirstBytes(file);
}

PackageContents inspectPackageFolder(const fs::path& folder)
{
    PackageContents contents;
    std::error_code error;
    // A folder that cannot be opened gives the same result as an empty one: no candidates and no
    // archive names.
    fs::recursive_directory_iterator walk(folder, error);
    if (error)
        return contents;
    // Collected first: renaming while walking could show a file twice.
    std::vector<fs::path> files;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        // An error midway ends the walk; the files collected up to then are still classified.
        if (error)
            break;
        std::error_code statusError;
        if (walk->symlink_status(statusError).type() == fs::file_type::regular)
            files.push_back(walk->path());
    }
    for (const fs::path& file : files) {
        switch (classifyReceivedFile(file)) {
        case ReceivedFileKind::unopenableArchive:
            // Only the file name is kept, so equal names from different subfolders are listed once
            // for each file.
            contents.unopenableArchives.push_back(core::pathText(file.filename()));
            continue;
        case ReceivedFileKind::zip:
            ensureExtension(file, "zip");
            break;
        case ReceivedFileKind::rar:
            ensureExtension(file, "rar");
            break;
        case ReceivedFileKind::sevenZip:
            ensureExtension(file, "7z");
            break;
        case ReceivedFileKind::other:
            break;
        }
        // Also reached when the extension could not be appended: the file still counts as a
        // candidate. Only unopenable archives skip this line.
        contents.hasCandidates = true;
    }
    std::ranges::sort(contents.unopenableArchives);
    return contents;
}

std::string packageArchivesMessage(const std::vector<std::string>& names)
{
    std::string listed;
    for (std::size_t i = 0; i < std::min<std::size_t>(names.size(), 3); ++i)
        listed += (i > 0 ? ", «" : "«") + names[i] + "»";
    if (names.size() == 1)
        return "Архив " + listed + " Quor не открывает — распакуйте его и отправьте папкой.";
    return "Архивы " + listed + " Quor не открывает — распакуйте их и отправьте папкой.";
}

} // namespace quor::library
