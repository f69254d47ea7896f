// SPDX-License-Identifier: LicenseRef-Quor
// A finished capture of the intra-oral sensor and its outward forms: the unprocessed
// grey bytes, the display bytes and the 16-bit TIFF.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace quor::sensor {

/// Why a TIFF could not be written, with the sentence the user sees.
struct PexamorExportError {
    enum class Kind { encoding, file };
    Kind kind = Kind::encoding;
    std::string text;
};

/// The display rendering was stopped by its caller.
struct PexamorRenderCancelled {};

/// 16-bit counts of 846 rows × 576 columns, row-major, in the raw frame's orientation
/// enlarged two-fold. Immutable once made; every operation is a pure function of it.
struct PexamorCorrectedFrame {
    static constexpr int kWidth = 576;
    static constexpr int kHeight = 846;
    static constexpr std::size_t kSamples = 487'296;

    std::vector<std::uint16_t> pixels;

    /// Inverted stretch from the smallest (white) to the largest sample (black), one
    /// byte per sample; nothing for an empty frame or one of another size.
    std::optional<std::vector<std::uint8_t>> originalBytes() const;

    /// The display rendering of a frame of the sensor's size; nothing otherwise.
    std::expected<std::optional<std::vector<std::uint8_t>>, PexamorRenderCancelled>
    displayBytes(std::stop_token cancel = {}) const;

    /// Inverted window between the levels that cut 0.1 % at each end, a tone curve and
    /// three-scale detail enhancement (box blurs of 5, 17 and 65 taps, three passes each,
    /// edges repeated). Nothing when the window is narrower than 256 levels or the size
    /// does not match; stops between passes when `cancel` is requested.
    static std::expected<std::optional<std::vector<std::uint8_t>>, PexamorRenderCancelled>
    renderDisplayBytes(std::span<const std::uint16_t> samples, int width, int height, std::stop_token cancel = {});

    /// Writes a 16-bit grey TIFF atomically through `platform::writeExportFile`: the whole
    /// file takes the target's name at once, so an existing file is replaced whole or kept,
    /// and what a killed write left is swept at the next start.
    [[nodiscard]] std::expected<void, PexamorExportError> writeTIFF(const std::filesystem::path& file) const;
};

} // namespace quor::sensor
