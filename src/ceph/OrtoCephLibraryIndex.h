// SPDX-License-Identifier: LicenseRef-Quor
// "library.json" of the ceph image library: its records, its checks and its form.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::ceph {

/// One cephalogram of the library. `importedAt` is seconds since 2001-01-01 00:00:00 UTC.
struct OrtoCephLibraryEntry {
    std::string id;
    std::string title;
    std::string originalName;
    double importedAt = 0.0;
    bool operator==(const OrtoCephLibraryEntry&) const = default;
};

/// An image adopted from the ceph source folder `scope` into entry `entryID`.
struct OrtoCephLibraryMigration {
    std::string scope;
    std::string sourceID;
    std::string entryID;
    bool operator==(const OrtoCephLibraryMigration&) const = default;
};

/// The whole index document.
struct OrtoCephLibraryIndex {
    int version = 1;
    std::vector<OrtoCephLibraryEntry> entries;
    std::vector<OrtoCephLibraryMigration> migrations;
    std::vector<std::string> deletedIDs;
    bool operator==(const OrtoCephLibraryIndex&) const = default;

    /// Every key present with its type (unknown keys ignored); none otherwise. The
    /// rules of `isValid` are not applied here.
    static std::optional<OrtoCephLibraryIndex> decode(std::string_view json);
    /// Pretty-printed, keys sorted, lists in their order, dates as plain numbers.
    std::string encode() const;
    /// Version 1, well-formed distinct entry ids, non-blank titles, finite dates,
    /// well-formed distinct deleted ids that are no entry's, records distinct by scope
    /// and source id whose entry id is an entry or a deleted id.
    bool isValid() const;
};

/// "orto-trg-" followed by a UUID in its 36-character hyphenated form (any case).
bool isValidOrtoCephLibraryID(std::string_view id);
/// "orto-trg-" and a new random upper-case UUID.
std::string makeOrtoCephLibraryID();
/// The file name's last component without its extension, trimmed; "ТРГ" when nothing
/// is left (a blank name, "/").
std::string ortoCephTitleFromOriginalName(std::string_view name);
/// Newest first; equal dates by id.
void sortOrtoCephLibraryEntries(std::vector<OrtoCephLibraryEntry>& entries);

/// Seconds since 2001-01-01 00:00:00 UTC.
double secondsSince2001(std::chrono::system_clock::time_point time);

} // namespace quor::ceph
