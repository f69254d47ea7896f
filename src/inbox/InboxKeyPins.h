// SPDX-License-Identifier: LicenseRef-Quor
// The recipient keys this workstation has sent to, one per colleague code.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace quor::inbox {

/// A key's fingerprint as people compare it: the first 16 bytes of the SHA-256 of
/// its 65-byte X9.63 form, in upper-case hex, groups of four ("AB12 CD34 ...").
std::string keyFingerprint(std::span<const std::uint8_t> publicKey);
/// The fingerprint of a key in its Base64 transport form; nothing when it is no key text.
std::optional<std::string> keyFingerprintOfText(const std::string& publicKeyBase64);

/// Colleague code -> fingerprint of the key last sent to (or accepted by the user),
/// kept in "inbox-pins.json" in the application folder (a JSON store with a
/// backup). A recipient whose key differs from its pin is not sent to until the
/// user accepts the new key. Main thread.
class InboxKeyPins {
public:
    explicit InboxKeyPins(std::filesystem::path file);
    /// Application Support/"Marbelquist2"/"inbox-pins.json".
    static std::filesystem::path standardFile();

    std::optional<std::string> pinOf(const std::string& code) const;
    /// Records `fingerprint` for `code`; false when the file could not be written.
    bool pin(const std::string& code, const std::string& fingerprint);
    /// Drops the pin of `code` (the user accepted a new key; the next send pins it).
    bool forget(const std::string& code);

    /// The pins of a stored document: well-formed entries only (a six-character
    /// code, a fingerprint of 39 characters); anything else is dropped.
    static std::map<std::string, std::string> decode(const nlohmann::json& document);

private:
    void load();

    std::filesystem::path m_file;
    bool m_loaded = false;
    std::map<std::string, std::string> m_pins;
};

} // namespace quor::inbox
