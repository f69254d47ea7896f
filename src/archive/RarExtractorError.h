// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the RAR extractor, each with the Russian sentence the user sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace quor::archive {

/// One failure of `RarExtractor`. Only the fields its kind names are meaningful.
struct RarExtractorError {
    enum class Kind {
        openFailed,        ///< `text`: why the archive did not open or list
        extractFailed,     ///< `text`: why the extraction failed
        archiveTooLarge,   ///< `size`: all entries together above 32 GiB
        entryTooLarge,     ///< `size`: one entry above 2 GiB
        unsafePath,        ///< `text`: an entry name that would leave the destination
        passwordProtected,
        folderFailed,      ///< `path`, `fileError`: the destination cannot be created
        cancelled,         ///< the caller asked to stop
    };

    Kind kind = Kind::openFailed;
    std::string text;
    std::uint64_t size = 0;
    std::filesystem::path path;
    std::error_code fileError;

    static RarExtractorError of(Kind kind);
    static RarExtractorError withText(Kind kind, std::string text);
    static RarExtractorError withSize(Kind kind, std::uint64_t size);

    /// The sentence shown to the user, numbers in decimal.
    std::string message() const;
};

} // namespace quor::archive
