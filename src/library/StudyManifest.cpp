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
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    if (!it->is_number_integer())
        return false;
    out = it->get<std::int64_t>();
    return true;
}

// A count read from a card: never negative, never beyond what a study can hold.
bool readCount(const json& object, const char* key, std::int64_t& out)
{
    std::int64_t value = 0;
    if (!readInteger(object, key, value) || value < 0 || value > StudyManifest::maxSliceCount)
        return false;
    out = value;
    return true;
}

json toJson(const StudyManifest& manifest)
{
    json series = json::array();
    for (const auto& entry : manifest.series)
        series.push_back(json{{"uid", entry.uid},
                              {"description", entry.description},
                              {"modality", entry.modality},
                              {"seriesNumber", entry.seriesNumber},
                              {"sliceCount", entry.sliceCount}});
    return json{{"patientID", manifest.patientID},
                {"patientName", manifest.patientName},
                {"studyUID", manifest.studyUID},
                {"studyDate", manifest.studyDate},
                {"studyDescription", manifest.studyDescription},
                {"series", std::move(series)}};
}

enum class ReadOutcome { ok, missing, failed, damaged };

ReadOutcome readFile(const fs::path& path, std::string& out)
{
    auto bytes = core::JsonStore::readFile(path, StudyManifest::maxFileBytes);
    if (!bytes)
        return bytes.error().kind == core::JsonStoreError::Kind::damaged ? ReadOutcome::damaged : ReadOutcome::failed;
    if (!*bytes)
        return ReadOutcome::missing;
    out = std::move(**bytes);
    return ReadOutcome::ok;
}

bool setAsideDamaged(const fs::path& path)
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string base = path.string() + ".damaged-" + std::to_string(seconds);
    fs::path target = base;
    std::error_code ec;
    for (int attempt = 1; fs::exists(target, ec) && attempt < 1000; ++attempt)
        target = base + "-" + std::to_string(attempt);
    fs::rename(path, target, ec);
    return !ec;
}

} // namespace

std::string StudyManifest::encode() const
{
    return toJson(*this).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<StudyManifest> StudyManifest::decode(std::string_view text)
{
    const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object())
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
        Series entry;
        if (!readString(element, "uid", entry.uid) || !readString(element, "description", entry.description) ||
            !readString(element, "modality", entry.modality) ||
            !readInteger(element, "seriesNumber", entry.seriesNumber) ||
            !readCount(element, "sliceCount", entry.sliceCount))
            return std::nullopt;
        manifest.series.push_back(std::move(entry));
    }
    return manifest;
}

std::size_t StudyManifest::mergeSeries(const StudyManifest& scanned)
{
    std::size_t added = 0;
    for (const Series& entry : scanned.series) {
        const bool present = std::ranges::any_of(series, [&](const Series& stored) { return stored.uid == entry.uid; });
        if (present)
            continue;
        series.push_back(entry);
        ++added;
    }
    return added;
}

std::optional<StudyManifest> StudyManifest::read(const fs::path& studyFolder)
{
    const fs::path path = studyFolder / fileName;
    std::string bytes;
    const ReadOutcome outcome = readFile(path, bytes);
    if (outcome == ReadOutcome::missing || outcome == ReadOutcome::failed)
        return std::nullopt;
    if (outcome == ReadOutcome::ok) {
        if (auto manifest = decode(bytes))
            return manifest;
    }

    // A damaged card is kept aside for inspection and the previous one put back,
    // so series added before the damage stay listed.
    platform::Log::tools().error("study card damaged: " + platform::privateValue(path.string()));
    if (!setAsideDamaged(path))
        return std::nullopt;
    std::string backupBytes;
    if (readFile(core::JsonStore::backupPath(path), backupBytes) != ReadOutcome::ok)
        return std::nullopt;
    auto restored = decode(backupBytes);
    if (!restored)
        return std::nullopt;
    if (!core::JsonStore::writeAtomically(path, backupBytes))
        platform::Log::tools().error("cannot restore the study card from its backup");
    return restored;
}

std::expected<void, std::string> StudyManifest::write(const fs::path& folder) const
{
    auto saved = core::JsonStore::save(folder / fileName, toJson(*this));
    if (!saved)
        return std::unexpected(saved.error().detail);
    return {};
}

bool StudyManifest::hasCard(const fs::path& studyFolder)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(studyFolder / fileName, ec)))
        return true;
    const std::string damagedPrefix = std::string(fileName) + ".damaged-";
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
    if (name.starts_with(base) && (name.substr(base.size()) == ".backup" || name.substr(base.size()).starts_with(".damaged-")))
        return true;
    // The temporary files of an atomic write: ".study.json.tmp-<uuid>" and the same for the backup.
    return name.starts_with(".") && name.substr(1).starts_with(base) && name.find(".tmp-") != std::string_view::npos;
}

} // namespace quor::library
