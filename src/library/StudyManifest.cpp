// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyManifest.h"

#include "core/JsonStore.h"
#include "platform/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>

namespace quor::library {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing key and a value of another type, null included, both give false, and `out` is written
// only on success. Nothing is converted, so a number is not accepted as text.
bool readString(const json& object, const char* key, std::string& out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

bool readInteger(const json& object, const char* key, std::int64_t& out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return false;
    // The JSON library stores parsed non-negative integers as unsigned, so ordinary counts take
    // this branch. It must come first because `is_number_integer` is true for unsigned values too.
    // Without the range check, 9223372036854775808 would wrap to a negative number.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    // Only negative or signed integers get past this test; a floating-point value such as 3.0 is
    // refused, not rounded.
    if (!it->is_number_integer())
        return false;
    out = it->get<std::int64_t>();
    return true;
}

// A count read from a card: never negative, never beyond what a study can hold.
bool readCount(const json& object, const char* key, std::int64_t& out)
{
    // Read into a local first, so `out` keeps its old value when the range check fails. Both ends
    // are accepted: 0 and 1000000 pass, -1 and 1000001 do not.
    std::int64_t value = 0;
    if (!readInteger(object, key, value) || value < 0 || value > StudyManifest::maxSliceCount)
        return false;
    out = value;
    return true;
}

constexpr const char* readWarningKey = "readWarning";

json toJson(const StudyManifest& manifest)
{
    json series = json::array();
    for (const auto& entry : manifest.series)
        series.push_back(json{{"uid", entry.uid},
                              {"description", entry.description},
                              {"modality", entry.modality},
                              {"seriesNumber", entry.seriesNumber},
                              {"sliceCount", entry.sliceCount}});
    json known{{"patientID", manifest.patientID},
               {"patientName", manifest.patientName},
               {"studyUID", manifest.studyUID},
               {"studyDate", manifest.studyDate},
               {"studyDescription", manifest.studyDescription},
               {"series", std::move(series)}};
    // An empty warning is left out, and `fromJson` turns a missing key back into an empty string,
    // so the record survives a round trip.
    if (!manifest.readWarning.empty())
        known[readWarningKey] = manifest.readWarning;
    return known;
}

// All or nothing: one malformed series rejects the whole card, so callers never get a partly
// filled record. Repeated series uids are not checked here.
std::optional<StudyManifest> fromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    StudyManifest manifest;
    if (!readString(value, "patientID", manifest.patientID) || !readString(value, "patientName", manifest.patientName) ||
        !readString(value, "studyUID", manifest.studyUID) || !readString(value, "studyDate", manifest.studyDate) ||
        !readString(value, "studyDescription", manifest.studyDescription))
        return std::nullopt;
    const auto series = value.find("series");
    if (series == value.end() || !series->is_array())
        return std::nullopt;
    for (const json& element : *series) {
        if (!element.is_object())
            return std::nullopt;
        StudyManifest::Series entry;
        if (!readString(element, "uid", entry.uid) || !readString(element, "description", entry.description) ||
            !readString(element, "modality", entry.modality) ||
            !readInteger(element, "seriesNumber", entry.seriesNumber) ||
            !readCount(element, "sliceCount", entry.sliceCount))
            return std::nullopt;
        manifest.series.push_back(std::move(entry));
    }
    // The key may be absent, but when present it must hold a string; null rejects the card.
    if (const auto warning = value.find(readWarningKey); warning != value.end()) {
        if (!warning->is_string())
            return std::nullopt;
        manifest.readWarning = warning->get<std::string>();
    }
    return manifest;
}

// The check handed to `JsonStore` for both loading and saving, so both apply the rules of
// `fromJson`. The decoded record is thrown away, which is why `read` decodes again.
bool isManifest(const json& value)
{
    return fromJson(value).has_value();
}

} // namespace

std::string StudyManifest::encode() const
{
    // Gives compact text on one line with non-ASCII letters left unescaped. The `replace` handler
    // puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
    return toJson(*this).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<StudyManifest> StudyManifest::decode(std::string_view text)
{
    // With exceptions off, malformed text comes back as a discarded value, which must be tested
    // before use.
    const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return fromJson(value);
}

std::size_t StudyManifest::mergeSeries(const StudyManifest& scanned)
{
    std::size_t added = 0;
    for (const Series& entry : scanned.series) {
        // The search covers entries appended in this same loop, so a uid repeated in `scanned` is
        // added once: stored A merged with A, B, B gives A, B and returns 1.
        const bool present = std::ranges::any_of(series, [&](const Series& stored) { return stored.uid == entry.uid; });
        if (present)
            continue;
        series.push_back(entry);
        ++added;
    }
    // The series just added may come with unread files the stored card did not know of.
    if (added > 0 && readWarning.empty())
        readWarning = scanned.readWarning;
    // Zero means that nothing in the record changed, the warning included.
    return added;
}

std::optional<StudyManifest> StudyManifest::read(const fs::path& studyFolder)
{
    // A damaged card is set aside for inspection and the previous one put back, so
    // series added before the damage stay listed.
    const fs::path path = studyFolder / fileName;
    const auto loaded = core::JsonStore::load(path, maxFileBytes, isManifest);
    // Two layers are tested: the outer one holds an error, the inner one may be empty without any
    // error. Only damage is logged here; other failures return nothing silently.
    if (!loaded || !*loaded) {
        if (!loaded && loaded.error().kind == core::JsonStoreError::Kind::damaged)
            platform::Log::tools().error("study card damaged: " + platform::privateValue(path.string()));
        return std::nullopt;
    }
    if ((*loaded)->restoredFromBackup)
        platform::Log::tools().error("study card damaged, backup restored: " + platform::privateValue(path.string()));
    return fromJson((*loaded)->value);
}

std::expected<void, std::string> StudyManifest::write(const fs::path& folder) const
{
    // Only the detail text of the store's error is passed on; its kind is dropped.
    auto saved = core::JsonStore::save(folder / fileName, toJson(*this), maxFileBytes, isManifest);
    if (!saved)
        return std::unexpected(saved.error().detail);
    return {};
}

bool StudyManifest::hasCard(const fs::path& studyFolder)
{
    std::error_code ec;
    // `symlink_status` does not follow links, so even a dangling link named "study.json" counts as
    // a card.
    if (fs::exists(fs::symlink_status(studyFolder / fileName, ec)))
        return true;
    const std::string damagedPrefix = std::string(fileName) + ".damaged-";
    // The error-code forms keep the walk from throwing; a folder that cannot be opened or read
    // further ends the loop and gives false. A lone "study.json.backup" does not match the prefix.
    for (fs::directory_iterator it(studyFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with(damagedPrefix))
            return true;
    }
    return false;
}

bool StudyManifest::isManifestFileName(std::string_view name)
{
    const std::string_view base = fileName;
    if (name == base)
        return true;
    // The suffix must be exactly ".backup" or start with ".damaged-": "study.json.damaged-17"
    // matches, while "study.json.old" does not.
    if (name.starts_with(base) && (name.substr(base.size()) == ".backup" || name.substr(base.size()).starts_with(".damaged-")))
        return true;
    // The temporary files of an atomic write: ".study.json.tmp-<uuid>" and the same for the backup.
    return name.starts_with(".") && name.substr(1).starts_with(base) && name.find(".tmp-") != std::string_view::npos;
}

} // namespace quor::library
