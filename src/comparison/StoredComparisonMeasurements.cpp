// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/StoredComparisonMeasurements.h"

#include "comparison/ComparisonFileNames.h"
#include "comparison/ComparisonJsonFile.h"
#include "planning/StoreFolder.h"
#include "platform/AppPaths.h"

namespace quor::comparison {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Converts comparison measurements to and from JSON and keeps one file per series in a folder.
// Loading and saving both derive the path from the series UID and go through the shared
// record-file helpers. The full decoder doubles as their accept test, so a file counts as good
// only if every measurement in it can be read. Removal bypasses those helpers and clears the file
// together with its backup and set-aside copies.
constexpr char kFolderFailed[] =
    "Quor не может открыть папку измерений сравнения. Проверьте свободное место и доступ к диску.";
constexpr char kNoLocation[] = "Не удалось определить место для сохранения измерений сравнения.";
// Initialised by position, so the order must follow RecordFileTexts: restored, unreadable, not
// saved.
constexpr detail::RecordFileTexts kTexts{
    "Файл измерений сравнения повреждён. Quor открыл последнюю резервную копию; проверьте линейки.",
    "Не удалось прочитать измерения сравнения. Исходный файл сохранён и не будет заменён.",
    "Не удалось сохранить измерения сравнения. Проверьте свободное место на диске."};

// Takes a null pointer so that a field lookup can be passed straight in. One non-number rejects
// the array; its length is not checked, and an empty array gives an empty vector.
std::optional<std::vector<double>> numbers(const Json* value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<double> out;
    for (const Json& item : *value) {
        if (!item.is_number())
            return std::nullopt;
        out.push_back(item.get<double>());
    }
    return out;
}

// The pointer refers into the object and is valid only while that object lives unchanged. For a
// value that is not an object, find returns end, so the result is null.
const Json* field(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Needs no object check of its own: for any other kind of value each lookup gives null and the
// fingerprint is refused. Integer fields must be stored as integers, so 512.0 is rejected.
std::optional<planning::VolumeGeometryFingerprint> fingerprint(const Json& value)
{
    const Json* cols = field(value, "cols");
    const Json* rows = field(value, "rows");
    const Json* slices = field(value, "slices");
    auto spacing = numbers(field(value, "spacingMM"));
    if (!cols || !cols->is_number_integer() || !rows || !rows->is_number_integer() || !slices ||
        !slices->is_number_integer() || !spacing)
        return std::nullopt;
    return planning::VolumeGeometryFingerprint{cols->get<long long>(), rows->get<long long>(),
                                               slices->get<long long>(), std::move(*spacing)};
}

std::optional<StoredComparisonMeasurements::Item> item(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json* id = field(value, "id");
    const Json* number = field(value, "number");
    const Json* plane = field(value, "plane");
    const Json* sliceKey = field(value, "sliceKey");
    auto a = numbers(field(value, "a"));
    auto b = numbers(field(value, "b"));
    auto label = numbers(field(value, "labelOffset"));
    // Every type is verified before the get calls below, which would throw on a mismatch.
    if (!id || !id->is_string() || !number || !number->is_number_integer() || !plane || !plane->is_string() ||
        !sliceKey || !sliceKey->is_number_integer() || !a || !b || !label)
        return std::nullopt;
    return StoredComparisonMeasurements::Item{id->get<std::string>(), number->get<long long>(),
                                              plane->get<std::string>(), sliceKey->get<long long>(),
                                              std::move(*a), std::move(*b), std::move(*label)};
}

// Running the real decoder keeps the accept test in step with fromJson, so a value the helper
// accepts also decodes in load.
bool decodes(const Json& value) { return StoredComparisonMeasurements::fromJson(value).has_value(); }

} // namespace

Json StoredComparisonMeasurements::toJson() const
{
    Json object = Json::object();
    object["version"] = version;
    object["seriesUID"] = seriesUID;
    object["savedAt"] = savedAt;
    // The key is left out when there is no geometry, which fromJson reads back as absent.
    if (volumeGeometry)
        object["volumeGeometry"] = {{"cols", volumeGeometry->cols},
                                    {"rows", volumeGeometry->rows},
                                    {"slices", volumeGeometry->slices},
                                    {"spacingMM", volumeGeometry->spacingMM}};
    // Created explicitly as an array because a default value is null, and fromJson would refuse a
    // record without measurements stored that way.
    Json items = Json::array();
    for (const Item& m : measurements)
        items.push_back({{"id", m.id},
                         {"number", m.number},
                         {"plane", m.plane},
                         {"sliceKey", m.sliceKey},
                         {"a", m.a},
                         {"b", m.b},
                         {"labelOffset", m.labelOffset}});
    object["measurements"] = std::move(items);
    return object;
}

// Decodes all or nothing: a missing or mistyped required field yields no record instead of a
// partial one. The version is carried over without being compared to anything.
std::optional<StoredComparisonMeasurements> StoredComparisonMeasurements::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json* version = field(value, "version");
    const Json* series = field(value, "seriesUID");
    const Json* savedAt = field(value, "savedAt");
    const Json* items = field(value, "measurements");
    if (!version || !version->is_number_integer() || !series || !series->is_string() || !savedAt ||
        !savedAt->is_number() || !items || !items->is_array())
        return std::nullopt;
    StoredComparisonMeasurements record;
    record.version = version->get<int>();
    record.seriesUID = series->get<std::string>();
    record.savedAt = savedAt->get<double>();
    // Missing and null both mean no geometry, but a geometry that is present and malformed rejects
    // the record.
    if (const Json* geometry = field(value, "volumeGeometry"); geometry && !geometry->is_null()) {
        record.volumeGeometry = fingerprint(*geometry);
        if (!record.volumeGeometry)
            return std::nullopt;
    }
    for (const Json& entry : *items) {
        auto decoded = item(entry);
        // Skipping a bad entry would let the next save drop that measurement for good; refusing
        // the record makes the store turn to the backup instead.
        if (!decoded)
            return std::nullopt;
        record.measurements.push_back(std::move(*decoded));
    }
    return record;
}

ComparisonMeasurementsStore::ComparisonMeasurementsStore(fs::path folder, planning::PersistenceNotices& notices)
    : m_folder(std::move(folder)), m_notices(notices)
{
}

ComparisonMeasurementsStore& ComparisonMeasurementsStore::shared()
{
    // Built on the first call; initialisation of a local static is thread-safe.
    static ComparisonMeasurementsStore store(platform::AppPaths::applicationSupportFolder() /
                                                 "comparison-measurements",
                                             planning::PersistenceNotices::shared());
    return store;
}

std::optional<fs::path> ComparisonMeasurementsStore::folderURL()
{
    return planning::storeFolder(m_folder, m_notices, kFolderFailed);
}

std::optional<fs::path> ComparisonMeasurementsStore::fileURL(const std::string& seriesUID)
{
    // The key is tested before the folder is requested, so an empty UID never touches the disk.
    const std::string key = seriesFileKey(seriesUID);
    if (key.empty())
        return std::nullopt;
    const auto folder = folderURL();
    if (!folder)
        return std::nullopt;
    return *folder / (key + ".json");
}

// An empty result covers no usable location, no file yet and an unreadable file alike; callers
// cannot tell them apart from the return value.
std::optional<StoredComparisonMeasurements> ComparisonMeasurementsStore::load(const std::string& seriesUID)
{
    const auto file = fileURL(seriesUID);
    if (!file)
        return std::nullopt;
    const auto value = detail::loadRecordFile(*file, decodes, kTexts, m_notices);
    if (!value)
        return std::nullopt;
    return StoredComparisonMeasurements::fromJson(*value);
}

bool ComparisonMeasurementsStore::save(const StoredComparisonMeasurements& record)
{
    const auto file = fileURL(record.seriesUID);
    if (!file) {
        m_notices.post(kNoLocation);
        return false;
    }
    std::error_code error;
    // exists also returns false when the check itself fails, so the error is tested too and only a
    // definite absence skips the write. If a file exists, the empty list is written over it;
    // otherwise deleted measurements would come back on the next load.
    if (record.measurements.empty() && !fs::exists(*file, error) && !error)
        return true; // an empty series leaves no file behind
    return detail::saveRecordFile(*file, record.toJson(), decodes, kTexts, m_notices);
}

void ComparisonMeasurementsStore::remove(const std::string& seriesUID)
{
    const std::string key = seriesFileKey(seriesUID);
    std::error_code error;
    // Looks at the folder directly instead of through folderURL, since a folder that is not there
    // leaves nothing to remove.
    if (key.empty() || !fs::is_directory(m_folder, error))
        return;
    const std::string name = key + ".json";
    // Paths are gathered first because deleting entries during the walk leaves it unspecified what
    // the iterator still reports.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(m_folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().string();
        // For key "1.2" this matches "1.2.json", "1.2.json.backup" and "1.2.json.damaged-17", but
        // not "1.2.3.json" of another series.
        if (entry == name || entry == name + ".backup" || entry.starts_with(name + ".damaged-"))
            doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed)
        fs::remove(path, error);
}

} // namespace quor::comparison
