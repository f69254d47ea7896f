// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/MeasurementsStore.h"

#include "core/JsonStore.h"
#include "planning/FileBytes.h"
#include "planning/MergeByID.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"
#include "planning/StoreFolder.h"
#include "platform/AppPaths.h"
#include "platform/FolderLock.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace quor::planning {

namespace fs = std::filesystem;

namespace {

// Loads, merges and writes one JSON annotation file per series, and tells the user of trouble
// through the Russian notices below. `load` enters the series in `m_loaded`, which
// `savePanoramaMarkup` and `saveDentalMarkup` require before they write. Those two take the folder
// lock, read the present file through `baseRecord`, replace their own fields and hand the result
// to `writeRecord`, where `save` also ends. A file that exists but does not decode passes through
// `setAsideDamaged` before a new one takes its name. The `unreadable` flag of `decodeFile` picks
// between the "damaged" and the "no access" wording.
constexpr char kFolderFailed[] =
    "Quor не может открыть папку измерений. Проверьте свободное место и доступ к диску.";
constexpr char kBackupOpened[] =
    "Файл измерений повреждён. Quor открыл последнюю резервную копию; проверьте разметку перед продолжением.";
constexpr char kUnreadable[] = "Не удалось прочитать сохранённые измерения. Повреждённый файл не удаляется: при "
                               "следующем сохранении он будет отложен рядом.";
constexpr char kNotSetAside[] =
    "Изменения не сохранены: файл измерений повреждён, и Quor не смог отложить его. Он оставлен без изменений.";
constexpr char kSetAsideNoBackup[] = "Файл измерений был повреждён, резервной копии нет. Quor сохраняет разметку в "
                                     "новый файл; повреждённый отложен рядом.";
constexpr char kSetAsideWithBackup[] = "Файл измерений был повреждён. Quor продолжает сохранять разметку от последней "
                                       "резервной копии; повреждённый файл отложен рядом.";
// The same moments for a file that is not damaged but cannot be read (no permission,
// no regular file in its place): the user must not be told it is damaged.
constexpr char kBackupOpenedNoAccess[] = "Файл измерений не удаётся прочитать: нет доступа к нему или это не обычный "
                                         "файл. Quor открыл последнюю резервную копию; проверьте разметку перед "
                                         "продолжением.";
constexpr char kUnreadableNoAccess[] = "Не удалось прочитать сохранённые измерения: нет доступа к файлу или это не "
                                       "обычный файл. Он не удаляется: при следующем сохранении он будет отложен рядом.";
constexpr char kNotSetAsideNoAccess[] = "Изменения не сохранены: файл измерений не удаётся прочитать, и Quor не смог "
                                        "отложить его. Он оставлен без изменений.";
constexpr char kSetAsideNoBackupNoAccess[] = "Файл измерений не удалось прочитать, резервной копии нет. Quor сохраняет "
                                             "разметку в новый файл; недоступный файл отложен рядом.";
constexpr char kSetAsideWithBackupNoAccess[] = "Файл измерений не удалось прочитать. Quor продолжает сохранять разметку "
                                               "от последней резервной копии; недоступный файл отложен рядом.";
constexpr char kTooLarge[] = "Измерения не сохранены: разметка этого исследования слишком велика для одного файла. "
                             "Прежний файл оставлен без изменений.";
constexpr char kLocked[] = "Измерения не сохранены: файл измерений занят другой копией Quor. Повторите действие.";
constexpr char kNoLocation[] = "Не удалось определить место для сохранения измерений.";
constexpr char kNotSaved[] =
    "Измерения не сохранены. Проверьте свободное место и доступ к диску, затем повторите действие.";
constexpr char kScrewsDropped[] = "Часть минивинтов в файле измерений повреждена (нет направления или недопустимый "
                                  "размер); они не загружены и при следующем сохранении не будут записаны.";
constexpr char kMarkupDropped[] = "Часть имплантов или каналов в файле измерений повреждена (недопустимый размер или "
                                  "слишком много точек); они не загружены и при следующем сохранении не будут "
                                  "записаны.";

// Appends to the whole file name and does not replace the extension: "1.2.json" with ".backup"
// gives "1.2.json.backup".
fs::path withSuffix(const fs::path& path, std::string_view suffix)
{
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

// "%" is in the set because it starts an escape; left plain, the UIDs "a/b" and "a%2Fb" would both
// map to "a%2Fb.json". Bytes from 0x80 up pass through, so UTF-8 text stays as it is.
bool needsEscape(unsigned char c)
{
    return c == '/' || c == '\\' || c == ':' || c == '%' || c < 0x20 || c == 0x7F;
}

/// True for "<file name>.damaged-<digits>" and "<file name>.damaged-<digits>.backup".
bool isDamagedCopyOf(const std::string& entry, const std::string& fileName)
{
    const std::string prefix = fileName + ".damaged-";
    if (!entry.starts_with(prefix))
        return false;
    // For "1.2.json.damaged-1700000000.backup" this leaves "1700000000.backup", and dropping the 7
    // characters of ".backup" leaves the digits alone.
    std::string_view rest = std::string_view(entry).substr(prefix.size());
    if (rest.ends_with(".backup"))
        rest.remove_suffix(7);
    return !rest.empty() && std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<MeasurementRecord> records(const std::vector<Measurement>& measurements)
{
    std::vector<MeasurementRecord> out;
    out.reserve(measurements.size());
    for (const Measurement& m : measurements)
        out.push_back(MeasurementRecord::from(m));
    return out;
}

} // namespace

// With baseline [A, B], current [A, C] and stored [A, B, D] the result is [A, D, C]: B was deleted
// here, D came from the other writer, and C is new here and goes to the end.
std::vector<OrthodonticMiniscrew> mergeMiniscrews(const std::vector<OrthodonticMiniscrew>& current,
                                                  const std::vector<OrthodonticMiniscrew>& baseline,
                                                  const std::vector<OrthodonticMiniscrew>& stored)
{
    return mergeByID(current, baseline, stored);
}

MeasurementsStore::MeasurementsStore(fs::path folder, SessionSnapshot& snapshot, PersistenceNotices& notices)
    : m_folder(std::move(folder)), m_snapshot(snapshot), m_notices(notices)
{
}

MeasurementsStore& MeasurementsStore::shared()
{
    // Built on the first call and kept for the run, so `m_loaded` is shared by every screen that
    // goes through `shared()`.
    static MeasurementsStore store(platform::AppPaths::applicationSupportFolder() / "measurements",
                                   SessionSnapshot::shared(), PersistenceNotices::shared());
    return store;
}

std::string MeasurementsStore::fileName(std::string_view seriesUID)
{
    if (seriesUID.empty())
        return {};
    const bool plain = std::ranges::none_of(seriesUID, [](char c) { return needsEscape(static_cast<unsigned char>(c)); });
    if (plain)
        return std::string(seriesUID) + ".json";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char ch : seriesUID) {
        // Made unsigned before the shifts: a negative `char` would give a negative index into
        // `hex`. "/" is 0x2F, so it is written as "%2F", and "%" itself becomes "%25".
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscape(c)) {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0xF];
        } else {
            name += ch;
        }
    }
    return name + ".json";
}

std::optional<fs::path> MeasurementsStore::folderURL()
{
    return planning::storeFolder(m_folder, m_notices, kFolderFailed);
}

std::optional<fs::path> MeasurementsStore::fileURL(const std::string& seriesUID)
{
    // The limit counts bytes of the escaped name, ".json" included. The longest companion suffix,
    // ".damaged-" with ten digits and ".backup", adds 26, so a name of 200 grows to 226 and stays
    // below the 255 that common file systems allow.
    const std::string name = fileName(seriesUID);
    // Longer names cannot be created; the companions need room for their suffixes.
    if (name.empty() || name.size() > 200)
        return std::nullopt;
    const auto folder = folderURL();
    if (!folder)
        return std::nullopt;
    return *folder / name;
}

// Goes through `m_clock`, so a clock given to `setClock` governs the record times as well as the
// names of damaged copies.
double MeasurementsStore::now2001() const
{
    return secondsSince2001(m_clock());
}

std::optional<StoredSeriesMeasurements> MeasurementsStore::decodeFile(const fs::path& file, Dropped* dropped,
                                                                      bool* unreadable)
{
    const detail::StoreFile read = detail::readStoreFile(file);
    // Set before the early returns, so the caller learns the reason on failure too. A file that
    // was read but does not decode leaves it false.
    if (unreadable)
        *unreadable = read.outcome == detail::StoreFile::Outcome::unreadable;
    if (read.outcome != detail::StoreFile::Outcome::read)
        return std::nullopt;
    auto decoded = decodeSeriesMeasurements(read.bytes, now2001());
    if (!decoded)
        return std::nullopt;
    // Filled only after a successful decode, so a caller trying the file and then its backup with
    // one `Dropped` gets the counts of the one that decoded. Implants and canals share a notice
    // and are added up: 2 implants and 1 canal give `markup` 3.
    if (dropped)
        *dropped = {decoded->droppedMiniscrews, decoded->droppedImplants + decoded->droppedCanals};
    return std::move(decoded->record);
}

StoredSeriesMeasurements MeasurementsStore::load(const std::string& seriesUID)
{
    const auto file = fileURL(seriesUID);
    if (!file)
        return StoredSeriesMeasurements::empty(seriesUID, now2001());
    // Entered before the read and whatever its outcome, so a series with no file yet, or with a
    // damaged one, can still be written afterwards.
    m_loaded.insert(seriesUID);
    std::error_code error;
    // Only a file known to be absent counts as a new series. If its state cannot be determined,
    // `error` is set and the code goes on to the read, so the user gets a notice instead of a
    // silently empty record.
    if (!fs::exists(*file, error) && !error)
        return StoredSeriesMeasurements::empty(seriesUID, now2001());
    Dropped dropped;
    bool unreadable = false;
    std::optional<StoredSeriesMeasurements> record = decodeFile(*file, &dropped, &unreadable);
    if (!record) {
        // `unreadable` is not passed here: it must keep describing the main file, since the
        // notices below are worded about that one.
        record = decodeFile(withSuffix(*file, ".backup"), &dropped);
        if (record)
            m_notices.post(unreadable ? kBackupOpenedNoAccess : kBackupOpened);
        else
            m_notices.post(unreadable ? kUnreadableNoAccess : kUnreadable);
        if (!record)
            return StoredSeriesMeasurements::empty(seriesUID, now2001());
    }
    // These counts belong to the record being returned, so they can come from the backup and
    // follow the notice that it was opened.
    if (dropped.screws > 0)
        m_notices.post(kScrewsDropped);
    if (dropped.markup > 0)
        m_notices.post(kMarkupDropped);
    return std::move(*record);
}

bool MeasurementsStore::moveAside(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    // A rename would silently replace an earlier damaged copy of the same second.
    if (fs::exists(to, error) || error)
        return false;
    // Source and target lie in the same folder, so this only changes the name and the bytes of the
    // damaged file stay as they were.
    fs::rename(from, to, error);
    return !error;
}

std::optional<StoredSeriesMeasurements> MeasurementsStore::setAsideDamaged(const fs::path& file,
                                                                           const std::string& seriesUID)
{
    const fs::path backup = withSuffix(file, ".backup");
    // Decoded before anything is moved, because the result decides both whether the backup keeps
    // its place and what record the caller builds on.
    std::optional<StoredSeriesMeasurements> backupRecord = decodeFile(backup);
    bool unreadable = false;
    (void)decodeFile(file, nullptr, &unreadable);
    // Runs while the file still has its own name; after the move below there would be nothing at
    // that path to capture.
    m_snapshot.captureIfNeeded(seriesUID);
    // Whole seconds, so a second damaged file of the same series within one second gets the same
    // name; `moveAside` then refuses and nothing is returned.
    const auto unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(m_clock().time_since_epoch()).count();
    const fs::path damaged = withSuffix(file, ".damaged-" + std::to_string(unixSeconds));
    const char* notSetAside = unreadable ? kNotSetAsideNoAccess : kNotSetAside;
    if (!moveAside(file, damaged)) {
        m_notices.post(notSetAside);
        return std::nullopt;
    }
    std::error_code error;
    // A backup that decodes stays where it is. One that does not is moved next to the damaged file
    // under the same time stamp, e.g. "1.2.json.damaged-1700000000.backup", which `deleteSeries`
    // recognises later.
    if (!backupRecord && fs::exists(backup, error) && !moveAside(backup, withSuffix(damaged, ".backup"))) {
        m_notices.post(notSetAside);
        return std::nullopt;
    }
    if (unreadable)
        m_notices.post(backupRecord ? kSetAsideWithBackupNoAccess : kSetAsideNoBackupNoAccess);
    else
        m_notices.post(backupRecord ? kSetAsideWithBackup : kSetAsideNoBackup);
    if (backupRecord)
        return backupRecord;
    return StoredSeriesMeasurements::empty(seriesUID, now2001());
}

std::optional<platform::FolderLock> MeasurementsStore::lockFolder()
{
    const auto folder = folderURL();
    if (!folder)
        return std::nullopt;
    auto lock = lockStoreFolder(*folder);
    // `kLocked` is posted only when the folder exists but its lock was not obtained; a folder that
    // cannot be made has its own notice from `folderURL`.
    if (!lock)
        m_notices.post(kLocked);
    return lock;
}

bool MeasurementsStore::save(const StoredSeriesMeasurements& record)
{
    const auto file = fileURL(record.seriesUID);
    if (!file) {
        m_notices.post(kNoLocation);
        return false;
    }
    const auto lock = lockFolder();
    // `lock` lives until the return, so it covers all of `writeRecord`. Unlike the two markup
    // writers, this replaces the whole record and merges nothing from the file.
    return lock && writeRecord(*file, record);
}

// Encoding and both size checks come before any file is moved or overwritten, so a record refused
// there leaves the stored file in place. The caller must hold the folder lock.
bool MeasurementsStore::writeRecord(const fs::path& file, const StoredSeriesMeasurements& record)
{
    m_snapshot.captureIfNeeded(record.seriesUID);
    StoredSeriesMeasurements stamped = record;
    // The stamp goes on a copy; the caller's record, including the one the markup writers return,
    // keeps its earlier `savedAt`.
    stamped.savedAt = now2001();
    auto bytes = encodeSeriesMeasurements(stamped);
    if (!bytes) {
        m_notices.post(kNotSaved);
        return false;
    }
    // Never write what the next load would refuse as too large: a long record is
    // written without indentation, and one that is still too large is not written.
    if (bytes->size() > detail::kStoreFileLimit)
        bytes = encodeSeriesMeasurements(stamped, /*compact=*/true);
    if (!bytes || bytes->size() > detail::kStoreFileLimit) {
        m_notices.post(kTooLarge);
        return false;
    }
    // The backup must never receive a file that does not decode: such a file is set
    // aside first, whoever calls this.
    std::error_code error;
    // Evaluated left to right: a missing file skips the rest, and a file that decodes is not set
    // aside. After a successful move the returned base record is ignored, because `record` is what
    // gets written.
    if (fs::exists(file, error) && !decodeFile(file) && !setAsideDamaged(file, record.seriesUID))
        return false;
    // The order matters: the backup must be taken while the previous file is still there, and the
    // write is attempted only when that step returned a false value.
    if (backupBeforeOverwrite(file) || !core::JsonStore::writeAtomically(file, *bytes)) {
        m_notices.post(kNotSaved);
        return false;
    }
    return true;
}

// Gives the record that a markup writer puts its fields into, so that fields owned by other
// writers survive. Nothing is returned when a damaged file could not be moved, and the caller must
// then give up the write.
std::optional<StoredSeriesMeasurements> MeasurementsStore::baseRecord(const fs::path& file,
                                                                      const std::string& seriesUID)
{
    std::error_code error;
    if (!fs::exists(file, error) && !error)
        return StoredSeriesMeasurements::empty(seriesUID, now2001());
    if (auto decoded = decodeFile(file))
        return decoded;
    return setAsideDamaged(file, seriesUID);
}

PanoramaMarkupWriteResult MeasurementsStore::savePanoramaMarkup(
    const std::string& seriesUID, std::vector<StoredSeriesMeasurements::CrossSectionEntry> entries,
    const std::vector<std::vector<double>>& curve)
{
    PanoramaMarkupWriteResult result;
    result.record = StoredSeriesMeasurements::empty(seriesUID, now2001());
    const auto file = fileURL(seriesUID);
    // Without a prior `load` the caller's lists may be empty just because nothing was restored,
    // and writing them would wipe the stored markup.
    if (!file || !m_loaded.contains(seriesUID))
        return result;
    // Held from the read of the base record to the rename: another running copy's
    // write of this folder cannot fall in between and be lost.
    const auto lock = lockFolder();
    if (!lock)
        return result;
    auto record = baseRecord(*file, seriesUID);
    if (!record)
        return result;
    // Replaced as a whole, so an empty list clears the stored cross-sections. The curve differs:
    // with 0 or 1 points the stored one is kept.
    record->crossSections = std::move(entries);
    if (curve.size() > 1)
        record->panoramaCurve = curve;
    // The base record may carry another UID inside; `writeRecord` uses this field for the snapshot
    // and for setting a file aside, so it has to match the UID that named the file.
    record->seriesUID = seriesUID;
    // The record is handed back even when the write failed, so callers must look at `written`
    // before treating it as the file's content.
    result.written = writeRecord(*file, *record);
    result.record = std::move(*record);
    return result;
}

DentalMarkupWriteResult MeasurementsStore::saveDentalMarkup(const DentalMarkupWrite& markup)
{
    DentalMarkupWriteResult result;
    result.record = StoredSeriesMeasurements::empty(markup.seriesUID, now2001());
    const auto file = fileURL(markup.seriesUID);
    if (!file || !m_loaded.contains(markup.seriesUID))
        return result;
    const auto lock = lockFolder(); // from the read of the base record to the rename
    if (!lock)
        return result;
    auto base = baseRecord(*file, markup.seriesUID);
    if (!base)
        return result;
    StoredSeriesMeasurements record = std::move(*base);
    record.seriesUID = markup.seriesUID;
    record.dentalAxial = records(markup.axial);
    record.dentalSagittal = records(markup.sagittal);
    record.dentalCoronal = records(markup.coronal);
    record.nerveCanals = markup.nerveCanals;
    record.implants = markup.implants;
    // Without a fingerprint from the workspace the stored one stays, so a save made without it
    // does not erase it.
    if (markup.volumeGeometry)
        record.volumeGeometry = markup.volumeGeometry;
    // Screws are touched only if they differ from the baseline, fit the shown volume and have a
    // known geometry. An unchanged list therefore leaves the stored plan, with anything another
    // writer added, as it is.
    const bool replacePlan =
        markup.screws != markup.screwBaseline && !markup.screwGeometryMismatch && markup.screwGeometry.has_value();
    bool planReplaced = false;
    // Checked again against the plan just read, since another writer may have stored one for a
    // different geometry after this workspace loaded. Screws of two geometries are never merged
    // into one list.
    if (replacePlan && (!record.miniscrewPlan ||
                        MiniscrewVolumeGeometry::matches(record.miniscrewPlan->geometry, *markup.screwGeometry))) {
        const std::vector<OrthodonticMiniscrew> stored =
            record.miniscrewPlan ? record.miniscrewPlan->screws : std::vector<OrthodonticMiniscrew>{};
        std::vector<OrthodonticMiniscrew> merged = mergeMiniscrews(markup.screws, markup.screwBaseline, stored);
        // An emptied list removes the plan altogether, along with its geometry, so a later save
        // can start a plan for another geometry.
        if (merged.empty())
            record.miniscrewPlan.reset();
        else
            record.miniscrewPlan = StoredMiniscrewPlan{*markup.screwGeometry, std::move(merged)};
        planReplaced = true;
    }
    // On failure `result` still holds the empty record and false flags, so the workspace keeps its
    // old baseline and its screw changes count as unsaved next time.
    if (!writeRecord(*file, record))
        return result;
    result.written = true;
    result.screwsWritten = planReplaced;
    // Compares the plan as written, whether or not it was replaced here, so a plan kept because
    // its geometry differs is reported as a mismatch.
    result.planMismatch = record.miniscrewPlan && markup.screwGeometry &&
                          !MiniscrewVolumeGeometry::matches(record.miniscrewPlan->geometry, *markup.screwGeometry);
    result.record = std::move(record);
    return result;
}

std::expected<void, AnnotationError> MeasurementsStore::deleteSeries(const std::string& seriesUID)
{
    std::optional<AnnotationError> failure;
    // After the first failure the later calls do nothing, and that first error is the one
    // returned. `fs::remove` reports no error for a path that does not exist, so absent companions
    // are no failure.
    const auto remove = [&](const fs::path& path) {
        std::error_code error;
        if (!failure && (fs::remove(path, error), error))
            failure = AnnotationError{AnnotationError::Kind::ioFailed, error.message()};
    };
    const auto file = fileURL(seriesUID);
    const auto lock = file ? lockStoreFolder(file->parent_path()) : std::nullopt;
    if (file) {
        remove(withSuffix(*file, ".backup"));
        remove(withSuffix(*file, ".discarded"));
        std::error_code error;
        const std::string name = file->filename().string();
        std::vector<fs::path> damaged;
        // Paths are collected first and removed afterwards, because it is unspecified what a
        // directory iterator shows of entries deleted while it runs.
        for (fs::directory_iterator it(file->parent_path(), error), end; !error && it != end; it.increment(error))
            if (isDamagedCopyOf(it->path().filename().string(), name))
                damaged.push_back(it->path());
        for (const fs::path& path : damaged)
            remove(path);
        // Last on purpose: if a companion could not be removed, this call is skipped and the
        // series still has its main file, so `load` goes on finding it and the deletion can be
        // repeated.
        remove(*file);
    }
    m_snapshot.forget(seriesUID);
    if (failure)
        return std::unexpected(*failure);
    return {};
}

} // namespace quor::planning
