// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxKeyPins.h"

#include "core/JsonStore.h"
#include "core/Sha256.h"
#include "inbox/Base64.h"
#include "platform/AppPaths.h"

#include <nlohmann/json.hpp>

namespace quor::inbox {

namespace {

constexpr std::size_t fingerprintLength = 39; // 32 hex digits in 8 groups

bool isFingerprint(const std::string& text)
{
    if (text.size() != fingerprintLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i % 5 == 4 ? c == ' ' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok)
            return false;
    }
    return true;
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

InboxKeyPins::InboxKeyPins(std::filesystem::path file) : m_file(std::move(file)) {}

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

void InboxKeyPins::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const auto loaded = core::JsonStore::load(m_file, 1 << 20);
    if (loaded && *loaded)
        m_pins = decode((*loaded)->value);
}

std::optional<std::string> InboxKeyPins::pinOf(const std::string& code) const
{
    const_cast<InboxKeyPins*>(this)->load();
    const auto found = m_pins.find(code);
    if (found == m_pins.end())
        return std::nullopt;
    return found->second;
}

bool InboxKeyPins::forget(const std::string& code)
{
    load();
    if (m_pins.erase(code) == 0)
        return true;
    nlohmann::json document{{"version", 1}, {"pins", m_pins}};
    return core::JsonStore::save(m_file, document, 1 << 20).has_value();
}

bool InboxKeyPins::pin(const std::string& code, const std::string& fingerprint)
{
    load();
    if (code.size() != 6 || !isFingerprint(fingerprint))
        return false;
    m_pins[code] = fingerprint;
    nlohmann::json document{{"version", 1}, {"pins", m_pins}};
    return core::JsonStore::save(m_file, document, 1 << 20).has_value();
}

} // namespace quor::inbox
