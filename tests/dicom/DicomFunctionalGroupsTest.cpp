// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomParser.h"

#include <gtest/gtest.h>

#include "DicomFileBuilder.h"

namespace quor::dicom {
namespace {

using namespace quor::dicom::test;

// Checks how DicomParser turns shared and per-frame functional groups into metadata, or into an
// error when the rescale data is inconsistent. Groups encodes the nested sequences, parseEnhanced
// wraps them in an in-memory Part-10 file with a small image, and the tests read the parsed
// metadata or the returned error. Numbers travel as decimal text with nine significant digits,
// enough to keep the tiny orientation drifts apart. Values from the groups compete with top-level
// ones, and several tests fix which of them wins.
std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Builders of the functional-group macros in one encoding.
struct Groups {
    Encoder enc;
    // Applies to the sequences and their items alike: when set, they end with delimiter tags
    // instead of stating a byte count, so the reader has to find the end by walking the content.
    bool undefinedLengths = false;

    // Wraps the content in a sequence of exactly one item, the form the parser demands for a
    // rescale pair.
    std::string macro(std::uint16_t group, std::uint16_t element, const std::string& content) const
    {
        return enc.sequence(group, element, {enc.item(content, undefinedLengths)}, undefinedLengths);
    }
    // Takes the slope first but writes the intercept first, since tag 1052 sorts before 1053. A
    // call with (1, -1024) therefore writes "-1024" and then "1".
    std::string pixelValueTransform(double slope, double intercept) const
    {
        return macro(0x0028, 0x9145, enc.element(0x0028, 0x1052, "DS", num(intercept)) +
                                         enc.element(0x0028, 0x1053, "DS", num(slope)));
    }
    // The values of a DS element are separated by one backslash, so {0, 0, 5} is written as
    // "0\0\5".
    std::string planePosition(core::Vec3 p) const
    {
        return macro(0x0020, 0x9113, enc.element(0x0020, 0x0032, "DS", num(p.x) + "\\" + num(p.y) + "\\" + num(p.z)));
    }
    std::string planeOrientation(core::Vec3 r, core::Vec3 c) const
    {
        return macro(0x0020, 0x9116, enc.element(0x0020, 0x0037, "DS",
                                                 num(r.x) + "\\" + num(r.y) + "\\" + num(r.z) + "\\" + num(c.x) +
                                                     "\\" + num(c.y) + "\\" + num(c.z)));
    }
    // The one spacing serves both directions: (0.4, 0.5) gives the spacing "0.4\0.4" and a
    // thickness of 0.5.
    std::string pixelMeasures(double spacing, double thickness) const
    {
        return macro(0x0028, 0x9110, enc.element(0x0028, 0x0030, "DS", num(spacing) + "\\" + num(spacing)) +
                                         enc.element(0x0018, 0x0050, "DS", num(thickness)));
    }
    std::string shared(const std::string& itemContent) const
    {
        return enc.sequence(0x5200, 0x9229, {enc.item(itemContent, undefinedLengths)}, undefinedLengths);
    }
    // Items are matched to frames by position, so entry i describes frame i and the vector needs
    // one entry per frame.
    std::string perFrame(const std::vector<std::string>& itemContents) const
    {
        std::vector<std::string> items;
        for (const auto& content : itemContents)
            items.push_back(enc.item(content, undefinedLengths));
        return enc.sequence(0x5200, 0x9230, items, undefinedLengths);
    }
};

// `groups` and `topLevel` must already be encoded in the layout of `syntax`, because they are
// spliced in as raw bytes. The image is 2 by 2 with 16-bit samples, which makes 8 bytes per frame:
// 200 frames need 1600 bytes.
std::expected<DicomFilePtr, DicomError> parseEnhanced(std::string_view syntax, int frames, const std::string& groups,
                                                      const std::string& topLevel = {})
{
    const Encoder enc = encoderFor(syntax);
    const std::string dataSet = topLevel + enc.element(0x0028, 0x0008, "IS", std::to_string(frames)) +
                                groups + image(enc, 2, 2, patternBytes(8 * static_cast<std::size_t>(frames)));
    return DicomParser::parse(bufferOf(part10(syntax, dataSet)), "/enhanced.dcm", false);
}

TEST(DicomFunctionalGroupsTest, SharedRescaleAndGeometry)
{
    for (const bool undefinedLengths : {false, true}) {
        const Groups g{Encoder{}, undefinedLengths};
        const std::string shared = g.pixelValueTransform(1, -1024) + g.pixelMeasures(0.2, 0.25) +
                                   g.planeOrientation({0, 1, 0}, {0, 0, -1});
        // The top level carries a lone intercept of 5. The shared pair must replace it, which the
        // -1024 below proves.
        auto file = parseEnhanced(kExplicitLE, 2, g.shared(shared), Encoder{}.element(0x0028, 0x1052, "DS", "5"));
        ASSERT_TRUE(file) << file.error().message();
        const auto& h = (*file)->metadata();
        EXPECT_EQ(h.rescaleSlope, 1.0);
        EXPECT_EQ(h.rescaleIntercept, -1024.0);
        // A shared pair goes into the file-wide fields, and the per-frame lists stay empty.
        EXPECT_TRUE(h.frameRescaleSlopes.empty() && h.frameRescaleIntercepts.empty());
        EXPECT_EQ(h.pixelSpacing, (Spacing2{0.2, 0.2}));
        EXPECT_TRUE(h.hasPixelSpacing);
        EXPECT_EQ(h.sliceThickness, 0.25);
        EXPECT_TRUE(h.hasSliceThickness);
        EXPECT_EQ(h.imageOrientationRow, (core::Vec3{0, 1, 0}));
        EXPECT_EQ(h.imageOrientationCol, (core::Vec3{0, 0, -1}));
        EXPECT_TRUE(h.hasImageOrientationPatient);
    }
}

TEST(DicomFunctionalGroupsTest, SharedRescaleMustBeOneCompleteItem)
{
    const Groups g;
    const Encoder& e = g.enc;
    // Two items are refused even though they hold the same pair; the parser does not merge
    // duplicates.
    const std::string twoItems = e.sequence(
        0x0028, 0x9145,
        {e.item(e.element(0x0028, 0x1053, "DS", "1") + e.element(0x0028, 0x1052, "DS", "0")),
         e.item(e.element(0x0028, 0x1053, "DS", "1") + e.element(0x0028, 0x1052, "DS", "0"))});
    const std::string slopeOnly = g.macro(0x0028, 0x9145, e.element(0x0028, 0x1053, "DS", "1"));
    const std::string interceptOutside = e.element(0x0028, 0x1052, "DS", "-1000");
    // Two items in one sequence and two separate sequences get the same error. So does an
    // intercept placed directly in the shared item, where there is no transformation sequence at
    // all. A pair with one half missing is told apart from a complete pair with a non-finite
    // slope.
    const std::pair<std::string, std::string> cases[] = {
        {twoItems, "Shared Pixel Value Transformation должен содержать ровно один item"},
        {g.pixelValueTransform(1, 0) + g.pixelValueTransform(1, 0),
         "Shared Pixel Value Transformation должен содержать ровно один item"},
        {interceptOutside, "Shared Pixel Value Transformation должен содержать ровно один item"},
        {slopeOnly, "Shared Pixel Value Transformation содержит неполную rescale-пару"},
        {g.macro(0x0028, 0x9145, e.element(0x0028, 0x1053, "DS", "inf") + e.element(0x0028, 0x1052, "DS", "0")),
         "Shared Pixel Value Transformation содержит недопустимую rescale-пару"},
    };
    for (const auto& [shared, reason] : cases) {
        auto file = parseEnhanced(kExplicitLE, 1, g.shared(shared));
        ASSERT_FALSE(file) << reason;
        EXPECT_EQ(file.error(), DicomError::invalidPixelData(reason));
    }
}

TEST(DicomFunctionalGroupsTest, PerFrameRescaleAndPositions)
{
    const Groups g;
    std::vector<std::string> frames;
    // Each frame gets values that follow from its index: frame 10 lies at z = 5, and frame 199 has
    // slope 200 and intercept -199. A list that is shifted or cut short would show up in the
    // checks.
    for (int i = 0; i < 200; ++i)
        frames.push_back(g.pixelValueTransform(1 + i, -i) + g.planePosition({0, 0, 0.5 * i}));
    // The top-level position 9\9\9 is a decoy: imagePosition must come from frame 0, which is at
    // the origin.
    auto file = parseEnhanced(kExplicitLE, 200, g.perFrame(frames), g.enc.element(0x0020, 0x0032, "DS", "9\\9\\9"));
    ASSERT_TRUE(file) << file.error().message();
    const auto& h = (*file)->metadata();
    ASSERT_EQ(h.frameRescaleSlopes.size(), 200u);
    ASSERT_EQ(h.frameRescaleIntercepts.size(), 200u);
    EXPECT_EQ(h.frameRescaleSlopes[199], 200.0);
    EXPECT_EQ(h.frameRescaleIntercepts[199], -199.0);
    EXPECT_EQ(h.rescaleSlope, 1.0); // the file-wide pair stays as the top level gave it
    ASSERT_EQ(h.framePositions.size(), 200u);
    EXPECT_EQ(h.framePositions[10], (core::Vec3{0, 0, 5}));
    EXPECT_EQ(h.imagePosition, (core::Vec3{0, 0, 0}));
    EXPECT_TRUE(h.hasImagePositionPatient);

    // One item too few is an error, since frame 199 would be left without a rescale pair.
    auto short199 = parseEnhanced(kExplicitLE, 200, g.perFrame({frames.begin(), frames.begin() + 199}));
    ASSERT_FALSE(short199);
    EXPECT_EQ(short199.error(), DicomError::invalidPixelData("Per-Frame Functional Groups: 199 items для 200 кадров"));

    // A pair in both places is refused even when the numbers could agree; neither place takes
    // precedence.
    auto both = parseEnhanced(kExplicitLE, 2, g.shared(g.pixelValueTransform(1, 0)) +
                                                  g.perFrame({frames[0], frames[1]}));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(), DicomError::invalidPixelData(
                                "Pixel Value Transformation одновременно в Shared и Per-Frame Functional Groups"));

    // The second frame has a position but no rescale pair. Once one frame has a pair, the others
    // need one too.
    auto incomplete = parseEnhanced(kExplicitLE, 2, g.perFrame({frames[0], g.planePosition({0, 0, 1})}));
    ASSERT_FALSE(incomplete);
    EXPECT_EQ(incomplete.error(),
              DicomError::invalidPixelData(
                  "Каждый Per-Frame Pixel Value Transformation должен содержать один item и допустимую rescale-пару"));
}

TEST(DicomFunctionalGroupsTest, PerFrameOrientationMustAgree)
{
    const Groups g;
    const auto withOrientations = [&](double drift, const std::string& topLevel) {
        std::vector<std::string> frames;
        // The row's y component grows with the index, so the three frames hold 0, drift and 2 *
        // drift. With 1e-7 the largest difference is 2e-7 and counts as agreement; with 1e-5 it is
        // 2e-5 and does not.
        for (int i = 0; i < 3; ++i)
            frames.push_back(g.planeOrientation({1, i * drift, 0}, {0, 1, 0}));
        return parseEnhanced(kExplicitLE, 3, g.perFrame(frames), topLevel);
    };
    auto same = withOrientations(1e-7, "");
    ASSERT_TRUE(same);
    EXPECT_TRUE((*same)->metadata().hasImageOrientationPatient);

    auto drifting = withOrientations(1e-5, "");
    ASSERT_TRUE(drifting);
    // Disagreement does not fail the parse, it just leaves the orientation unset. The row checked
    // next equals that of frame 0, so this flag is what tells the two outcomes apart.
    EXPECT_FALSE((*drifting)->metadata().hasImageOrientationPatient);
    EXPECT_EQ((*drifting)->metadata().imageOrientationRow, (core::Vec3{1, 0, 0}));

    // When the frames disagree, an orientation given at the top level is kept.
    auto keepsTopLevel = withOrientations(1e-5, g.enc.element(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\1"));
    ASSERT_TRUE(keepsTopLevel);
    EXPECT_EQ((*keepsTopLevel)->metadata().imageOrientationRow, (core::Vec3{0, 1, 0}));
}

TEST(DicomFunctionalGroupsTest, PositionMissingInOneFrameFallsBack)
{
    const Groups g;
    // The middle frame has pixel measures but no position. Positions are kept for the whole stack
    // or not at all, so this one gap empties framePositions.
    const std::vector<std::string> frames{g.planePosition({0, 0, 0}), g.pixelMeasures(0.3, 0.3),
                                          g.planePosition({0, 0, 2})};
    auto fromShared = parseEnhanced(kExplicitLE, 3, g.shared(g.planePosition({4, 5, 6})) + g.perFrame(frames));
    ASSERT_TRUE(fromShared);
    EXPECT_TRUE((*fromShared)->metadata().framePositions.empty());
    // The fallback is the shared position, not the origin given by frame 0. Without a shared one,
    // the top-level position is used, as the second half of this test shows.
    EXPECT_EQ((*fromShared)->metadata().imagePosition, (core::Vec3{4, 5, 6}));
    // Only the first frame's pixel measures count, and it has none.
    EXPECT_FALSE((*fromShared)->metadata().hasPixelSpacing);

    auto fromTop = parseEnhanced(kExplicitLE, 3, g.perFrame(frames), g.enc.element(0x0020, 0x0032, "DS", "7\\8\\9"));
    ASSERT_TRUE(fromTop);
    EXPECT_EQ((*fromTop)->metadata().imagePosition, (core::Vec3{7, 8, 9}));
}

// Implicit VR headers carry no "SQ" marker, so the parser has to recognise these sequences by
// their tags.
TEST(DicomFunctionalGroupsTest, ImplicitVRWalksKnownSequences)
{
    for (const bool undefinedLengths : {false, true}) {
        const Groups g{encoderFor(kImplicitLE), undefinedLengths};
        // Pixel measures sit in the first frame alone, and that is enough to set the spacing and
        // thickness of the file.
        const std::vector<std::string> frames{g.planePosition({1, 2, 3}) + g.pixelMeasures(0.4, 0.5),
                                              g.planePosition({1, 2, 4})};
        auto file = parseEnhanced(kImplicitLE, 2, g.perFrame(frames));
        ASSERT_TRUE(file) << file.error().message();
        const auto& h = (*file)->metadata();
        ASSERT_EQ(h.framePositions.size(), 2u);
        EXPECT_EQ(h.framePositions[1], (core::Vec3{1, 2, 4}));
        EXPECT_EQ(h.imagePosition, (core::Vec3{1, 2, 3}));
        EXPECT_EQ(h.pixelSpacing, (Spacing2{0.4, 0.4}));
        EXPECT_EQ(h.sliceThickness, 0.5);
    }
}

// Tags and lengths, those of the nested items included, are byte-swapped here, while the decimal
// text inside them is not.
TEST(DicomFunctionalGroupsTest, BigEndianGroups)
{
    const Groups g{encoderFor(kExplicitBE)};
    auto file = parseEnhanced(kExplicitBE, 1, g.shared(g.pixelValueTransform(2, -1000) + g.planePosition({1, 1, 1})));
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ((*file)->metadata().rescaleSlope, 2.0);
    EXPECT_EQ((*file)->metadata().imagePosition, (core::Vec3{1, 1, 1}));
}

} // namespace
} // namespace quor::dicom
