// SPDX-License-Identifier: LicenseRef-Quor
// The scan library's own failures and their sentences.
#pragma once

#include <string>

namespace quor::scanlibrary {

struct ScanLibraryError {
    enum class Kind {
        duplicate,        ///< the same content is already in the library
        incompleteImport, ///< `detail`: what stopped the import or the opening
        noSupportedFiles, ///< no STL, PLY, OBJ or exocad page where the user pointed
        unrecognizedHTML, ///< a page that is not an exocad export
    };
    Kind kind = Kind::noSupportedFiles;
    std::string detail;

    std::string message() const;
    bool operator==(const ScanLibraryError&) const = default;
};

} // namespace quor::scanlibrary
