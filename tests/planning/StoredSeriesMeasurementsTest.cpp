// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/StoredSeriesMeasurements.h"

#include "dicom/DicomSeries.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::planning {
namespace {

using nlohmann::json;

// Stands in for the current time when decoding. It becomes savedAt only if the text has no such
// key.
constexpr double kNow = 800000000.5;

// For text that must decode. A failure is recorded but does not stop the test, which goes on with
// a default record. The counts of dropped items are not returned, so tests that check them call
// decodeSeriesMeasurements() directly.
StoredSeriesMeasurements decode(const std::string& text)
{
    auto decoded = decodeSeriesMeasurements(text, kNow);
    EXPECT_TRUE(decoded) << text;
    return decoded ? decoded->record : StoredSeriesMeasurements{};
}

// The id must be a valid UUID, since the parse result is dereferenced unchecked. The direction
// keeps its default.
OrthodonticMiniscrew screw(std::string_view id, double length = 8)
{
    OrthodonticMiniscrew s;
    s.id = *core::Uuid::parse(id);
    s.entryMM = {1, 2, 3};
    s.size = {1.6, length};
    return s;
}

// Fills each optional top-level field and mixes present, empty and absent values further down.
// Other tests index into it, for example dentalCoronal[0] and crossSections[1], so new entries
// belong at the end of a list. A new stored field should be set here too, or the round trip does
// not cover it.
StoredSeriesMeasurements fullRecord()
{
    StoredSeriesMeasurements r = StoredSeriesMeasurements::empty("1.2.3", 123.25);
    Measurement ruler;
    ruler.points = {{1, 2}, {3, 4.5}};
    ruler.worldPoints = std::vector<core::Vec3>{{1, 2, 3}, {4, 5, 6}};
    ruler.labelOffsetMM = {0, 1.5};
    // Slice indices are signed, and a negative one has to survive the round trip.
    ruler.sliceIndex = -7;
    r.dentalAxial.push_back(MeasurementRecord::from(ruler));
    Measurement angle;
    angle.tool = MeasurementTool::angle;
    angle.points = {{0, 0}, {1, 0}, {1, 1}};
    // Present but empty, which is different from absent: it must be written as [] and come back as
    // an empty list.
    angle.worldPoints = std::vector<core::Vec3>{};
    r.dentalCoronal.push_back(MeasurementRecord::from(angle));
    r.crossSections.push_back({40, {MeasurementRecord::from(ruler)}, std::vector<double>(12, 0.5)});
    // A cross-section without a plane, the counterpart of the one above; its key must be left out
    // of the JSON.
    r.crossSections.push_back({41, {}, std::nullopt});
    NerveCanal canal;
    canal.id = *core::Uuid::parse("11111111-2222-4333-8444-555555555555");
    canal.pointsMM = {{1, 2, 3}};
    r.nerveCanals.push_back(canal);
    DentalImplant implant;
    implant.id = *core::Uuid::parse("21111111-2222-4333-8444-555555555555");
    r.implants.push_back(implant);
    MiniscrewVolumeGeometry geometry{{512, 512, 400, {0.2, 0.2, 0.25}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                     core::Vec3{-50, -60, 70}, std::nullopt};
    r.miniscrewPlan = StoredMiniscrewPlan{geometry, {screw("31111111-2222-4333-8444-555555555555")}};
    // Kept as raw JSON and written back under "boneGrafts". The mixed types show that nothing in
    // it is interpreted.
    r.legacyBoneGrafts = json::parse(R"({"items": [1.5, true, null, "a"], "z": {}})");
    r.volumeGeometry = VolumeGeometryFingerprint{512, 512, 400, {0.2, 0.2, 0.25}};
    r.panoramaCurve = std::vector<std::vector<double>>{{1, 2}, {3, 4}};
    return r;
}

TEST(StoredSeriesMeasurementsTest, EveryRecordRoundTrips)
{
    const StoredSeriesMeasurements record = fullRecord();
    const auto bytes = encodeSeriesMeasurements(record);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decode(*bytes), record);
    // A second pass gives the same bytes: nothing drifts through a read and a write.
    EXPECT_EQ(encodeSeriesMeasurements(decode(*bytes)), bytes);
}

TEST(StoredSeriesMeasurementsTest, ByteFormSortsKeysAndLeavesOutAbsentFields)
{
    StoredSeriesMeasurements r = StoredSeriesMeasurements::empty("X", 0);
    Measurement ruler;
    ruler.points = {{1, 2}};
    ruler.sliceIndex = 3;
    r.dentalAxial.push_back(MeasurementRecord::from(ruler));
    // Pins the file format: two-space indent, sorted keys, a final newline, and doubles with a
    // decimal point (1.0) while sliceIndex stays an integer. Empty lists are written, but the
    // absent world points and the zero label offset are not.
    EXPECT_EQ(*encodeSeriesMeasurements(r), R"({
  "crossSections": [],
  "dentalAxial": [
    {
      "points": [
        {
          "x": 1.0,
          "y": 2.0
        }
      ],
      "sliceIndex": 3,
      "tool": "Линейка"
    }
  ],
  "dentalCoronal": [],
  "dentalSagittal": [],
  "implants": [],
  "nerveCanals": [],
  "savedAt": 0.0,
  "seriesUID": "X"
}
)");
    // Every optional key appears in sorted position when present.
    const json full = json::parse(*encodeSeriesMeasurements(fullRecord()));
    // nlohmann's json iterates an object in key order, so a new optional key goes at its
    // alphabetical place in the expected list.
    std::vector<std::string> keys;
    for (const auto& item : full.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"boneGrafts", "crossSections", "dentalAxial", "dentalCoronal",
                                              "dentalSagittal", "implants", "miniscrewPlan", "nerveCanals",
                                              "panoramaCurve", "savedAt", "seriesUID", "volumeGeometry"}));
    // A label offset is stored as a plain pair, unlike points, which are objects with x and y.
    EXPECT_EQ(full["dentalAxial"][0]["labelOffsetMM"], json::parse("[0.0, 1.5]"));
    EXPECT_EQ(full["dentalCoronal"][0]["worldPoints"], json::array());
    EXPECT_FALSE(full["dentalCoronal"][0].contains("labelOffsetMM"));
    EXPECT_FALSE(full["crossSections"][1].contains("plane"));
    EXPECT_FALSE(full["miniscrewPlan"]["geometry"].contains("lastPosition"));
}

TEST(StoredSeriesMeasurementsTest, NonFiniteNumbersAreRefusedNotWrittenAsNull)
{
    // Starts from a fresh full record on each call, so one change alone causes the refusal. The
    // check has to come before the text is made: nlohmann's dump writes NaN and infinity as null,
    // and the number would be lost silently.
    const auto refused = [](auto change) {
        StoredSeriesMeasurements r = fullRecord();
        change(r);
        const auto bytes = encodeSeriesMeasurements(r);
        return !bytes && bytes.error().kind == AnnotationError::Kind::notFinite;
    };
    EXPECT_TRUE(refused([](auto& r) { r.dentalAxial[0].points[0].x = NAN; }));
    EXPECT_TRUE(refused([](auto& r) { r.implants[0].centerMM.z = INFINITY; }));
    EXPECT_TRUE(refused([](auto& r) { (*r.panoramaCurve)[1][0] = NAN; }));
    EXPECT_TRUE(refused([](auto& r) { r.savedAt = NAN; }));
    EXPECT_TRUE(refused([](auto& r) { r.miniscrewPlan->geometry.orientation[0].x = -INFINITY; }));
    // Text that is not valid UTF-8 cannot be put into JSON and is reported under the same error
    // kind as a non-finite number.
    EXPECT_TRUE(refused([](auto& r) { r.seriesUID = "\xff\xfe"; })); // not UTF-8
    // Read side: a number that overflows a double does not come back as infinity.
    EXPECT_FALSE(decodeSeriesMeasurements(R"({"seriesUID": "X", "boneGrafts": 1e999})", kNow));
}

TEST(StoredSeriesMeasurementsTest, MissingNullAndMistypedKeys)
{
    const StoredSeriesMeasurements minimal = decode(R"({"seriesUID": "X"})");
    EXPECT_EQ(minimal, StoredSeriesMeasurements::empty("X", kNow));
    // A stored 0 is a real value and must not be replaced by the current time.
    EXPECT_EQ(decode(R"({"seriesUID": "X", "savedAt": 0})").savedAt, 0.0);
    // For these optional keys null reads the same as no key. The series UID is different: null
    // there is an error, as the list below shows.
    EXPECT_TRUE(decode(R"({"seriesUID": "X", "dentalAxial": null, "volumeGeometry": null})").dentalAxial.empty());
    // An unknown key is ignored rather than refused, and it is not kept: the record equals an
    // empty one.
    EXPECT_EQ(decode(R"({"seriesUID": "X", "extra": [1]})"), StoredSeriesMeasurements::empty("X", kNow));

    // A value of the wrong shape fails the whole decode, however deep it sits; it is not replaced
    // by a default. The last three are no JSON object at all: an array, a cut-off object and empty
    // text.
    for (const char* bad : {
             R"({"dentalAxial": []})",
             R"({"seriesUID": null})",
             R"({"seriesUID": "X", "dentalAxial": "none"})",
             R"({"seriesUID": "X", "savedAt": "2020"})",
             R"({"seriesUID": "X", "dentalAxial": [{"tool": "Линейка", "sliceIndex": 1.5, "points": []}]})",
             R"({"seriesUID": "X", "dentalAxial": [{"tool": "Линейка", "sliceIndex": 1, "points": [{"x": 1}]}]})",
             R"({"seriesUID": "X", "volumeGeometry": {"cols": 1, "rows": 1, "slices": 1}})",
             R"({"seriesUID": "X", "crossSections": [{"measurements": []}]})",
             R"({"seriesUID": "X", "miniscrewPlan": {"geometry": {"grid": {"cols": 1, "rows": 1, "slices": 1,
                 "spacingMM": [1]}, "orientation": [[1, 0]]}, "screws": []}})",
             R"({"seriesUID": "X", "panoramaCurve": [[1, "2"]]})",
             "[]",
             "{",
             "",
         })
        EXPECT_FALSE(decodeSeriesMeasurements(bad, kNow)) << bad;
}

TEST(StoredSeriesMeasurementsTest, UnknownToolsAndUnusableScrewsAreDropped)
{
    // Tool names must match exactly, so "Линейка " with its trailing space is dropped. Of the
    // screws, the first has no direction and the second is 45 long; only the third is kept.
    const auto decoded = decodeSeriesMeasurements(R"({"seriesUID": "X",
        "dentalAxial": [{"tool": "Линейка ", "sliceIndex": 1, "points": []},
                        {"tool": "Угол", "sliceIndex": 2, "points": [], "labelOffsetMM": [4]}],
        "miniscrewPlan": {"geometry": {"grid": {"cols": 1, "rows": 1, "slices": 1, "spacingMM": [1, 1, 1]},
                                       "orientation": []},
          "screws": [
            {"id": "31111111-2222-4333-8444-555555555555", "entryMM": [0, 0, 0], "direction": [0, 0, 0],
             "size": {"diameter": 1.6, "length": 8}},
            {"id": "41111111-2222-4333-8444-555555555555", "entryMM": [0, 0, 0], "direction": [0, 0, 1],
             "size": {"diameter": 1.6, "length": 45}},
            {"id": "51111111-2222-4333-8444-555555555555", "entryMM": [0, 0, 0], "direction": [0, 0, 2],
             "size": {"diameter": 1.6, "length": 8}}]}})",
                                                  kNow);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->record.dentalAxial.size(), 1u);
    // An offset that is not a pair falls back to zero, and the measurement itself stays.
    EXPECT_EQ(decoded->record.dentalAxial[0].measurement()->labelOffsetMM, (core::Vec2{0, 0}));
    ASSERT_EQ(decoded->record.miniscrewPlan->screws.size(), 1u);
    EXPECT_EQ(decoded->record.miniscrewPlan->screws[0].direction, (core::Vec3{0, 0, 2})); // kept as stored
    // Counts the two screws only; the measurement dropped above is not part of it.
    EXPECT_EQ(decoded->droppedMiniscrews, 2);
}

// Unlike the dental lists, cross-sections keep a record whose tool is unknown. It yields no usable
// measurement, but its tool name and its place in the list survive the read.
TEST(StoredSeriesMeasurementsTest, CrossSectionsKeepRecordsOfUnknownTools)
{
    const auto decoded = decodeSeriesMeasurements(R"({"seriesUID": "X",
        "crossSections": [{"arcKey": 12, "measurements": [{"tool": "Лазер", "sliceIndex": 12, "points": []},
                                                           {"tool": "Линейка", "sliceIndex": 12, "points": []}]}]})",
                                                  kNow);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->record.crossSections.size(), 1u);
    ASSERT_EQ(decoded->record.crossSections[0].measurements.size(), 2u);
    EXPECT_EQ(decoded->record.crossSections[0].measurements[0].tool, "Лазер");
    EXPECT_FALSE(decoded->record.crossSections[0].measurements[0].measurement());
}

TEST(StoredSeriesMeasurementsTest, RestoredMeasurementsFollowTheirWorldPoints)
{
    // Origin (10, 10, 10) with x and y in the plane and z as the normal. The numbers below imply
    // slices 0.1 mm apart along the normal.
    const PlaneAxes axial{{10, 10, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The stored slice 99 and the zero points contradict the world points on purpose, to show
    // which side wins.
    MeasurementRecord withWorld{"Линейка", 99, {{0, 0}, {0, 0}}, std::vector<core::Vec3>{{10, 10, 12}, {13, 14, 12}}, {}};
    const auto m = withWorld.restoredMeasurement(axial);
    ASSERT_TRUE(m);
    // From the world points: (12 - 10) / 0.1 = 20. The in-plane points are offsets from the
    // origin, (13 - 10, 14 - 10) = (3, 4), which gives the length of 5.
    EXPECT_EQ(m->sliceIndex, 20);
    EXPECT_EQ(m->points, (std::vector<core::Vec2>{{0, 0}, {3, 4}}));
    EXPECT_DOUBLE_EQ(*m->lengthMM(), 5.0);

    MeasurementRecord flat{"Линейка", 5, {{1, 1}}, std::nullopt, std::vector<double>{2, 3}};
    const auto placed = flat.restoredMeasurement(axial);
    // Without world points the way is reversed: 10 + 1 in x and y, and 10 + 5 * 0.1 = 10.5 in z
    // from the stored slice index.
    EXPECT_EQ(placed->worldPoints, (std::vector<core::Vec3>{{11, 11, 10.5}}));
    EXPECT_EQ(placed->sliceIndex, 5);
    EXPECT_EQ(placed->labelOffsetMM, (core::Vec2{2, 3}));
    EXPECT_FALSE(placed->displayNumber);
    // "pan" is no measuring tool, so nothing is restored. The extra parentheses are needed because
    // the macro would split its argument at the commas inside the braces.
    EXPECT_FALSE((MeasurementRecord{"pan", 0, {}, {}, {}}.restoredMeasurement(axial)));

    Measurement negativeZero;
    // -0.0 compares equal to 0.0, so it counts as no offset and is left out.
    negativeZero.labelOffsetMM = {-0.0, 0.0};
    EXPECT_FALSE(MeasurementRecord::from(negativeZero).labelOffsetMM);
}

TEST(StoredSeriesMeasurementsTest, PanoramaCurveAndCrossSections)
{
    StoredSeriesMeasurements r = StoredSeriesMeasurements::empty("X", 0);
    EXPECT_FALSE(r.panoramaCurvePoints());
    const struct {
        std::vector<std::vector<double>> curve;
        bool usable;
    } cases[] = {{{{1, 2}}, false}, {{{1, 2}, {3, 4}}, true}, {{{1, 2}, {3}}, false},
                 {{{1, 2}, {3, 4, 5}}, false}, {{{1, 2}, {NAN, 4}}, false}};
    for (const auto& c : cases) {
        // A usable curve has at least two points, each of exactly two finite numbers. One bad
        // point rejects the whole curve; it is not skipped. NaN is set on the record directly,
        // because JSON has no way to write it.
        r.panoramaCurve = c.curve;
        EXPECT_EQ(r.panoramaCurvePoints().has_value(), c.usable) << c.curve.size();
    }
    EXPECT_FALSE(r.hasCrossSectionMeasurements());
    // A cross-section entry alone does not count; it needs at least one measurement record in it.
    r.crossSections.push_back({1, {}, {}});
    EXPECT_FALSE(r.hasCrossSectionMeasurements());
    r.crossSections.push_back({2, {MeasurementRecord{"Линейка", 0, {}, {}, {}}}, {}});
    EXPECT_TRUE(r.hasCrossSectionMeasurements());
}

TEST(StoredSeriesMeasurementsTest, StoredCurvesOutsideTheVolumeOrTooLongAreNotAccepted)
{
    // Points may lie somewhat outside this extent: 19 beyond an edge passes (99 = 80 + 19, 79 = 60
    // + 19), 21 does not.
    const core::Vec2 extent{80, 60};
    using Curve = std::vector<std::vector<double>>;
    const struct {
        const char* what;
        Curve curve;
        bool accepted;
    } cases[] = {
        {"inside", {{0, 0}, {80, 60}}, true},
        {"within the margin", {{-19, 5}, {99, 79}}, true},
        {"beyond the margin", {{-21, 5}, {40, 30}}, false},
        {"far away", {{0, 0}, {40, 1e12}}, false},
        {"one point", {{0, 0}}, false},
        {"the most points", Curve(StoredSeriesMeasurements::maxPanoramaCurvePoints, {1, 1}), true},
        {"too many points", Curve(StoredSeriesMeasurements::maxPanoramaCurvePoints + 1, {1, 1}), false},
        {"a hundred thousand points", Curve(100000, {1, 1}), false},
    };
    StoredSeriesMeasurements r = StoredSeriesMeasurements::empty("X", 0);
    for (const auto& c : cases) {
        r.panoramaCurve = c.curve;
        // The point limit is inclusive: a curve of maxPanoramaCurvePoints is taken, one more is
        // refused rather than shortened.
        EXPECT_EQ(r.acceptedPanoramaCurve(extent).has_value(), c.accepted) << c.what;
    }
    r.panoramaCurve = Curve{{0, 0}, {1, 1}};
    // The curve is valid here, so the refusal comes from the extent. Comparisons with NaN are
    // false, and a check written as "refuse if beyond the edge" would let the curve through.
    EXPECT_FALSE(r.acceptedPanoramaCurve({NAN, 60})) << "no extent, no curve";
}

TEST(StoredSeriesMeasurementsTest, ImplantsOutsideTheEditorsRangesAndOverlongCanalsAreDropped)
{
    // Builds the stored JSON form by hand, because the values under test must reach the decoder as
    // a file would bring them.
    const auto implant = [](double diameter, double length) {
        return json{{"id", core::Uuid::random().toString()}, {"center", {1, 2, 3}}, {"axis", {0, 0, 1}},
                    {"diameter", diameter}, {"length", length}};
    };
    const auto canal = [](std::size_t points) {
        json list = json::array();
        for (std::size_t i = 0; i < points; ++i)
            list.push_back({0.0, 0.0, static_cast<double>(i)});
        return json{{"id", core::Uuid::random().toString()}, {"side", "left"}, {"points", list}};
    };
    // The first three implants are kept, among them 2 x 4 and 10 x 20. The other six each have one
    // value out of range: lengths 1e20, 1e5 and 3.9, diameters 0.001, 11 and -4.
    const json root = {{"seriesUID", "X"},
                       {"implants",
                        {implant(4, 10), implant(2, 4), implant(10, 20), implant(4, 1e20), implant(4, 1e5),
                         implant(4, 3.9), implant(0.001, 10), implant(11, 10), implant(-4, 10)}},
                       {"nerveCanals", {canal(NerveCanal::maxPoints), canal(NerveCanal::maxPoints + 1), canal(3)}}};
    const auto decoded = decodeSeriesMeasurements(root.dump(), kNow);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->record.implants.size(), 3u);
    // The third kept implant is the 10 x 20 one, so the order of the file is preserved.
    EXPECT_DOUBLE_EQ(decoded->record.implants[2].length, 20.0);
    EXPECT_EQ(decoded->droppedImplants, 6);
    // The overlong canal is dropped whole, not cut to the limit, and the short one after it is
    // still read: 3 - 1 = 2.
    ASSERT_EQ(decoded->record.nerveCanals.size(), 2u);
    EXPECT_EQ(decoded->record.nerveCanals[0].pointsMM.size(), NerveCanal::maxPoints);
    EXPECT_EQ(decoded->droppedCanals, 1);
}

TEST(VolumeGeometryFingerprintTest, TolerantComparisonAndWarning)
{
    const auto grid = [](double spacing, long long cols = 512) {
        return VolumeGeometryFingerprint{cols, 512, 400, {spacing, spacing, spacing}};
    };
    // A difference of 0.0002 at 0.2 passes and 0.0003 does not. At 0.05 a step of 0.0001 passes,
    // although that is 0.2 % against the 0.15 % refused above, so the limit is not purely
    // relative.
    EXPECT_TRUE(VolumeGeometryFingerprint::matches(grid(0.2), grid(0.2002)));
    EXPECT_FALSE(VolumeGeometryFingerprint::matches(grid(0.2), grid(0.2003)));
    EXPECT_TRUE(VolumeGeometryFingerprint::matches(grid(0.05), grid(0.0501)));
    // Counts of columns, rows and slices get no such tolerance; one column less is another volume.
    EXPECT_FALSE(VolumeGeometryFingerprint::matches(grid(0.2), grid(0.2, 511)));
    // A spacing list of another length does not match, even though the values it has agree.
    EXPECT_FALSE(VolumeGeometryFingerprint::matches(grid(0.2), {512, 512, 400, {0.2, 0.2}}));

    // No stored geometry means nothing to compare and no message. A false last argument silences
    // it too, even when the sizes differ.
    EXPECT_FALSE(volumeMismatchMessage(std::nullopt, grid(0.2), true));
    EXPECT_FALSE(volumeMismatchMessage(grid(0.2), grid(0.2, 640), false));
    EXPECT_EQ(volumeMismatchMessage(grid(0.2), {640, 640, 400, {0.2, 0.2, 0.2}}, true),
              "Разметка этого исследования создавалась на объёме другого размера (было 512×512×400, сейчас "
              "640×640×400). Импланты, канал и измерения могли сместиться — проверьте их положение.");

    const MiniscrewVolumeGeometry a{grid(0.2), {{1, 0, 0}}, core::Vec3{1, 2, 3}, std::nullopt};
    MiniscrewVolumeGeometry b = a;
    b.grid = grid(0.2001);
    // The grid keeps its spacing tolerance inside the wider comparison, and a last position absent
    // on both sides counts as equal.
    EXPECT_TRUE(MiniscrewVolumeGeometry::matches(a, b));
    // A position present on one side only is a mismatch, not an unknown to be passed over.
    b.firstPosition.reset();
    EXPECT_FALSE(MiniscrewVolumeGeometry::matches(a, b));
    b = a;
    // Orientation gets no spacing-like tolerance: a change of 0.0000001 is already a mismatch.
    b.orientation[0].x = 0.9999999;
    EXPECT_FALSE(MiniscrewVolumeGeometry::matches(a, b));
}

// The flag and the value are set together, so a file without a position is told apart from one at
// (0, 0, 0).
dicom::DicomFilePtr fileWith(std::vector<core::Vec3> framePositions, std::optional<core::Vec3> imagePosition)
{
    dicom::DicomMetadata metadata;
    metadata.framePositions = std::move(framePositions);
    metadata.hasImagePositionPatient = imagePosition.has_value();
    metadata.imagePosition = imagePosition.value_or(core::Vec3{});
    return std::make_shared<const dicom::DicomFile>("f.dcm", metadata, core::ByteBuffer{}, std::nullopt, false, "");
}

TEST(MiniscrewVolumeGeometryTest, CurrentGeometryOfTheShownVolume)
{
    volume::Volume volume;
    volume.cols = 4;
    volume.rows = 5;
    volume.slices = 6;
    volume.voxelSpacing = {0.2, 0.3, 0.4};
    volume.voxelToLPS = volume::Mat3::fromColumns({0, 1, 0}, {1, 0, 0}, {0, 0, -1});
    const dicom::DicomSeries series("1.2", "", "CT", 1,
                                    {fileWith({{1, 1, 1}, {2, 2, 2}}, core::Vec3{9, 9, 9}),
                                     fileWith({}, core::Vec3{3, 4, 5})});
    const MiniscrewVolumeGeometry g = MiniscrewVolumeGeometry::current(volume, series);
    EXPECT_EQ(g.grid, (VolumeGeometryFingerprint{4, 5, 6, {0.2, 0.3, 0.4}}));
    // These are the columns of voxelToLPS, in order.
    EXPECT_EQ(g.orientation, (std::vector<core::Vec3>{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}));
    // The first file has both kinds of position, and its first frame wins over the image position
    // (9, 9, 9). The last file has no frames, so its image position is used.
    EXPECT_EQ(g.firstPosition, (core::Vec3{1, 1, 1}));
    EXPECT_EQ(g.lastPosition, (core::Vec3{3, 4, 5}));

    // Neither kind of position in the file leaves the field empty instead of giving a zero vector.
    const dicom::DicomSeries noPositions("1.2", "", "CT", 1, {fileWith({}, std::nullopt)});
    EXPECT_FALSE(MiniscrewVolumeGeometry::current(volume, noPositions).firstPosition);
    // A series without files has no first or last file to look at, and the position must come back
    // empty.
    const dicom::DicomSeries noFiles("1.2", "", "CT", 1);
    EXPECT_FALSE(MiniscrewVolumeGeometry::current(volume, noFiles).lastPosition);
}

} // namespace
} // namespace quor::planning
