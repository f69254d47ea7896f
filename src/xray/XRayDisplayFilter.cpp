// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayDisplayFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "xray/XRayRgbImage.h"

namespace quor::xray {

namespace {

// One row of the name table, tying a filter to its stored text and its shown title.
struct FilterName {
    XRayDisplayFilter filter;
    std::string_view raw;
    std::string_view title;
};

// Searched in both directions: by filter for the names, by raw text when a record is read. The raw
// texts are the stored form, so changing one leaves records already written with it unreadable.
// Note that legacyDetail is stored as "detail", not under its enumerator name.
constexpr std::array<FilterName, 6> filterNames{{
    {XRayDisplayFilter::contrast, "contrast", "Усиление контраста"},
    {XRayDisplayFilter::denoise, "denoise", "Шумоподавление"},
    {XRayDisplayFilter::smooth, "smooth", "Сглаживание"},
    {XRayDisplayFilter::relief, "relief", "Рельеф"},
    {XRayDisplayFilter::falseColor, "falseColor", "Псевдоцвет"},
    {XRayDisplayFilter::legacyDetail, "detail", "Без фильтра"},
}};

const FilterName& nameOf(XRayDisplayFilter filter)
{
    // The search result is dereferenced without an end check, so each enumerator needs its row in
    // the table; a new filter has to be added there too.
    return *std::ranges::find(filterNames, filter, &FilterName::filter);
}

constexpr float contrastBoost = 1.4F;
constexpr float noiseLevel = 0.025F;
constexpr float noiseSharpness = 0.35F;
constexpr double smoothingSigma = 1.2;
/// Relief weights, top row first: light on the lower right of an edge, dark on the upper left.
constexpr std::array<float, 9> reliefWeights{-2.0F, -1.0F, 0.0F, -1.0F, 0.0F, 1.0F, 0.0F, 1.0F, 2.0F};
constexpr float reliefBias = 0.5F;
constexpr XRayRgb falseColorDark{0.07F, 0.11F, 0.35F};
constexpr XRayRgb falseColorLight{1.0F, 0.94F, 0.55F};

/// Contrast about mid-grey, each channel: (v - 0.5) * 1.4 + 0.5.
void boostContrast(const XRayRgb* in, int width, XRayRgb* out)
{
    // Mid-grey stays put while 0.75 becomes 0.85. Nothing is clamped here, so 1.0 becomes 1.2 and
    // 0.0 becomes -0.2.
    const auto stretch = [](float v) { return (v - 0.5F) * contrastBoost + 0.5F; };
    for (int x = 0; x < width; ++x)
        out[x] = XRayRgb{stretch(in[x].r), stretch(in[x].g), stretch(in[x].b)};
}

/// Noise reduction with a threshold: luminance changes up to the noise level around
/// a pixel count as noise and are averaged away (the mean of the 3 x 3 neighbours
/// within the level); where a larger change marks an edge, the averaged pixel is
/// sharpened by 0.35 of the pixel's difference from its plain 3 x 3 mean.
void reduceNoise(std::span<const XRayRgb* const> rows, int width, XRayRgb* out)
{
    for (int x = 0; x < width; ++x) {
        const XRayRgb& centre = rows[1][x];
        const float level = luminance(centre);
        XRayRgb similar{};
        XRayRgb all{};
        int similarCount = 0;
        bool edge = false;
        for (std::size_t dy = 0; dy < 3; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Clamping the column counts an end pixel twice at the borders, so nine samples
                // are summed at any x and the fixed 1/9 below holds.
                const XRayRgb& q = rows[dy][std::clamp(x + dx, 0, width - 1)];
                all = all + q;
                // The centre differs from itself by 0, so with finite values similarCount is at
                // least 1 and the division below has a non-zero divisor.
                if (std::abs(luminance(q) - level) <= noiseLevel) {
                    similar = similar + q;
                    ++similarCount;
                } else {
                    edge = true;
                }
            }
        }
        const XRayRgb smoothed = similar * (1.0F / static_cast<float>(similarCount));
        // Example with eight samples of luminance 0.5, centre included, and one of 0.8: the
        // outlier is left out of the smoothed 0.5 but lifts the plain mean to 0.533, so the result
        // is 0.5 - 0.033 * 0.35, about 0.488.
        out[x] = edge ? smoothed + (centre - all * (1.0F / 9.0F)) * noiseSharpness : smoothed;
    }
}

/// Gaussian blur of sigma 1.2: down the rows into `scratch`, then along it, edges repeated.
void smooth(std::span<const XRayRgb* const> rows, int width, XRayRgb* out, std::vector<XRayRgb>& scratch)
{
    // Built on the first call and reused for later rows. `rows` must hold as many rows as the
    // kernel has weights, which displayFilterReach ensures by deriving its radius from the same
    // sigma.
    static const std::vector<float> kernel = gaussianKernel(smoothingSigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    scratch.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        XRayRgb total{};
        for (std::size_t i = 0; i < kernel.size(); ++i)
            total = total + rows[i][x] * kernel[i];
        scratch[static_cast<std::size_t>(x)] = total;
    }
    // The second pass reads `scratch` rather than `out`, because each pixel needs neighbours on
    // both sides that are blurred vertically but not yet horizontally.
    for (int x = 0; x < width; ++x) {
        XRayRgb total{};
        for (int i = -radius; i <= radius; ++i)
            total = total + scratch[static_cast<std::size_t>(std::clamp(x + i, 0, width - 1))] *
                                kernel[static_cast<std::size_t>(i + radius)];
        out[x] = total;
    }
}

/// 3 x 3 convolution with the relief weights and a bias of 0.5, columns clamped only
/// at the two ends.
void relief(std::span<const XRayRgb* const> rows, int width, XRayRgb* out)
{
    // The general form with clamped columns, used for the two end pixels. The loop below spells
    // out the same weights without clamping, so a change to reliefWeights must be made in both
    // places.
    const auto at = [&](int x) {
        XRayRgb sum{reliefBias, reliefBias, reliefBias};
        for (std::size_t dy = 0; dy < 3; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const float weight = reliefWeights[dy * 3 + static_cast<std::size_t>(dx + 1)];
                if (weight != 0.0F)
                    sum = sum + rows[dy][std::clamp(x + dx, 0, width - 1)] * weight;
            }
        }
        return sum;
    };
    // Written unconditionally, so the row must have at least one pixel.
    out[0] = at(0);
    // Equal neighbours cancel, leaving flat areas at the 0.5 bias. Where the left and middle
    // columns are 0.4 and the right one 0.5, the sum is 0.1 * 2 + 0 + 0.1 = 0.3 and the pixel
    // becomes 0.8.
    for (int x = 1; x < width - 1; ++x) {
        const XRayRgb* up = rows[0] + x;
        const XRayRgb* here = rows[1] + x;
        const XRayRgb* down = rows[2] + x;
        // -2 -1 0 / -1 0 1 / 0 1 2
        const XRayRgb sum = (down[1] - up[-1]) * 2.0F + (down[0] - up[0]) + (here[1] - here[-1]);
        out[x] = XRayRgb{reliefBias, reliefBias, reliefBias} + sum;
    }
    // In a one-pixel row the first pixel is also the last and is already done.
    if (width > 1)
        out[width - 1] = at(width - 1);
}

/// Luminance 0 gives the dark colour, 1 the light one, linearly between.
void falseColor(const XRayRgb* in, int width, XRayRgb* out)
{
    // Luminance 0.5 gives the midpoint of both colours: 0.535, 0.525, 0.45.
    for (int x = 0; x < width; ++x)
        out[x] = falseColorDark + (falseColorLight - falseColorDark) * luminance(in[x]);
}

} // namespace

int displayFilterReach(XRayDisplayFilter filter)
{
    switch (filter) {
    case XRayDisplayFilter::denoise:
    case XRayDisplayFilter::relief:
        return 1;
    case XRayDisplayFilter::smooth:
        // Computes a whole kernel just for its size, so ask once per picture, not per row.
        return static_cast<int>(gaussianKernel(smoothingSigma).size() / 2);
    case XRayDisplayFilter::contrast:
    case XRayDisplayFilter::falseColor:
    case XRayDisplayFilter::legacyDetail:
        return 0;
    }
    return 0;
}

void filterDisplayRow(XRayDisplayFilter filter, std::span<const XRayRgb* const> rows, int width, XRayRgb* out,
                      std::vector<XRayRgb>& scratch)
{
    switch (filter) {
    // Point filters have reach 0, so their only source row is rows[0]; in the 3 x 3 filters
    // rows[1] is the current one.
    case XRayDisplayFilter::contrast:
        boostContrast(rows[0], width, out);
        return;
    case XRayDisplayFilter::denoise:
        reduceNoise(rows, width, out);
        return;
    case XRayDisplayFilter::smooth:
        smooth(rows, width, out, scratch);
        return;
    case XRayDisplayFilter::relief:
        relief(rows, width, out);
        return;
    case XRayDisplayFilter::falseColor:
        falseColor(rows[0], width, out);
        return;
    case XRayDisplayFilter::legacyDetail:
        // applyDisplayFilter returns before getting here for this filter; the copy serves direct
        // callers of the row function.
        std::copy(rows[0], rows[0] + width, out);
        return;
    }
}

XRayRgbImage applyDisplayFilter(XRayDisplayFilter filter, const XRayRgbImage& image)
{
    // An empty picture must leave here, since the row clamp below needs h - 1 to be at least 0.
    if (image.isEmpty() || filter == XRayDisplayFilter::legacyDetail)
        return image;
    const int w = image.width();
    const int h = image.height();
    const int reach = displayFilterReach(filter);
    const auto width = static_cast<std::size_t>(w);
    const XRayRgb* pixels = image.pixels().data();
    // Fills rows `first` up to but not including `last`; `out` is indexed from the top of the
    // whole picture. The row pointers and scratch belong to one call, so separate ranges share no
    // working space.
    return XRayRgbImage::generated(w, h, [&](std::size_t first, std::size_t last, XRayRgb* out) {
        std::vector<const XRayRgb*> rows(static_cast<std::size_t>(2 * reach + 1));
        std::vector<XRayRgb> scratch;
        for (std::size_t y = first; y < last; ++y) {
            // With reach 1, the top row gets source rows 0, 0, 1, and the bottom one gets h - 2, h
            // - 1, h - 1.
            for (int d = -reach; d <= reach; ++d)
                rows[static_cast<std::size_t>(d + reach)] =
                    pixels + static_cast<std::size_t>(std::clamp(static_cast<int>(y) + d, 0, h - 1)) * width;
            filterDisplayRow(filter, rows, w, out + y * width, scratch);
        }
    });
}

std::string_view rawValue(XRayDisplayFilter filter)
{
    return nameOf(filter).raw;
}

std::string_view displayFilterTitle(XRayDisplayFilter filter)
{
    return nameOf(filter).title;
}

std::optional<XRayDisplayFilter> displayFilterFromRawValue(std::string_view raw)
{
    // The match is exact, including case, so "Contrast" finds nothing.
    const auto found = std::ranges::find(filterNames, raw, &FilterName::raw);
    if (found == filterNames.end())
        return std::nullopt;
    return found->filter;
}

} // namespace quor::xray
