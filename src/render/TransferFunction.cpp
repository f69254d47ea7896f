// SPDX-License-Identifier: LicenseRef-Quor
#include "render/TransferFunction.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

namespace {

// Turns control points into RGBA8 lookup tables and supplies the built-in curves. Baking sorts a
// copy of the points, samples it at evenly spaced HU values and rounds each channel to a byte;
// blending bakes two such tables and mixes them entry by entry. The presets and the grayscale
// builder only describe a curve as points and a range, so nothing is baked until a caller passes
// them on.
std::uint8_t toByte(float v)
{
    if (v >= 1.0f)
        return 255;
    return static_cast<std::uint8_t>(std::lround(std::max(v, 0.0f) * 255.0f));
}

// Takes a value already on the 0...255 scale, unlike toByte, which scales up from 0...1. The clamp
// must precede the cast, since converting an out-of-range float to an integer type is undefined.
std::uint8_t roundClampByte(float v)
{
    const float rounded = std::round(v); // halves away from zero
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

TFPoint point(float hu, float r, float g, float b, float a)
{
    return TFPoint{hu, Float3{r, g, b}, a};
}

} // namespace

// Outside the points the end values hold. For teeth at 1350 HU the enclosing segment is
// 1100...1600, so t = 0.5 and the opacity is (0.05 + 0.55) / 2 = 0.30.
TFSample sampleTransferFunction(const std::vector<TFPoint>& points, float hu)
{
    if (points.empty())
        return {};
    const TFPoint& first = points.front();
    const TFPoint& last = points.back();
    if (hu <= first.hu)
        return {first.color, first.alpha};
    if (points.size() == 1 || hu >= last.hu)
        return {last.color, last.alpha};
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const TFPoint& a = points[k];
        const TFPoint& b = points[k + 1];
        // Both ends are inclusive, so an hu shared by two inner points matches the segment ending
        // there first and yields the earlier point.
        if (a.hu <= hu && hu <= b.hu) {
            // The floor keeps the division finite when two points coincide.
            const float t = (hu - a.hu) / std::max(b.hu - a.hu, 0.0001f);
            return {a.color * (1.0f - t) + b.color * t, a.alpha * (1.0f - t) + b.alpha * t};
        }
    }
    // Reached only when no segment encloses hu, as with a NaN or unsorted points.
    return {last.color, last.alpha};
}

std::vector<std::uint8_t> bakeTransferFunctionLUT(int count, const std::vector<TFPoint>& points, float huMin,
                                                  float huMax)
{
    // At least two entries, so entries - 1 below is never zero.
    const int entries = std::max(count, 2);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(entries) * 4, 0);
    if (points.empty())
        return table;
    std::vector<TFPoint> sorted = points;
    // Stable, so points with equal hu keep the caller's order, which decides the direction of a
    // step.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TFPoint& a, const TFPoint& b) { return a.hu < b.hu; });
    const float span = std::max(huMax - huMin, 0.0001f);
    for (int i = 0; i < entries; ++i) {
        // Both ends of the range are hit: 256 entries over -1000...4000 put entry 0 at -1000 and
        // entry 255 at 4000, about 19.6 HU apart.
        const float hu = huMin + span * (static_cast<float>(i) / static_cast<float>(entries - 1));
        const TFSample s = sampleTransferFunction(sorted, hu);
        std::uint8_t* entry = table.data() + static_cast<std::size_t>(i) * 4;
        entry[0] = toByte(s.color.x);
        entry[1] = toByte(s.color.y);
        entry[2] = toByte(s.color.z);
        entry[3] = toByte(s.alpha);
    }
    return table;
}

std::vector<std::uint8_t> blendTransferFunctionLUTs(const std::vector<TFPoint>& pointsA,
                                                    const std::vector<TFPoint>& pointsB, int count, float aMin,
                                                    float aMax, float bMin, float bMax, float t)
{
    // Each table is baked over its own range, so with different ranges entry i pairs two different
    // HU values.
    const std::vector<std::uint8_t> a = bakeTransferFunctionLUT(count, pointsA, aMin, aMax);
    const std::vector<std::uint8_t> b = bakeTransferFunctionLUT(count, pointsB, bMin, bMax);
    std::vector<std::uint8_t> out(a.size(), 0);
    const float f = std::clamp(t, 0.0f, 1.0f);
    const float g = 1.0f - f;
    for (std::size_t i = 0; i + 4 <= out.size() && i + 4 <= b.size(); i += 4) {
        const float wA = g * static_cast<float>(a[i + 3]) / 255.0f;
        const float wB = f * static_cast<float>(b[i + 3]) / 255.0f;
        const float w = wA + wB;
        for (std::size_t c = 0; c < 3; ++c) {
            const float cA = a[i + c];
            const float cB = b[i + c];
            // Weighting by opacity keeps a transparent side from tinting the result: at t = 0.5 an
            // opaque red of 200 and a fully transparent red of 100 give 200, with alpha 128. Where
            // both sides are transparent the plain mix avoids dividing by zero.
            const float mixed = w > 0.000001f ? (wA * cA + wB * cB) / w : g * cA + f * cB;
            out[i + c] = roundClampByte(mixed);
        }
        out[i + 3] = roundClampByte(w * 255.0f);
    }
    return out;
}

// Centre 400 and width 2000 give lo = -600 and hi = 1400, a linear ramp of grey and opacity
// between them, and a range of -1600...2400 that includes the flat ends.
TransferFunctionDefinition grayscaleTransferFunction(double center, double width)
{
    const auto lo = static_cast<float>(center - width * 0.5);
    const auto hi = static_cast<float>(center + width * 0.5);
    TransferFunctionDefinition tf;
    tf.name = "Серый";
    tf.points = {point(lo - 1000.0f, 0, 0, 0, 0), point(lo, 0, 0, 0, 0),
                 point((lo + hi) * 0.5f, 0.5f, 0.5f, 0.5f, 0.5f), point(hi, 1, 1, 1, 1),
                 point(hi + 1000.0f, 1, 1, 1, 1)};
    tf.huMin = lo - 1000.0f;
    tf.huMax = hi + 1000.0f;
    return tf;
}

namespace TransferFunctions {

// Function-local statics give the thread-safe one-time initialisation.
const TransferFunctionDefinition& teeth()
{
    static const TransferFunctionDefinition tf{
        "Зубы",
        {point(-1000, 0, 0, 0, 0), point(400, 0, 0, 0, 0), point(1100, 1.00f, 0.98f, 0.92f, 0.05f),
         point(1600, 1.00f, 0.98f, 0.93f, 0.55f), point(2500, 1.00f, 1.00f, 0.98f, 1.00f),
         point(4000, 1.00f, 1.00f, 1.00f, 1.00f)},
        -1000,
        4000};
    return tf;
}

const TransferFunctionDefinition& bone()
{
    static const TransferFunctionDefinition tf{
        "Кость",
        {point(-1000, 0, 0, 0, 0), point(160, 0, 0, 0, 0), point(300, 0.78f, 0.62f, 0.45f, 0.06f),
         point(700, 0.92f, 0.82f, 0.62f, 0.38f), point(1500, 1.00f, 0.95f, 0.85f, 0.85f),
         point(3500, 1.00f, 1.00f, 0.98f, 1.00f)},
        -1000,
        3500};
    return tf;
}

const TransferFunctionDefinition& skin()
{
    // Opacity peaks at 20 HU and is back to zero from 350 HU, so denser material stays invisible.
    static const TransferFunctionDefinition tf{
        "Кожа",
        {point(-1000, 0, 0, 0, 0), point(-250, 0, 0, 0, 0), point(-110, 0.85f, 0.55f, 0.50f, 0.10f),
         point(20, 0.95f, 0.72f, 0.62f, 0.55f), point(90, 1.00f, 0.80f, 0.68f, 0.30f),
         point(200, 1.00f, 0.80f, 0.68f, 0.04f), point(350, 0, 0, 0, 0), point(3500, 0, 0, 0, 0)},
        -1000,
        3500};
    return tf;
}

const TransferFunctionDefinition& allTissues()
{
    // Opacity dips to 0.08 at 150 HU between the peak at 20 HU and the rise towards 3500 HU.
    static const TransferFunctionDefinition tf{
        "Все ткани",
        {point(-1000, 0, 0, 0, 0), point(-300, 0, 0, 0, 0), point(-100, 0.85f, 0.55f, 0.50f, 0.04f),
         point(20, 0.95f, 0.70f, 0.60f, 0.18f), point(150, 0.75f, 0.50f, 0.42f, 0.08f),
         point(320, 0.78f, 0.62f, 0.45f, 0.16f), point(700, 0.92f, 0.82f, 0.62f, 0.42f),
         point(1500, 1.00f, 0.96f, 0.85f, 0.85f), point(3500, 1.00f, 1.00f, 1.00f, 1.00f)},
        -1000,
        3500};
    return tf;
}

const TransferFunctionDefinition& xray()
{
    static const TransferFunctionDefinition tf{
        "X-Ray",
        {point(-1000, 0, 0, 0, 0), point(150, 0, 0, 0, 0), point(300, 0.74f, 0.76f, 0.79f, 0.05f),
         point(700, 0.86f, 0.88f, 0.91f, 0.36f), point(1500, 0.96f, 0.97f, 0.99f, 0.85f),
         point(3500, 1.00f, 1.00f, 1.00f, 1.00f)},
        -1000,
        3500};
    return tf;
}

const TransferFunctionDefinition& enamel()
{
    static const TransferFunctionDefinition tf{
        "Эмаль",
        {point(-1000, 0, 0, 0, 0), point(250, 0, 0, 0, 0), point(500, 0.55f, 0.58f, 0.62f, 0.03f),
         point(1200, 0.72f, 0.75f, 0.79f, 0.14f), point(1900, 0.85f, 0.80f, 0.60f, 0.35f),
         point(2400, 1.00f, 0.84f, 0.35f, 0.90f), point(3200, 1.00f, 0.92f, 0.55f, 1.00f),
         point(4000, 1.00f, 0.97f, 0.75f, 1.00f)},
        -1000,
        4000};
    return tf;
}

const TransferFunctionDefinition& plastic()
{
    // The colour is the same at every point, transparent ones included, so only the opacity
    // changes and the fade-in does not pass through black.
    static const TransferFunctionDefinition tf{
        "Пластик",
        {point(-1000, 0.87f, 0.82f, 0.72f, 0), point(350, 0.87f, 0.82f, 0.72f, 0),
         point(550, 0.87f, 0.82f, 0.72f, 0.35f), point(800, 0.87f, 0.82f, 0.72f, 1.00f),
         point(3500, 0.87f, 0.82f, 0.72f, 1.00f)},
        -1000,
        3500};
    return tf;
}

} // namespace TransferFunctions

} // namespace quor::render
