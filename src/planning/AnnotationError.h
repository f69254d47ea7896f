// SPDX-License-Identifier: LicenseRef-Quor
// Failures of decoding, encoding and storing planning records.
#pragma once

#include <string>

namespace quor::planning {

/// Why a planning record or the annotation file could not be read or written.
/// `detail` names the offending key or the system's reason; it is for the log.
struct AnnotationError {
    enum class Kind {
        decodeFailed, ///< a required key is missing or holds a value of the wrong kind
        notFinite,    ///< a number to be written is NaN or infinite
        ioFailed,     ///< a file operation failed
    };
    Kind kind = Kind::decodeFailed;
    std::string detail;

    /// The user sentence for the failure.
    std::string message() const;
    bool operator==(const AnnotationError&) const = default;
};

} // namespace quor::planning
