// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/SeriesFindings.h"

#include "core/JsonStore.h"
#include "planning/FileBytes.h"
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"
#include "planning/StoreFolder.h"
#include "platform/AppPaths.h"
#include "teeth/ToothNotesDocument.h"
#include "teeth/ToothSection.h"

#include <cmath>
#include <system_error>

namespace quor::teeth {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Keeps the tooth labels of each series in a JSON file with a backup beside it. Reading goes from
// the series key to a path, then through parsing and strict decoding, with load falling back to
// the backup. Saving prepares the complete text first, then takes the folder lock, sets an
// undecodable file aside, backs up and writes. The store's folder, clock and notices are shared by
// these steps, and the separate sections file is updated after the findings file but removed
// before it.
constexpr char kUnreadable[] = "Не удалось прочитать сохранённую нумерацию зубов. Исходный файл не изменён.";
constexpr char kFolderFailed[] =
    "Quor не может открыть папку нумерации зубов. Проверьте свободное место и доступ к диску.";
constexpr char kNoLocation[] = "Не удалось определить место для сохранения нумерации зубов.";
constexpr char kNotSaved[] = "Нумерация зубов не сохранена. Проверьте свободное место и доступ к диску.";
constexpr char kTooLarge[] =
    "Нумерация зубов не сохранена: она слишком велика для одного файла. Прежний файл оставлен без изменений.";

// From 1970 to 2001 there are 31 years with 8 leap days: 11323 days of 86400 seconds.
constexpr std::int64_t kReferenceUnixSeconds = 978307200;
/// Longer names cannot be created once the companions' suffixes are added.
constexpr std::size_t kLongestKey = 190;

fs::path withSuffix(const fs::path& path, std::string_view suffix)
{
    // Appending with += adds no separator, so "a.json" becomes "a.json.backup"; the / operator
    // would make a folder level of it.
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

} // namespace

std::optional<std::string> seriesKey(std::string_view seriesUID)
{
    std::string name = planning::MeasurementsStore::fileName(seriesUID);
    constexpr std::string_view extension = ".json";
    // A name made up of the extension alone would leave an empty key. The cut below removes the
    // last five bytes without comparing them, so it relies on fileName ending in ".json".
    if (name.size() <= extension.size())
        return std::nullopt;
    name.resize(name.size() - extension.size());
    // The longest name built here is the key with ".json", ".damaged-", ten digits and ".backup":
    // 190 + 5 + 9 + 10 + 7 = 221 bytes, which fits the usual limit of 255.
    if (name.size() > kLongestKey)
        return std::nullopt;
    return name;
}

double secondsSince2001(std::chrono::system_clock::time_point time)
{
    // Counting in double keeps fractions of a second: Unix time 978307260.5 gives 60.5. Earlier
    // times than 2001 come out negative.
    const auto sinceEpoch = std::chrono::duration<double>(time.time_since_epoch()).count();
    return sinceEpoch - static_cast<double>(kReferenceUnixSeconds);
}

std::expected<Json, FindingsError> encodeFindings(const SeriesFindings& findings)
{
    // JSON has no form for NaN or infinity. The library would write null, which decodeFindings
    // reads as a missing date and replaces with the current time.
    if (!std::isfinite(findings.savedAt))
        return std::unexpected(FindingsError{FindingsError::Kind::notFinite, "savedAt"});
    Json labels = Json::array();
    for (const ToothLabel& label : findings.toothLabels) {
        // The first label that cannot be encoded ends the whole encoding, so a shortened list is
        // never returned as a success.
        auto object = encodeLabel(label);
        if (!object)
            return std::unexpected(object.error());
        labels.push_back(std::move(*object));
    }
    return Json{{"savedAt", findings.savedAt}, {"seriesUID", findings.seriesUID}, {"toothLabels", std::move(labels)}};
}

std::expected<SeriesFindings, FindingsError> decodeFindings(const Json& object, double now)
{
    const auto decodeError = [](std::string_view what) {
        return std::unexpected(FindingsError{FindingsError::Kind::decodeFailed, std::string(what)});
    };
    if (!object.is_object())
        return decodeError("findings");
    SeriesFindings findings;
    const auto uid = object.find("seriesUID");
    if (uid == object.end() || !uid->is_string())
        return decodeError("seriesUID");
    findings.seriesUID = uid->get<std::string>();
    // The default is set first; only a numeric "savedAt" replaces it, and a value of another type
    // fails the file.
    findings.savedAt = now;
    if (const auto saved = object.find("savedAt"); saved != object.end() && !saved->is_null()) {
        if (!saved->is_number())
            return decodeError("savedAt");
        findings.savedAt = saved->get<double>();
    }
    const auto labels = object.find("toothLabels");
    if (labels == object.end() || labels->is_null())
        return findings;
    if (!labels->is_array())
        return decodeError("toothLabels");
    // Skipping a bad label would let the next save drop it for good; failing instead makes the
    // caller treat the whole file as unreadable.
    for (const Json& element : *labels) {
        auto label = decodeLabel(element);
        if (!label)
            return std::unexpected(label.error());
        findings.toothLabels.push_back(std::move(*label));
    }
    return findings;
}

// The notices are held by reference and must outlive the store.
FindingsStore::FindingsStore(fs::path folder, planning::PersistenceNotices& notices)
    : m_folder(std::move(folder)), m_notices(notices)
{
}

FindingsStore& FindingsStore::shared()
{
    // Built on the first call and kept until the program ends, so the data folder is looked up
    // once.
    static FindingsStore store(platform::AppPaths::applicationSupportFolder() / "findings",
                               planning::PersistenceNotices::shared());
    return store;
}

std::optional<fs::path> FindingsStore::folderURL()
{
    return planning::storeFolder(m_folder, m_notices, kFolderFailed);
}

std::optional<fs::path> FindingsStore::fileURL(const std::string& seriesUID)
{
    // The key comes first, so a series without one neither creates the folder nor raises the
    // folder notice.
    const auto key = seriesKey(seriesUID);
    if (!key)
        return std::nullopt;
    const auto folder = folderURL();
    if (!folder)
        return std::nullopt;
    return *folder / (*key + ".json");
}

std::optional<SeriesFindings> FindingsStore::decodeFile(const fs::path& file)
{
    // Both layers of the result must hold a value; a failed read and a read without content end
    // the same way.
    const auto bytes = core::JsonStore::readFile(file);
    if (!bytes || !*bytes)
        return std::nullopt;
    // The last argument turns off exceptions: broken text yields a discarded value, tested next.
    const Json object = Json::parse(**bytes, nullptr, false);
    if (object.is_discarded())
        return std::nullopt;
    auto findings = decodeFindings(object, now2001());
    if (!findings)
        return std::nullopt;
    return std::move(*findings);
}

SeriesFindings FindingsStore::load(const std::string& seriesUID)
{
    const SeriesFindings empty{seriesUID, now2001(), {}};
    const auto file = fileURL(seriesUID);
    if (!file)
        return empty;
    std::error_code error;
    // Only a certain absence gives the empty record. If the check itself fails, the file is still
    // tried, so trouble with the disk is reported rather than shown as a series without labels.
    if (!fs::exists(*file, error) && !error)
        return empty;
    if (auto findings = decodeFile(*file))
        return std::move(*findings);
    // Posted before the backup is tried, so the user learns of the damage even when the backup
    // opens.
    m_notices.post(kUnreadable);
    // The backup is only read into memory; the damaged file keeps its place until the next save.
    if (auto backup = decodeFile(withSuffix(*file, ".backup")))
        return std::move(*backup);
    return empty;
}

std::optional<SeriesFindings> FindingsStore::loadExact(const std::string& seriesUID)
{
    const auto file = fileURL(seriesUID);
    std::error_code error;
    // A series without a usable path counts as having no file. An empty optional therefore means
    // that a file was there, or could not be ruled out, and did not decode.
    if (!file || (!fs::exists(*file, error) && !error))
        return SeriesFindings{seriesUID, now2001(), {}};
    return decodeFile(*file);
}

bool FindingsStore::setAsideDamaged(const fs::path& file)
{
    const auto moveAside = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        // A rename would silently replace an earlier damaged copy of the same second.
        if (fs::exists(to, error) || error)
            return false;
        fs::rename(from, to, error);
        return !error;
    };
    const fs::path backup = withSuffix(file, ".backup");
    // A backup that decodes keeps its name, so load can still reach it if the coming write fails.
    const bool goodBackup = decodeFile(backup).has_value();
    // The time comes from the replaceable clock, so setClock also determines the name of the
    // damaged copy.
    const auto unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(m_clock().time_since_epoch()).count();
    const fs::path damaged = withSuffix(file, ".damaged-" + std::to_string(unixSeconds));
    if (!moveAside(file, damaged))
        return false;
    std::error_code error;
    // A backup that does not decode follows its file, for example to
    // "<name>.damaged-1700000000.backup". With a good backup or none there is nothing more to
    // move.
    return goodBackup || !fs::exists(backup, error) || moveAside(backup, withSuffix(damaged, ".backup"));
}

bool FindingsStore::save(const SeriesFindings& findings)
{
    const auto file = fileURL(findings.seriesUID);
    if (!file) {
        m_notices.post(kNoLocation);
        return false;
    }
    SeriesFindings stamped = findings;
    // Only the copy is stamped; the caller's record keeps its old time.
    stamped.savedAt = now2001();
    // Encoding and the size checks come before the lock and any file change, so a refusal there
    // leaves the disk as it was.
    const auto object = encodeFindings(stamped);
    if (!object) {
        m_notices.post(kNotSaved);
        return false;
    }
    // Never write what the next load would refuse as too large.
    std::string bytes = object->dump(2) + "\n";
    // Indentation can take up much of the text, so the compact form gets a try before the save is
    // refused.
    if (bytes.size() > planning::detail::kStoreFileLimit)
        bytes = object->dump() + "\n";
    if (bytes.size() > planning::detail::kStoreFileLimit) {
        m_notices.post(kTooLarge);
        return false;
    }
    // Another running copy saving this series meanwhile waits, so their backup copies
    // never meet and neither sees the other's half-made step.
    const auto lock = planning::lockStoreFolder(file->parent_path());
    std::error_code error;
    // Without the lock the file is not even looked at, since another copy could be halfway through
    // replacing it.
    const bool exists = lock && fs::exists(*file, error);
    // An unreadable file is set aside so the backup step cannot copy it over a good backup.
    if (!lock || error || (exists && !decodeFile(*file) && !setAsideDamaged(*file)) ||
        planning::backupBeforeOverwrite(*file) || !core::JsonStore::writeAtomically(*file, bytes)) {
        // The condition stops at its first failing step, so the write is reached only after the
        // lock, set-aside and backup steps have passed. A true result from backupBeforeOverwrite
        // ends the save, whereas the other calls end it with false.
        m_notices.post(kNotSaved);
        return false;
    }
    return true;
}

bool FindingsStore::saveLabelChange(const SeriesFindings& findings, const ToothSections& sections,
                                    ToothNotesDocument* notes)
{
    if (!save(findings))
        return false;
    if (notes)
        notes->reconcile(findings.toothLabels);
    ToothSections kept;
    // Sections of deleted labels are dropped here: with sections 1, 2 and 3 and labels 1 and 3,
    // only 1 and 3 are passed on.
    for (const ToothLabel& label : findings.toothLabels)
        if (const auto found = sections.find(label.id); found != sections.end())
            kept.insert(*found);
    // The result speaks for the findings file alone. The sections step receives the notices for
    // its own reporting, and its outcome does not change the returned true.
    if (const auto folder = folderURL())
        ToothSectionStore::save(kept, findings.seriesUID, *folder, m_notices);
    return true;
}

std::expected<void, std::string> FindingsStore::remove(const std::string& seriesUID)
{
    const auto folder = folderURL();
    if (!folder)
        return {};
    // If this fails, the findings file and its backup are still in place and the removal can be
    // repeated.
    if (auto removed = ToothSectionStore::remove(seriesUID, *folder); !removed)
        return removed;
    const auto file = fileURL(seriesUID);
    if (!file)
        return {};
    for (const fs::path& path : {*file, withSuffix(*file, ".backup")}) {
        std::error_code error;
        // Removing a file that does not exist sets no error, so a series without a backup, or
        // without any file, still succeeds.
        fs::remove(path, error);
        if (error)
            return std::unexpected(error.message());
    }
    return {};
}

} // namespace quor::teeth
