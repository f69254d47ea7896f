// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the ZIP reader, each with the Russian sentence the user sees.
#pragma once

#include "archive/ExtractorErrorBase.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace quor::archive {

/// One failure of `ZipExtractor`. Only the fields its kind names are meaningful.
struct ZipExtractorError : ExtractorErrorBase<ZipExtractorError> {
    enum class Kind {
        unsupportedMethod, ///< `method`: a compression method other than stored (0) or DEFLATE (8)
        encrypted,         ///< an entry is password-protected
        decompressFailed,  ///< `text`: the DEFLATE stream is broken
        writeFailed,       ///< `path`, `fileError`: an entry could not be written
        unsafePath,        ///< `text`: an entry name that would leave the destination
        entryTooLarge,     ///< `expected`: one entry above 2 GiB (declared or produced)
        archiveTooLarge,   ///< `expected`: the archive or read above its budget
        duplicateEntry,    ///< `text`: a wanted name occurs twice
        sizeMismatch,      ///< `expected`, `actual`: unpacked byte count differs from the record
        crcMismatch,       ///< `expected`, `actual`: CRC-32 differs from the record
        notZip,
        truncated,
        zip64NotSupported,
        readFailed,        ///< `path`, `fileError`: the archive itself cannot be read
        folderFailed,      ///< `path`, `fileError`: the destination folder cannot be created
        cancelled,         ///< the caller asked to stop
    };

    Kind kind = Kind::notZip;
    std::uint16_t method = 0;
    std::string text;
    std::filesystem::path path;
    std::error_code fileError;
    std::uint64_t expected = 0;
    std::uint64_t actual = 0;

    static ZipExtractorError withSizes(Kind kind, std::uint64_t expected, std::uint64_t actual = 0);

    /// The sentence shown to the user, numbers in decimal.
    std::string message() const;
};

} // namespace quor::archive
