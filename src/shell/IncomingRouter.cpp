// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/IncomingRouter.h"

#include "archive/ZipExtractor.h"
#include "core/MappedFile.h"
#include "dicom/DicomLoader.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace quor::shell {

namespace {

// Sorts an incoming folder, archive or file into CT study or scan. Names are judged first because
// that is cheap; contents are opened only where names leave the question open. Any sign of DICOM
// outweighs scan files beside it, and whatever is neither recognised nor readable counts as a CT
// study, so `scan` needs a scan extension to have been seen. The limits here bound the work on
// huge folders and archives.
constexpr std::size_t maxWalkedEntries = 200'000;
constexpr std::size_t maxZipEntriesProbed = 16;
constexpr std::uint64_t zipProbeBudget = 64ull << 20;

std::string lower(std::string text)
{
    // `std::tolower` is undefined for negative values, which bytes outside ASCII can be as plain
    // `char`; hence the `unsigned char`.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string extensionOf(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    // A leading dot starts a hidden name, not an extension: ".stl" gives an empty string, while
    // "a/B.DCM" gives "dcm".
    return dot == std::string::npos || dot == 0 ? std::string() : lower(base.substr(dot + 1));
}

std::string baseNameOf(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    return lower(slash == std::string::npos ? name : name.substr(slash + 1));
}

bool isScanExtension(const std::string& extension)
{
    return extension == "stl" || extension == "ply" || extension == "obj" || extension == "html" ||
           extension == "htm";
}

bool isDicomName(const std::string& name)
{
    const std::string extension = extensionOf(name);
    return baseNameOf(name) == "dicomdir" || extension == "dcm" || extension == "dicom" || extension == "ima";
}

IncomingKind classifyFolder(const fs::path& folder)
{
    bool sawScan = false;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    std::size_t seen = 0;
    // An error ends the walk without throwing, and the answer then rests on what was seen so far.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (++seen > maxWalkedEntries)
            break;
        // Kept apart from `error`, so one entry whose type cannot be read is skipped instead of
        // ending the walk.
        std::error_code typeError;
        if (!walk->is_regular_file(typeError))
            continue;
        const std::string name = walk->path().filename().string();
        if (baseNameOf(name) == "dicomdir")
            return IncomingKind::ctStudy;
        if (isScanExtension(extensionOf(name))) {
            // Only remembered, not returned: a DICOM file may still follow, and a mixed folder is
            // a CT study.
            sawScan = true;
            continue;
        }
        if (dicom::DicomLoader::hasPreamble(walk->path()))
            return IncomingKind::ctStudy;
    }
    return sawScan ? IncomingKind::scan : IncomingKind::ctStudy;
}

// DICOM files on vendor disks carry no extension ("IM000001") or a number for one
// ("1.2.840.113619.2.1"); a viewer burnt beside them brings dozens of libraries and
// help pages, often listed first. Such names are probed first, so the probes are not
// all spent on the viewer's files.
bool looksLikeInstanceName(const std::string& name)
{
    const std::string extension = extensionOf(name);
    // `all_of` holds for an empty range, so "IM000001" with no extension passes, as does
    // "1.2.840.113619.2.1" with "1"; "viewer.dll" does not.
    return std::ranges::all_of(extension, [](unsigned char c) { return std::isdigit(c) != 0; });
}

/// Whether one of the entries that are neither folders nor scans opens with the DICOM marker.
bool zipEntryHasDicomPreamble(const fs::path& archive)
{
    const auto mapped = core::MappedFile::map(archive);
    if (!mapped)
        return false;
    const std::span<const std::uint8_t> bytes = mapped->bytes();
    const auto directory = archive::ZipExtractor::readCentralDirectory(bytes);
    if (!directory)
        return false;
    std::vector<const archive::ZipExtractor::ZipEntry*> probes;
    for (const auto& entry : *directory) {
        const std::string& name = entry.fileName;
        if (!name.empty() && name.back() != '/' && !isScanExtension(extensionOf(name)))
            probes.push_back(&entry);
    }
    std::ranges::stable_partition(probes, [](const auto* entry) { return looksLikeInstanceName(entry->fileName); });
    // The cut comes after the partition: with 40 libraries listed before 3 files like "IM000001",
    // the 3 are probed first and 13 libraries fill the rest.
    probes.resize(std::min(probes.size(), maxZipEntriesProbed));
    return std::ranges::any_of(probes, [&](const auto* entry) {
        const auto data = archive::ZipExtractor::entryData(*entry, bytes, zipProbeBudget);
        // A DICOM file has a 128-byte preamble followed by the four marker bytes, so 132 bytes
        // must be there before the marker can be read.
        return data && data->size() >= 132 && std::string_view(reinterpret_cast<const char*>(data->data()) + 128, 4) == "DICM";
    });
}

IncomingKind classifyZip(const fs::path& archive)
{
    const auto names = archive::ZipExtractor::entryNames(archive);
    if (!names)
        return IncomingKind::ctStudy;
    bool sawScan = false;
    for (const std::string& name : *names) {
        if (name.empty() || name.back() == '/')
            continue;
        if (isDicomName(name))
            return IncomingKind::ctStudy;
        if (isScanExtension(extensionOf(name)))
            sawScan = true;
    }
    if (!sawScan)
        return IncomingKind::ctStudy;
    // Reached only with a scan present and no DICOM name, as for "model.stl" beside "IM000001";
    // only then are entries unpacked.
    return zipEntryHasDicomPreamble(archive) ? IncomingKind::ctStudy : IncomingKind::scan;
}

} // namespace

IncomingKind classifyIncoming(const fs::path& item)
{
    // With an error code a path that cannot be examined yields false instead of throwing, and is
    // then judged by its name.
    std::error_code error;
    if (fs::is_directory(item, error))
        return classifyFolder(item);
    const std::string extension = extensionOf(item.filename().string());
    if (extension == "zip")
        return classifyZip(item);
    return isScanExtension(extension) ? IncomingKind::scan : IncomingKind::ctStudy;
}

} // namespace quor::shell
