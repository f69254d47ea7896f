// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "xray/XRayRecordCodec.h"
#include "xray/XRayRecords.h"
#include "xray/XRayRgbImage.h"

namespace quor::xray {
namespace {

// Tests how XRayAdjustments::apply turns a source picture into the one shown, and how the settings
// survive their JSON form. The tests set a few fields on default adjustments, most often through
// this helper, apply them to small synthetic pictures and compare the pixels with figures worked
// out by hand or with the formulas written out plainly. Together they fix the order of the chain:
// brightness and contrast, gamma, sharpening, filter, inversion, quarter turns, mirror. Pictures
// with equal channels are compared through their red values, coloured ones channel by channel.
XRayAdjustments adjusted(void (*change)(XRayAdjustments&))
{
    XRayAdjustments adjustments;
    change(adjustments);
    return adjustments;
}

/// A 3 x 2 picture whose grey values name their source position: 0.1 * (x + 3 * y).
XRayRgbImage positions()
{
    std::vector<XRayRgb> pixels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const float v = 0.1F * static_cast<float>(x + 3 * y);
            pixels.push_back({v, v, v});
        }
    return {3, 2, std::move(pixels)};
}

// Reads the red channel in the order the pixels are stored, row by row. That is enough where red,
// green and blue are equal, but a change that touched green or blue alone would not show here.
std::vector<float> greys(const XRayRgbImage& image)
{
    std::vector<float> values;
    for (const XRayRgb& p : image.pixels())
        values.push_back(p.r);
    return values;
}

TEST(XRayAdjustmentsApply, IdentityGivesTheSamePictureAndEachToneStepItsFormula)
{
    const XRayRgbImage source = positions();
    // Default adjustments must hand back the same pixel storage, not an equal copy, so comparing
    // values would not be enough here.
    EXPECT_TRUE(XRayAdjustments{}.apply(source).sharesPixelsWith(source));

    struct Case {
        const char* what;
        XRayAdjustments adjustments;
        float in;
        float out;
    };
    // Contrast stretches around the middle grey 0.5: (0.6 - 0.5) * 1.5 + 0.5 = 0.65. Gamma is used
    // as the exponent itself, so 0.5 with gamma 2 gives 0.25 and becomes darker.
    const Case cases[] = {
        {"contrast alone", adjusted([](XRayAdjustments& a) { a.contrast = 1.5; }), 0.6F, 0.65F},
        {"brightness alone", adjusted([](XRayAdjustments& a) { a.brightness = 0.1; }), 0.3F, 0.4F},
        {"both", adjusted([](XRayAdjustments& a) {
             // The order matters: brightness first gives (0.3 + 0.1 - 0.5) * 2 + 0.5 = 0.3, while
             // contrast first would give 0.2.
             a.brightness = 0.1;
             a.contrast = 2.0;
         }),
         0.3F, 0.3F},
        {"gamma", adjusted([](XRayAdjustments& a) { a.gamma = 2.0; }), 0.5F, 0.25F},
        {"inverted", adjusted([](XRayAdjustments& a) { a.inverted = true; }), 0.2F, 0.8F},
        {"negative sharpness does nothing", adjusted([](XRayAdjustments& a) { a.sharpness = -0.3; }), 0.2F, 0.2F},
    };
    for (const auto& c : cases) {
        // A flat picture leaves neighbouring pixels nothing to add, so the result depends on the
        // tone formula alone.
        const XRayRgbImage flat(2, 2, std::vector<XRayRgb>(4, {c.in, c.in, c.in}));
        for (const float v : greys(c.adjustments.apply(flat)))
            EXPECT_NEAR(v, c.out, 1e-6) << c.what;
    }
}

TEST(XRayAdjustmentsApply, SharpeningKeepsTheSizeAndSteepensEdges)
{
    std::vector<XRayRgb> pixels;
    // The step lies between columns 9 and 10. Columns 0 to 9 hold 0.3 and the rest 0.7, the same
    // in all rows, so any change comes from the horizontal edge.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 20; ++x)
            pixels.push_back(x < 10 ? XRayRgb{0.3F, 0.3F, 0.3F} : XRayRgb{0.7F, 0.7F, 0.7F});
    const XRayRgbImage step(20, 5, std::move(pixels));
    const XRayRgbImage sharp = adjusted([](XRayAdjustments& a) { a.sharpness = 0.4; }).apply(step);
    EXPECT_EQ(sharp.width(), 20);
    EXPECT_EQ(sharp.height(), 5);
    // Sharpening overshoots on both sides of the edge: the dark side falls below 0.3 and the
    // bright side rises above 0.7.
    EXPECT_LT(sharp.clampedPixel(9, 2).r, 0.3F);
    EXPECT_GT(sharp.clampedPixel(10, 2).r, 0.7F);
    EXPECT_NEAR(sharp.clampedPixel(0, 0).r, 0.3F, 1e-6) << "flat areas and borders stay";
}

TEST(XRayAdjustmentsApply, TurnsAndMirror)
{
    const XRayRgbImage source = positions(); // 0 1 2 / 3 4 5 (tenths)
    struct Case {
        const char* what;
        XRayAdjustments adjustments;
        int width;
        std::vector<float> expected;
    };
    // The expected values are listed row by row in the shape after the turn. Clockwise, 0 1 2 / 3
    // 4 5 becomes 3 0 / 4 1 / 5 2, two wide and three high. Turns outside 0 to 3 are not wrapped
    // round: minus one leaves the picture as it is and does not act as three.
    const Case cases[] = {
        {"clockwise",
         adjusted([](XRayAdjustments& a) { a.quarterTurns = 1; }),
         2,
         {0.3F, 0.0F, 0.4F, 0.1F, 0.5F, 0.2F}},
        {"half", adjusted([](XRayAdjustments& a) { a.quarterTurns = 2; }), 3, {0.5F, 0.4F, 0.3F, 0.2F, 0.1F, 0.0F}},
        {"counter-clockwise",
         adjusted([](XRayAdjustments& a) { a.quarterTurns = 3; }),
         2,
         {0.2F, 0.5F, 0.1F, 0.4F, 0.0F, 0.3F}},
        {"four turns do nothing",
         adjusted([](XRayAdjustments& a) { a.quarterTurns = 4; }),
         3,
         {0.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F}},
        {"minus one does nothing",
         adjusted([](XRayAdjustments& a) { a.quarterTurns = -1; }),
         3,
         {0.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F}},
        {"mirror", adjusted([](XRayAdjustments& a) { a.mirrored = true; }), 3, {0.2F, 0.1F, 0.0F, 0.5F, 0.4F, 0.3F}},
        {"turn, then mirror",
         adjusted([](XRayAdjustments& a) {
             // Mirroring works on the turned picture: 3 0 / 4 1 / 5 2 becomes 0 3 / 1 4 / 2 5.
             // Mirroring before the turn would give 5 2 / 4 1 / 3 0.
             a.quarterTurns = 1;
             a.mirrored = true;
         }),
         2,
         {0.0F, 0.3F, 0.1F, 0.4F, 0.2F, 0.5F}},
    };
    for (const auto& c : cases) {
        const XRayRgbImage shown = c.adjustments.apply(source);
        EXPECT_EQ(shown.width(), c.width) << c.what;
        const auto values = greys(shown);
        // The sizes must agree before the loop below indexes both lists, so a mismatch ends the
        // test here.
        ASSERT_EQ(values.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-6) << c.what << " at " << i;
    }
}

TEST(XRayAdjustmentsApply, TheFilterSeesTheUninvertedPictureAndDetailRendersAsNone)
{
    // False colour maps black to 0.07, 0.11, 0.35, and inversion then gives 0.93, 0.89, 0.65. Were
    // the picture inverted first, the filter would be given white instead of black.
    const XRayRgbImage black(1, 1, {XRayRgb{0.0F, 0.0F, 0.0F}});
    const XRayRgb shown = adjusted([](XRayAdjustments& a) {
                              a.filter = XRayDisplayFilter::falseColor;
                              a.inverted = true;
                          })
                              .apply(black)
                              .clampedPixel(0, 0);
    EXPECT_NEAR(shown.r, 1.0F - 0.07F, 1e-6);
    EXPECT_NEAR(shown.g, 1.0F - 0.11F, 1e-6);
    EXPECT_NEAR(shown.b, 1.0F - 0.35F, 1e-6);

    const XRayRgbImage source = positions();
    // The contrast is set on both sides so that the chain really runs. The legacy filter value
    // must then change nothing at all, which is why the floats are compared exactly.
    EXPECT_EQ(greys(adjusted([](XRayAdjustments& a) {
                        a.contrast = 1.2;
                        a.filter = XRayDisplayFilter::legacyDetail;
                    }).apply(source)),
              greys(adjusted([](XRayAdjustments& a) { a.contrast = 1.2; }).apply(source)));
}

TEST(XRayAdjustmentsApply, TallPicturesSharpenAndFilterAcrossTheBandsAsAWhole)
{
    // The chain works through bands of rows; a picture of several bands must come out
    // as the plain formulas give it, edges repeated outward.
    constexpr int w = 7;
    constexpr int h = 150;
    std::vector<XRayRgb> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The squared row number makes the values jump unevenly from row to row, so a row
            // taken from the wrong place gives a visibly different result. The three channels
            // differ, so mixing them up shows as well.
            const float v = static_cast<float>((x * 53 + y * y * 7) % 256) / 255.0F;
            pixels.push_back({v, 1.0F - v, 0.5F * v});
        }
    const XRayRgbImage source(w, h, pixels);
    const auto at = [&](int x, int y) { return source.clampedPixel(x, y); };
    // A separable Gaussian of `sigma` over f, rows first then columns.
    const auto blurred = [&](auto f, double sigma, int x, int y) {
        const std::vector<float> k = gaussianKernel(sigma);
        const int r = static_cast<int>(k.size() / 2);
        double total = 0;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                total += static_cast<double>(k[static_cast<std::size_t>(i + r)]) * k[static_cast<std::size_t>(j + r)] *
                         f(std::clamp(x + i, 0, w - 1), std::clamp(y + j, 0, h - 1));
        return static_cast<float>(total);
    };
    const auto expectClose = [](const XRayRgb& a, const XRayRgb& b, const char* what, int x, int y) {
        EXPECT_NEAR(a.r, b.r, 2e-5) << what << " at " << x << ", " << y;
        EXPECT_NEAR(a.g, b.g, 2e-5) << what << " at " << x << ", " << y;
        EXPECT_NEAR(a.b, b.b, 2e-5) << what << " at " << x << ", " << y;
    };

    const XRayRgbImage sharp = adjusted([](XRayAdjustments& a) { a.sharpness = 0.8; }).apply(source);
    XRayAdjustments smoothing;
    smoothing.filter = XRayDisplayFilter::smooth;
    const XRayRgbImage smooth = smoothing.apply(source);
    XRayAdjustments relief;
    relief.filter = XRayDisplayFilter::relief;
    const XRayRgbImage embossed = relief.apply(source);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const XRayRgb p = at(x, y);
            // One difference, taken from the luminance, is added to all three channels, so the
            // gaps between them stay as they were. A pixel of luminance 0.6 whose surroundings
            // blur to 0.5 is raised by 0.8 * 0.1 = 0.08.
            const float delta =
                0.8F * (luminance(p) - blurred([&](int i, int j) { return luminance(at(i, j)); }, 1.69, x, y));
            expectClose(sharp.clampedPixel(x, y), {p.r + delta, p.g + delta, p.b + delta}, "sharpened", x, y);
            expectClose(smooth.clampedPixel(x, y),
                        {blurred([&](int i, int j) { return at(i, j).r; }, 1.2, x, y),
                         blurred([&](int i, int j) { return at(i, j).g; }, 1.2, x, y),
                         blurred([&](int i, int j) { return at(i, j).b; }, 1.2, x, y)},
                        "smoothed", x, y);
            // The relief takes lower right minus upper left, with the diagonal counted twice and
            // the straight neighbours once. The opposite neighbours of a flat area cancel out,
            // leaving the middle grey 0.5. At the borders x - 1 or y + 1 leave the picture, and
            // clampedPixel brings them back to the edge.
            const XRayRgb e = (at(x + 1, y + 1) - at(x - 1, y - 1)) * 2.0F + (at(x, y + 1) - at(x, y - 1)) +
                              (at(x + 1, y) - at(x - 1, y));
            expectClose(embossed.clampedPixel(x, y), {e.r + 0.5F, e.g + 0.5F, e.b + 0.5F}, "relief", x, y);
        }
    }
}

TEST(XRayAdjustmentsApply, AllStepsTogetherEqualTheStepsOneAfterAnother)
{
    // Colour and grey pixels, values of 8-bit files (k / 255) and others, some outside 0...1.
    std::vector<XRayRgb> pixels;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 14; ++x) {
            const float v = static_cast<float>((x * 37 + y * 91) % 256) / 255.0F;
            // Blue runs from -0.1 at x = 0 to 1.2 at x = 13, so a clamp made by one of the two
            // routes but not by the other would show.
            pixels.push_back((x + y) % 3 == 0 ? XRayRgb{v, v, v}
                                              : XRayRgb{v, 0.3F + 0.05F * static_cast<float>(y),
                                                        -0.1F + 0.1F * static_cast<float>(x)});
        }
    const XRayRgbImage source(14, 9, pixels);
    // The list order is the order the chain must follow. Moving an entry changes the stepwise
    // picture but not the combined one. The filter has no function here because it changes with
    // the loop below, and a plain function pointer cannot capture it.
    const std::vector<void (*)(XRayAdjustments&)> steps{
        [](XRayAdjustments& a) {
            a.brightness = 0.05;
            a.contrast = 1.3;
        },
        [](XRayAdjustments& a) { a.gamma = 0.8; },
        [](XRayAdjustments& a) { a.sharpness = 0.7; },
        nullptr, // the filter
        [](XRayAdjustments& a) { a.inverted = true; },
    };
    for (const std::optional<XRayDisplayFilter> filter :
         {std::optional<XRayDisplayFilter>(), std::optional(XRayDisplayFilter::relief),
          std::optional(XRayDisplayFilter::denoise), std::optional(XRayDisplayFilter::falseColor)}) {
        for (int turns = 0; turns < 4; ++turns) {
            for (const bool mirrored : {false, true}) {
                XRayAdjustments all;
                XRayRgbImage stepwise = source;
                // Each step goes alone into `one`, which is applied at once, and is also gathered
                // in `all`, which is applied a single time at the end.
                for (const auto& step : steps) {
                    XRayAdjustments one;
                    if (step) {
                        step(one);
                        step(all);
                    } else {
                        one.filter = filter;
                        all.filter = filter;
                    }
                    stepwise = one.apply(stepwise);
                }
                XRayAdjustments turn;
                turn.quarterTurns = all.quarterTurns = turns;
                stepwise = turn.apply(stepwise);
                XRayAdjustments mirror;
                mirror.mirrored = all.mirrored = mirrored;
                stepwise = mirror.apply(stepwise);

                const XRayRgbImage together = all.apply(source);
                // Both sizes are asserted first, because the loop below indexes the two pixel
                // lists with one counter.
                ASSERT_EQ(together.width(), stepwise.width());
                ASSERT_EQ(together.height(), stepwise.height());
                for (std::size_t i = 0; i < together.pixels().size(); ++i) {
                    const XRayRgb a = together.pixels()[i];
                    const XRayRgb b = stepwise.pixels()[i];
                    ASSERT_NEAR(a.r, b.r, 1e-5) << "turns " << turns << " mirrored " << mirrored << " at " << i;
                    ASSERT_NEAR(a.g, b.g, 1e-5) << "turns " << turns << " mirrored " << mirrored << " at " << i;
                    ASSERT_NEAR(a.b, b.b, 1e-5) << "turns " << turns << " mirrored " << mirrored << " at " << i;
                }
            }
        }
    }
}

TEST(XRayAdjustmentsCodec, NullFilterIsNoFilter)
{
    XRayLibraryEntry entry;
    auto json = nlohmann::json::parse(encodeEntry(entry));
    // A null filter must decode as no filter, not as an error.
    json["adjustments"]["filter"] = nullptr;
    const auto decoded = decodeEntry(json.dump());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->adjustments.filter, std::nullopt);
    // The same JSON has just decoded well, so the missing "mirrored" key alone makes it fail: a
    // missing field is refused and gets no default.
    json["adjustments"].erase("mirrored");
    EXPECT_FALSE(decodeEntry(json.dump()));
}

} // namespace
} // namespace quor::xray
