// SPDX-License-Identifier: LicenseRef-Quor
// The recipient keys this workstation has sent to, one per colleague code.
#pragma once

#include "inbox/InboxRecordFile.h"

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
/// kept in "inbox-pins.json" in the application folder. A recipient whose key
/// differs from its pin is not sent to until the user accepts the new key. Every
/// look-up reads the file again and every change merges into it under the
/// folder's lock, so running copies of the program share their pins; a change that
/// cannot be written still holds in this run and goes out with the next write.
/// Main thread.
class InboxKeyPins {
public:
    explicit InboxKeyPins(std::filesystem::path file);
    /// Application Support/"Marbelquist2"/"inbox-pins.json".
    static std::filesystem::path standardFile();

    std::optional<std::string> pinOf(const std::string& code) const;
    /// Records `fingerprint` for `code`, replacing its pin; false when the file could not be written.
    bool pin(const std::string& code, const std::string& fingerprint);
    /// Records `fingerprint` for `code` unless a pin is there already (a first
    /// send); false when the file could not be written.
    bool pinIfAbsent(const std::string& code, const std::string& fingerprint);
    /// Drops the pin of `code`.
    bool forget(const std::string& code);

    /// The pins of a stored document: well-formed entries only (a six-character
    /// code, a fingerprint of 39 characters); anything else is dropped.
    static std::map<std::string, std::string> decode(const nlohmann::json& document);

private:
    /// A change of one code's pin: the new fingerprint, nothing to drop it, and
    /// whether an existing pin stays.
    struct Change {
        std::optional<std::string> fingerprint;
        bool keepExisting = false;
    };
    bool change(const std::string& code, Change change);
    void refresh() const;
    static void apply(std::map<std::string, std::string>& pins, const std::string& code, const Change& change);

    mutable InboxRecordFile m_file;
    /// The pins as last read, with the changes not yet written laid over them.
    mutable std::map<std::string, std::string> m_pins;
    /// Changes that could not be written yet, in the order they were made.
    std::vector<std::pair<std::string, Change>> m_unsaved;
};

} // namespace quor::inbox
