// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephCatalogue.h"

#include "CephFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace quor::ceph {
namespace {

using L = CephLandmark;
using test::kFaceScale;
using test::plausibleFace;
using test::pointsFromMM;

// Expected angles come from std::atan2 in radians, while the catalogue reports degrees.
constexpr double kDeg = 180.0 / std::numbers::pi;
// Order matters: needs is compared as a vector, and row 102 is these ten followed by A and B.
const std::vector<L> kBase{L::RO, L::Cl, L::ANS, L::PNS, L::U6, L::L6, L::U1E, L::L1E, L::Go, L::Me};

/// The row with `id`, computed on `points` with 1 mm pixels on a 200 × 200 image.
CephMetric metric(const std::vector<CephMetric>& rows, std::string_view id)
{
    const auto found = std::ranges::find(rows, id, &CephMetric::id);
    EXPECT_NE(found, rows.end()) << id;
    // A missing id yields an empty metric rather than a dereferenced end iterator, so the table
    // test below stops at its ASSERT on value.
    return found == rows.end() ? CephMetric{} : *found;
}

/// Catalogue numbers (1-based) of the rows matching `test`.
std::set<int> rowNumbers(const std::vector<CephMetric>& rows, const std::function<bool(const CephMetric&)>& test)
{
    std::set<int> numbers;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (test(rows[i]))
            numbers.insert(static_cast<int>(i) + 1);
    return numbers;
}

TEST(CephCatalogueTest, BareCatalogueListsEveryLandmarkOfEveryRow)
{
    const auto& bare = bareCephCatalogue();
    // Checked with ASSERT because the indexing below relies on it.
    ASSERT_EQ(bare.size(), kCephCatalogueSize);
    const auto& definitions = cephRowDefinitions();
    std::set<std::string> ids;
    for (std::size_t i = 0; i < bare.size(); ++i) {
        EXPECT_FALSE(bare[i].value);
        EXPECT_FALSE(bare[i].blockedReason);
        // With no points given, a row needs its whole landmark list, in definition order.
        EXPECT_EQ(bare[i].needs, definitions[i].landmarks) << bare[i].id;
        ids.insert(bare[i].id);
    }
    // The set drops duplicates, so a full-sized set means that no two rows share an id.
    EXPECT_EQ(ids.size(), kCephCatalogueSize);
    EXPECT_EQ(bare[19].id, "Wits");
    // With no sex given there is no single norm, so the note shows both values.
    EXPECT_FALSE(bare[19].norm);
    EXPECT_EQ(bare[19].normNote, "Ж 0 · М −1");
    for (const int number : {24, 25, 26, 112, 113, 114, 115, 116}) {
        EXPECT_FALSE(bare[static_cast<std::size_t>(number - 1)].norm) << number;
        EXPECT_EQ(bare[static_cast<std::size_t>(number - 1)].sd, 0.0) << number;
    }
    std::vector<L> skAP = kBase;
    skAP.push_back(L::A);
    skAP.push_back(L::B);
    EXPECT_EQ(bare[101].needs, skAP);
    EXPECT_EQ(bare[15].id, "Σ Björk");
    EXPECT_EQ(bare[4].id, "U1-NA°");
    EXPECT_EQ(cephMetricGroups(bare).size(), 15u); // "Мягкие ткани" returns at row 60
    EXPECT_EQ(bare[59].group, "Мягкие ткани");
}

TEST(CephCatalogueTest, WitsNormFollowsTheSex)
{
    // No points are needed: norms are filled in even when no row can be computed.
    const auto male = computeCephMetrics({}, CephSex::male, {}, kFaceScale);
    const auto female = computeCephMetrics({}, CephSex::female, {}, kFaceScale);
    EXPECT_EQ(male[19].norm, -1.0);
    EXPECT_FALSE(male[19].normNote);
    EXPECT_EQ(female[19].norm, 0.0);
    // Row 1 does not depend on the sex, so the whole metric must be equal.
    EXPECT_EQ(male[0], female[0]);
}

TEST(CephCatalogueTest, RowsMatchHandComputedValues)
{
    // 1 mm pixels on 200 × 200 let the table give positions directly in millimetres; pointsFromMM
    // turns them into fractions of the image.
    const CephImageScale scale{200, 200, 1, 1};
    struct Case {
        // An id may occur twice to test the sign: for N-A-Pog, moving A from x = 10 to −10 turns
        // about 22.6° into −22.6°.
        const char* id;
        std::initializer_list<std::pair<L, Vec2>> mm;
        double expected;
    };
    // SNA: from N, S lies along −x and A along +y, which gives 90°. B at (50, 50) gives 45°, so
    // ANB is 90 − 45 = 45. For Wits the tooth midpoints lie at y = 81, the occlusal line is
    // horizontal, and A at x = 100 projects 10 mm ahead of B at x = 90. For PFH/AFH the tangents
    // cross at (0, 100), so both heights are 100 mm and the ratio is 100 %. In the last two, N
    // lies 40 mm from the centre (50, 50) and ANS 50 mm.
    const Case cases[] = {
        {"SNA", {{L::S, {0, 0}}, {L::N, {100, 0}}, {L::A, {100, 50}}}, 90.0},
        {"ANB", {{L::S, {0, 0}}, {L::N, {100, 0}}, {L::A, {100, 50}}, {L::B, {50, 50}}}, 45.0},
        {"S-N", {{L::S, {10, 20}}, {L::N, {80, 20}}}, 70.0},
        {"FMA", {{L::Po, {0, 0}}, {L::Or, {80, 0}}, {L::Mt, {60, 100}}, {L::Me, {100, 120}}}, std::atan2(20, 40) * kDeg},
        // Proclined: the edge lies on the far side of N–A from S.
        {"U1-NA°",
         {{L::N, {100, 0}}, {L::A, {100, 60}}, {L::S, {0, 0}}, {L::U1E, {110, 80}}, {L::U1A, {100, 100}}},
         std::atan2(10, 20) * kDeg},
        {"U1-NA°",
         {{L::N, {100, 0}}, {L::A, {100, 60}}, {L::S, {0, 0}}, {L::U1E, {95, 80}}, {L::U1A, {100, 100}}},
         -std::atan2(5, 20) * kDeg},
        // The upper lip behind the E-line, on Sn's side: negative.
        {"Ls-E", {{L::Prn, {100, 0}}, {L::PogS, {100, 100}}, {L::Sn, {90, 50}}, {L::Ls, {95, 50}}}, -5.0},
        {"Wits",
         {{L::A, {100, 50}}, {L::B, {90, 60}}, {L::U6, {50, 80}}, {L::L6, {50, 82}}, {L::U4, {70, 80}}, {L::L4, {70, 82}}},
         10.0},
        {"PFH/AFH",
         {{L::S, {0, 0}}, {L::Ar, {0, 50}}, {L::Rt, {0, 80}}, {L::Me, {100, 100}}, {L::Mt, {50, 100}}, {L::N, {100, 0}}},
         100.0},
        {"CF-Po", {{L::Po, {0, 0}}, {L::Or, {100, 0}}, {L::Pt, {40, -10}}}, 40.0},
        {"N-A-Pog", {{L::N, {0, 0}}, {L::A, {10, 50}}, {L::Pog, {0, 100}}, {L::S, {-100, 0}}}, 2 * std::atan2(10, 50) * kDeg},
        {"N-A-Pog", {{L::N, {0, 0}}, {L::A, {-10, 50}}, {L::Pog, {0, 100}}, {L::S, {-100, 0}}}, -2 * std::atan2(10, 50) * kDeg},
        {"O-N",
         {{L::RO, {0, 0}}, {L::Cl, {100, 100}}, {L::ANS, {50, 0}}, {L::PNS, {50, 100}}, {L::U6, {0, 50}}, {L::L6, {0, 50}},
          {L::U1E, {100, 50}}, {L::L1E, {100, 50}}, {L::Go, {0, 100}}, {L::Me, {100, 0}}, {L::N, {50, 10}}},
         40.0},
        {"Mx pos",
         {{L::RO, {0, 0}}, {L::Cl, {100, 100}}, {L::ANS, {50, 0}}, {L::PNS, {50, 100}}, {L::U6, {0, 50}}, {L::L6, {0, 50}},
          {L::U1E, {100, 50}}, {L::L1E, {100, 50}}, {L::Go, {0, 100}}, {L::Me, {100, 0}}, {L::N, {50, 10}}},
         10.0},
    };
    for (const Case& c : cases) {
        const auto rows = computeCephMetrics(pointsFromMM(c.mm, scale), std::nullopt, {}, scale);
        const CephMetric m = metric(rows, c.id);
        // ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(m.value) << c.id;
        EXPECT_NEAR(*m.value, c.expected, 1e-9) << c.id;
    }
    // Pixel size (0.1, 0.2) on 1000 × 500: the point (0.5, 0.5) lies at (50, 50) mm.
    const CephPoints points{{L::S, {0, 0}}, {L::N, {0.5, 0.5}}};
    // Swapping the two pixel sizes would give (100, 25) mm and a length of about 103 instead of
    // 70.7.
    EXPECT_NEAR(*metric(computeCephMetrics(points, std::nullopt, {}, {1000, 500, 0.1, 0.2}), "S-N").value,
                std::hypot(50, 50), 1e-9);
}

TEST(CephCatalogueTest, EveryRowOfAFullTracingHasAValueReadFromItsOwnLandmarks)
{
    const CephPoints face = plausibleFace();
    const auto rows = computeCephMetrics(face, CephSex::female, {}, kFaceScale);
    const auto& definitions = cephRowDefinitions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(rows[i].value) << rows[i].id;
        EXPECT_TRUE(std::isfinite(*rows[i].value)) << rows[i].id;
        // A formula that read a landmark outside its list would change here.
        CephPoints own;
        // at() throws if the fixture lacks a listed landmark, instead of inserting a default
        // point.
        for (const L landmark : definitions[i].landmarks)
            own[landmark] = face.at(landmark);
        // Exact equality works because the same formula runs on the same coordinates. The mirrored
        // rows below need a tolerance, as 1.0 - p.x rounds.
        EXPECT_EQ(evaluateCephRow(definitions[i], own, {}, kFaceScale).value, rows[i].value) << rows[i].id;
    }
    // Mirroring the picture changes no value: every sign comes from the anatomy.
    CephPoints mirrored;
    for (const auto& [landmark, p] : face)
        mirrored[landmark] = {1.0 - p.x, p.y};
    const auto mirroredRows = computeCephMetrics(mirrored, CephSex::female, {}, kFaceScale);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(*mirroredRows[i].value, *rows[i].value, 1e-9) << rows[i].id;
}

TEST(CephCatalogueTest, NotesBlockBeforeMissingPointsAreCounted)
{
    CephPoints face = plausibleFace();
    const CephNotes fov{{L::Po, "нет Po"}, {L::Or, "нет Or"}};
    const auto rows = computeCephMetrics(face, std::nullopt, fov, kFaceScale);
    // The reason is the landmark name plus its note. Both Po and Or are noted, but only the first
    // in the row's list is reported.
    EXPECT_EQ(rows[9].blockedReason, "Po нет Po");  // FMA: Po, Or, Mt, Me
    EXPECT_EQ(rows[61].blockedReason, "Po нет Po"); // AB-NPog: A, B, N, Pog, Po, Or
    EXPECT_TRUE(rows[100].value);                   // N-A-Pog uses neither
    EXPECT_FALSE(rows[9].value);

    // Blocking wins over a missing point and names the first in the row's own order.
    face.erase(L::A);
    const auto blocked = computeCephMetrics(face, std::nullopt, {{L::N, "за полем"}, {L::S, "за полем S"}}, kFaceScale);
    EXPECT_EQ(blocked[0].blockedReason, "S за полем S");
    // A blocked row does not also ask for points, though A is missing here.
    EXPECT_TRUE(blocked[0].needs.empty());
    EXPECT_EQ(blocked[73].blockedReason, "N за полем"); // Ba-N-A lists N before A

    // Go is present in the face, so the note alone blocks these rows.
    const auto withoutGo = computeCephMetrics(plausibleFace(), std::nullopt, {{L::Go, "слой"}}, kFaceScale);
    for (const int number : {102, 104, 106, 107, 108, 110, 112, 113, 114, 115, 116})
        EXPECT_EQ(withoutGo[static_cast<std::size_t>(number - 1)].blockedReason, "Go слой") << number;
}

TEST(CephCatalogueTest, MissingOrbitaleIsListedByEveryRowThatUsesIt)
{
    CephPoints face = plausibleFace();
    face.erase(L::Or);
    const auto rows = computeCephMetrics(face, std::nullopt, {}, kFaceScale);
    const auto needsOr = rowNumbers(rows, [](const CephMetric& m) {
        return std::ranges::find(m.needs, L::Or) != m.needs.end();
    });
    EXPECT_EQ(needsOr, (std::set<int>{10, 12, 35, 36, 41, 42, 44, 46, 62, 65, 67, 69, 70, 75, 76, 87, 91, 94, 103, 106,
                                      111}));
    const auto valued = rowNumbers(rows, [](const CephMetric& m) { return m.value.has_value(); });
    // Only Or is missing, so each row should either list it or have a value; a row that failed for
    // another reason would lower the count.
    EXPECT_EQ(valued.size(), kCephCatalogueSize - needsOr.size());
}

TEST(CephCatalogueTest, DegenerateGeometryLeavesRowsWithoutValue)
{
    // Ramus and mandibular tangents parallel: every row on the constructed gonion.
    CephPoints parallel = plausibleFace();
    // Rt and Mt are placed at the same offset from Ar and Me, so both tangents share one direction
    // and never cross.
    const Vec2 ar = parallel[L::Ar];
    parallel[L::Rt] = ar + Vec2{0.01, 0.02};
    parallel[L::Mt] = parallel[L::Me] + Vec2{0.01, 0.02};
    const auto rows = computeCephMetrics(parallel, std::nullopt, {}, kFaceScale);
    EXPECT_EQ(rowNumbers(rows, [](const CephMetric& m) { return !m.value; }),
              (std::set<int>{14, 15, 16, 76, 93, 95, 96, 97, 98}));
    // All points exist, so needs stays empty: marking more points would not help when the lines
    // have no crossing.
    for (const int number : {14, 76, 98})
        EXPECT_TRUE(rows[static_cast<std::size_t>(number - 1)].needs.empty());

    // Porion on orbitale: FH has no direction, so neither the FH constructions nor
    // the angles against it have a value (no 0 held against a norm).
    CephPoints flat = plausibleFace();
    flat[L::Or] = flat[L::Po];
    const auto fhRows = computeCephMetrics(flat, std::nullopt, {}, kFaceScale);
    // These are the rows that list Or in the test above, except 62, which is not checked here.
    for (const int number : {10, 12, 35, 36, 41, 42, 44, 46, 65, 67, 69, 70, 75, 76, 87, 91, 94, 103, 106, 111})
        EXPECT_FALSE(fhRows[static_cast<std::size_t>(number - 1)].value) << number;

    // A on B: ANB is a real 0, the A–B direction has none.
    CephPoints sameSpot = plausibleFace();
    sameSpot[L::A] = sameSpot[L::B];
    const auto abRows = computeCephMetrics(sameSpot, std::nullopt, {}, kFaceScale);
    // SNA and SNB are equal when A and B coincide, so their difference is 0. Row 40 needs a
    // direction, which two equal points do not give.
    EXPECT_NEAR(*abRows[2].value, 0.0, 1e-12);
    EXPECT_FALSE(abRows[39].value);

    // No scale: nothing measured, everything else as usual.
    const auto unscaled = computeCephMetrics(plausibleFace(), std::nullopt, {}, {1, 1, 0, 0});
    // A pixel size of 0 means no scale, and then angles are withheld as well as lengths.
    EXPECT_TRUE(std::ranges::none_of(unscaled, [](const CephMetric& m) { return m.value.has_value(); }));
    EXPECT_TRUE(std::ranges::all_of(unscaled, [](const CephMetric& m) { return m.needs.empty(); }));
    // The norm is still filled in without a scale.
    EXPECT_EQ(unscaled[0].norm, 82.0);
}

} // namespace
} // namespace quor::ceph
