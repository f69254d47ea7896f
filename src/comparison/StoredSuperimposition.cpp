// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/StoredSuperimposition.h"

#include "comparison/ComparisonFileNames.h"
#include "comparison/ComparisonJsonFile.h"
#include "planning/StoreFolder.h"
#include "platform/AppPaths.h"

#include <cmath>

namespace quor::comparison {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Turns a superimposition into a JSON record and back, and keeps one such file per ordered pair of
// series in a single folder. A snapshot becomes a StoredSuperimposition, directly or with the
// roles exchanged; the store derives the file name from the record's two UIDs and hands the JSON
// to the shared record-file helpers. Loading runs the other way. StoredSuperimposition::fromJson
// is the one judge of a valid record: it is passed to the helpers as the acceptance test for both
// reading and writing, so a key added to toJson must suit it too.
constexpr char kSuperimpositionFolderFailed[] = "Quor не может открыть папку совмещений. Проверьте свободное место и доступ к диску.";
constexpr char kSuperimpositionNoLocation[] = "Не удалось определить место для сохранения совмещения.";
constexpr detail::RecordFileTexts kSuperimpositionTexts{
    "Файл совмещения повреждён. Quor открыл последнюю резервную копию; проверьте совмещение перед продолжением.",
    "Не удалось прочитать сохранённое совмещение. Исходный файл сохранён и не будет заменён.",
    "Не удалось сохранить совмещение. Проверьте свободное место на диске."};

// All or nothing: one element that is not a number rejects the whole array, so [1, 2, null] gives
// nothing. An empty array gives an empty vector, and the length is not judged here.
std::optional<std::vector<double>> numberList(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    std::vector<double> out;
    for (const Json& item : value) {
        if (!item.is_number())
            return std::nullopt;
        // Whole numbers pass is_number as well and are widened, so a stored 3 becomes 3.0.
        out.push_back(item.get<double>());
    }
    return out;
}

std::vector<double> list(const core::Vec3& v) { return {v.x, v.y, v.z}; }

// The result tells whether the value is acceptable, not whether it is there: a missing key or null
// returns true and leaves `out` untouched. Only a present value of another type returns false,
// which makes fromJson drop the record.
bool optionalNumber(const Json& object, const char* key, std::optional<double>& out)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_number())
        return false;
    out = found->get<double>();
    return true;
}

} // namespace

Json StoredSuperimposition::toJson() const
{
    Json object = Json::object();
    object["version"] = version;
    object["baseSeriesUID"] = baseSeriesUID;
    object["overlaySeriesUID"] = overlaySeriesUID;
    object["savedAt"] = savedAt;
    object["translationMM"] = translationMM;
    object["rotationDeg"] = rotationDeg;
    object["isConfirmed"] = isConfirmed;
    // Starting from an explicit array makes a record without pairs write [] instead of null;
    // fromJson insists on an array.
    Json stored = Json::array();
    for (const StoredPointPair& pair : pairs)
        stored.push_back({{"base", pair.base}, {"overlay", pair.overlay}});
    object["pairs"] = std::move(stored);
    // Absent optionals write no key at all, and optionalNumber reads a missing key back as absent,
    // so the round trip keeps the difference between "no fit" and a fit of 0.
    if (fitRMSMM)
        object["fitRMSMM"] = *fitRMSMM;
    if (fitMaxErrorMM)
        object["fitMaxErrorMM"] = *fitMaxErrorMM;
    if (fitPairCount)
        object["fitPairCount"] = *fitPairCount;
    if (autoScore)
        object["autoScore"] = *autoScore;
    if (autoInitialScore)
        object["autoInitialScore"] = *autoInitialScore;
    return object;
}

std::optional<StoredSuperimposition> StoredSuperimposition::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // The pointers lead into `value`, so nothing is copied until the checks have passed.
    const auto field = [&](const char* key) -> const Json* {
        const auto found = value.find(key);
        return found == value.end() ? nullptr : &*found;
    };
    const Json* version = field("version");
    const Json* base = field("baseSeriesUID");
    const Json* overlay = field("overlaySeriesUID");
    const Json* savedAt = field("savedAt");
    const Json* confirmed = field("isConfirmed");
    const Json* pairs = field("pairs");
    // Each null test stands before the type test on the same pointer, so short-circuiting keeps a
    // missing key from being dereferenced. The version must be an integer, while savedAt may be
    // any JSON number. The two presence tests at the end are what allow the dereferences of
    // translationMM and rotationDeg below.
    if (!version || !version->is_number_integer() || !base || !base->is_string() || !overlay ||
        !overlay->is_string() || !savedAt || !savedAt->is_number() || !confirmed || !confirmed->is_boolean() ||
        !pairs || !pairs->is_array() || !field("translationMM") || !field("rotationDeg"))
        return std::nullopt;
    auto translation = numberList(*field("translationMM"));
    auto rotation = numberList(*field("rotationDeg"));
    if (!translation || !rotation)
        return std::nullopt;

    StoredSuperimposition record;
    record.version = version->get<int>();
    record.baseSeriesUID = base->get<std::string>();
    record.overlaySeriesUID = overlay->get<std::string>();
    record.savedAt = savedAt->get<double>();
    record.translationMM = std::move(*translation);
    record.rotationDeg = std::move(*rotation);
    record.isConfirmed = confirmed->get<bool>();
    for (const Json& pair : *pairs) {
        // The operator[] of a const Json needs an existing key, so both are tested first. A single
        // malformed pair discards the whole record rather than shortening the list.
        if (!pair.is_object() || !pair.contains("base") || !pair.contains("overlay"))
            return std::nullopt;
        auto b = numberList(pair["base"]);
        auto o = numberList(pair["overlay"]);
        if (!b || !o)
            return std::nullopt;
        record.pairs.push_back({std::move(*b), std::move(*o)});
    }
    if (!optionalNumber(value, "fitRMSMM", record.fitRMSMM) ||
        !optionalNumber(value, "fitMaxErrorMM", record.fitMaxErrorMM) ||
        !optionalNumber(value, "autoScore", record.autoScore) ||
        !optionalNumber(value, "autoInitialScore", record.autoInitialScore))
        return std::nullopt;
    // Handled apart from the other optionals because a count must be an integer: 12 is taken, 12.0
    // rejects the record, null counts as absent.
    if (const Json* pairCount = field("fitPairCount"); pairCount && !pairCount->is_null()) {
        if (!pairCount->is_number_integer())
            return std::nullopt;
        record.fitPairCount = pairCount->get<long long>();
    }
    return record;
}

StoredSuperimposition superimpositionRecord(const std::string& base, const std::string& overlay, double savedAt,
                                            const SuperimpositionSnapshot& state)
{
    // The version is not set here and keeps its default of 1.
    StoredSuperimposition record;
    record.baseSeriesUID = base;
    record.overlaySeriesUID = overlay;
    record.savedAt = savedAt;
    record.translationMM = list(state.transform.translationMM);
    record.rotationDeg = list(state.transform.rotationDeg);
    record.isConfirmed = state.isConfirmed;
    for (const SuperimpositionPointPair& pair : state.pairs)
        record.pairs.push_back({list(pair.baseMM), list(pair.overlayMM)});
    // The three fit values are filled together or stay absent together.
    if (state.fit) {
        record.fitRMSMM = state.fit->rmsMM;
        record.fitMaxErrorMM = state.fit->maxErrorMM;
        record.fitPairCount = state.fit->pairCount;
    }
    record.autoScore = state.autoScore;
    record.autoInitialScore = state.autoInitialScore;
    return record;
}

// Takes `state` in its original roles but the UIDs in their new ones. That is why the points of
// each pair are exchanged below and the UIDs are not.
StoredSuperimposition swappedSuperimpositionRecord(const std::string& base, const std::string& overlay,
                                                   double savedAt, const SuperimpositionSnapshot& state)
{
    StoredSuperimposition record = superimpositionRecord(base, overlay, savedAt, state);
    // With q = R * p + t, the way back is p = R^T * q - R^T * t, since the transpose of a rotation
    // is its inverse. Without rotation, t = (5, -2, 1) becomes (-5, 2, -1). The angles are taken
    // from the transposed matrix because negating three combined angles does not invert the
    // rotation in general.
    const volume::Mat3 inverse = rotationMatrixFromDegrees(state.transform.rotationDeg).transposed();
    record.translationMM = list(-(inverse * state.transform.translationMM));
    record.rotationDeg = list(rotationDegreesFromMatrix(inverse).value_or(core::Vec3{}));
    for (StoredSuperimposition::StoredPointPair& pair : record.pairs)
        std::swap(pair.base, pair.overlay);
    return record;
}

// Touches no disk; the folder is made on the first request for it. `notices` is kept by reference
// and must outlive the store.
SuperimpositionStore::SuperimpositionStore(fs::path folder, planning::PersistenceNotices& notices)
    : m_folder(std::move(folder)), m_notices(notices)
{
}

SuperimpositionStore& SuperimpositionStore::shared()
{
    static SuperimpositionStore store(platform::AppPaths::applicationSupportFolder() / "superimposition",
                                      planning::PersistenceNotices::shared());
    return store;
}

std::optional<fs::path> SuperimpositionStore::folderURL()
{
    return planning::storeFolder(m_folder, m_notices, kSuperimpositionFolderFailed);
}

std::optional<fs::path> SuperimpositionStore::fileURL(const std::string& base, const std::string& overlay)
{
    // The name is settled before the folder is asked for, so a pair without a usable name neither
    // creates the folder nor posts a notice.
    const std::string name = pairFileName(base, overlay);
    if (name.empty())
        return std::nullopt;
    const auto folder = folderURL();
    if (!folder)
        return std::nullopt;
    return *folder / name;
}

std::optional<StoredSuperimposition> SuperimpositionStore::load(const std::string& base, const std::string& overlay)
{
    const auto file = fileURL(base, overlay);
    if (!file)
        return std::nullopt;
    // The helper returns JSON, not a record, so an accepted value is decoded a second time at the
    // end.
    const auto accepts = [](const Json& value) { return StoredSuperimposition::fromJson(value).has_value(); };
    const auto value = detail::loadRecordFile(*file, accepts, kSuperimpositionTexts, m_notices);
    if (!value)
        return std::nullopt;
    return StoredSuperimposition::fromJson(*value);
}

bool SuperimpositionStore::save(const StoredSuperimposition& record)
{
    const auto file = fileURL(record.baseSeriesUID, record.overlaySeriesUID);
    if (!file) {
        // When the pair has no usable name, this is the only notice, as fileURL posts none in that
        // case.
        m_notices.post(kSuperimpositionNoLocation);
        return false;
    }
    const auto accepts = [](const Json& value) { return StoredSuperimposition::fromJson(value).has_value(); };
    // The file follows the record's own UIDs, so a swapped record for (B, A) goes to a different
    // file than the one for (A, B).
    return detail::saveRecordFile(*file, record.toJson(), accepts, kSuperimpositionTexts, m_notices);
}

void SuperimpositionStore::removeFiles(const std::string& seriesUID)
{
    const std::string part = pairFileKey(seriesUID);
    // Without this, an empty key would be compared with the parts of every file name.
    if (part.empty())
        return;
    std::error_code error;
    // Looks at m_folder directly instead of calling folderURL, so removing a series never creates
    // the folder. The error code keeps a missing folder from throwing.
    if (!fs::is_directory(m_folder, error))
        return;
    // Paths are gathered first and deleted afterwards, because it is unspecified whether a running
    // directory_iterator notices entries removed under it.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(m_folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const auto parts = pairFileParts(it->path().filename().string());
        // The series may be the base or the overlay. Whole parts are compared, so a key that
        // merely begins with `part` does not match.
        if (parts && (parts->first == part || parts->second == part))
            doomed.push_back(it->path());
    }
    // A file that cannot be deleted is passed over and the rest are still tried.
    for (const fs::path& path : doomed)
        fs::remove(path, error);
}

} // namespace quor::comparison
