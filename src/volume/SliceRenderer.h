// SPDX-License-Identifier: LicenseRef-Quor
// Window/level of CT samples into 8-bit grey images on the CPU.
#pragma once

#include "core/GrayImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quor::dicom {
class DicomFile;
}

namespace quor::volume {

/// CPU window/level: turns CT sample values into 8-bit grey images. It is the
/// reference the GPU slice renderers are checked against, so the mapping below
/// is exact. All functions are pure and may run on any thread.
///
/// Mapping of one sample s (rescale slope a, intercept b), in doubles:
///   v = b + a * s; for MONOCHROME1 v = 2 * center - v;
///   t = (v - (center - width / 2)) / width;
///   byte = floor(clamp(t, 0, 1) * 255)   (truncated, never rounded).
class SliceRenderer {
public:
    /// A display window in HU. A window whose width is not positive draws nothing.
    struct Window {
        double center = 0.0;
        double width = 0.0;
        bool operator==(const Window&) const = default;
    };

    /// The file's own window when it carries a centre and a positive width; else
    /// by modality (compared upper-cased): "CBCT" 400/1500, anything else 40/400.
    static Window defaultWindow(const dicom::DicomFile& file);

    /// Window/level of the first frame of an uncompressed 16-bit grey file, with the
    /// file's byte order, signedness, rescale and MONOCHROME1 flag. Nothing for a
    /// compressed, 8-bit or colour file, an empty image, a non-positive width or
    /// pixel data shorter than rows x columns x 2 bytes.
    static std::optional<core::GrayImage> render(const dicom::DicomFile& file, double center, double width);

    /// The byte of one sample under the mapping above. A non-finite result gives 0.
    static std::uint8_t mapSample(double sample, double slope, double intercept, bool isMonochrome1,
                                  const Window& window)
    {
        double value = intercept + slope * sample;
        if (isMonochrome1)
            value = 2.0 * window.center - value;
        const double t = (value - (window.center - window.width / 2.0)) / window.width;
        if (!(t > 0.0))
            return 0;
        if (t >= 1.0)
            return 255;
        return static_cast<std::uint8_t>(t * 255.0);
    }

    /// Window/level of a width x height grid of 32-bit samples (a `Slice2D`),
    /// rows top to bottom. Nothing when the grid is empty, `samples` is shorter
    /// than width x height or the window width is not positive. Grids of at least
    /// 2 rows and 65,536 samples are mapped row-parallel.
    static std::optional<core::GrayImage> renderSlice(std::span<const std::int32_t> samples, int width, int height,
                                                      double slope, double intercept, bool isMonochrome1,
                                                      const Window& window);

    /// Wraps width x height bytes (tightly packed, top row first) as an image;
    /// nothing when the size is not positive or the bytes are too few.
    static std::optional<core::GrayImage> makeGrayImage(std::vector<std::uint8_t> bytes, int width, int height);
};

} // namespace quor::volume

template <>
struct std::hash<quor::volume::SliceRenderer::Window> {
    std::size_t operator()(const quor::volume::SliceRenderer::Window& window) const noexcept
    {
        const std::size_t a = std::hash<double>{}(window.center);
        const std::size_t b = std::hash<double>{}(window.width);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};
