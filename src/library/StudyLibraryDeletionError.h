// SPDX-License-Identifier: LicenseRef-Quor
// Why a study folder of the library was not deleted.
#pragma once

#include <string>

namespace quor::library {

/// Failure of `StudyLibrary::deleteStudyFolder` or `deleteAllStudies`, with the
/// sentence shown to the user.
struct StudyLibraryDeletionError {
    enum class Kind {
        unavailable,        ///< the library folder cannot be reached
        outsideLibrary,     ///< the folder is not a study folder of the library (or lies in the scan library)
        libraryRoot,        ///< the folder is the library folder itself
        invalidStudyFolder, ///< nothing there, or no "study.json" inside
        removeFailed,       ///< the system refused to remove it (reason in the log)
        someNotRemoved,     ///< clearing the library left `count` study folders behind
    };
    Kind kind;
    int count = 0;

    std::string message() const;
    bool operator==(const StudyLibraryDeletionError&) const = default;
};

} // namespace quor::library
