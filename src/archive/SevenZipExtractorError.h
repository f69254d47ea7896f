// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the 7z extractor, each with the Russian sentence the user sees.
#pragma once

#include "archive/ExtractorErrorBase.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace quor::archive {

/// One failure of `SevenZipExtractor`. Only the fields its kind names are meaningful.
struct SevenZipExtractorError : ExtractorErrorBase<SevenZipExtractorError> {
    enum class Kind {
        openFailed,      ///< `text`: why the archive did not open
        extractFailed,   ///< `text`: why an entry could not be decoded or written
        archiveTooLarge, ///< `size`: all files together above 32 GiB
        entryTooLarge,   ///< `size`: one file above 2 GiB
        unsafePath,      ///< `text`: an entry path that would leave the destination
        unsupported,     ///< a password or a method we do not decode
        folderFailed,    ///< `path`, `fileError`: a folder could not be created
        cancelled,       ///< the caller asked to stop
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
