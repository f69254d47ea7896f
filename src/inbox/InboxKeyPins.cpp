// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxKeyPins.h"

#include "core/Sha256.h"
#include "inbox/Base64.h"
#include "platform/AppPaths.h"

#include <nlohmann/json.hpp>

namespace quor::inbox {

namespace {

// Keeps one key fingerprint per colleague code in a JSON file and in memory, and turns public keys
// into the text form stored there. A look-up first takes in what the file holds now, then answers
// from memory. A change joins a list of pending changes; the whole list is replayed in order over
// the stored pins, and it empties only once the write succeeds. Reading drops, and pinning
// refuses, anything but a six-character code with a well-formed fingerprint.
constexpr std::size_t fingerprintLength = 39; // 32 hex digits in 8 groups
constexpr std::uint64_t pinsSizeLimit = 1 << 20;

bool isFingerprint(const std::string& text)
{
    if (text.size() != fingerprintLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The spaces sit at positions 4, 9, ... 34: eight groups of four and seven spaces make the
        // 39 characters. Lower-case hex fails, so one key has a single accepted spelling and pins
        // can be compared as plain text.
        const bool ok = i % 5 == 4 ? c == ' ' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok)
            return false;
    }
    return true;
}

bool isPinsDocument(const nlohmann::json& document)
{
    const auto pins = document.find("pins");
    return document.is_object() && pins != document.end() && pins->is_object();
}

} // namespace

std::string keyFingerprint(std::span<const std::uint8_t> publicKey)
{
    const core::Sha256::Digest digest = core::Sha256().add(publicKey).finish();
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i > 0 && i % 2 == 0)
            out += ' ';
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::optional<std::string> keyFingerprintOfText(const std::string& publicKeyBase64)
{
    const std::optional<std::vector<std::uint8_t>> raw = base64Decode(publicKeyBase64);
    if (!raw || raw->empty())
        return std::nullopt;
    return keyFingerprint(*raw);
}

InboxKeyPins::InboxKeyPins(std::filesystem::path file) : m_file(std::move(file), pinsSizeLimit, &isPinsDocument) {}

std::filesystem::path InboxKeyPins::standardFile()
{
    return platform::AppPaths::applicationSupportFolder() / "inbox-pins.json";
}

std::map<std::string, std::string> InboxKeyPins::decode(const nlohmann::json& document)
{
    std::map<std::string, std::string> pins;
    if (!document.is_object())
        return pins;
    const auto entries = document.find("pins");
    if (entries == document.end() || !entries->is_object())
        return pins;
    for (const auto& [code, value] : entries->items())
        if (code.size() == 6 && value.is_string() && isFingerprint(value.get<std::string>()))
            pins[code] = value.get<std::string>();
    return pins;
}

void InboxKeyPins::apply(std::map<std::string, std::string>& pins, const std::string& code, const Change& change)
{
    // A first-send change that waited in m_unsaved gives way here to a pin another running copy
    // has stored meanwhile.
    if (change.keepExisting && pins.contains(code))
        return;
    if (change.fingerprint)
        pins[code] = *change.fingerprint;
    else
        pins.erase(code);
}

void InboxKeyPins::refresh() const
{
    // Another running copy may have pinned or replaced a key since: the file decides,
    // and when it cannot be read the pins last known stand.
    if (!m_file.changedOnDisk())
        return;
    const std::optional<nlohmann::json> stored = m_file.read();
    if (!stored)
        return;
    m_pins = decode(*stored);
    // The file does not hold the pending changes yet, so they are laid over it again; otherwise a
    // look-up would lose them.
    for (const auto& [code, change] : m_unsaved)
        apply(m_pins, code, change);
}

std::optional<std::string> InboxKeyPins::pinOf(const std::string& code) const
{
    refresh();
    const auto found = m_pins.find(code);
    if (found == m_pins.end())
        return std::nullopt;
    return found->second;
}

bool InboxKeyPins::change(const std::string& code, Change change)
{
    // Queued before the write so that the lambda below replays it after the older ones.
    m_unsaved.emplace_back(code, std::move(change));
    const bool written = m_file.update([this](const nlohmann::json& stored) -> std::optional<nlohmann::json> {
        std::map<std::string, std::string> pins = decode(stored);
        for (const auto& [pending, edit] : m_unsaved)
            apply(pins, pending, edit);
        m_pins = pins;
        // Other top-level keys of the stored document survive; only these two are set.
        nlohmann::json document = stored.is_object() ? stored : nlohmann::json::object();
        document["version"] = 1;
        document["pins"] = pins;
        return document;
    });
    // On failure the change still takes effect in memory. Should the lambda have run already,
    // applying the last change a second time leaves the same pins.
    if (written)
        m_unsaved.clear();
    else
        apply(m_pins, m_unsaved.back().first, m_unsaved.back().second);
    return written;
}

bool InboxKeyPins::pin(const std::string& code, const std::string& fingerprint)
{
    // A refused argument returns the same false as a failed write, but leaves nothing pending.
    if (code.size() != 6 || !isFingerprint(fingerprint))
        return false;
    return change(code, Change{fingerprint, false});
}

bool InboxKeyPins::pinIfAbsent(const std::string& code, const std::string& fingerprint)
{
    if (code.size() != 6 || !isFingerprint(fingerprint))
        return false;
    return change(code, Change{fingerprint, true});
}

bool InboxKeyPins::forget(const std::string& code)
{
    return change(code, Change{std::nullopt, false});
}

} // namespace quor::inbox
