// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephPointsStore.h"

#include "core/JsonStore.h"
#include "planning/MeasurementsStore.h"
#include "planning/SessionSnapshot.h"
#include "planning/StoreFolder.h"
#include "platform/AppPaths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace quor::ceph {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Keeps one JSON record per key with an image's points, projection context, sex, proposals,
// lengths, tooth adjustments and chosen analysis. Loaders resolve the path with fileURL and decode
// strictly; load also accepts an older bare point map and falls back to the backup. Both markup
// saves go through writeKeeping, which locks the folder, reads what must survive, builds the
// record and hands it to write. The analysis choice is changed by saveSelection alone, so the
// markup saves carry it over from disk.
constexpr char kNoLocation[] = "Не удалось определить место для сохранения точек CephView.";
constexpr char kFolderFailed[] =
    "Quor не может открыть папку точек CephView. Проверьте свободное место и доступ к диску.";
constexpr char kReadFailed[] = "Не удалось прочитать сохранённые точки CephView. Исходный файл не изменён.";
constexpr char kDamaged[] = "Файл точек CephView повреждён. Он сохранён без изменений.";
constexpr char kDamagedBackupOpened[] =
    "Файл точек CephView повреждён. Он сохранён без изменений; точки открыты из резервной копии.";
constexpr char kTemplateUnreadable[] =
    "Шаблон анализа не прочитан. Разметка сохранена. Выберите анализ для этого снимка.";
constexpr char kNotSaved[] = "Точки CephView не сохранены. Проверьте свободное место и доступ к диску.";

// Appends to the full name instead of replacing the extension: "a.json" with ".backup" becomes
// "a.json.backup".
fs::path withSuffix(const fs::path& path, std::string_view suffix)
{
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

// Strict readers: a value of the wrong type makes the whole record undecodable.
bool readNumbers(const Json& value, std::vector<double>& out)
{
    if (!value.is_array())
        return false;
    out.clear();
    for (const Json& number : value) {
        if (!number.is_number())
            return false;
        out.push_back(number.get<double>());
    }
    return true;
}

bool readPointMap(const Json& value, StoredPointMap& out)
{
    if (!value.is_object())
        return false;
    // The entry is created before its numbers are read, so a failure leaves the map half filled;
    // callers must discard it when this returns false.
    for (const auto& [code, numbers] : value.items())
        if (!readNumbers(numbers, out[code]))
            return false;
    return true;
}

bool readNumber(const Json& object, const char* key, double& out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return false;
    out = found->get<double>();
    return true;
}

/// The value of an optional key; null counts as absent.
const Json* optionalKey(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Needs version, context and points; the other keys are optional. One value of the wrong type
// rejects the whole record, so callers never see a partial one. The version must be an integer,
// but its value is not compared with anything. Unknown keys are ignored and therefore disappear at
// the next rewrite.
std::optional<StoredCephLandmarks> decodeStrict(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    StoredCephLandmarks out;
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer())
        return std::nullopt;
    out.version = version->get<std::int64_t>();
    const auto context = object.find("context");
    if (context == object.end() || !context->is_object())
        return std::nullopt;
    const auto axis = context->find("axis");
    if (axis == context->end() || !axis->is_string() || !readNumber(*context, "yawDeg", out.context.yawDeg) ||
        !readNumber(*context, "rollDeg", out.context.rollDeg) || !readNumber(*context, "slabMM", out.context.slabMM))
        return std::nullopt;
    out.context.axis = axis->get<std::string>();
    const auto points = object.find("points");
    if (points == object.end() || !readPointMap(*points, out.points))
        return std::nullopt;
    if (const Json* sex = optionalKey(object, "sex")) {
        // The assignment inside the condition is intended: a word other than the two stored ones
        // empties the optional and rejects the record.
        if (!sex->is_string() || !(out.sex = cephSexFromRawValue(sex->get_ref<const std::string&>())))
            return std::nullopt;
    }
    if (const Json* ai = optionalKey(object, "ai")) {
        // The map is created before reading, so an empty object stays distinct from an absent key.
        if (!readPointMap(*ai, out.ai.emplace()))
            return std::nullopt;
    }
    if (const Json* lengths = optionalKey(object, "lengths")) {
        if (!lengths->is_array())
            return std::nullopt;
        auto& list = out.lengths.emplace();
        // Only the types are checked here. An entry with the wrong count of numbers still decodes
        // and is dropped later by cephLengthsFromStored.
        for (const Json& entry : *lengths)
            if (!readNumbers(entry, list.emplace_back()))
                return std::nullopt;
    }
    if (const Json* teeth = optionalKey(object, "teeth")) {
        if (!teeth->is_object())
            return std::nullopt;
        auto& map = out.teeth.emplace();
        for (const auto& [code, value] : teeth->items()) {
            OrtoCephToothContours::Adjustment adjustment;
            if (!value.is_object() || !readNumber(value, "scale", adjustment.scale))
                return std::nullopt;
            if (const Json* angle = optionalKey(value, "distalAngle")) {
                if (!angle->is_number())
                    return std::nullopt;
                adjustment.distalAngle = angle->get<double>();
            }
            // The code is kept as text even when it names no known tooth; loadTeeth skips such an
            // entry, while save writes it back.
            map[code] = adjustment;
        }
    }
    if (const Json* method = optionalKey(object, "method")) {
        if (!method->is_string())
            return std::nullopt;
        out.method = method->get<std::string>();
    }
    if (const Json* templ = optionalKey(object, "template")) {
        // An undecodable template fails the record here. decode relies on this to notice the case
        // and try again without the template.
        if (!(out.templ = decodeOrtoCephTemplate(*templ)))
            return std::nullopt;
    }
    return out;
}

bool allFinite(const std::vector<double>& numbers)
{
    return std::ranges::all_of(numbers, [](double v) { return std::isfinite(v); });
}

std::optional<Json> encodePointMap(const StoredPointMap& map)
{
    Json out = Json::object();
    for (const auto& [code, numbers] : map) {
        // JSON has no form for NaN or infinity, and the library would write null, which the strict
        // reader would then reject along with the whole file.
        if (!allFinite(numbers))
            return std::nullopt;
        out[code] = numbers;
    }
    return out;
}

} // namespace

std::string CephStoreError::message() const
{
    switch (kind) {
    case Kind::noFolder:
        return kFolderFailed;
    case Kind::readFailed:
        return kReadFailed;
    case Kind::damaged:
        return kDamaged;
    // The three failures on the writing side share the text after the switch. Without a default
    // case, a compiler can warn about a kind added later.
    case Kind::encodeFailed:
    case Kind::writeFailed:
    case Kind::removeFailed:
        break;
    }
    return kNotSaved;
}

StoredPointMap storedCephPoints(const CephPoints& points)
{
    StoredPointMap out;
    for (const auto& [landmark, p] : points)
        out[std::string(cephLandmarkCode(landmark))] = {p.x, p.y};
    return out;
}

// Entries with an unknown code or without exactly two numbers are dropped. That loss reaches the
// file when save or saveScreen rebuilds the points from the typed map; saveSelection passes the
// stored map through and keeps them.
CephPoints cephPointsFromStored(const StoredPointMap& stored)
{
    CephPoints out;
    for (const auto& [code, numbers] : stored) {
        const auto landmark = cephLandmarkFromCode(code);
        if (landmark && numbers.size() == 2)
            out[*landmark] = {numbers[0], numbers[1]};
    }
    return out;
}

std::optional<std::vector<std::vector<double>>> storedCephLengths(const std::vector<CephLengthSegment>& segments)
{
    // None makes encode leave the key out, so a record without segments has no "lengths" at all.
    if (segments.empty())
        return std::nullopt;
    std::vector<std::vector<double>> out;
    // The order a.x, a.y, b.x, b.y is the file format: a = (0.1, 0.2) and b = (0.3, 0.4) become
    // [0.1, 0.2, 0.3, 0.4]. cephLengthsFromStored reads the same positions.
    for (const CephLengthSegment& s : segments)
        out.push_back({s.a.x, s.a.y, s.b.x, s.b.y});
    return out;
}

std::vector<CephLengthSegment> cephLengthsFromStored(const std::vector<std::vector<double>>& stored)
{
    std::vector<CephLengthSegment> out;
    for (const auto& entry : stored)
        if (entry.size() == 4 && allFinite(entry))
            out.push_back({{entry[0], entry[1]}, {entry[2], entry[3]}});
    return out;
}

std::optional<std::map<std::string, OrtoCephToothContours::Adjustment>>
storedCephTeeth(const std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment>& teeth)
{
    if (teeth.empty())
        return std::nullopt;
    std::map<std::string, OrtoCephToothContours::Adjustment> out;
    for (const auto& [tooth, adjustment] : teeth)
        out[std::string(OrtoCephToothContours::toothRawValue(tooth))] = adjustment;
    return out;
}

// The clock is held as a callable and serves only to name damaged files that are set aside.
CephPointsStore::CephPointsStore(fs::path folder, planning::PersistenceNotices& notices)
    : m_folder(std::move(folder)), m_notices(notices), m_unixSeconds([] {
          return static_cast<std::int64_t>(
              std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count());
      })
{
}

CephPointsStore& CephPointsStore::shared()
{
    // Built on the first call; the language guarantees a single initialisation even when several
    // threads arrive together.
    static CephPointsStore store(platform::AppPaths::applicationSupportFolder() / "ceph",
                                 planning::PersistenceNotices::shared());
    return store;
}

std::string CephPointsStore::fileName(std::string_view key)
{
    // The annotation files' rule: distinct keys never share a file.
    return planning::MeasurementsStore::fileName(key);
}

std::optional<fs::path> CephPointsStore::directory()
{
    if (m_folder.empty()) {
        m_notices.post(kNoLocation);
        return std::nullopt;
    }
    return planning::storeFolder(m_folder, m_notices, kFolderFailed);
}

std::optional<fs::path> CephPointsStore::fileURL(std::string_view key)
{
    // The folder is resolved before the key is checked, so a missing location is reported even for
    // an empty key.
    const auto folder = directory();
    if (!folder)
        return std::nullopt;
    const std::string name = fileName(key);
    // The companions (".backup", ".damaged-…") need room within the 255-byte name limit.
    if (key.empty() || name.size() > 200)
        return std::nullopt;
    return *folder / name;
}

std::optional<LoadedCephMarkup> CephPointsStore::decode(std::string_view bytes)
{
    // The last argument turns exceptions off; malformed bytes give a discarded value, which the
    // next line tests.
    Json object = Json::parse(bytes, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    // The first attempt takes the record whole. If it fails and there is a template, the second
    // sets that aside and decodes the rest, so an unreadable template does not cost the user the
    // points. A fault elsewhere makes both attempts fail.
    if (auto markup = decodeStrict(object))
        return LoadedCephMarkup{std::move(*markup), std::nullopt};
    const auto templ = object.find("template");
    if (templ == object.end())
        return std::nullopt;
    // The value must be moved out before the erase, which invalidates the iterator. It is returned
    // raw so that a later save can write it back unchanged.
    Json raw = std::move(*templ);
    object.erase("template");
    auto markup = decodeStrict(object);
    if (!markup)
        return std::nullopt;
    return LoadedCephMarkup{std::move(*markup), std::move(raw)};
}

// Reads the form that is just an object of codes and number lists. A current record cannot pass
// for it, because its "version" is not an array. An empty object does pass, as a map without
// points.
std::optional<StoredPointMap> CephPointsStore::decodeOlderForm(std::string_view bytes)
{
    const Json object = Json::parse(bytes, nullptr, false);
    StoredPointMap map;
    if (object.is_discarded() || !readPointMap(object, map))
        return std::nullopt;
    return map;
}

std::optional<std::string> CephPointsStore::encode(const StoredCephLandmarks& markup,
                                                   const std::optional<Json>& unreadableTemplate)
{
    // The ordered type writes keys in the order they are assigned here; the plain type would sort
    // them.
    nlohmann::ordered_json out;
    out["version"] = markup.version;
    if (!std::isfinite(markup.context.yawDeg) || !std::isfinite(markup.context.rollDeg) ||
        !std::isfinite(markup.context.slabMM))
        return std::nullopt;
    out["context"] = {{"axis", markup.context.axis},
                      {"yawDeg", markup.context.yawDeg},
                      {"rollDeg", markup.context.rollDeg},
                      {"slabMM", markup.context.slabMM}};
    const auto points = encodePointMap(markup.points);
    if (!points)
        return std::nullopt;
    out["points"] = *points;
    if (markup.sex)
        out["sex"] = cephSexRawValue(*markup.sex);
    if (markup.ai) {
        const auto ai = encodePointMap(*markup.ai);
        if (!ai)
            return std::nullopt;
        out["ai"] = *ai;
    }
    if (markup.lengths) {
        if (!std::ranges::all_of(*markup.lengths, allFinite))
            return std::nullopt;
        out["lengths"] = *markup.lengths;
    }
    if (markup.teeth) {
        Json teeth = Json::object();
        for (const auto& [code, adjustment] : *markup.teeth) {
            if (!std::isfinite(adjustment.scale) || (adjustment.distalAngle && !std::isfinite(*adjustment.distalAngle)))
                return std::nullopt;
            Json entry{{"scale", adjustment.scale}};
            if (adjustment.distalAngle)
                entry["distalAngle"] = *adjustment.distalAngle;
            teeth[code] = std::move(entry);
        }
        out["teeth"] = std::move(teeth);
    }
    if (markup.method)
        out["method"] = *markup.method;
    // The raw template has priority, so saving points over a record whose template could not be
    // read leaves that template as it was.
    if (unreadableTemplate) {
        out["template"] = *unreadableTemplate;
    } else if (markup.templ) {
        const auto templ = encodeOrtoCephTemplate(*markup.templ);
        if (!templ)
            return std::nullopt;
        out["template"] = *templ;
    }
    return out.dump();
}

// Gives none for a failed read and for undecodable content alike and posts nothing; a caller that
// must tell the user has to do so itself.
std::optional<LoadedCephMarkup> CephPointsStore::decodeFile(const fs::path& file) const
{
    const auto bytes = core::JsonStore::readFile(file);
    if (!bytes || !*bytes)
        return std::nullopt;
    return decode(**bytes);
}

LoadedCephPoints CephPointsStore::load(std::string_view key)
{
    const auto file = fileURL(key);
    if (!file)
        return {};
    std::error_code error;
    // An absent file is the normal first visit and stays silent. If the check itself fails, the
    // code goes on to the read, whose failure is reported.
    if (!fs::exists(*file, error) && !error)
        return {};
    const auto bytes = core::JsonStore::readFile(*file);
    if (!bytes || !*bytes) {
        m_notices.post(kReadFailed);
        return {};
    }
    // Shared by the main file and the backup, so an unreadable template is reported whichever of
    // them the points came from.
    const auto fromMarkup = [this](const LoadedCephMarkup& loaded) {
        if (loaded.unreadableTemplate)
            m_notices.post(kTemplateUnreadable);
        return LoadedCephPoints{cephPointsFromStored(loaded.markup.points), loaded.markup.context, loaded.markup.sex,
                                loaded.markup.ai ? cephPointsFromStored(*loaded.markup.ai) : CephPoints{}};
    };
    // The order matters: the current form first, then the older one, and the backup only when
    // neither fits, since it may hold earlier work than the main file.
    if (const auto loaded = decode(**bytes))
        return fromMarkup(*loaded);
    if (const auto older = decodeOlderForm(**bytes)) {
        LoadedCephPoints out;
        out.points = cephPointsFromStored(*older);
        // The older form stores no context. The default one is supplied only when at least one
        // point was recognised, so an empty result carries none.
        if (!out.points.empty())
            out.context = CephProjectionContext{};
        return out;
    }
    // The damaged file stays as it is; its last good version is the backup.
    if (const auto backup = decodeFile(withSuffix(*file, ".backup"))) {
        m_notices.post(kDamagedBackupOpened);
        return fromMarkup(*backup);
    }
    m_notices.post(kDamaged);
    return {};
}

// Reads the main file without posting notices or turning to the backup. An absent, undecodable or
// older-form file gives an empty list.
std::vector<CephLengthSegment> CephPointsStore::loadLengths(std::string_view key)
{
    const auto file = fileURL(key);
    const auto loaded = file ? decodeFile(*file) : std::nullopt;
    if (!loaded || !loaded->markup.lengths)
        return {};
    return cephLengthsFromStored(*loaded->markup.lengths);
}

std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment>
CephPointsStore::loadTeeth(std::string_view key)
{
    const auto file = fileURL(key);
    const auto loaded = file ? decodeFile(*file) : std::nullopt;
    std::map<OrtoCephToothContours::Tooth, OrtoCephToothContours::Adjustment> out;
    if (!loaded || !loaded->markup.teeth)
        return out;
    // Codes that no longer match a tooth are skipped here but stay in the file until the teeth are
    // rewritten.
    for (const auto& [code, adjustment] : *loaded->markup.teeth)
        if (const auto tooth = OrtoCephToothContours::toothFromRawValue(code))
            out[*tooth] = adjustment;
    return out;
}

std::optional<OrtoCephSelection> CephPointsStore::loadSelection(std::string_view key)
{
    const auto file = fileURL(key);
    const auto loaded = file ? decodeFile(*file) : std::nullopt;
    if (!loaded)
        return std::nullopt;
    // A stored template takes precedence over a method name. A method name that is not recognised
    // counts as no selection, not as an error.
    if (loaded->markup.templ)
        return OrtoCephSelection{*loaded->markup.templ};
    if (loaded->markup.method)
        if (const auto method = methodFromRawValue(*loaded->markup.method))
            return OrtoCephSelection{*method};
    return std::nullopt;
}

// Decides what a rewrite must preserve. A decodable record is handed on as it is; a damaged file
// is first renamed aside and the backup then supplies the kept fields. Call it with the folder
// lock held, because it can rename the file.
CephPointsStore::Kept CephPointsStore::keptForRewrite(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return {};
    const auto bytes = core::JsonStore::readFile(file);
    if (!bytes || !*bytes)
        return {};
    if (auto loaded = decode(**bytes))
        return {true, std::move(loaded)};
    if (decodeOlderForm(**bytes))
        return {};
    // Never let the backup step copy a damaged file over the last good version.
    const fs::path damaged = withSuffix(file, ".damaged-" + std::to_string(m_unixSeconds()));
    // The name has a resolution of one second, as in "a.json.damaged-1000". If it is taken, the
    // rewrite is refused, because a rename could replace the damaged copy already kept there.
    if (fs::exists(damaged, error) || error)
        return {false, std::nullopt};
    fs::rename(file, damaged, error);
    if (error)
        return {false, std::nullopt};
    // The main path is now free, so the rewrite may go on even if no backup decodes; the new
    // record then holds only what the caller supplies.
    return {true, decodeFile(withSuffix(file, ".backup"))};
}

std::expected<void, CephStoreError> CephPointsStore::write(const StoredCephLandmarks& markup, const fs::path& file,
                                                           const std::optional<Json>& unreadableTemplate)
{
    // Encoding comes first, so a number that is not finite is refused before the backup or the
    // file is touched.
    const auto bytes = encode(markup, unreadableTemplate);
    if (!bytes)
        return std::unexpected(CephStoreError{CephStoreError::Kind::encodeFailed, "number not finite"});
    // The two results read in opposite ways: a value from the backup step means failure, while a
    // value from the atomic write means success. A failed backup stops the write and leaves the
    // current file in place.
    if (const auto failure = planning::backupBeforeOverwrite(file))
        return std::unexpected(CephStoreError{CephStoreError::Kind::writeFailed, *failure});
    if (const auto written = core::JsonStore::writeAtomically(file, *bytes); !written)
        return std::unexpected(CephStoreError{CephStoreError::Kind::writeFailed, written.error().detail});
    return {};
}

bool CephPointsStore::writeKeeping(std::string_view key, const std::function<StoredCephLandmarks(const Kept&)>& build)
{
    const auto file = fileURL(key);
    if (!file)
        return false;
    // From the read of the kept fields to the rename: another running copy's write of
    // this file waits, so neither loses the other's fields.
    const auto lock = planning::lockStoreFolder(file->parent_path());
    if (!lock) {
        m_notices.post(kNotSaved);
        return false;
    }
    // Must follow the lock: fields read earlier could be out of date by the time the record is
    // written.
    const Kept kept = keptForRewrite(*file);
    if (!kept.usable) {
        m_notices.post(kNotSaved);
        return false;
    }
    StoredCephLandmarks record = build(kept);
    // Overrides whatever the builder put there, so saving markup cannot change the chosen
    // analysis.
    if (kept.loaded) {
        record.method = kept.loaded->markup.method;
        record.templ = kept.loaded->markup.templ;
    }
    // The raw template travels beside the record, which can hold only a decoded one.
    if (!write(record, *file, kept.loaded ? kept.loaded->unreadableTemplate : std::nullopt)) {
        m_notices.post(kNotSaved);
        return false;
    }
    return true;
}

void CephPointsStore::save(std::string_view key, const CephPoints& points, const CephProjectionContext& context,
                           std::optional<CephSex> sex, const CephPoints& proposals)
{
    writeKeeping(key, [&](const Kept& kept) {
        StoredCephLandmarks record;
        record.context = context;
        record.points = storedCephPoints(points);
        record.sex = sex;
        if (!proposals.empty())
            record.ai = storedCephPoints(proposals);
        // This caller supplies no lengths or teeth, so they are taken from disk; without this step
        // each save of the points would erase them.
        if (kept.loaded) {
            record.lengths = kept.loaded->markup.lengths;
            record.teeth = kept.loaded->markup.teeth;
        }
        return record;
    });
}

bool CephPointsStore::saveScreen(std::string_view key, const CephScreenMarkup& markup)
{
    // The screen's markup replaces the stored one completely: empty lengths or teeth remove their
    // keys. The builder ignores the kept fields, and writeKeeping still restores the analysis.
    return writeKeeping(key, [&](const Kept&) {
        StoredCephLandmarks record;
        record.context = markup.context;
        record.points = storedCephPoints(markup.points);
        record.sex = markup.sex;
        if (!markup.proposals.empty())
            record.ai = storedCephPoints(markup.proposals);
        record.lengths = storedCephLengths(markup.lengths);
        record.teeth = storedCephTeeth(markup.teeth);
        return record;
    });
}

std::expected<void, CephStoreError> CephPointsStore::saveSelection(const OrtoCephSelection& selection,
                                                                   std::string_view key,
                                                                   const CephProjectionContext& context)
{
    const auto file = fileURL(key);
    if (!file)
        return std::unexpected(CephStoreError{CephStoreError::Kind::noFolder, "no folder"});
    StoredCephLandmarks record;
    // The given context counts only when no file exists yet. A decodable record keeps its own, and
    // an older-form file gets the default one.
    record.context = context;
    std::error_code error;
    if (fs::exists(*file, error)) {
        const auto bytes = core::JsonStore::readFile(*file);
        if (!bytes || !*bytes)
            return std::unexpected(CephStoreError{CephStoreError::Kind::readFailed, "unreadable"});
        if (auto loaded = decode(**bytes)) {
            record = std::move(loaded->markup);
        } else if (auto older = decodeOlderForm(**bytes)) {
            record = StoredCephLandmarks{};
            record.points = std::move(*older);
        } else {
            // Unlike the markup saves, this path does not move a damaged file aside; it returns
            // the error and leaves the file untouched.
            return std::unexpected(CephStoreError{CephStoreError::Kind::damaged, "undecodable"});
        }
    }
    // Clearing both first ensures that the record holds either a method or a template, never the
    // two together.
    record.method.reset();
    record.templ.reset();
    if (const auto* method = std::get_if<OrtoCephMethod>(&selection))
        record.method = std::string(methodRawValue(*method));
    else
        record.templ = std::get<OrtoCephTemplate>(selection);
    // No raw template is passed on: the new choice replaces one that could not be read.
    return write(record, *file, std::nullopt);
}

std::expected<void, CephStoreError> CephPointsStore::removeMarkup(std::string_view key)
{
    const auto file = fileURL(key);
    if (!file)
        return {};
    // The main file goes first, and a failure there leaves the backup in place. Files set aside as
    // damaged are not removed.
    for (const fs::path& path : {*file, withSuffix(*file, ".backup")}) {
        std::error_code error;
        if (fs::exists(path, error))
            fs::remove(path, error);
        // A missing file sets no error, so removing markup that was never saved succeeds.
        if (error)
            return std::unexpected(CephStoreError{CephStoreError::Kind::removeFailed, error.message()});
    }
    return {};
}

} // namespace quor::ceph
