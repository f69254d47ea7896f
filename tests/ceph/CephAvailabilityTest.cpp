// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephAvailability.h"

#include "CephFixtures.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

namespace quor::ceph {
namespace {

using L = CephLandmark;
const std::vector<L> kPaired{L::Or, L::Po, L::Ar, L::Rt, L::Go, L::Mt, L::Co};

// Going by the note texts, the first argument is the volume width, the next two are the sides of
// the field, and the last is the slab, with 0 for no slab.
TEST(CephAvailabilityTest, PairedAndFieldOfViewNotes)
{
    const auto whole90 = cephLandmarkAvailabilityNotes(90, 150, 150, 0);
    ASSERT_EQ(whole90.size(), 7u);
    for (const L landmark : kPaired)
        EXPECT_EQ(whole90.at(landmark), "нет в поле зрения КЛКТ шириной 90 мм");
    EXPECT_EQ(cephLandmarkAvailabilityNotes(89.5, 150, 150, 0).at(L::Go), "нет в поле зрения КЛКТ шириной 90 мм");
    // A slab at least as wide as the volume falls back to the width rule.
    EXPECT_EQ(cephLandmarkAvailabilityNotes(90, 150, 150, 120).at(L::Co), "нет в поле зрения КЛКТ шириной 90 мм");

    // 60.7 is cut down to 60, whereas the width 89.5 above is printed as 90.
    const auto slab = cephLandmarkAvailabilityNotes(160, 150, 150, 60.7);
    EXPECT_EQ(slab.at(L::Ar), "нет в центральном слое 60 мм — парные структуры видны в слое от 100 мм");
    // Both limits are inclusive: exactly 100 mm of slab, or a 100×110 field, gives no notes.
    EXPECT_TRUE(cephLandmarkAvailabilityNotes(160, 150, 150, 100).empty());
    EXPECT_TRUE(cephLandmarkAvailabilityNotes(100, 100, 110, 0).empty());

    // Both rules fire here. Seven paired landmarks plus S, N, Po and Or make eleven, but Po and Or
    // are in both sets and keep the field text, which leaves 9 entries.
    const auto field = cephLandmarkAvailabilityNotes(90, 95, 120, 0);
    const std::string fov = "нет в поле зрения КЛКТ 95×120 мм — для ТРГ нужно от 100×110 мм";
    for (const L landmark : {L::S, L::N, L::Po, L::Or})
        EXPECT_EQ(field.at(landmark), fov);
    EXPECT_EQ(field.at(L::Ar), "нет в поле зрения КЛКТ шириной 90 мм");
    EXPECT_EQ(field.size(), 9u);
    EXPECT_EQ(groupCephNotesByText(field),
              (std::vector<std::string>{"S, N, Or, Po — " + fov,
                                        "Ar, Rt, Go, Mt, Co — нет в поле зрения КЛКТ шириной 90 мм"}));
    // Ns comes out first although PogS is given first, and both print under their display names.
    EXPECT_EQ(groupCephNotesByText({{L::PogS, "x"}, {L::Ns, "x"}}), std::vector<std::string>{"N', Pog' — x"});
}

TEST(CephAvailabilityTest, MillimetreScale)
{
    CephSourceRecord imported{CephSourceKind::imported, "ID", "a.dcm", 10, 10, 0.1, std::nullopt, std::nullopt};
    EXPECT_FALSE(cephHasMillimetreScale(imported, nullptr));
    imported.pixelMMY = 0.12;
    EXPECT_TRUE(cephHasMillimetreScale(imported, nullptr));
    // A NaN fills the optional yet must not count as a pixel size.
    imported.pixelMMY = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(cephHasMillimetreScale(imported, nullptr));
    EXPECT_FALSE(cephHasMillimetreScale(std::nullopt, nullptr));
    volume::Volume volume;
    EXPECT_FALSE(cephHasMillimetreScale(CephSourceRecord::cbct(), nullptr));
    volume.hasReliablePixelSpacing = true;
    // Reliable pixel spacing alone is not enough; the slice geometry must be reliable too.
    EXPECT_FALSE(cephHasMillimetreScale(CephSourceRecord::cbct(), &volume));
    volume.hasReliableSliceGeometry = true;
    EXPECT_TRUE(cephHasMillimetreScale(CephSourceRecord::cbct(), &volume));
}

TEST(CephAvailabilityTest, ConstructedGonion)
{
    // Ar–Rt is the vertical x = 0.1 and Me–Mt the horizontal y = 0.5, so they cross at (0.1, 0.5).
    const CephPoints points{{L::Ar, {0.1, 0.1}}, {L::Rt, {0.1, 0.3}}, {L::Me, {0.6, 0.5}}, {L::Mt, {0.4, 0.5}}};
    const auto go = cephConstructedGonion(points);
    ASSERT_TRUE(go);
    EXPECT_NEAR(go->x, 0.1, 1e-12);
    EXPECT_NEAR(go->y, 0.5, 1e-12);
    CephPoints parallel = points;
    // Me–Mt now runs vertically too, so the two lines never meet.
    parallel[L::Mt] = {0.6, 0.7};
    EXPECT_FALSE(cephConstructedGonion(parallel));
    CephPoints collapsed = points;
    collapsed[L::Rt] = collapsed[L::Ar];
    EXPECT_FALSE(cephConstructedGonion(collapsed));
    collapsed.erase(L::Rt);
    EXPECT_FALSE(cephConstructedGonion(collapsed));
}

TEST(CephAvailabilityTest, GnathionBelowMenton)
{
    const CephImageScale scale{1000, 1000, 0.1, 0.1}; // 100 mm across
    const auto warnings = [&](double gnBelowMM, bool withFH, const CephImageScale& s) {
        CephPoints points = test::pointsFromMM({{L::Me, {50, 80}}, {L::Gn, {55, 80 + gnBelowMM}}}, scale);
        if (withFH) {
            // FH tilted 90°: "below" is then along +x towards Me.
            points[L::Po] = {0.2, 0.5};
            points[L::Or] = {0.2, 0.1};
        }
        return cephMarkupWarnings(points, s);
    };
    // 0.5 mm is tolerated and 0.6 mm is not; without FH, image y serves as "down".
    EXPECT_TRUE(warnings(0.5, false, scale).empty());
    EXPECT_EQ(warnings(0.6, false, scale),
              std::vector<std::string>{"Gn ниже Me на 0.6 мм — Me должна быть самой нижней точкой симфиза на "
                                       "наружном контуре. Проверьте Me."});
    // Without a pixel size there is no distance in millimetres to compare, so no warning is given.
    EXPECT_TRUE(warnings(0.6, false, {1, 1, 0, 0}).empty());
    // With FH along the image's y axis, Gn 5 mm further from Po than Me is "below".
    const auto tilted = warnings(0.0, true, scale);
    // Gn and Me share y = 80, but x is 55 against 50, hence 5.0 mm along the tilted axis.
    ASSERT_EQ(tilted.size(), 1u);
    EXPECT_NE(tilted[0].find("на 5.0 мм"), std::string::npos);
    EXPECT_TRUE(cephMarkupWarnings({{L::Gn, {0.5, 0.9}}}, scale).empty());
}

} // namespace
} // namespace quor::ceph
