// SPDX-License-Identifier: LicenseRef-Quor
// Why a model file could not be read into a mesh.
#pragma once

#include <cstdint>
#include <string>

namespace quor::scans {

/// The error of every mesh reader and of `ScanMesh::build`; `message()` is the Russian
/// sentence the user reads.
struct ScanMeshError {
    enum class Kind {
        unsupportedFormat,   ///< `text`: the lower-cased extension
        malformed,           ///< `text`: what is wrong
        tooLarge,            ///< `count`: the triangle or face count found
        unsupportedPLY,      ///< `text`: the unsupported feature
        empty,               ///< no triangle
        invalidIndices,      ///< an index at or beyond the vertex count
        nonFiniteCoordinate, ///< an infinite or NaN coordinate
        fileSystem,          ///< `text`: the system's own sentence (missing or unreadable file)
    };
    Kind kind = Kind::empty;
    std::string text;
    std::uint64_t count = 0;

    static ScanMeshError malformed(std::string what) { return {Kind::malformed, std::move(what), 0}; }
    static ScanMeshError unsupportedPLY(std::string what) { return {Kind::unsupportedPLY, std::move(what), 0}; }
    static ScanMeshError tooLarge(std::uint64_t found) { return {Kind::tooLarge, {}, found}; }
    static ScanMeshError of(Kind kind) { return {kind, {}, 0}; }

    std::string message() const;
    bool operator==(const ScanMeshError&) const = default;
};

} // namespace quor::scans
