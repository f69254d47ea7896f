// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/SliceRenderer.h"

#include "core/Parallel.h"
#include "core/Text.h"
#include "dicom/DicomFile.h"
#include "dicom/NativePixelReader.h"

namespace quor::volume {

namespace {
// Turns CT samples into 8-bit grey images, either from a grid of 32-bit values or from the raw
// 16-bit words of a file. Both paths check their input before allocating the output, send each
// sample through the same mapping and wrap the bytes as an image at the end. Input that cannot be
// drawn gives an empty optional. The default window is chosen separately, and its centre and width
// can be handed to the file path.
constexpr std::int64_t kParallelSampleThreshold = 65'536;
}

std::optional<core::GrayImage> SliceRenderer::renderSlice(std::span<const std::int32_t> samples, int width,
                                                          int height, double slope, double intercept,
                                                          bool isMonochrome1, const Window& window)
{
    // The mapping divides by the window width, so zero must not get through; the negated form
    // stops NaN too.
    if (width <= 0 || height <= 0 || !(window.width > 0.0))
        return std::nullopt;
    // Widened before multiplying, because 50,000 x 50,000 would overflow a 32-bit int.
    const std::int64_t count = std::int64_t{width} * height;
    if (static_cast<std::int64_t>(samples.size()) < count)
        return std::nullopt;

    const auto rowLength = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    // Each call writes only its own row of the output, so rows can be mapped at the same time
    // without locking.
    auto mapRow = [&](std::size_t row) {
        const std::int32_t* in = samples.data() + row * rowLength;
        std::uint8_t* out = bytes.data() + row * rowLength;
        for (std::size_t x = 0; x < rowLength; ++x)
            out[x] = mapSample(static_cast<double>(in[x]), slope, intercept, isMonochrome1, window);
    };
    const auto rowCount = static_cast<std::size_t>(height);
    // A 256 x 256 grid just reaches the threshold. A single row cannot be divided, however long it
    // is.
    if (height >= 2 && count >= kParallelSampleThreshold) {
        core::parallelFor(0, rowCount, mapRow);
    } else {
        for (std::size_t row = 0; row < rowCount; ++row)
            mapRow(row);
    }
    return makeGrayImage(std::move(bytes), width, height);
}

SliceRenderer::Window SliceRenderer::defaultWindow(const dicom::DicomFile& file)
{
    const dicom::DicomMetadata& metadata = file.metadata();
    // A centre without a width, or the reverse, is not used in part: the modality then decides
    // both.
    if (metadata.windowCenter && metadata.windowWidth && *metadata.windowWidth > 0.0)
        return {*metadata.windowCenter, *metadata.windowWidth};
    if (core::toUpperAscii(metadata.modality) == "CBCT")
        return {400.0, 1500.0};
    return {40.0, 400.0};
}

std::optional<core::GrayImage> SliceRenderer::render(const dicom::DicomFile& file, double center, double width)
{
    const dicom::DicomMetadata& metadata = file.metadata();
    const dicom::PixelFormat& format = metadata.pixelFormat;
    if (format.rows <= 0 || format.columns <= 0 || format.bitsAllocated != 16 || format.samplesPerPixel != 1
        || !(width > 0.0) || file.isCompressed())
        return std::nullopt;
    const auto count = static_cast<std::size_t>(format.rows) * static_cast<std::size_t>(format.columns);
    dicom::NativePixelReader reader;
    const auto read = reader.read(file);
    if (!read)
        return std::nullopt;
    const std::span<const std::uint8_t> bytes = *read;
    // Only too little data is refused. Further bytes, such as later frames, are left unread
    // because the loop stops after count words.
    if (bytes.size() / 2 < count)
        return std::nullopt;

    const Window window{center, width};
    std::vector<std::uint8_t> out(count);
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint8_t first = bytes[2 * j];
        const std::uint8_t second = bytes[2 * j + 1];
        // Building the word from bytes makes the result independent of the machine's byte order
        // and of alignment: 0x34, 0x12 in little-endian order gives 0x1234.
        const auto word = static_cast<std::uint16_t>(format.isBigEndian ? (first << 8) | second : (second << 8) | first);
        // The signed view turns 0xFFFF into -1, where the unsigned one gives 65535.
        const double sample = format.isSigned ? static_cast<double>(static_cast<std::int16_t>(word))
                                              : static_cast<double>(word);
        out[j] = mapSample(sample, metadata.rescaleSlope, metadata.rescaleIntercept, metadata.isMonochrome1, window);
    }
    return makeGrayImage(std::move(out), format.columns, format.rows);
}

std::optional<core::GrayImage> SliceRenderer::makeGrayImage(std::vector<std::uint8_t> bytes, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Checked before the bytes are moved into the image; a longer buffer passes.
    if (static_cast<std::int64_t>(bytes.size()) < std::int64_t{width} * height)
        return std::nullopt;
    core::GrayImage image(width, height, std::move(bytes));
    if (image.isEmpty())
        return std::nullopt;
    return image;
}

} // namespace quor::volume
