// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothNotesFile.h"

#include "core/JsonStore.h"
#include "planning/FileBytes.h"
#include "planning/MergeByID.h"
#include "planning/StoreFolder.h"

#include <map>
#include <mutex>

namespace quor::teeth::ToothNotesFile {

namespace fs = std::filesystem;

namespace {

struct Baselines {
    std::mutex mutex;
    std::map<fs::path, std::vector<ToothNote>> byFile;
};

Baselines& baselines()
{
    static Baselines table;
    return table;
}

std::vector<ToothNote> baselineOf(const fs::path& file)
{
    Baselines& table = baselines();
    const std::lock_guard lock(table.mutex);
    const auto found = table.byFile.find(file);
    return found == table.byFile.end() ? std::vector<ToothNote>{} : found->second;
}

} // namespace

void remember(const fs::path& file, const std::vector<ToothNote>& notes)
{
    Baselines& table = baselines();
    const std::lock_guard lock(table.mutex);
    table.byFile[file] = notes;
}

void forget(const fs::path& file)
{
    Baselines& table = baselines();
    const std::lock_guard lock(table.mutex);
    table.byFile.erase(file);
}

bool write(const fs::path& file, const std::string& bytes)
{
    const auto current = decodeToothNotes(bytes);
    if (!current)
        return false;
    const auto lock = planning::lockStoreFolder(file.parent_path());
    if (!lock)
        return false;
    const planning::detail::StoreFile read = planning::detail::readStoreFile(file);
    std::vector<ToothNote> stored;
    if (read.outcome == planning::detail::StoreFile::Outcome::read) {
        auto decoded = decodeToothNotes(read.bytes);
        if (!decoded)
            return false; // never over a file that does not decode
        stored = std::move(*decoded);
    } else if (read.outcome != planning::detail::StoreFile::Outcome::missing) {
        return false;
    }
    const auto merged = encodeToothNotes(planning::mergeByID(*current, baselineOf(file), stored));
    if (!merged || merged->size() > planning::detail::kStoreFileLimit ||
        !core::JsonStore::writeAtomically(file, *merged))
        return false;
    // What this program holds is now in the file; notes of another copy that it does
    // not hold stay there on later writes, since they are in neither list.
    remember(file, *current);
    return true;
}

} // namespace quor::teeth::ToothNotesFile
