// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCorrectedFrame.h"

#include "archive/FileErrorText.h"
#include "core/Parallel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace quor::sensor {

namespace {

constexpr const char* kEncodingText = "Не удалось закодировать 16-битный TIFF.";

/// One box pass along rows and then along columns, the border extended by repeating
/// the edge samples. A running sum keeps the cost independent of the kernel size;
/// rows, and then strips of columns, are spread over the processors.
void boxPass(const std::vector<float>& source, std::vector<float>& target, std::vector<float>& scratch, int width,
             int height, int taps)
{
    const int radius = taps / 2;
    const double weight = 1.0 / taps;
    const auto weightF = static_cast<float>(weight);
    const auto clampIndex = [](int i, int n) { return std::clamp(i, 0, n - 1); };
    core::parallelForRange(0, static_cast<std::size_t>(height), [&](std::size_t first, std::size_t last) {
        // The row with its edges repeated, so the sliding sum needs no bounds tests.
        std::vector<float> padded(static_cast<std::size_t>(width + 2 * radius + 1));
        for (std::size_t row = first; row < last; ++row) {
            const float* in = source.data() + static_cast<std::ptrdiff_t>(row) * width;
            float* out = scratch.data() + static_cast<std::ptrdiff_t>(row) * width;
            for (int i = 0; i < static_cast<int>(padded.size()); ++i)
                padded[static_cast<std::size_t>(i)] = in[clampIndex(i - radius, width)];
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
                sum += padded[static_cast<std::size_t>(k)];
            for (int x = 0; x < width; ++x) {
                out[x] = static_cast<float>(sum * weight);
                sum += static_cast<double>(padded[static_cast<std::size_t>(x + taps)])
                       - static_cast<double>(padded[static_cast<std::size_t>(x)]);
            }
        }
    }, 32);
    constexpr int kStrip = 64;
    const int strips = (width + kStrip - 1) / kStrip;
    core::parallelFor(0, static_cast<std::size_t>(strips), [&](std::size_t strip) {
        const int x0 = static_cast<int>(strip) * kStrip;
        const int x1 = std::min(x0 + kStrip, width);
        std::array<float, kStrip> sums{};
        for (int k = -radius; k <= radius; ++k) {
            const float* row = scratch.data() + static_cast<std::ptrdiff_t>(clampIndex(k, height)) * width;
            for (int x = x0; x < x1; ++x)
                sums[static_cast<std::size_t>(x - x0)] += row[x];
        }
        for (int y = 0; y < height; ++y) {
            float* out = target.data() + static_cast<std::ptrdiff_t>(y) * width;
            const float* enter = scratch.data() + static_cast<std::ptrdiff_t>(clampIndex(y + radius + 1, height)) * width;
            const float* leave = scratch.data() + static_cast<std::ptrdiff_t>(clampIndex(y - radius, height)) * width;
            for (int x = x0; x < x1; ++x) {
                auto& sum = sums[static_cast<std::size_t>(x - x0)];
                out[x] = sum * weightF;
                sum += enter[x] - leave[x];
            }
        }
    });
}

/// Three box passes of `taps` over `normalised`; false when cancelled.
bool blur(const std::vector<float>& normalised, std::vector<float>& result, int width, int height, int taps,
          const std::stop_token& cancel)
{
    std::vector<float> scratch(normalised.size());
    std::vector<float> other(normalised.size());
    const std::vector<float>* source = &normalised;
    for (int pass = 0; pass < 3; ++pass) {
        if (cancel.stop_requested())
            return false;
        std::vector<float>& target = pass % 2 == 0 ? result : other;
        boxPass(*source, target, scratch, width, height, taps);
        source = &target;
    }
    return true;
}

std::uint8_t toneByte(float x, float b5, float b17, float b65)
{
    const float t = std::max((x + -0.92f) / 0.08f, 0.0f);
    const float base = ((85.0f * x + 1.0f) * x + 141.0f) * x + 2.0f + 26.0f * t * t;
    const float detail = 15.0f * (b5 - x) + 236.0f * (b5 - b17) + 94.0f * (b17 - b65);
    const float lower = std::max(-0.92f * base, -16.0f);
    const float k = std::clamp(detail, lower, 16.0f);
    return static_cast<std::uint8_t>(std::round(std::min(base + k, 255.0f)));
}

std::unexpected<PexamorExportError> fileFailure(int error)
{
    return std::unexpected(PexamorExportError{
        PexamorExportError::Kind::file,
        "Не удалось записать файл TIFF: " + archive::describeFileError(std::error_code(error, std::generic_category())) + "."});
}

} // namespace

std::optional<std::vector<std::uint8_t>> PexamorCorrectedFrame::originalBytes() const
{
    if (pixels.empty() || pixels.size() != kSamples)
        return std::nullopt;
    const auto [low, high] = std::ranges::minmax(pixels);
    const std::uint32_t span = std::max<std::uint32_t>(static_cast<std::uint32_t>(high - low), 1);
    std::vector<std::uint8_t> bytes(pixels.size());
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

    const float range = static_cast<float>(high - low);
    std::vector<float> normalised(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        normalised[i] = std::clamp(static_cast<float>(high - static_cast<int>(samples[i])) / range, 0.0f, 1.0f);

    std::array<std::vector<float>, 3> blurs;
    constexpr std::array<int, 3> kTaps = {5, 17, 65};
    for (std::size_t b = 0; b < 3; ++b) {
        blurs[b].resize(samples.size());
        if (!blur(normalised, blurs[b], width, height, kTaps[b], cancel))
            return std::unexpected(PexamorRenderCancelled{});
    }
    std::vector<std::uint8_t> bytes(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        bytes[i] = toneByte(normalised[i], blurs[0][i], blurs[1][i], blurs[2][i]);
    return std::optional<std::vector<std::uint8_t>>{std::move(bytes)};
}

std::expected<void, PexamorExportError> PexamorCorrectedFrame::writeTIFF(const std::filesystem::path& file) const
{
    if (pixels.size() != kSamples)
        return std::unexpected(PexamorExportError{PexamorExportError::Kind::encoding, kEncodingText});
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fileFailure(errno);
    ::fchmod(fd, 0644);
    TIFF* tiff = TIFFFdOpen(fd, temporary.c_str(), "wl");
    bool encoded = tiff != nullptr;
    if (encoded) {
        encoded = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(kWidth)) == 1
                  && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(kHeight)) == 1
                  && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) == 1 && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1
                  && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1
                  && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1
                  && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1
                  && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(kHeight)) == 1;
        std::vector<std::uint16_t> row(static_cast<std::size_t>(kWidth));
        for (int y = 0; encoded && y < kHeight; ++y) {
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, kWidth, row.begin());
            encoded = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
        }
        encoded = TIFFFlush(tiff) == 1 && encoded;
        TIFFClose(tiff); // closes the descriptor too
    } else {
        ::close(fd);
    }
    if (!encoded) {
        ::unlink(temporary.c_str());
        return std::unexpected(PexamorExportError{PexamorExportError::Kind::encoding, kEncodingText});
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fileFailure(error);
    }
    return {};
}

} // namespace quor::sensor
