// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCorrectedFrame.h"

#include "archive/FileErrorText.h"
#include "core/LargePages.h"
#include "platform/ExportFile.h"
#include "sensor/PexamorBoxBlur.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace quor::sensor {

namespace {

// Turns a corrected 16-bit frame into two kinds of 8-bit picture and a TIFF file. The display path
// goes from a histogram to a clipped, inverted float picture, then to three blurs of that picture,
// and toneByte combines the four values at a position into one byte. The export path encodes the
// whole TIFF in memory before the target file is touched. The methods read the samples without
// changing them, and a frame of the wrong size gives an empty result or an encoding error rather
// than a partial picture.
constexpr const char* kEncodingText = "Не удалось закодировать 16-битный TIFF.";

// Expects x between 0 and 1. The cubic runs from 2 at x = 0 to 255 at x = 1, where 26 of the 255
// come from the t term that sets in above 0.92. In a flat area the blurs equal x, so detail is 0
// and the curve alone decides: x = 0.5 gives 83.375, stored as 83.
std::uint8_t toneByte(float x, float b5, float b17, float b65)
{
    const float t = std::max((x + -0.92f) / 0.08f, 0.0f);
    const float base = ((85.0f * x + 1.0f) * x + 141.0f) * x + 2.0f + 26.0f * t * t;
    const float detail = 15.0f * (b5 - x) + 236.0f * (b5 - b17) + 94.0f * (b17 - b65);
    // Limits darkening to 16 levels, or to 92 % of the base when that is less. At least 8 % of the
    // positive base therefore remains, so the cast to a byte never sees a negative number: a base
    // of 2 can drop only to 0.16, which rounds to 0.
    const float lower = std::max(-0.92f * base, -16.0f);
    const float k = std::clamp(detail, lower, 16.0f);
    return static_cast<std::uint8_t>(std::round(std::min(base + k, 255.0f)));
}

std::unexpected<PexamorExportError> exportFileFailure(int error)
{
    return std::unexpected(PexamorExportError{
        PexamorExportError::Kind::file,
        "Не удалось записать файл TIFF: " + archive::describeFileError(std::error_code(error, std::generic_category())) + "."});
}

/// The frame as an uncompressed 16-bit grey TIFF, encoded in memory (a file without a name
/// that goes with the process), so nothing is ever on disk half made.
std::expected<std::string, PexamorExportError> tiffBytes(const std::vector<std::uint16_t>& pixels)
{
    constexpr int kWidth = PexamorCorrectedFrame::kWidth;
    constexpr int kHeight = PexamorCorrectedFrame::kHeight;
    const int memory = ::memfd_create("quor-tiff", MFD_CLOEXEC);
    if (memory < 0)
        return exportFileFailure(errno);
    // libtiff closes the descriptor it is given; the bytes are read back through the other.
    const int encoderFd = ::dup(memory);
    // The name serves only libtiff's messages, and "l" asks for little-endian output whatever the
    // host.
    TIFF* tiff = encoderFd >= 0 ? TIFFFdOpen(encoderFd, "capture.tif", "wl") : nullptr;
    // A failed open leaves the duplicate with this function; after a successful one TIFFClose
    // closes it, so closing it here as well would be a double close.
    if (!tiff && encoderFd >= 0)
        ::close(encoderFd);
    bool encoded = tiff != nullptr;
    if (encoded) {
        encoded = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(kWidth)) == 1
                  && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(kHeight)) == 1
                  && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) == 1 && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1
                  && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1
                  && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1
                  && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1
                  && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(kHeight)) == 1;
        // TIFFWriteScanline takes a non-const buffer, so rows go through this scratch copy and the
        // frame's own samples stay const.
        std::vector<std::uint16_t> row(static_cast<std::size_t>(kWidth));
        for (int y = 0; encoded && y < kHeight; ++y) {
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, kWidth, row.begin());
            encoded = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
        }
        // TIFFClose returns nothing, so the flush is where a late write error can still be
        // noticed. It stands before `&& encoded` so that it runs even after an earlier failure
        // without hiding it.
        encoded = TIFFFlush(tiff) == 1 && encoded;
        TIFFClose(tiff);
    }
    std::string bytes;
    struct stat info {};
    // The size is taken only after TIFFClose, when the encoder has finished with the file;
    // `memory` keeps the nameless file alive until then.
    if (encoded && ::fstat(memory, &info) == 0 && info.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        // A read may return fewer bytes than asked, so the loop continues from `done`. An
        // interrupted read is repeated; an error or early end leaves `done` short, which becomes
        // an encoding failure below.
        while (done < bytes.size()) {
            const ssize_t got = ::pread(memory, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        encoded = done == bytes.size();
    } else {
        encoded = false;
    }
    ::close(memory);
    if (!encoded)
        return std::unexpected(PexamorExportError{PexamorExportError::Kind::encoding, kEncodingText});
    return bytes;
}

} // namespace

std::optional<std::vector<std::uint8_t>> PexamorCorrectedFrame::originalBytes() const
{
    if (pixels.empty() || pixels.size() != kSamples)
        return std::nullopt;
    const auto [low, high] = std::ranges::minmax(pixels);
    // A uniform frame has a span of 0; raising it to 1 avoids the division by zero and makes every
    // byte 255.
    const std::uint32_t span = std::max<std::uint32_t>(static_cast<std::uint32_t>(high - low), 1);
    std::vector<std::uint8_t> bytes(pixels.size());
    // With low 1,000 and high 3,000, a sample of 2,000 gives 1,000 × 255 / 2,000 = 127, stored as
    // 128. The largest product, 65,535 × 255, fits in 32 bits.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(255 - (static_cast<std::uint32_t>(pixels[i] - low) * 255) / span);
    return bytes;
}

std::expected<std::optional<std::vector<std::uint8_t>>, PexamorRenderCancelled>
PexamorCorrectedFrame::displayBytes(std::stop_token cancel) const
{
    if (pixels.size() != kSamples)
        return std::optional<std::vector<std::uint8_t>>{};
    return renderDisplayBytes(pixels, kWidth, kHeight, std::move(cancel));
}

// Has three outcomes: an error for a cancelled run, an empty optional when no picture can be made,
// and the bytes. Callers must tell the first two apart. Cancellation is tested before the size, so
// a stopped call reports that even for mismatched samples.
std::expected<std::optional<std::vector<std::uint8_t>>, PexamorRenderCancelled>
PexamorCorrectedFrame::renderDisplayBytes(std::span<const std::uint16_t> samples, int width, int height, std::stop_token cancel)
{
    if (cancel.stop_requested())
        return std::unexpected(PexamorRenderCancelled{});
    if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * static_cast<std::size_t>(height) != samples.size())
        return std::optional<std::vector<std::uint8_t>>{};
    std::vector<std::size_t> histogram(65'536, 0);
    for (const std::uint16_t s : samples)
        ++histogram[s];
    // For a full frame the quota is 487, so low is the level of the 488th smallest sample and high
    // that of the 488th largest. Below 1,000 samples the quota is 0 and the window runs from
    // minimum to maximum.
    const std::size_t quota = samples.size() / 1'000;
    int low = 0, high = 0;
    std::size_t count = 0;
    for (int level = 0; level < 65'536; ++level)
        if ((count += histogram[static_cast<std::size_t>(level)]) > quota) {
            low = level;
            break;
        }
    count = 0;
    for (int level = 65'535; level >= 0; --level)
        if ((count += histogram[static_cast<std::size_t>(level)]) > quota) {
            high = level;
            break;
        }
    if (high - low < 256)
        return std::optional<std::vector<std::uint8_t>>{};

    // One fresh block for the picture, its three blurs and the passes' working memory,
    // on large pages: a fresh small page costs more to touch than the pass costs to fill it.
    const std::size_t n = samples.size();
    // Six planes of n floats: the picture, three blurs and two for work. The spans below only
    // point into this block, so it must outlive them.
    const auto memory = core::makeLargeForOverwrite<float>(6 * n);
    const std::span<float> normalised(memory.get(), n);
    const std::array<std::span<float>, 3> blurs = {std::span(memory.get() + n, n), std::span(memory.get() + 2 * n, n),
                                                   std::span(memory.get() + 3 * n, n)};
    const std::span<float> work(memory.get() + 4 * n, 2 * n);
    const float range = static_cast<float>(high - low);
    // Inverts while scaling: with low 1,000 and high 5,000, a sample of 2,000 becomes 0.75.
    // Samples above high give a negative difference, hence the signed arithmetic, and are clamped
    // to 0.
    for (std::size_t i = 0; i < n; ++i)
        normalised[i] = std::clamp(static_cast<float>(high - static_cast<int>(samples[i])) / range, 0.0f, 1.0f);

    // The order must match toneByte's b5, b17 and b65 parameters. Each blur starts from the
    // normalised picture, not from the previous blur.
    constexpr std::array<int, 3> kTaps = {5, 17, 65};
    for (std::size_t b = 0; b < 3; ++b)
        if (!PexamorBoxBlur::threePasses(normalised, blurs[b], work, width, height, kTaps[b], cancel))
            return std::unexpected(PexamorRenderCancelled{});
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = toneByte(normalised[i], blurs[0][i], blurs[1][i], blurs[2][i]);
    return std::optional<std::vector<std::uint8_t>>{std::move(bytes)};
}

std::expected<void, PexamorExportError> PexamorCorrectedFrame::writeTIFF(const std::filesystem::path& file) const
{
    if (pixels.size() != kSamples)
        return std::unexpected(PexamorExportError{PexamorExportError::Kind::encoding, kEncodingText});
    // Encoding comes first, so a failure here returns before the target path is used at all.
    auto bytes = tiffBytes(pixels);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Through the export journal: the part of a write the program did not live to finish is
    // swept at the next start, not left hidden beside the user's file.
    if (auto written = platform::writeExportFile(file, *bytes, platform::exportJournalFolder()); !written)
        return std::unexpected(
            PexamorExportError{PexamorExportError::Kind::file, "Не удалось записать файл TIFF: " + written.error() + "."});
    return {};
}

} // namespace quor::sensor
