// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/MiniscrewAxisGuide.h"
#include "planning/MiniscrewProfile.h"
#include "planning/OrthodonticMiniscrew.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <numbers>

namespace quor::planning {
namespace {

using nlohmann::json;

// Checks the orthodontic miniscrew as a planned object and as a shape: tip, handle drags and
// aiming, the volume check, the stored form, the thread profile and the axis guide line. A screw
// is an entry point, a direction and a size, and the tip is derived as entry plus direction times
// length. Directions are therefore not normalised on reading, and a separate check decides whether
// a stored screw is acceptable. The shared builder makes a 1.6 by 8 mm screw along +z unless told
// otherwise, and the expected numbers build on that.
OrthodonticMiniscrew screwAt(core::Vec3 entry, core::Vec3 direction = {0, 0, 1}, double length = 8)
{
    OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    screw.entryMM = entry;
    screw.direction = direction;
    screw.size = {1.6, length};
    return screw;
}

TEST(OrthodonticMiniscrewTest, TipAndImplantValue)
{
    const OrthodonticMiniscrew screw = screwAt({10, 10, 10});
    EXPECT_EQ(screw.tip(), (core::Vec3{10, 10, 18}));
    const DentalImplant implant = screw.asImplant();
    EXPECT_EQ(implant.id, screw.id);
    // The implant is described by its middle, 10 + 8 / 2 = 14, and its axis runs from tip to
    // entry, opposite to the screw's direction.
    EXPECT_EQ(implant.centerMM, (core::Vec3{10, 10, 14}));
    EXPECT_EQ(implant.axisDirection, (core::Vec3{0, 0, -1}));
    EXPECT_EQ(implant.diameter, 1.6);
    EXPECT_EQ(implant.length, 8);
    EXPECT_EQ(implant.safetyState, ImplantSafetyState::unchecked());
    EXPECT_TRUE(implant.isMiniscrew);
}

TEST(OrthodonticMiniscrewTest, HandleMovesAndAim)
{
    const core::Vec3 volume{100, 100, 100};
    const OrthodonticMiniscrew screw = screwAt({10, 10, 10});
    EXPECT_EQ(screw.moved(MiniscrewHandle::tip, {0, 0, 0}, volume), screw);
    // The moved entry would be (-40, 10, 105); each coordinate is clamped to the volume on its
    // own, giving (0, 10, 100).
    EXPECT_EQ(screw.moved(MiniscrewHandle::entry, {-50, 0, 95}, volume).entryMM, (core::Vec3{0, 10, 100}));
    EXPECT_EQ(screw.moved(MiniscrewHandle::tip, {0, 0, -8}, volume), screw); // tip onto the entry
    // The tip goes from (10, 10, 18) to (18, 10, 10), so the offset from the entry is (8, 0, 0),
    // which normalises to +x.
    const OrthodonticMiniscrew tilted = screw.moved(MiniscrewHandle::tip, {8, 0, -8}, volume);
    EXPECT_EQ(tilted.direction, (core::Vec3{1, 0, 0}));
    EXPECT_EQ(tilted.entryMM, screw.entryMM);

    // A length of 45 is above the limit of 40, so dragging the tip leaves the screw as it was,
    // while the entry can still be moved.
    OrthodonticMiniscrew tooLong = screwAt({10, 10, 10}, {0, 0, 1}, 45);
    EXPECT_EQ(tooLong.moved(MiniscrewHandle::tip, {1, 0, 0}, volume), tooLong);
    EXPECT_EQ(tooLong.moved(MiniscrewHandle::entry, {1, 0, 0}, volume).entryMM.x, 11);

    OrthodonticMiniscrew aimed = screwAt({0, 0, 0}, {0, 0.6, 0.8});
    aimed.aim({0, 0, 5}, {0, 0, 1}); // on the normal through the entry: no change
    EXPECT_EQ(aimed.direction, (core::Vec3{0, 0.6, 0.8}));
    // The target's height of 7 along the normal is ignored. The in-plane offset (3, 0, 0) gives
    // the heading, and the old in-plane length 0.6 and normal part 0.8 are carried over.
    aimed.aim({3, 0, 7}, {0, 0, 1}); // in-plane part turns to +x, tilt kept
    EXPECT_NEAR(aimed.direction.x, 0.6, 1e-12);
    EXPECT_NEAR(aimed.direction.y, 0.0, 1e-12);
    EXPECT_NEAR(aimed.direction.z, 0.8, 1e-12);
}

TEST(OrthodonticMiniscrewTest, ModelOutsideTheVolume)
{
    const core::Vec3 volume{50, 50, 50};
    EXPECT_FALSE(screwAt({25, 25, 20}).extendsBeyondVolume(volume));
    // The neck and head stand out of the bone beyond the entry.
    EXPECT_TRUE(screwAt({25, 25, 0}).extendsBeyondVolume(volume));
    EXPECT_TRUE(screwAt({25, 25, 1}).extendsBeyondVolume(volume)); // head reaches 1 + 0.8 + 0.88 out
    // The head ends 1.68 mm behind the entry, at z = 0.32, so it just fits.
    EXPECT_FALSE(screwAt({25, 25, 2}).extendsBeyondVolume(volume));
    EXPECT_TRUE(screwAt({25, 25, 45}).extendsBeyondVolume(volume)); // tip at 53
    EXPECT_TRUE(screwAt({0.5, 25, 20}).extendsBeyondVolume(volume)); // head radius 1.32
}

TEST(OrthodonticMiniscrewTest, StoredFormIsTakenAsItStands)
{
    // The direction has length 2 on purpose: reading must keep it, not normalise it, which puts
    // the tip at 3 + 2 * 8 = 19.
    OrthodonticMiniscrew screw = screwAt({1.5, 2, 3}, {0, 0, 2});
    const auto encoded = miniscrewToJson(screw);
    ASSERT_TRUE(encoded);
    // The exact text can be compared because the JSON library sorts object keys by name.
    EXPECT_EQ(encoded->dump(), R"({"direction":[0.0,0.0,2.0],"entryMM":[1.5,2.0,3.0],"id":")" +
                                   screw.id.toString() + R"(","size":{"diameter":1.6,"length":8.0}})");
    const auto read = miniscrewFromJson(*encoded);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, screw);
    EXPECT_EQ(read->tip(), (core::Vec3{1.5, 2, 19})); // two lengths away

    // Each variant spoils one field of a document that reads correctly. There are no defaults
    // here: a short vector, a missing size or a number given as text rejects the whole screw.
    json shortEntry = *encoded;
    shortEntry["entryMM"] = {1, 2};
    json noSize = *encoded;
    noSize.erase("size");
    json textLength = *encoded;
    textLength["size"]["length"] = "8";
    for (const json& bad : {shortEntry, noSize, textLength})
        EXPECT_FALSE(miniscrewFromJson(bad)) << bad;

    // A direction of length 2 still counts as usable, whereas a zero direction or a length above
    // 40 does not.
    EXPECT_TRUE(screw.isUsable());
    EXPECT_FALSE(screwAt({0, 0, 0}, {0, 0, 0}).isUsable());
    EXPECT_FALSE(screwAt({0, 0, 0}, {0, 0, 1}, 40.5).isUsable());
}

TEST(MiniscrewProfileTest, PartsPitchAndRings)
{
    // Positions run along the axis from the body's middle, with the tip at -5 and the entry at 5.
    // Neck and head follow beyond the entry, scaled by the core radius: here 1 and 1.1 high.
    const auto parts = MiniscrewProfile::parts(2, 10);
    EXPECT_EQ(parts[0], (MiniscrewProfile::Part{-5, 5, 1, 1.5}));
    EXPECT_EQ(parts[1], (MiniscrewProfile::Part{5, 6, 0.8, 0}));
    EXPECT_EQ(parts[2].lower, 6);
    EXPECT_NEAR(parts[2].upper, 7.1, 1e-12);
    EXPECT_NEAR(parts[2].radius, 1.65, 1e-12);
    // On a body only 2 long the apex is 1 high, half the length, instead of the 1.5 seen above.
    EXPECT_EQ(MiniscrewProfile::parts(2, 2)[0].apexHeight, 1);

    // Pitch is 0.9 times the radius, held between 0.35 and 1.1: 0.18 is raised, 0.72 stands and
    // 1.8 is cut.
    EXPECT_EQ(MiniscrewProfile::threadPitch(0.2), 0.35);
    EXPECT_NEAR(MiniscrewProfile::threadPitch(0.8), 0.72, 1e-15);
    EXPECT_EQ(MiniscrewProfile::threadPitch(2), 1.1);
    // A length of 8 at pitch 0.72 is about 11.1 turns, so 267 rings are about 24 per turn. The
    // other two calls hit the lower limit of 16 and the upper limit of 1024.
    EXPECT_EQ(MiniscrewProfile::ringCount(-4, 4, 0.8), 267);
    EXPECT_EQ(MiniscrewProfile::ringCount(0, 0.1, 0.8), 16);
    EXPECT_EQ(MiniscrewProfile::ringCount(0, 1000, 0.8), 1024);
}

TEST(MiniscrewProfileTest, ThreadRadius)
{
    const double r = 0.8;
    const double pitch = MiniscrewProfile::threadPitch(r);
    const auto radius = [&](double s, double theta) { return MiniscrewProfile::threadRadius(s, theta, -4, 4, r, 1.2); };
    EXPECT_EQ(radius(-4, 0), 0.0);
    EXPECT_EQ(radius(-9, 0), 0.0); // below the part counts as its lower end
    // Phase 0.35 away from both ends: the groove bottom, 0.68 of the core.
    const double g = 4 * pitch + 0.35 * pitch;
    EXPECT_NEAR(radius(-4 + g, 0), 0.68 * r, 1e-12);
    EXPECT_NEAR(radius(-4 + g - 0.35 * pitch, 0), r, 1e-12); // crest at phase 0
    // The same phase a quarter turn later along the helix.
    EXPECT_NEAR(radius(-4 + g + pitch / 4, std::numbers::pi / 2), 0.68 * r, 1e-12);
    EXPECT_EQ(radius(4, 1.0), r);                       // full core at the upper end
    const double runOut = radius(4 - pitch / 4, 0);     // groove shallower near the end
    // Only a bound is checked here: the groove may not cut deeper than 0.68 * 0.8 = 0.544.
    EXPECT_GE(runOut, 0.68 * r);
}

TEST(MiniscrewAxisGuideTest, ClippingToASlab)
{
    const MiniscrewAxisGuide guide = MiniscrewAxisGuide::forScrew(screwAt({0, 0, 0}, {1, 0, 0}));
    // The guide reaches 20 past the screw at both ends: depth 0 is the entry, and the tip at 8
    // gives 28.
    EXPECT_EQ(guide.lowerDepth, -20);
    EXPECT_EQ(guide.upperDepth, 28);
    EXPECT_EQ(guide.point(2), (core::Vec3{2, 0, 0}));

    EXPECT_EQ(guide.clippedToSlab({5, 0, 0}, {0, 0, 1}, 0), guide); // axis in the plane
    // Thickness 1 reaches 0.5 to either side of the plane, short of the axis 1 away.
    EXPECT_FALSE(guide.clippedToSlab({0, 0, 1}, {0, 0, 1}, 1));     // parallel, 1 mm away
    const auto crossing = guide.clippedToSlab({3, 0, 0}, {1, 0, 0}, 2);
    ASSERT_TRUE(crossing);
    // Thickness 2 around x = 3 covers depths 2 to 4. The extra 1e-9 on each side keeps a slab of
    // zero thickness from clipping to nothing.
    EXPECT_NEAR(crossing->lowerDepth, 2 - 1e-9, 1e-12);
    EXPECT_NEAR(crossing->upperDepth, 4 + 1e-9, 1e-12);
    // A thickness that is not a number counts as 0: the slab at the guide's start keeps a sliver.
    const auto atStart = guide.clippedToSlab({-20, 0, 0}, {1, 0, 0}, std::nan(""));
    ASSERT_TRUE(atStart);
    EXPECT_EQ(atStart->lowerDepth, -20);
    EXPECT_NEAR(atStart->upperDepth, -20 + 1e-9, 1e-12);
    // The slab ends at -20.5, before the guide begins at -20, so nothing remains.
    EXPECT_FALSE(guide.clippedToSlab({-21, 0, 0}, {1, 0, 0}, 1)); // before the guide's start
}

TEST(OrthodonticMiniscrewTest, OnlyScrewsOfUnitDirectionAndValidSizeAreShownAgain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        core::Vec3 entry;
        core::Vec3 direction;
        OrthodonticMiniscrew::Size size;
        bool valid;
    };
    // Each row probes one limit. The direction's length may be off by 5e-7 but not by 2e-6, a far
    // stricter rule than for a usable screw, and the maximum size of 10 by 40 is itself allowed.
    const Case cases[] = {
        {"unit", {1, 2, 3}, {0, 0, 1}, {1.6, 8}, true},
        {"length 1.0000005", {1, 2, 3}, {0, 0, 1.0000005}, {1.6, 8}, true},
        {"length 1.000002", {1, 2, 3}, {0, 0, 1.000002}, {1.6, 8}, false},
        {"largest size", {1, 2, 3}, {0, 1, 0}, {10, 40}, true},
        {"diameter 10.01", {1, 2, 3}, {0, 1, 0}, {10.01, 8}, false},
        {"entry not a number", {nan, 2, 3}, {0, 1, 0}, {1.6, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrthodonticMiniscrew screw = screwAt(c.entry, c.direction);
        // The size is replaced after building because the builder always sets the diameter to 1.6.
        screw.size = c.size;
        EXPECT_EQ(screw.isValidStored(), c.valid);
    }
}

} // namespace
} // namespace quor::planning
