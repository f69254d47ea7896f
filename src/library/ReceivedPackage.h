// SPDX-License-Identifier: LicenseRef-Quor
// What a package received by the cloud inbox holds, and the answer to its import.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quor::library {

/// The answer to the inbox for one received package: the series that was
/// imported (with an optional notice), or the sentence of why nothing was.
struct InboxImportOutcome {
    struct Imported {
        std::string seriesID;
        std::optional<std::string> note;
        bool operator==(const Imported&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Imported, Failed> value;
    bool operator==(const InboxImportOutcome&) const = default;
};

/// The kinds of received files the import tells apart.
enum class ReceivedFileKind { zip, rar, sevenZip, unopenableArchive, other };

/// The kind of a received file: by its lower-cased extension first ("zip",
/// "rar", "7z"; "gz", "tgz", "tar", "bz2", "xz" cannot be opened); a file with
/// another extension-like suffix (a dot and 1 to 5 ASCII letters or digits, at
/// least one a letter) is `other`; a file without one by its first bytes.
/// Never fails: an unreadable file is `other`.
ReceivedFileKind classifyReceivedFile(const std::filesystem::path& file);

/// What a package folder holds.
struct PackageContents {
    /// At least one file that the scan may open.
    bool hasCandidates = false;
    /// Names of archives the program cannot open, sorted.
    std::vector<std::string> unopenableArchives;
};

/// Walks the package folder (hidden files included, links not followed) and
/// sorts its regular files into candidates and unopenable archives. A ZIP, RAR
/// or 7z archive that arrived without its extension gets it appended, so the
/// import recognises it; a name that is taken already is left alone.
PackageContents inspectPackageFolder(const std::filesystem::path& folder);

/// "Архив «a» Quor не открывает — ..." for one name, "Архивы «a», «b», «c» ..."
/// for several (the first three named). `names` must not be empty.
std::string packageArchivesMessage(const std::vector<std::string>& names);

} // namespace quor::library
