// SPDX-License-Identifier: LicenseRef-Quor
// The display chain of an X-ray image: colour controls, gamma, sharpening, the
// display filter, inversion, quarter turns and the mirror.
//
// The chain runs on pictures of up to 16 million pixels while a slider moves, so its
// steps are fused: the tone steps (colour controls and gamma) make one pass that also
// takes the luminance for the sharpening; the sharpening blurs that one luminance
// plane rather than three channels; and inversion, turn and mirror make one final
// pass, which also adds the sharpening when no filter comes between. Each step keeps
// its formula; only the order of float operations of the blur differs from blurring
// the channels first.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "xray/XRayRecords.h"
#include "xray/XRayRgbImage.h"

namespace quor::xray {

namespace {

/// Radius of the luminance sharpening's blur.
constexpr double sharpenSigma = 1.69;
/// Output rows per parallel chunk of the final pass, and the side of its tiles.
constexpr std::size_t tileSide = 64;

/// Brightness adds, contrast scales about mid-grey; then v to the power, sign kept
/// so values below black stay below.
class Tone {
public:
    Tone(double brightness, double contrast, double power)
        : m_brightness(static_cast<float>(brightness)), m_contrast(static_cast<float>(contrast)),
          m_power(static_cast<float>(power)), m_colour(brightness != 0.0 || contrast != 1.0), m_gamma(power != 1.0)
    {
        // Pictures read from 8-bit files hold only the values k / 255: those come from a table.
        for (std::size_t k = 0; k < 256; ++k) {
            m_keys[k] = static_cast<float>(k) / 255.0F;
            m_values[k] = compute(m_keys[k]);
        }
    }
    bool isIdentity() const { return !m_colour && !m_gamma; }

    float operator()(float v) const
    {
        if (v >= 0.0F && v <= 1.0F) {
            const auto k = static_cast<std::size_t>(v * 255.0F + 0.5F);
            if (m_keys[k] == v)
                return m_values[k];
        }
        return compute(v);
    }
    XRayRgb operator()(const XRayRgb& p) const
    {
        if (p.r == p.g && p.g == p.b) {
            const float v = (*this)(p.r);
            return {v, v, v};
        }
        return {(*this)(p.r), (*this)(p.g), (*this)(p.b)};
    }

private:
    float compute(float v) const
    {
        if (m_colour)
            v = (v + m_brightness - 0.5F) * m_contrast + 0.5F;
        if (m_gamma)
            v = std::copysign(std::pow(std::abs(v), m_power), v);
        return v;
    }

    float m_brightness;
    float m_contrast;
    float m_power;
    bool m_colour;
    bool m_gamma;
    std::array<float, 256> m_keys{};
    std::array<float, 256> m_values{};
};

/// A float plane of one value per pixel, rows top first.
struct Plane {
    int width = 0;
    int height = 0;
    std::unique_ptr<float[]> values;

    Plane(int w, int h)
        : width(w), height(h),
          values(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)))
    {
    }
    float* row(std::size_t y) const { return values.get() + y * static_cast<std::size_t>(width); }
};

/// The normalised Gaussian of `sigma` over [-radius, radius], radius ceil(3 sigma).
std::vector<float> gaussianKernel(double sigma)
{
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += std::exp(-(i * i) / (2.0 * sigma * sigma));
    std::vector<float> kernel;
    for (int i = -radius; i <= radius; ++i)
        kernel.push_back(static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)) / sum));
    return kernel;
}

/// The separable Gaussian blur of a plane, edges repeated outward.
Plane blurred(const Plane& source, double sigma)
{
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    const int w = source.width;
    const int h = source.height;
    Plane across(w, h);
    core::parallelFor(0, static_cast<std::size_t>(h), [&](std::size_t y) {
        const float* in = source.row(y);
        float* out = across.row(y);
        const auto at = [&](int x) { return in[std::clamp(x, 0, w - 1)]; };
        const auto edge = [&](int x) {
            float total = 0.0F;
            for (int i = -radius; i <= radius; ++i)
                total += at(x + i) * kernel[static_cast<std::size_t>(i + radius)];
            out[x] = total;
        };
        const int innerEnd = std::max(w - radius, radius);
        for (int x = 0; x < std::min(radius, w); ++x)
            edge(x);
        for (int x = radius; x < innerEnd; ++x) {
            float total = 0.0F;
            const float* window = in + x - radius;
            for (std::size_t i = 0; i < kernel.size(); ++i)
                total += window[i] * kernel[i];
            out[x] = total;
        }
        for (int x = std::max(innerEnd, std::min(radius, w)); x < w; ++x)
            edge(x);
    });
    Plane down(w, h);
    core::parallelFor(0, static_cast<std::size_t>(h), [&](std::size_t y) {
        float* out = down.row(y);
        std::fill(out, out + w, 0.0F);
        for (int i = -radius; i <= radius; ++i) {
            const float weight = kernel[static_cast<std::size_t>(i + radius)];
            const float* in = across.row(static_cast<std::size_t>(std::clamp(static_cast<int>(y) + i, 0, h - 1)));
            for (int x = 0; x < w; ++x)
                out[x] += in[x] * weight;
        }
    });
    return down;
}

/// The picture through `tone`, and its luminance into `luma` when asked.
XRayRgbImage toned(const XRayRgbImage& image, const Tone& tone, Plane* luma)
{
    const std::span<const XRayRgb> in = image.pixels();
    const auto width = static_cast<std::size_t>(image.width());
    return XRayRgbImage::generated(image.width(), image.height(),
                                   [&](std::size_t first, std::size_t last, XRayRgb* out) {
                                       for (std::size_t i = first * width; i < last * width; ++i) {
                                           out[i] = tone(in[i]);
                                           if (luma)
                                               luma->values[i] = luminance(out[i]);
                                       }
                                   });
}

/// Luminance of every pixel.
Plane luminancePlane(const XRayRgbImage& image)
{
    Plane luma(image.width(), image.height());
    const std::span<const XRayRgb> in = image.pixels();
    const auto width = static_cast<std::size_t>(image.width());
    core::parallelFor(0, static_cast<std::size_t>(image.height()), [&](std::size_t y) {
        for (std::size_t i = y * width; i < (y + 1) * width; ++i)
            luma.values[i] = luminance(in[i]);
    });
    return luma;
}

/// Where output pixel (x, y) of the turned and mirrored picture comes from in the
/// w x h source: turn 1 is clockwise (the top-left corner comes from the bottom-left),
/// 2 a half turn, 3 counter-clockwise; other values leave it unturned. The mirror
/// comes after the turn.
struct Geometry {
    int w;
    int h;
    int quarterTurns;
    bool mirrored;

    bool swapsSides() const { return quarterTurns == 1 || quarterTurns == 3; }
    int outWidth() const { return swapsSides() ? h : w; }
    int outHeight() const { return swapsSides() ? w : h; }
    std::size_t source(int x, int y) const
    {
        if (mirrored)
            x = outWidth() - 1 - x;
        int sx = x;
        int sy = y;
        switch (quarterTurns) {
        case 1:
            sx = y;
            sy = h - 1 - x;
            break;
        case 2:
            sx = w - 1 - x;
            sy = h - 1 - y;
            break;
        case 3:
            sx = w - 1 - y;
            sy = x;
            break;
        default:
            break;
        }
        return static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx);
    }
};

/// The final pass: output pixel (x, y) is `pixel(source index)`, inverted when asked.
/// A turn reads the source across its rows, so the output is made in square tiles
/// that keep those reads within a few cache lines.
template <typename PixelAt> XRayRgbImage finished(const Geometry& geometry, bool inverted, PixelAt pixel)
{
    const int ow = geometry.outWidth();
    const int oh = geometry.outHeight();
    const auto rowLength = static_cast<std::size_t>(ow);
    return XRayRgbImage::generated(
        ow, oh,
        [&](std::size_t first, std::size_t last, XRayRgb* out) {
            for (int x0 = 0; x0 < ow; x0 += static_cast<int>(tileSide)) {
                const int x1 = std::min(ow, x0 + static_cast<int>(tileSide));
                for (std::size_t y = first; y < last; ++y) {
                    XRayRgb* row = out + y * rowLength;
                    for (int x = x0; x < x1; ++x) {
                        const XRayRgb p = pixel(geometry.source(x, static_cast<int>(y)));
                        row[x] = inverted ? XRayRgb{1.0F - p.r, 1.0F - p.g, 1.0F - p.b} : p;
                    }
                }
            }
        },
        tileSide);
}

} // namespace

XRayRgbImage XRayAdjustments::apply(const XRayRgbImage& image) const
{
    if (*this == XRayAdjustments{} || image.isEmpty())
        return image;
    const Tone tone(brightness, contrast, gamma);
    const bool sharpen = sharpness > 0.0;
    const bool filtering = filter && *filter != XRayDisplayFilter::legacyDetail;

    std::optional<Plane> luma;
    XRayRgbImage result = image;
    if (!tone.isIdentity()) {
        if (sharpen)
            luma.emplace(image.width(), image.height());
        result = toned(image, tone, luma ? &*luma : nullptr);
    } else if (sharpen) {
        luma.emplace(luminancePlane(image));
    }

    // Sharpening moves each pixel by sharpness times its luminance's difference from
    // the blurred luminance, equally in every channel.
    std::optional<Plane> blurredLuma;
    if (sharpen)
        blurredLuma = blurred(*luma, sharpenSigma);
    const auto s = static_cast<float>(sharpness);
    const auto sharpened = [&](std::span<const XRayRgb> pixels, std::size_t i) {
        const float delta = s * (luma->values[i] - blurredLuma->values[i]);
        const XRayRgb& p = pixels[i];
        return XRayRgb{p.r + delta, p.g + delta, p.b + delta};
    };

    if (filtering) {
        if (sharpen) {
            const std::span<const XRayRgb> pixels = result.pixels();
            const auto width = static_cast<std::size_t>(result.width());
            result = XRayRgbImage::generated(result.width(), result.height(),
                                             [&](std::size_t first, std::size_t last, XRayRgb* out) {
                                                 for (std::size_t i = first * width; i < last * width; ++i)
                                                     out[i] = sharpened(pixels, i);
                                             });
        }
        result = applyDisplayFilter(*filter, result);
    }

    const Geometry geometry{result.width(), result.height(), quarterTurns, mirrored};
    const bool moves =
        geometry.quarterTurns == 1 || geometry.quarterTurns == 2 || geometry.quarterTurns == 3 || geometry.mirrored;
    const std::span<const XRayRgb> pixels = result.pixels();
    if (sharpen && !filtering)
        return finished(geometry, inverted, [&](std::size_t i) { return sharpened(pixels, i); });
    if (!moves && !inverted)
        return result;
    return finished(geometry, inverted, [&](std::size_t i) { return pixels[i]; });
}

} // namespace quor::xray
