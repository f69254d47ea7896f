// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanLibraryIndex.h"

#include "scanlibrary/ScanImport.h"

#include "core/JsonStore.h"
#include "platform/Log.h"
#include "scans/ScanRecordJson.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace quor::scanlibrary::ScanLibraryIndex {

namespace {

// Loads and saves the scan list and reconciles it with the folders on disk. `load` clears
// abandoned work folders, reads the index through the JSON store with this function as the
// validity check, then either rebuilds the list from the folders' "scan.json" or adds the scans
// the index lacks. Records without a folder are dropped last. `save` passes the same check and
// size limit, and the functions share no state beyond the files under `root`.
bool decodesAsIndex(const nlohmann::json& value)
{
    return scans::ScanRecordJson::decodeIndex(value).has_value();
}

fs::path indexPath(const fs::path& root)
{
    return root / "index.json";
}

// A symbolic link to a directory does not count as a scan folder, and a status error counts as
// missing.
bool folderExists(const fs::path& root, const scans::ScanRecord& record)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(root / record.folderName, error));
}

/// `records` plus the folder records they lack, newest first for the added ones.
std::vector<scans::ScanRecord> withUnlistedFolders(std::vector<scans::ScanRecord> records, const fs::path& root)
{
    // Compares by id, so a listed record keeps its index version and place. With A and B listed
    // and folders for B and C, the result is A, B, C. Two folders with the same id add only the
    // first.
    for (scans::ScanRecord& found : recordsFromFolders(root))
        if (std::ranges::none_of(records, [&found](const scans::ScanRecord& r) { return r.id == found.id; }))
            records.push_back(std::move(found));
    return records;
}

} // namespace

std::vector<scans::ScanRecord> recordsFromFolders(const fs::path& root)
{
    std::vector<scans::ScanRecord> out;
    std::error_code error;
    // The `error_code` overloads keep the walk from throwing: an unreadable root gives an empty
    // list, and an error midway ends the loop with the records found so far.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        // Names starting with a dot include the ".import-" work folders, whose "scan.json" may
        // belong to an import still in progress.
        if (name.starts_with('.') || !fs::is_directory(it->symlink_status(statusError)))
            continue;
        const auto text = core::JsonStore::readFile(it->path() / "scan.json", sizeLimit);
        // One folder without a readable "scan.json" is skipped and does not stop the rebuild.
        if (!text || !*text)
            continue;
        // Exceptions are turned off, so malformed text yields a discarded value for the decoder
        // instead of a throw.
        const nlohmann::json value = nlohmann::json::parse(**text, nullptr, false);
        auto record = scans::ScanRecordJson::decode(value);
        // A record that names another folder would point the library elsewhere.
        if (record && record->folderName == name)
            out.push_back(std::move(*record));
    }
    scans::sortInRecordOrder(out);
    return out;
}

ScanIndexLoad load(const fs::path& root)
{
    removeAbandonedImportFolders(root);
    ScanIndexLoad result;
    const auto loaded = core::JsonStore::load(indexPath(root), sizeLimit, decodesAsIndex);
    if (!loaded && loaded.error().kind == core::JsonStoreError::Kind::readFailed) {
        platform::Log::tools().error("scan index unreadable: " + platform::privateValue(loaded.error().detail));
        // This branch does not save: the index could not be read, so its content may still be good
        // and must not be replaced by the rebuilt list.
        result.records = recordsFromFolders(root);
        result.notice = "Список сканов не удалось прочитать; показаны сканы, найденные в папках библиотеки.";
    } else if (!loaded) {
        platform::Log::tools().error("scan index damaged without a usable backup; rebuilt from the scan folders");
        result.records = recordsFromFolders(root);
        result.notice = "Список сканов был повреждён и восстановлен по папкам сканов. Повреждённый файл сохранён рядом.";
        // A failed write is only logged; the rebuilt list is still returned and serves this run.
        if (const auto saved = save(root, result.records); !saved)
            platform::Log::tools().error("rebuilt scan index not written");
    } else {
        // An empty result means there is no index yet; the list then starts empty and is filled
        // from whatever folders exist.
        if (*loaded)
            result.records = std::move(*scans::ScanRecordJson::decodeIndex((*loaded)->value));
        const bool restored = *loaded && (*loaded)->restoredFromBackup;
        // Remembered to detect additions: 5 records here and 7 after the merge mean two folders
        // were listed again and the index needs writing.
        const std::size_t listed = result.records.size();
        // A scan moved into place whose index entry was never written (the program
        // killed between the two, or another running copy writing its own older list
        // over ours) is still whole in its folder: it is listed again, not lost.
        result.records = withUnlistedFolders(std::move(result.records), root);
        if (restored) {
            platform::Log::tools().error("scan index damaged; its backup was opened");
            result.notice = "Список сканов был повреждён и восстановлен из резервной копии. Повреждённый файл сохранён рядом.";
        } else if (result.records.size() != listed) {
            platform::Log::tools().error("scan folders missing from the index were listed again");
        }
        // The result is dropped on purpose: if the write fails, the next load finds the same gap
        // and adds the folders again.
        if (restored || result.records.size() != listed)
            (void)save(root, result.records);
    }
    // Runs after the saves, so it trims only the returned list; the index on disk can keep such a
    // record until a later save.
    std::erase_if(result.records, [&root](const scans::ScanRecord& r) { return !folderExists(root, r); });
    return result;
}

std::expected<void, std::string> save(const fs::path& root, const std::vector<scans::ScanRecord>& records)
{
    const auto encoded = scans::ScanRecordJson::encodeIndex(records);
    if (!encoded) {
        // Stops before the store is called, so an unencodable list leaves the existing index
        // untouched.
        platform::Log::tools().error("scan index not encodable: " + encoded.error());
        return std::unexpected("Не удалось сохранить список сканов: в записи есть недопустимые числа.");
    }
    const auto saved = core::JsonStore::save(indexPath(root), *encoded, sizeLimit, decodesAsIndex);
    if (!saved)
        return std::unexpected(saved.error().message());
    return {};
}

} // namespace quor::scanlibrary::ScanLibraryIndex
