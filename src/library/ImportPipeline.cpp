// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ImportPipeline.h"

#include "core/Text.h"
#include "core/Uuid.h"
#include "dicom/DicomLoader.h"
#include "vendor/InVivoFile.h"
#include "platform/ImportsFolder.h"
#include "platform/Log.h"

#include <dirent.h>


namespace quor::library {

namespace fs = std::filesystem;

namespace {

using ProgressText = std::function<void(const std::string&)>;

// Turns what the user opened into a folder to scan. resolveSourceNow classifies the path, then
// returns a folder as it is, extracts an archive, or handles a single file through its parent
// folder or a copy. extract and isolate each use a new randomly named folder directly under
// m_importsFolder and try to remove it on failure; discardUnused relies on that place to tell what
// it may delete. Detection and extraction of archives go through m_tools, whose functions may be
// empty.
std::string lowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    // extension() includes the dot: "scan.DCM" gives ".DCM", which ends as "dcm".
    if (!extension.empty())
        extension.erase(0, 1);
    return core::toLowerAscii(extension);
}

// Tries opendir itself, since a folder can exist and still refuse to be listed.
bool canListFolder(const fs::path& folder)
{
    DIR* handle = ::opendir(folder.c_str());
    if (!handle)
        return false;
    ::closedir(handle);
    return true;
}

// What differs between archive kinds during extraction. prefix ends in a blank because the file
// count is appended directly.
struct ArchiveTexts {
    const char* start;
    const char* prefix;
    ImportError::Kind failure;
};

// The ZIP texts stand after the switch, so they also serve a value outside the enum.
ArchiveTexts textsFor(archive::ArchiveKind kind)
{
    switch (kind) {
    case archive::ArchiveKind::rar:
        return {"Распаковка RAR…", "Распаковка RAR… ", ImportError::Kind::rarExtractFailed};
    case archive::ArchiveKind::sevenZip:
        return {"Распаковка 7z…", "Распаковка 7z… ", ImportError::Kind::sevenZipExtractFailed};
    case archive::ArchiveKind::zip:
        break;
    }
    return {"Распаковка архива…", "Распаковка архива… ", ImportError::Kind::zipExtractFailed};
}

// resolveSourceNow maps the result back to the same ArchiveKind, so a new archive kind needs a
// case in both places.
ImportSourceKind sourceKind(archive::ArchiveKind kind)
{
    switch (kind) {
    case archive::ArchiveKind::rar:
        return ImportSourceKind::rar;
    case archive::ArchiveKind::sevenZip:
        return ImportSourceKind::sevenZip;
    case archive::ArchiveKind::zip:
        break;
    }
    return ImportSourceKind::zip;
}

} // namespace

ImportPipeline::Tools ImportPipeline::standardTools()
{
    Tools tools;
    tools.archiveKind = [](const fs::path& file) { return archive::ArchiveExpander::kindOf(file); };
    tools.expand = [](archive::ArchiveKind kind, const fs::path& archive, const fs::path& destination,
                      const ExtractProgress& progress) {
        return archive::ArchiveExpander::expand(kind, archive, destination, progress);
    };
    tools.isVendorVolume = [](const fs::path& file) { return vendor::InVivoFile::detect(file); };
    return tools;
}

void ImportPipeline::prepareImportsFolder()
{
    platform::ImportsFolder::prepare();
}

fs::path ImportPipeline::importsFolderURL()
{
    return platform::ImportsFolder::current();
}

const ImportPipeline& ImportPipeline::shared()
{
    // Built once, on the first call, and safe to reach from several threads. The imports folder is
    // read at that moment; a later change of it does not reach this object.
    static const ImportPipeline pipeline(importsFolderURL(), standardTools());
    return pipeline;
}

ImportPipeline::ImportPipeline(fs::path importsFolder, Tools tools)
    : m_importsFolder(std::move(importsFolder)), m_tools(std::move(tools))
{
}


// Tests run from file type through the tools and the preamble to the extension. A file that
// archiveKind recognises is therefore an archive even when it is named "scan.dcm".
ImportSourceKind ImportPipeline::classify(const fs::path& url) const
{
    std::error_code ec;
    // fs::status follows symbolic links, so a link to a folder counts as a folder and a dangling
    // one as unsupported.
    const auto status = fs::status(url, ec);
    if (ec || !fs::exists(status))
        return ImportSourceKind::unsupported;
    if (fs::is_directory(status))
        return ImportSourceKind::folder;
    // A pipe or device would block every reader that tries it.
    if (!fs::is_regular_file(status))
        return ImportSourceKind::unsupported;
    // Calling an empty std::function throws, so a tool that is not set is skipped.
    if (m_tools.archiveKind) {
        if (const auto kind = m_tools.archiveKind(url))
            return sourceKind(*kind);
    }
    if (m_tools.isVendorVolume && m_tools.isVendorVolume(url))
        return ImportSourceKind::vendorVolume;
    if (dicom::DicomLoader::hasPreamble(url))
        return ImportSourceKind::dicomFile;
    const std::string extension = lowerExtension(url);
    // Reached only without a preamble, so here the name alone decides.
    if (extension == "dcm" || extension == "dicom" || extension == "ima" || extension == "img")
        return ImportSourceKind::dicomFile;
    return ImportSourceKind::unsupported;
}

// Blocks while an archive is extracted or a file copied. The result may be the user's own folder
// or a new one under m_importsFolder, so a caller must not delete it blindly; discardUnused makes
// that distinction.
std::expected<fs::path, ImportError> ImportPipeline::resolveSourceNow(const fs::path& source,
                                                                    const ProgressText& progress) const
{
    std::error_code ec;
    // The parent folder is needed below, and parent_path() of a bare "a.dcm" would be empty.
    const fs::path url = source.is_absolute() ? source : fs::absolute(source, ec);
    const ImportSourceKind kind = classify(url);
    switch (kind) {
    case ImportSourceKind::folder:
        return url;
    case ImportSourceKind::zip:
        return extract(archive::ArchiveKind::zip, url, progress);
    case ImportSourceKind::rar:
        return extract(archive::ArchiveKind::rar, url, progress);
    case ImportSourceKind::sevenZip:
        return extract(archive::ArchiveKind::sevenZip, url, progress);
    case ImportSourceKind::dicomFile:
        // The whole folder the file lies in is scanned, when we may list it.
        if (canListFolder(url.parent_path()))
            return url.parent_path();
        return isolate(url);
    case ImportSourceKind::vendorVolume:
        // Always copied alone, so the files beside it are not scanned with it.
        return isolate(url);
    case ImportSourceKind::unsupported:
        break;
    }
    return std::unexpected(ImportError{ImportError::Kind::unsupported, {}, url});
}

std::expected<fs::path, ImportError> ImportPipeline::extract(archive::ArchiveKind kind, const fs::path& archive,
                                                            const ProgressText& progress) const
{
    const ArchiveTexts texts = textsFor(kind);
    if (progress)
        progress(texts.start);
    const fs::path destination = m_importsFolder / core::Uuid::random().toString();
    ExtractProgress relay;
    if (progress) {
        const std::string prefix = texts.prefix;
        // Captures copies, so the relay does not depend on the locals here. With 3 of 10 done, a
        // RAR archive reports "Распаковка RAR… 3 из 10". Without a progress function, relay stays
        // empty.
        relay = [progress, prefix](std::size_t done, std::size_t total) {
            progress(prefix + std::to_string(done) + " из " + std::to_string(total));
        };
    }
    // A missing expand tool becomes an ordinary ArchiveError, so it takes the same failure path as
    // a broken archive.
    auto result = m_tools.expand ? m_tools.expand(kind, archive, destination, relay)
                                 : std::expected<void, archive::ArchiveError>(
                                       std::unexpect, archive::ArchiveError{kind, "модуль распаковки недоступен"});
    if (result)
        return destination;
    std::error_code ec;
    // Removes what was unpacked before the failure. The error code is ignored, so the extraction
    // error is the one reported.
    fs::remove_all(destination, ec);
    platform::Log::tools().error("archive extraction failed: " + platform::privateValue(result.error().message()));
    return std::unexpected(ImportError{texts.failure, result.error().message(), archive});
}

void ImportPipeline::discardUnused(const fs::path& source, const fs::path& folder) const
{
    // Deletes nothing but direct children of m_importsFolder. The first two tests protect a source
    // that itself lies there: for m_importsFolder/x/a.dcm the scanned folder can be x, which holds
    // the user's file and must stay. Paths are compared as written, without resolving links.
    if (folder == source || folder == source.parent_path() || folder.parent_path() != m_importsFolder)
        return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Copies the file under its own name into a new folder, so a scan of that folder sees this file
// alone and the original stays in place.
std::expected<fs::path, ImportError> ImportPipeline::isolate(const fs::path& file) const
{
    const fs::path folder = m_importsFolder / core::Uuid::random().toString();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The copy runs only if the folder was made, so ec keeps the first error. An existing target
    // would count as an error, but the new folder is empty.
    if (!ec)
        fs::copy_file(file, folder / file.filename(), fs::copy_options::none, ec);
    if (!ec)
        return folder;
    std::error_code ignored;
    // A failed copy can leave the folder and part of the file behind. Either failed step is
    // reported as noReadAccess with the original path.
    fs::remove_all(folder, ignored);
    return std::unexpected(ImportError{ImportError::Kind::noReadAccess, {}, file});
}

} // namespace quor::library
