// SPDX-License-Identifier: LicenseRef-Quor
// The display chain of an X-ray image: colour controls, gamma, sharpening, the
// display filter, inversion, quarter turns and the mirror.
//
// The chain runs on pictures of up to 16 million pixels while a slider moves, so it
// makes no intermediate picture: it works through bands of source rows, each band with
// the rows around it that the sharpening's blur and the filter read, in small buffers
// of its own, and writes each finished pixel straight to its place in the turned and
// mirrored result. The sharpening blurs the one luminance plane rather than three
// channels (the same up to float rounding, luminance being linear).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "xray/XRayRecords.h"
#include "xray/XRayRgbImage.h"

namespace quor::xray {

namespace {

/// Radius of the luminance sharpening's blur.
constexpr double sharpenSigma = 1.69;
/// Source rows per band.
constexpr int bandRows = 64;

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
        if (isIdentity())
            return p;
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

/// Where source pixel (x, y) of a w x h picture lands in the turned and mirrored one:
/// turn 1 is clockwise (the top-left corner comes from the bottom-left), 2 a half
/// turn, 3 counter-clockwise; other values leave it unturned. The mirror comes after
/// the turn.
struct Geometry {
    int w;
    int h;
    int quarterTurns;
    bool mirrored;

    bool swapsSides() const { return quarterTurns == 1 || quarterTurns == 3; }
    bool moves() const { return quarterTurns == 1 || quarterTurns == 2 || quarterTurns == 3 || mirrored; }
    int outWidth() const { return swapsSides() ? h : w; }
    int outHeight() const { return swapsSides() ? w : h; }
    std::ptrdiff_t target(int x, int y) const
    {
        int ox = x;
        int oy = y;
        switch (quarterTurns) {
        case 1:
            ox = h - 1 - y;
            oy = x;
            break;
        case 2:
            ox = w - 1 - x;
            oy = h - 1 - y;
            break;
        case 3:
            ox = y;
            oy = w - 1 - x;
            break;
        default:
            break;
        }
        if (mirrored)
            ox = outWidth() - 1 - ox;
        return static_cast<std::ptrdiff_t>(oy) * outWidth() + ox;
    }
};

/// One row blurred along itself with `kernel`, ends repeated outward. The inner part
/// adds tap after tap over the whole run of pixels, which the compiler vectorises.
void blurAlong(const float* __restrict in, float* __restrict out, int width, const std::vector<float>& kernel)
{
    const int radius = static_cast<int>(kernel.size() / 2);
    const auto clamped = [&](int x) {
        float total = 0.0F;
        for (int i = -radius; i <= radius; ++i)
            total += in[std::clamp(x + i, 0, width - 1)] * kernel[static_cast<std::size_t>(i + radius)];
        out[x] = total;
    };
    const int innerEnd = std::max(width - radius, radius);
    for (int x = 0; x < std::min(radius, width); ++x)
        clamped(x);
    std::fill(out + radius, out + innerEnd, 0.0F);
    for (std::size_t i = 0; i < kernel.size(); ++i) {
        const float weight = kernel[i];
        const float* window = in + i;
        for (int x = radius; x < innerEnd; ++x)
            out[x] += window[x - radius] * weight;
    }
    for (int x = std::max(innerEnd, std::min(radius, width)); x < width; ++x)
        clamped(x);
}

/// A band's working space, kept by each thread through one run.
struct BandWork {
    std::vector<float> luma;
    std::vector<float> lumaAlong;
    std::vector<float> lumaBlurred;
    std::vector<XRayRgb> shown;
    std::vector<XRayRgb> filtered;
    std::vector<XRayRgb> scratch;
    std::vector<const XRayRgb*> rows;
    std::vector<const XRayRgb*> finished;
};

class Chain {
public:
    Chain(const XRayRgbImage& image, const XRayAdjustments& adjustments)
        : m_source(image.pixels().data()), m_w(image.width()), m_h(image.height()),
          m_tone(adjustments.brightness, adjustments.contrast, adjustments.gamma),
          m_sharpness(static_cast<float>(std::max(adjustments.sharpness, 0.0))),
          m_filter(adjustments.filter && *adjustments.filter != XRayDisplayFilter::legacyDetail ? adjustments.filter
                                                                                                : std::nullopt),
          m_inverted(adjustments.inverted), m_geometry{m_w, m_h, adjustments.quarterTurns, adjustments.mirrored},
          m_filterReach(m_filter ? displayFilterReach(*m_filter) : 0)
    {
        if (sharpens())
            m_kernel = gaussianKernel(sharpenSigma);
    }

    bool changesNothing() const
    {
        return m_tone.isIdentity() && !sharpens() && !m_filter && !m_inverted && !m_geometry.moves();
    }

    XRayRgbImage run() const
    {
        return XRayRgbImage::filled(m_geometry.outWidth(), m_geometry.outHeight(), [&](XRayRgb* out) {
            tbb::enumerable_thread_specific<BandWork> works;
            const auto bands = static_cast<std::size_t>((m_h + bandRows - 1) / bandRows);
            core::parallelFor(0, bands, [&](std::size_t band) {
                const int y0 = static_cast<int>(band) * bandRows;
                this->band(y0, std::min(y0 + bandRows, m_h), works.local(), out);
            });
        });
    }

private:
    bool sharpens() const { return m_sharpness > 0.0F; }
    int blurRadius() const { return static_cast<int>(m_kernel.size() / 2); }
    std::size_t width() const { return static_cast<std::size_t>(m_w); }
    const XRayRgb* sourceRow(int y) const { return m_source + static_cast<std::size_t>(y) * width(); }

    /// Source rows [y0, y1) through the chain into `out`.
    void band(int y0, int y1, BandWork& work, XRayRgb* out) const
    {
        // The filter reads the shown rows around the band; the sharpening's blur reads
        // the luminance rows around those.
        const int s0 = std::max(y0 - m_filterReach, 0);
        const int s1 = std::min(y1 + m_filterReach, m_h);
        const bool ownRows = sharpens() || !m_tone.isIdentity();
        if (ownRows)
            work.shown.resize(static_cast<std::size_t>(s1 - s0) * width());
        const auto shownRow = [&](int y) {
            return ownRows ? work.shown.data() + static_cast<std::size_t>(y - s0) * width() : sourceRow(y);
        };
        if (sharpens())
            sharpenedRows(s0, s1, work);
        else if (ownRows)
            for (int y = s0; y < s1; ++y)
                std::transform(sourceRow(y), sourceRow(y) + m_w,
                               work.shown.data() + static_cast<std::size_t>(y - s0) * width(),
                               [&](const XRayRgb& p) { return m_tone(p); });

        work.finished.resize(static_cast<std::size_t>(y1 - y0));
        if (m_filter)
            work.filtered.resize(static_cast<std::size_t>(y1 - y0) * width());
        work.rows.resize(static_cast<std::size_t>(2 * m_filterReach + 1));
        for (int y = y0; y < y1; ++y) {
            const XRayRgb* row = shownRow(y);
            if (m_filter) {
                for (int d = -m_filterReach; d <= m_filterReach; ++d)
                    work.rows[static_cast<std::size_t>(d + m_filterReach)] = shownRow(std::clamp(y + d, 0, m_h - 1));
                XRayRgb* filtered = work.filtered.data() + static_cast<std::size_t>(y - y0) * width();
                filterDisplayRow(*m_filter, work.rows, m_w, filtered, work.scratch);
                row = filtered;
            }
            work.finished[static_cast<std::size_t>(y - y0)] = row;
        }
        place(work.finished, y0, out);
    }

    /// The shown rows [s0, s1): toned, then moved by the sharpness times the difference
    /// of their luminance from the blurred luminance, equally in every channel.
    void sharpenedRows(int s0, int s1, BandWork& work) const
    {
        const int radius = blurRadius();
        const int l0 = std::max(s0 - radius, 0);
        const int l1 = std::min(s1 + radius, m_h);
        const auto rows = static_cast<std::size_t>(l1 - l0);
        work.luma.resize(rows * width());
        work.lumaAlong.resize(rows * width());
        work.lumaBlurred.resize(width());
        for (int y = l0; y < l1; ++y) {
            const XRayRgb* in = sourceRow(y);
            float* luma = work.luma.data() + static_cast<std::size_t>(y - l0) * width();
            const bool shown = y >= s0 && y < s1;
            XRayRgb* toned = shown ? work.shown.data() + static_cast<std::size_t>(y - s0) * width() : nullptr;
            for (std::size_t x = 0; x < width(); ++x) {
                const XRayRgb p = m_tone(in[x]);
                luma[x] = luminance(p);
                if (toned)
                    toned[x] = p;
            }
            blurAlong(luma, work.lumaAlong.data() + static_cast<std::size_t>(y - l0) * width(), m_w, m_kernel);
        }
        for (int y = s0; y < s1; ++y) {
            float* __restrict blurred = work.lumaBlurred.data();
            std::fill(blurred, blurred + m_w, 0.0F);
            for (int i = -radius; i <= radius; ++i) {
                const float weight = m_kernel[static_cast<std::size_t>(i + radius)];
                const float* __restrict along =
                    work.lumaAlong.data() + static_cast<std::size_t>(std::clamp(y + i, 0, m_h - 1) - l0) * width();
                for (std::size_t x = 0; x < width(); ++x)
                    blurred[x] += along[x] * weight;
            }
            const float* luma = work.luma.data() + static_cast<std::size_t>(y - l0) * width();
            XRayRgb* shown = work.shown.data() + static_cast<std::size_t>(y - s0) * width();
            for (std::size_t x = 0; x < width(); ++x) {
                const float delta = m_sharpness * (luma[x] - blurred[x]);
                shown[x] = XRayRgb{shown[x].r + delta, shown[x].g + delta, shown[x].b + delta};
            }
        }
    }

    /// The finished source rows from y0 on, inverted if asked, written to their turned
    /// and mirrored places. Along a source row, and down a column of the band, the
    /// target moves by a fixed step. A quarter turn makes source columns output rows,
    /// so the band is then written column by column, a run of the band's height at a
    /// time, rather than one pixel in each of thousands of output rows per source row.
    void place(const std::vector<const XRayRgb*>& rows, int y0, XRayRgb* out) const
    {
        const auto finished = [&](const XRayRgb& p) {
            return m_inverted ? XRayRgb{1.0F - p.r, 1.0F - p.g, 1.0F - p.b} : p;
        };
        const auto count = static_cast<int>(rows.size());
        if (!m_geometry.swapsSides()) {
            for (int r = 0; r < count; ++r) {
                const std::ptrdiff_t base = m_geometry.target(0, y0 + r);
                const std::ptrdiff_t step = m_w > 1 ? m_geometry.target(1, y0 + r) - base : 1;
                for (int x = 0; x < m_w; ++x)
                    out[base + x * step] = finished(rows[static_cast<std::size_t>(r)][x]);
            }
            return;
        }
        const std::ptrdiff_t down = count > 1 ? m_geometry.target(0, y0 + 1) - m_geometry.target(0, y0) : 1;
        for (int x = 0; x < m_w; ++x) {
            const std::ptrdiff_t base = m_geometry.target(x, y0);
            for (int r = 0; r < count; ++r)
                out[base + r * down] = finished(rows[static_cast<std::size_t>(r)][x]);
        }
    }

    const XRayRgb* m_source;
    int m_w;
    int m_h;
    Tone m_tone;
    float m_sharpness;
    std::optional<XRayDisplayFilter> m_filter;
    bool m_inverted;
    Geometry m_geometry;
    int m_filterReach;
    std::vector<float> m_kernel;
};

} // namespace

XRayRgbImage XRayAdjustments::apply(const XRayRgbImage& image) const
{
    if (*this == XRayAdjustments{} || image.isEmpty())
        return image;
    const Chain chain(image, *this);
    if (chain.changesNothing())
        return image;
    return chain.run();
}

} // namespace quor::xray
