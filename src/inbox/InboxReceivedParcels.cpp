// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxReceivedParcels.h"

#include "core/Sha256.h"
#include "inbox/Base64.h"
#include "platform/AppPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace quor::inbox {

namespace {

// Remembers imported parcels as a map from envelope to time of receipt, held in memory and in a
// JSON file. Look-ups go through refresh, which replaces the map when the file has changed;
// additions go through an update that merges into the content stored at that moment. Entries not
// yet written sit in m_unsaved and are laid over whatever is read, until a write succeeds.
constexpr std::uint64_t receivedSizeLimit = 8 << 20;

// Upper-case digits are refused, so one hash has a single spelling as a key.
bool isEnvelope(const std::string& text)
{
    const auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return text.size() == 64 && std::all_of(text.begin(), text.end(), hexDigit);
}

bool isReceivedDocument(const nlohmann::json& document)
{
    // On a value that is no object, find returns end(), so asking before is_object is harmless.
    const auto parcels = document.find("parcels");
    return document.is_object() && parcels != document.end() && parcels->is_object();
}

// Eight bytes, highest first, whatever the width of size_t: 65 becomes seven zero bytes and 0x41.
void addLength(core::Sha256& hash, std::size_t length)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(length) >> (56 - 8 * i));
    hash.add(bytes);
}

} // namespace

// A limit of 0 becomes 1; otherwise each write would discard every entry, the new one included.
InboxReceivedParcels::InboxReceivedParcels(std::filesystem::path file, std::size_t limit)
    : m_file(std::move(file), receivedSizeLimit, &isReceivedDocument), m_limit(std::max<std::size_t>(limit, 1))
{
}

std::filesystem::path InboxReceivedParcels::standardFile()
{
    return platform::AppPaths::applicationSupportFolder() / "inbox-received.json";
}

std::optional<std::string> InboxReceivedParcels::envelopeOf(const std::string& senderKey, const std::string& salt)
{
    // The decoded bytes are hashed, not the text, so the name does not depend on how the Base64
    // was written.
    const auto key = base64Decode(senderKey);
    const auto saltBytes = base64Decode(salt);
    if (!key || !saltBytes)
        return std::nullopt;
    // Each piece with its length, so no other split of the same bytes names the same parcel.
    core::Sha256 hash;
    addLength(hash, key->size());
    hash.add(*key);
    addLength(hash, saltBytes->size());
    hash.add(*saltBytes);
    std::string hex;
    for (const std::string& pair : core::hexByteStrings(hash.finish()))
        hex += pair;
    return hex;
}

InboxReceivedParcels::Parcels InboxReceivedParcels::decode(const nlohmann::json& document)
{
    Parcels parcels;
    if (!isReceivedDocument(document))
        return parcels;
    for (const auto& [envelope, value] : document.at("parcels").items()) {
        // A malformed key is skipped here and thus disappears from the file with the next
        // successful add.
        if (!isEnvelope(envelope))
            continue;
        // A parcel whose date does not read is still a received one: it counts as the oldest.
        const std::optional<core::SystemTime> at =
            value.is_string() ? core::parseIsoDate(value.get<std::string>()) : std::nullopt;
        parcels[envelope] = at.value_or(core::SystemTime{});
    }
    return parcels;
}

void InboxReceivedParcels::keepNewest(Parcels& parcels) const
{
    if (parcels.size() <= m_limit)
        return;
    std::vector<std::pair<core::SystemTime, std::string>> byAge;
    byAge.reserve(parcels.size());
    for (const auto& [envelope, at] : parcels)
        byAge.emplace_back(at, envelope);
    // Oldest first, equal times ordered by envelope. With 5 entries and a limit of 3, the loop
    // erases indexes 0 and 1; adding m_limit to i avoids an unsigned subtraction.
    std::sort(byAge.begin(), byAge.end());
    for (std::size_t i = 0; i + m_limit < byAge.size(); ++i)
        parcels.erase(byAge[i].second);
}

void InboxReceivedParcels::refresh() const
{
    if (!m_file.changedOnDisk())
        return;
    const std::optional<nlohmann::json> stored = m_file.read();
    // When nothing can be read, the parcels known so far stay in force.
    if (!stored)
        return;
    m_parcels = decode(*stored);
    m_parcels.insert(m_unsaved.begin(), m_unsaved.end());
}

bool InboxReceivedParcels::contains(const std::string& envelope) const
{
    refresh();
    return m_parcels.contains(envelope);
}

bool InboxReceivedParcels::add(const std::string& envelope, core::SystemTime receivedAt)
{
    if (!isEnvelope(envelope))
        return false;
    // Recorded in memory before the write, so contains knows the parcel even if the write fails.
    m_unsaved[envelope] = receivedAt;
    m_parcels[envelope] = receivedAt;
    const bool written = m_file.update([this](const nlohmann::json& stored) -> std::optional<nlohmann::json> {
        Parcels parcels = decode(stored);
        for (const auto& [unsaved, at] : m_unsaved)
            parcels[unsaved] = at;
        keepNewest(parcels);
        m_parcels = parcels;
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [kept, at] : parcels)
            entries[kept] = core::formatIsoDate(at);
        // Other top-level fields of the stored document are carried over.
        nlohmann::json document = stored.is_object() ? stored : nlohmann::json::object();
        document["version"] = 1;
        document["parcels"] = std::move(entries);
        return document;
    });
    if (written)
        m_unsaved.clear();
    else
        m_parcels.insert(m_unsaved.begin(), m_unsaved.end());
    return written;
}

} // namespace quor::inbox
