// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/ComparisonJsonFile.h"

#include "core/JsonStore.h"
#include "planning/StoredSeriesMeasurements.h"

#include <chrono>
#include <cmath>

namespace quor::comparison::detail {

// Wraps the JSON store for comparison records and turns its outcomes into user notices. The
// caller's accept test decides what counts as decodable, on load, on save and for the backup read
// by hand here. An absent file is an ordinary, silent empty result, while an unusable one posts a
// notice, so callers need not report failures again.
std::optional<nlohmann::json> loadRecordFile(const std::filesystem::path& file, const Accepts& accepts,
                                             const RecordFileTexts& texts, planning::PersistenceNotices& notices)
{
    auto loaded = core::JsonStore::load(file, core::JsonStore::defaultSizeLimit, accepts);
    if (loaded) {
        if (!*loaded)
            return std::nullopt;
        if ((*loaded)->restoredFromBackup)
            notices.post(texts.restoredFromBackup);
        return std::move((*loaded)->value);
    }
    // A file that cannot be read at all stays where it is; its backup may still serve.
    if (loaded.error().kind == core::JsonStoreError::Kind::readFailed) {
        const auto bytes = core::JsonStore::readFile(core::JsonStore::backupPath(file));
        if (bytes && *bytes) {
            // With exceptions off, bad text yields a discarded value, which has to be ruled out
            // before the accept test sees it.
            auto value = nlohmann::json::parse(**bytes, nullptr, false);
            if (!value.is_discarded() && accepts(value)) {
                notices.post(texts.restoredFromBackup);
                return value;
            }
        }
    }
    notices.post(texts.unreadable);
    return std::nullopt;
}

bool saveRecordFile(const std::filesystem::path& file, const nlohmann::json& value, const Accepts& accepts,
                    const RecordFileTexts& texts, planning::PersistenceNotices& notices)
{
    // The store gets the accept test as well, because it must judge the file already on disk
    // before replacing it.
    if (!core::JsonStore::save(file, value, core::JsonStore::defaultSizeLimit, accepts)) {
        notices.post(texts.notSaved);
        return false;
    }
    return true;
}

double nowSince2001() { return planning::secondsSince2001(std::chrono::system_clock::now()); }

std::optional<std::array<double, 3>> vector3(const nlohmann::json& value)
{
    if (!value.is_array() || value.size() != 3)
        return std::nullopt;
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The type is checked first because get throws on a non-number; one bad element rejects
        // the whole vector, so [1, 2, null] gives nothing.
        if (!value[i].is_number())
            return std::nullopt;
        out[i] = value[i].get<double>();
        if (!std::isfinite(out[i]))
            return std::nullopt;
    }
    return out;
}

} // namespace quor::comparison::detail
