// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the RAR extractor, each with the Russian sentence the user sees.
#pragma once

#include "archive/ExtractorErrorBase.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace quor::archive {

/// One failure of `RarExtractor`. Only the fields its kind names are meaningful.
struct RarExtractorError : ExtractorErrorBase<RarExtractorError> {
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


    /// The sentence shown to the user, numbers in decimal.
    std::string message() const;
};

} // namespace quor::archive
