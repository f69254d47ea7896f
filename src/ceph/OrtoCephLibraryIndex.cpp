// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephLibraryIndex.h"

#include "ceph/OrtoCephAnalysis.h"
#include "core/Uuid.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

namespace quor::ceph {
namespace {

using Json = nlohmann::json;

// Reads, writes and checks the library's JSON index. Decoding settles only that each known key is
// there with the right type, and the validity check judges the content, so loading takes both, in
// that order. Encoding writes whatever the index holds without checking it. The free functions
// supply what goes into an entry: an id with the prefix that the check demands, a title taken from
// a file name and a date counted from 2001.
constexpr std::string_view kIDPrefix = "orto-trg-";
// The 11323 days from 1970 to 2001, eight of them leap days, times 86400 seconds.
constexpr double kUnixAt2001 = 978307200.0;

// A missing key and a value of another type, null included, both give none, so the typed read
// below cannot throw.
std::optional<std::string> stringAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::optional<OrtoCephLibraryIndex> OrtoCephLibraryIndex::decode(std::string_view text)
{
    // With exceptions turned off, broken text yields a discarded value, which is no object and so
    // fails the next test.
    const Json document = Json::parse(text, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto version = document.find("version"), entries = document.find("entries"),
               migrations = document.find("migrations"), deleted = document.find("deletedIDs");
    // A version written as 1.0 is a float and is refused here, while 2 passes and becomes 0 below.
    if (version == document.end() || !version->is_number_integer() || entries == document.end() ||
        !entries->is_array() || migrations == document.end() || !migrations->is_array() || deleted == document.end() ||
        !deleted->is_array())
        return std::nullopt;
    OrtoCephLibraryIndex index;
    // Only version 1 is known; any other number (even one beyond int) reads as 0,
    // which the check refuses.
    index.version = version->is_number_unsigned() && version->get<std::uint64_t>() == 1 ? 1 : 0;
    for (const Json& item : *entries) {
        // One bad element refuses the whole document, so a later save cannot quietly drop the
        // records that were not understood.
        if (!item.is_object())
            return std::nullopt;
        const auto id = stringAt(item, "id"), title = stringAt(item, "title"), original = stringAt(item, "originalName");
        const auto date = item.find("importedAt");
        if (!id || !title || !original || date == item.end() || !date->is_number())
            return std::nullopt;
        // A whole number passes the date test as well and is converted to double.
        index.entries.push_back({*id, *title, *original, date->get<double>()});
    }
    for (const Json& item : *migrations) {
        if (!item.is_object())
            return std::nullopt;
        const auto scope = stringAt(item, "scope"), source = stringAt(item, "sourceID"),
                   entry = stringAt(item, "entryID");
        if (!scope || !source || !entry)
            return std::nullopt;
        index.migrations.push_back({*scope, *source, *entry});
    }
    for (const Json& item : *deleted) {
        if (!item.is_string())
            return std::nullopt;
        index.deletedIDs.push_back(item.get<std::string>());
    }
    return index;
}

std::string OrtoCephLibraryIndex::encode() const
{
    // Starting from an explicit array makes an empty list come out as [], where a default value
    // would be written as null and refused by `decode`.
    Json entriesJson = Json::array();
    for (const OrtoCephLibraryEntry& entry : entries)
        entriesJson.push_back(
            {{"id", entry.id}, {"title", entry.title}, {"originalName", entry.originalName}, {"importedAt", entry.importedAt}});
    Json migrationsJson = Json::array();
    for (const OrtoCephLibraryMigration& record : migrations)
        migrationsJson.push_back({{"scope", record.scope}, {"sourceID", record.sourceID}, {"entryID", record.entryID}});
    // Invalid UTF-8 is replaced when dumping instead of throwing. A date that is not finite would
    // be written as null, which `decode` refuses, so `isValid` belongs before a save.
    const Json document{{"version", version},
                        {"entries", std::move(entriesJson)},
                        {"migrations", std::move(migrationsJson)},
                        {"deletedIDs", deletedIDs}};
    // nlohmann's objects keep their keys sorted.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool OrtoCephLibraryIndex::isValid() const
{
    if (version != 1)
        return false;
    // The sets hold views into the index's own strings, which stay put during this const method.
    std::set<std::string_view> ids;
    for (const OrtoCephLibraryEntry& entry : entries) {
        if (!isValidOrtoCephLibraryID(entry.id) || !ids.insert(entry.id).second)
            return false;
        if (cephTrimmedTitle(entry.title).empty() || !std::isfinite(entry.importedAt))
            return false;
    }
    std::set<std::string_view> deleted;
    // Runs after the entries, because it needs the full set of their ids to refuse one that is
    // both present and deleted.
    for (const std::string& id : deletedIDs)
        if (!isValidOrtoCephLibraryID(id) || !deleted.insert(id).second || ids.contains(id))
            return false;
    // The key is the pair, so the same source id may occur under two scopes.
    std::set<std::pair<std::string_view, std::string_view>> records;
    for (const OrtoCephLibraryMigration& record : migrations) {
        if (!records.emplace(record.scope, record.sourceID).second)
            return false;
        // A record may outlive its entry: once the entry is deleted, its id has to be in the
        // deleted list instead.
        if (!isValidOrtoCephLibraryID(record.entryID) ||
            (!ids.contains(record.entryID) && !deleted.contains(record.entryID)))
            return false;
    }
    return true;
}

bool isValidOrtoCephLibraryID(std::string_view id)
{
    // The prefix test comes first, so the cut is within the string even for short input.
    return id.starts_with(kIDPrefix) && core::Uuid::parse(id.substr(kIDPrefix.size())).has_value();
}

std::string makeOrtoCephLibraryID() { return std::string(kIDPrefix) + core::Uuid::random().toString(); }

std::string ortoCephTitleFromOriginalName(std::string_view name)
{
    if (cephTrimmedTitle(name).empty())
        return "ТРГ";
    // For "a/scan.v2.png/" the slash goes first, then the folder, then the last extension, which
    // leaves "scan.v2".
    std::string_view path = name;
    // The last component: trailing slashes do not count, a path of slashes is "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path != "/")
        if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
            path = path.substr(slash + 1);
    // A dot in first place starts the name rather than an extension, so ".png" stays whole.
    if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0)
        path = path.substr(0, dot);
    const std::string title = cephTrimmedTitle(path);
    return title.empty() || title == "/" ? "ТРГ" : title;
}

void sortOrtoCephLibraryEntries(std::vector<OrtoCephLibraryEntry>& entries)
{
    // Dates must not be NaN, which would break the strict ordering that the sort requires. The id
    // settles ties, so the result does not depend on the input order.
    std::ranges::sort(entries, [](const OrtoCephLibraryEntry& a, const OrtoCephLibraryEntry& b) {
        if (a.importedAt != b.importedAt)
            return a.importedAt > b.importedAt;
        return a.id < b.id;
    });
}

double secondsSince2001(std::chrono::system_clock::time_point time)
{
    // Fractions of a second are kept, and times before 2001 come out negative.
    return std::chrono::duration<double>(time.time_since_epoch()).count() - kUnixAt2001;
}

} // namespace quor::ceph
