// SPDX-License-Identifier: LicenseRef-Quor
// Why something the user opened could not be turned into a folder to scan.
#pragma once

#include <filesystem>
#include <string>

namespace quor::library {

/// Failure of the import pipeline, with the sentence the user reads.
struct ImportError {
    enum class Kind {
        zipExtractFailed,      ///< `text`: the ZIP reader's own sentence
        rarExtractFailed,      ///< `text`: the RAR extractor's own sentence
        sevenZipExtractFailed, ///< `text`: the 7z extractor's own sentence
        noReadAccess,          ///< `url`: a file that could not be copied into the work folder
        unsupported,           ///< missing, or of no kind the program opens
    };
    Kind kind = Kind::unsupported;
    std::string text;
    std::filesystem::path url;

    std::string message() const;
    bool operator==(const ImportError&) const = default;
};

} // namespace quor::library
