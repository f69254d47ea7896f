// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxOutbox.h"

#include "platform/AppPaths.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <unistd.h>

namespace quor::inbox {

namespace {

using Json = nlohmann::json;

// Stores unfinished shipments as one JSON object keyed by shipment id, each stamped with the
// process id of the program copy that sends it. Taking over, keeping and dropping each hand the
// record file a function from the stored document to the new one. A takeover asks the system
// whether an entry's owner still runs: entries of another running copy stay as they are, the rest
// are decoded, stamped with this process id and returned.
constexpr std::uint64_t outboxSizeLimit = 64ull << 20;

bool isOutboxDocument(const Json& document)
{
    const auto shipments = document.find("shipments");
    return document.is_object() && shipments != document.end() && shipments->is_object();
}

std::string firstLineOf(const std::filesystem::path& file)
{
    // A file that cannot be opened yields an empty line, so a process that vanished before its
    // stat was read counts as not running.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

/// Whether `pid` is a running copy of this program: a process that died but was not
/// reaped yet, or a process id taken since by another program, is not.
bool isRunningCopy(std::int64_t pid)
{
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
    // may not be signalled. Zero and negative ids are refused first because kill() takes them as
    // process groups, and 0 also stands for an entry without a readable owner.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    const std::string stat = firstLineOf(proc / "stat");
    // The line reads like "1234 (name) S 1 ...". The name may itself contain spaces and brackets,
    // so the last ')' is sought; the state letter is two places after it.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size())
        return false;
    const char state = stat[end + 2];
    if (state == 'Z' || state == 'X')
        return false;
    return firstLineOf(proc / "comm") == firstLineOf("/proc/self/comm");
}

std::string text(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json encode(const InboxOutboxEntry& entry)
{
    Json files = Json::array();
    for (const InboxOutgoingFile& file : entry.files)
        files.push_back({{"file", file.url.string()}, {"path", file.path}, {"size", file.size}});
    // Whoever writes an entry becomes its owner, which is how takeOver() claims one just by
    // encoding it again.
    Json out = {{"owner", static_cast<std::int64_t>(::getpid())},
                {"title", entry.title},
                {"details", entry.details},
                {"code", entry.code},
                {"note", entry.note},
                {"study",
                 {{"patient", entry.study.patient},
                  {"date", entry.study.date},
                  {"modality", entry.study.modality},
                  {"description", entry.study.description}}},
                {"files", std::move(files)}};
    if (entry.shownKey)
        out["shown_key"] = *entry.shownKey;
    return out;
}

/// Nothing for an entry that could not be sent as it stands (no files, a file
/// without its name or size).
std::optional<InboxOutboxEntry> decode(const std::string& id, const Json& value)
{
    const std::optional<core::Uuid> uuid = core::Uuid::parse(id);
    const auto files = value.is_object() ? value.find("files") : value.end();
    if (!uuid || !value.is_object() || files == value.end() || !files->is_array() || files->empty())
        return std::nullopt;
    InboxOutboxEntry entry;
    entry.id = *uuid;
    entry.title = text(value, "title");
    entry.details = text(value, "details");
    entry.code = text(value, "code");
    entry.note = text(value, "note");
    if (const auto study = value.find("study"); study != value.end() && study->is_object())
        entry.study = {text(*study, "patient"), text(*study, "date"), text(*study, "modality"),
                       text(*study, "description")};
    if (const auto key = value.find("shown_key"); key != value.end() && key->is_string())
        entry.shownKey = key->get<std::string>();
    for (const Json& file : *files) {
        // One bad file rejects the whole entry, so a retry does not send part of a shipment as if
        // it were complete.
        const auto size = file.is_object() ? file.find("size") : file.end();
        if (!file.is_object() || size == file.end() || !size->is_number_integer() || text(file, "file").empty() ||
            text(file, "path").empty())
            return std::nullopt;
        entry.files.push_back({text(file, "file"), text(file, "path"), size->get<std::int64_t>()});
    }
    if (entry.code.empty())
        return std::nullopt;
    return entry;
}

Json shipmentsOf(const Json& stored)
{
    // A stored value without a proper "shipments" object counts as no shipments, where at() alone
    // would throw.
    return isOutboxDocument(stored) ? stored.at("shipments") : Json::object();
}

} // namespace

InboxOutbox::InboxOutbox(std::filesystem::path file) : m_file(std::move(file), outboxSizeLimit, &isOutboxDocument) {}

std::filesystem::path InboxOutbox::standardFile()
{
    return platform::AppPaths::applicationSupportFolder() / "inbox-outbox.json";
}

std::vector<InboxOutboxEntry> InboxOutbox::takeOver()
{
    std::vector<InboxOutboxEntry> taken;
    m_file.update([&taken](const Json& stored) -> std::optional<Json> {
        Json shipments = shipmentsOf(stored);
        Json kept = Json::object();
        for (const auto& [id, value] : shipments.items()) {
            const auto owner = value.is_object() ? value.find("owner") : value.end();
            // A missing or non-integer owner becomes 0, which isRunningCopy() refuses, so such an
            // entry is open to takeover.
            const std::int64_t pid =
                owner != value.end() && owner->is_number_integer() ? owner->get<std::int64_t>() : 0;
            // This process would pass as a running copy of itself, so its own id is excluded
            // first: entries bearing it are taken too, and a second call in the same run returns
            // them again unless they were dropped.
            if (pid != ::getpid() && isRunningCopy(pid)) {
                kept[id] = value;
                continue;
            }
            // An entry that cannot be sent again is dropped rather than shown forever.
            if (std::optional<InboxOutboxEntry> entry = decode(id, value)) {
                kept[id] = encode(*entry);
                taken.push_back(std::move(*entry));
            }
        }
        return Json{{"shipments", std::move(kept)}};
    });
    return taken;
}

void InboxOutbox::keep(const InboxOutboxEntry& entry)
{
    m_file.update([&entry](const Json& stored) -> std::optional<Json> {
        Json shipments = shipmentsOf(stored);
        shipments[entry.id.toString()] = encode(entry);
        return Json{{"shipments", std::move(shipments)}};
    });
}

void InboxOutbox::drop(const core::Uuid& id)
{
    m_file.update([&id](const Json& stored) -> std::optional<Json> {
        Json shipments = shipmentsOf(stored);
        // Without the entry there is nothing to change, so no new document is returned.
        if (!shipments.contains(id.toString()))
            return std::nullopt;
        shipments.erase(id.toString());
        return Json{{"shipments", std::move(shipments)}};
    });
}

} // namespace quor::inbox
