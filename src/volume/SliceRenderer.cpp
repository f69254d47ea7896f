// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/SliceRenderer.h"

#include "core/Parallel.h"

namespace quor::volume {

namespace {
constexpr std::int64_t kParallelSampleThreshold = 65'536;
}

std::optional<core::GrayImage> SliceRenderer::renderSlice(std::span<const std::int32_t> samples, int width,
                                                          int height, double slope, double intercept,
                                                          bool isMonochrome1, const Window& window)
{
    if (width <= 0 || height <= 0 || !(window.width > 0.0))
        return std::nullopt;
    const std::int64_t count = std::int64_t{width} * height;
    if (static_cast<std::int64_t>(samples.size()) < count)
        return std::nullopt;

    const auto rowLength = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    auto mapRow = [&](std::size_t row) {
        const std::int32_t* in = samples.data() + row * rowLength;
        std::uint8_t* out = bytes.data() + row * rowLength;
        for (std::size_t x = 0; x < rowLength; ++x)
            out[x] = mapSample(static_cast<double>(in[x]), slope, intercept, isMonochrome1, window);
    };
    const auto rowCount = static_cast<std::size_t>(height);
    if (height >= 2 && count >= kParallelSampleThreshold) {
        core::parallelFor(0, rowCount, mapRow);
    } else {
        for (std::size_t row = 0; row < rowCount; ++row)
            mapRow(row);
    }
    return makeGrayImage(std::move(bytes), width, height);
}

std::optional<core::GrayImage> SliceRenderer::makeGrayImage(std::vector<std::uint8_t> bytes, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (static_cast<std::int64_t>(bytes.size()) < std::int64_t{width} * height)
        return std::nullopt;
    core::GrayImage image(width, height, std::move(bytes));
    if (image.isEmpty())
        return std::nullopt;
    return image;
}

} // namespace quor::volume
