// SPDX-License-Identifier: LicenseRef-Quor
// The sealed description of a parcel: what it holds and who sent it.
#pragma once

#include "core/IsoDate.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::dicom {
class DicomStudy;
}

namespace quor::inbox {

/// A parcel's meta as read. Every key is read on its own: a missing key or one of
/// the wrong type takes its default, so a foreign sender's meta never fails here
/// (whether the parcel can be unpacked is the unpacker's decision).
struct InboxMeta {
    struct Study {
        std::string patient;
        std::string date;
        std::string modality;
        std::string description;
        bool operator==(const Study&) const = default;

        /// What a shipment says of a library study, as people read it: the patient
        /// name (stored DICOM form) formatted, empty when blank; the date as
        /// DD.MM.YYYY, empty when blank; the first series' modality; the description.
        static Study fromStudy(std::string_view patientName, const dicom::DicomStudy& study);
    };

    std::int64_t version = 1;
    std::string compression = "none";
    std::vector<Study> studies;
    std::vector<std::string> archives;
    std::optional<std::int64_t> files;
    std::optional<std::int64_t> bytes;
    std::string sender; ///< trimmed, at most 80 characters
    std::string note;   ///< trimmed, at most 1000 characters

    bool operator==(const InboxMeta&) const = default;

    /// The meta in UTF-8 JSON; nothing when it is no JSON object.
    static std::optional<InboxMeta> decode(std::span<const std::uint8_t> json);

    /// The first distinct non-empty patient name ("Иванов и ещё 2" for three),
    /// else the first archive name, else "КТ".
    std::string title() const;
    /// The first study's modality ("КТ" for an empty one or "CT") and " · " and its
    /// date when it has one; "Архив" or "КТ" without studies.
    std::string kindLabel() const;
};

/// One file of an outgoing parcel: where it is, its path inside the parcel, and its
/// size when it was listed.
struct InboxOutgoingFile {
    std::filesystem::path url;
    std::string path;
    std::int64_t size = 0;
    bool operator==(const InboxOutgoingFile&) const = default;
};

/// The compact meta JSON our own sender writes, keys sorted: "archives" empty,
/// "bytes", "compression", "files", "note" and "sender" (trimmed, cut to 1000 and
/// 80 characters, left out when empty), "sent_at" (ISO 8601 UTC), "studies" (the
/// one study with "files" and "bytes"), "v" 1.
std::string inboxMetaJSON(const InboxMeta::Study& study, std::span<const InboxOutgoingFile> files,
                          std::string_view compression, core::SystemTime sentAt, std::string_view sender,
                          std::string_view note);

/// `text` trimmed of Unicode white space at both ends and cut to its first
/// `maxCharacters` code points.
std::string trimmedAndCut(std::string_view text, std::size_t maxCharacters);

} // namespace quor::inbox
