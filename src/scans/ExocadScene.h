// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D scene embedded in an exocad HTML export.
#pragma once

#include "core/FloatMatrix.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quor::scans {

/// One mesh of an exocad scene: its OpenCTM bytes (not decoded here), placement,
/// colour, optional texture image and visibility.
struct ExocadNativeMesh {
    std::string name; ///< never empty ("Модель 3" for a nameless third mesh)
    std::vector<std::uint8_t> ctm;
    core::Float4x4 transform;
    core::Float4 diffuseColor; ///< RGB 0...1, alpha 1
    std::optional<std::vector<std::uint8_t>> textureData;
    std::optional<std::string> textureFileExtension; ///< "jpg", "png", "webp" or "img"; with `textureData`
    bool isVisible = true;
};

/// Why an exocad page's scene could not be read.
struct ExocadNativeError {
    enum class Kind { unsupportedVersion, malformed, dataNotFound, encrypted, fileSystem };
    Kind kind = Kind::dataNotFound;
    std::string text;           ///< `malformed`: the detail; `fileSystem`: the system's sentence
    std::uint32_t version = 0;  ///< `unsupportedVersion`
    std::string message() const;
    bool operator==(const ExocadNativeError&) const = default;
};

/// Finds the base64 scene assigned to `DentalWebGL.m_Data` in the page's bytes and
/// parses it. Pages above 250,000,000 bytes are refused. Pure; any thread.
[[nodiscard]] std::expected<std::vector<ExocadNativeMesh>, ExocadNativeError>
readExocadScenePage(std::span<const std::uint8_t> page);
/// The same for the page file at `path` (read mapped).
[[nodiscard]] std::expected<std::vector<ExocadNativeMesh>, ExocadNativeError>
readExocadScene(const std::filesystem::path& path);
/// Parses decoded scene bytes (versions 1 to 6); every count and length is bounded.
[[nodiscard]] std::expected<std::vector<ExocadNativeMesh>, ExocadNativeError>
parseExocadScene(std::span<const std::uint8_t> scene);

} // namespace quor::scans
