// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanImport.h"

#include "archive/ArchiveExpander.h"
#include "archive/FileErrorText.h"
#include "archive/ZipExtractor.h"
#include "core/JsonStore.h"
#include "core/PathText.h"
#include "core/Text.h"
#include "core/TextCase.h"
#include "library/ImportError.h"
#include "scanlibrary/ExocadExtraction.h"
#include "scanlibrary/ScanLibraryError.h"
#include "scans/ScanImportHelpers.h"
#include "scans/ScanMeshLoader.h"
#include "scans/ScanRecordJson.h"

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace quor::scanlibrary {

namespace {

using scans::ScanMeshLoader::lowerExtension;

// Turns a file, folder or archive into a work folder holding copied models and a "scan.json" that
// describes them. Sources are gathered first, unpacking an archive if needed, and are checked
// before the work folder is made. Model files are then copied, or, when there are none, an exocad
// page is converted or kept as a page. The stored files are hashed before the record is written,
// and the result carries the work folder with it. Errors travel up as ready-made sentences for the
// user.
bool isImportableExtension(const std::string& e)
{
    return e == "stl" || e == "ply" || e == "obj" || e == "html" || e == "htm";
}

bool isPage(const fs::path& file)
{
    const std::string e = lowerExtension(file);
    return e == "html" || e == "htm";
}

std::string copyError(const fs::path& file, std::error_code error)
{
    return "Не удалось скопировать файл «" + core::pathText(file.filename()) + "»: " + archive::describeFileError(error) + ".";
}

/// Removes a folder when it goes out of scope.
class FolderGuard {
public:
    // An empty path makes a guard that removes nothing, which serves sources that were not
    // unpacked.
    explicit FolderGuard(fs::path folder) : m_folder(std::move(folder)) {}
    ~FolderGuard()
    {
        if (m_folder.empty())
            return;
        // A destructor has no way to report a failure, so removal is best effort.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    fs::path m_folder;
};

/// Regular files (not links, not hidden, not inside hidden folders) with an importable extension.
std::vector<fs::path> candidateFiles(const fs::path& root)
{
    std::vector<fs::path> out;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    // An error ends the walk, and the files found up to then are still returned.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        std::error_code statusError;
        const fs::file_status status = walk->symlink_status(statusError);
        if (name.starts_with('.')) {
            // A hidden folder has to be closed to recursion before the next increment, which would
            // otherwise step into it.
            if (fs::is_directory(status))
                walk.disable_recursion_pending();
            continue;
        }
        if (statusError || !fs::is_regular_file(status))
            continue;
        if (isImportableExtension(lowerExtension(walk->path())))
            out.push_back(walk->path());
    }
    return out;
}

/// A fresh work folder in `root`, locked; `root` is made when missing.
std::expected<platform::StagingFolder, std::string> makeWorkFolder(const fs::path& root)
{
    const auto failed = [](std::error_code error) {
        return std::unexpected("Не удалось создать папку импорта: " + archive::describeFileError(error) + ".");
    };
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(root, error);
    if (error)
        return failed(error);
    auto made = platform::StagingFolder::make(root, importWorkFolderRule);
    if (!made)
        return failed(made.error());
    return std::move(*made);
}

// What gatherSources found: root bounds the search for OBJ side files and is where the scan
// profile is read, while candidates are the files to choose from.
struct Sources {
    fs::path root;
    std::vector<fs::path> candidates;
};

std::expected<void, std::string> copyInto(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    // With copy_options::none an existing target is an error, so a copy never overwrites a file
    // already in the work folder.
    if (!fs::copy_file(from, to, fs::copy_options::none, error))
        return std::unexpected(copyError(from, error));
    return {};
}

/// Copies the model files and the OBJ side files that stay inside `root`. Each copy is
/// named by the text of its source's name, so the record's paths, stored as text, name
/// the copies also when the source names are not UTF-8.
std::expected<std::vector<scans::ScanModelRecord>, std::string>
copyModels(const std::vector<fs::path>& files, const fs::path& root, const fs::path& work)
{
    std::vector<scans::ScanModelRecord> models;
    for (const fs::path& file : files) {
        const std::string sourceName = core::pathText(file.filename());
        // Names are chosen one at a time against the work folder, after the earlier copies have
        // landed there. Picking all names first would hide clashes between files of the same name
        // from different subfolders.
        const std::string target = scans::uniqueFileName(sourceName, work);
        if (auto copied = copyInto(file, work / target); !copied)
            return std::unexpected(copied.error());
        scans::ScanModelRecord model;
        model.id = core::Uuid::random();
        model.relativePath = target;
        // Guessed from the source's own name, not from the target, which may have been altered to
        // make it unique.
        model.role = scans::ScanModelRoles::guess(sourceName);
        // Dereferenced without a check: formatFromText must know every extension that
        // selectModelFiles lets through.
        model.format = *scans::formatFromText(lowerExtension(file));
        model.sourceTransform = scans::transformArray(scans::Float4x4::identity());
        // Both transforms start as identity, because the file is copied as it is.
        model.originalTransform = model.sourceTransform;
        if (model.format == scans::ScanMeshFormat::obj) {
            const auto preferred = scans::preferredTexture(file, root);
            for (const fs::path& companion : scans::objCompanionFiles(file, root)) {
                if (!scans::isCopyableCompanion(companion))
                    continue;
                const std::string name = scans::uniqueFileName(core::pathText(companion.filename()), work);
                if (!copyInto(companion, work / name))
                    continue; // a side file that does not copy costs only its texture
                // Compared by source path, since the copy may carry another name. The record
                // stores the copied name, relative to the work folder.
                if (preferred && companion.lexically_normal() == preferred->lexically_normal())
                    model.textureRelativePath = name;
            }
        }
        models.push_back(std::move(model));
    }
    return models;
}

// What takePage made of a page. The defaults describe extracted meshes; falling back changes kind
// and htmlRelativePath together.
struct PageOutcome {
    scans::ScanRecordKind kind = scans::ScanRecordKind::nativeMesh;
    std::optional<std::string> htmlRelativePath;
    std::vector<scans::ScanModelRecord> models;
};

/// The meshes of an exocad page, or the page itself as "scene.html" when they cannot be had.
std::expected<PageOutcome, std::string> takePage(const fs::path& page, const fs::path& work,
                                                 const std::optional<std::string>& preferredTitle,
                                                 const std::function<void(const std::string&)>& status)
{
    status("Извлечение моделей exocad…");
    PageOutcome outcome;
    // The last resort of every failed step below. It fails itself only when the page cannot be
    // copied.
    const auto fallBack = [&]() -> std::expected<PageOutcome, std::string> {
        if (auto copied = copyInto(page, work / "scene.html"); !copied)
            return std::unexpected(copied.error());
        outcome.kind = scans::ScanRecordKind::exocadHTML;
        outcome.htmlRelativePath = "scene.html";
        return outcome;
    };
    // Decoding is tried before anything is written, so a page whose scene cannot be read goes
    // straight to the fallback.
    const auto meshes = ExocadExtraction::readCheckedScene(page);
    if (!meshes)
        return fallBack();
    // Gives role guessing more text than the mesh name alone: page "upper.html" with the title
    // "Case 7" yields "upper Case 7".
    const std::string hint = core::pathText(page.stem()) + " " + preferredTitle.value_or("");
    // The page stays beside its extracted meshes, because migrateTextures works from the page kept
    // in the folder.
    if (!copyInto(page, work / "source-exocad.html"))
        return fallBack();
    if (!ExocadExtraction::convertMeshes(*meshes, work, hint, outcome.models))
        return fallBack();
    return outcome;
}

// Strips white space at both ends by whole characters, so multi-byte spaces go too and no
// character is cut in half. Bytes that do not decode have no code point, count as text and are
// kept. For " Case 7 ", eight characters, first ends at 1 and last at 7, leaving "Case 7"; text of
// spaces only gives an empty string.
std::string trimmed(const std::string& text)
{
    const auto characters = core::utf8Characters(text);
    std::size_t first = 0, last = characters.size();
    const auto space = [](const core::Utf8Character& c) { return c.codePoint && core::isUnicodeWhitespace(*c.codePoint); };
    while (first < last && space(characters[first]))
        ++first;
    while (last > first && space(characters[last - 1]))
        --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i)
        out += characters[i].bytes;
    return out;
}

/// Where an unpacked archive's scan sits: most archives hold the scanner's case folder
/// itself (beside a Mac's "__MACOSX" copies), and its "profile.json" lies in there.
fs::path archiveContentRoot(fs::path folder)
{
    // Each pass goes down one folder, eight at most, so a deeply nested archive cannot keep the
    // loop going. An archive holding only "case/" with "profile.json" inside descends once and
    // returns "case" on the second pass.
    for (int depth = 0; depth < 8; ++depth) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(folder / "profile.json", error)))
            return folder;
        std::optional<fs::path> only;
        int visible = 0;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with('.') || name == "__MACOSX")
                continue;
            // Files count as well as folders: a folder with a file beside it gives 2, and the
            // descent stops there.
            ++visible;
            if (entry.is_directory(error) && !entry.is_symlink(error))
                only = entry.path();
        }
        // Stops on an empty folder, on several entries, or when the single entry is a file or a
        // link. Links are not followed, so the result stays inside the unpacked folder.
        if (error || visible != 1 || !only)
            return folder;
        folder = *only;
    }
    return folder;
}

// Resolves the source into a root and candidates: an archive is unpacked under root, a folder is
// searched, and a single file stands alone with its parent as root. An archive's folder is
// reported through unpacked, and the caller has to remove it.
std::expected<Sources, std::string> gatherSources(const fs::path& source, const fs::path& root,
                                                  const std::function<void(const std::string&)>& status,
                                                  std::optional<fs::path>& unpacked)
{
    const std::string extension = lowerExtension(source);
    if (extension == "zip" || extension == "rar") {
        const bool zip = extension == "zip";
        status(zip ? "Распаковка архива…" : "Распаковка RAR…");
        // Set before unpacking starts, so the caller also removes what a failed expansion left
        // behind.
        unpacked = root / (".extract-" + core::Uuid::random().toString());
        const auto expanded = archive::ArchiveExpander::expand(zip ? archive::ArchiveKind::zip : archive::ArchiveKind::rar,
                                                               source, *unpacked);
        if (!expanded) {
            using Kind = library::ImportError::Kind;
            return std::unexpected(
                library::ImportError{zip ? Kind::zipExtractFailed : Kind::rarExtractFailed, expanded.error().text, source}
                    .message());
        }
        const fs::path content = archiveContentRoot(*unpacked);
        return Sources{content, candidateFiles(content)};
    }
    std::error_code error;
    const fs::file_status state = fs::status(source, error);
    if (!fs::exists(state))
        return std::unexpected(library::ImportError{library::ImportError::Kind::noReadAccess, {}, source}.message());
    if (fs::is_directory(state))
        return Sources{source, candidateFiles(source)};
    // The extension is not checked here; the caller's choice of models and page rejects a file it
    // cannot use. The parent folder as root lets an OBJ find its side files.
    return Sources{source.parent_path(), {source}};
}

} // namespace

// Builds a complete scan in a work folder without changing the source. Every check that can reject
// the input comes before that folder is made, so a refused source leaves none behind. The scan is
// described by its own models when it has them, and only otherwise by an exocad page.
std::expected<PreparedScan, std::string> prepareScanImport(const fs::path& source, const fs::path& root,
                                                           const std::optional<std::string>& preferredTitle,
                                                           const std::function<void(const std::string&)>& status)
{
    std::optional<fs::path> unpacked;
    const auto sources = gatherSources(source, root, status, unpacked);
    // Must exist before the first return, so that the unpacked files go on failure too. It lives
    // to the end of the function because copying and reading the profile still need them.
    const FolderGuard unpackedGuard(unpacked.value_or(fs::path()));
    if (!sources)
        return std::unexpected(sources.error());
    const auto noFiles = ScanLibraryError{ScanLibraryError::Kind::noSupportedFiles, {}}.message();
    if (sources->candidates.empty())
        return std::unexpected(noFiles);
    // Points into sources->candidates, so that list must not change while page is in use.
    const auto page = std::ranges::find_if(sources->candidates, isPage);
    const std::vector<fs::path> modelFiles = scans::selectModelFiles(sources->candidates);
    if (modelFiles.empty() && page == sources->candidates.end())
        return std::unexpected(noFiles);
    // The page is dereferenced only because the test above has already returned when there were
    // neither models nor a page. Its content is examined only when no model files were found.
    if (modelFiles.empty() && !scans::isExocadHTML(*page))
        return std::unexpected(ScanLibraryError{ScanLibraryError::Kind::unrecognizedHTML, {}}.message());

    auto made = makeWorkFolder(root);
    if (!made)
        return std::unexpected(made.error());
    // Whatever goes wrong from here on, the folder goes with this value.
    auto workFolder = std::make_shared<platform::StagingFolder>(std::move(*made));
    const fs::path work = workFolder->path();
    const core::Uuid id = core::Uuid::random();
    std::error_code error;

    const scans::ScanProfile profile = scans::readScanProfile(sources->root);
    scans::ScanRecord record;
    if (!modelFiles.empty()) {
        auto models = copyModels(modelFiles, sources->root, work);
        if (!models)
            return std::unexpected(models.error());
        record.models = std::move(*models);
    } else {
        auto outcome = takePage(*page, work, preferredTitle, status);
        if (!outcome)
            return std::unexpected(outcome.error());
        record.kind = outcome->kind;
        record.htmlRelativePath = outcome->htmlRelativePath;
        record.models = std::move(outcome->models);
    }

    // Collected before "scan.json" is written. The record holds a random id and the current time,
    // so hashing it as well would give the same scan a different hash on each import.
    std::vector<fs::path> stored;
    for (fs::directory_iterator it(work, error), end; !error && it != end; it.increment(error))
        stored.push_back(it->path());
    const auto hash = scans::hashScanFiles(std::move(stored));
    if (!hash)
        return std::unexpected(hash.error());

    record.id = id;
    record.patientName = profile.patientName.empty() ? "Без имени" : profile.patientName;
    record.studyDate = profile.studyDate;
    // A title made only of spaces counts as none. The order is the preferred title, then the
    // profile's, then the source name: with neither title, "case7.zip" becomes "case7".
    const std::string title = trimmed(preferredTitle.value_or(""));
    record.title = !title.empty()                  ? title
                   : !profile.defaultTitle.empty() ? profile.defaultTitle
                                                   : core::pathText(source.stem());
    // The folder is named by the record's id, not by the patient or title, so equal names do not
    // clash.
    record.folderName = id.toString();
    record.contentHash = *hash;
    record.createdAt = scans::wholeSeconds(std::chrono::system_clock::now());
    // Matches the mark extractModels sets, since the meshes here come from the same conversion.
    record.exocadTextureMigrationVersion = 1;
    const auto encoded = scans::ScanRecordJson::encode(record);
    if (!encoded)
        return std::unexpected("Не удалось записать описание скана.");
    if (auto written = core::JsonStore::writeAtomically(work / "scan.json", scans::ScanRecordJson::text(*encoded)); !written)
        return std::unexpected(written.error().message());
    // The result shares ownership of the work folder, which therefore outlives this call. Dropping
    // the last owner without keeping the scan discards the files.
    return PreparedScan{std::move(record), work, std::move(workFolder)};
}

void removeAbandonedImportFolders(const fs::path& root)
{
    // Uses the same rule as makeWorkFolder, so both must agree on the root and the rule for
    // leftovers to be found.
    platform::StagingFolder::removeAbandoned(root, importWorkFolderRule);
}

// A quick test by names that opens no model or page, so a true answer is no promise: an HTML file
// passes here, yet prepareScanImport refuses it when it is not an exocad page. Folders are walked
// only until the first match.
bool isImportableScanURL(const fs::path& source)
{
    if (isImportableExtension(lowerExtension(source)))
        return true;
    std::error_code error;
    if (fs::is_directory(source, error)) {
        fs::recursive_directory_iterator walk(source, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            const std::string name = walk->path().filename().string();
            if (name.starts_with('.')) {
                // Has an effect only when the hidden entry is a folder, which is then not entered.
                walk.disable_recursion_pending();
                continue;
            }
            if (isImportableExtension(lowerExtension(walk->path())))
                return true;
        }
        return false;
    }
    if (lowerExtension(source) != "zip")
        return false;
    // Reads the archive's list of names without unpacking it. When the list cannot be read, the
    // answer is false.
    const auto names = archive::ZipExtractor::entryNames(source);
    return names && std::ranges::any_of(*names, [](const std::string& n) { return isImportableExtension(lowerExtension(n)); });
}

} // namespace quor::scanlibrary
