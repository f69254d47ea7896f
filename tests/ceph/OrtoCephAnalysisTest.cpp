// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephAnalysis.h"

#include "ceph/CephCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::ceph {
namespace {

using L = CephLandmark;

// Checks how a method or a user template becomes an analysis: an ordered list of landmarks, and a
// selection of metrics with their own groups and norms. Most tests pass a metric list into
// metrics() and compare the result with the catalogue or with literal values; this helper picks
// one metric out of such a list by id. Later tests cover the choice of the next landmark,
// shortened titles and the text shown after automatic placement. Inputs are built inside each
// test, so nothing carries over between them.
const CephMetric& byID(const std::vector<CephMetric>& metrics, std::string_view id)
{
    const auto found = std::ranges::find(metrics, id, &CephMetric::id);
    EXPECT_NE(found, metrics.end()) << id;
    return *found;
}

TEST(OrtoCephAnalysisTest, LandmarkListsFollowTheCatalogue)
{
    // Vectors compare element by element, so these tables pin the order of the landmarks as well
    // as their membership. Sequential placement depends on that order.
    const std::vector<std::pair<OrtoCephMethod, std::vector<L>>> expected{
        {OrtoCephMethod::base, {L::S,   L::N,   L::Or,  L::Po,  L::Cd,  L::Ar, L::Go, L::Me, L::Gn,
                                L::Pog, L::B,   L::A,   L::ANS, L::PNS, L::U1E, L::U1A, L::L1E, L::L1A,
                                L::U6,  L::L6,  L::Ns,  L::Prn, L::Sn,  L::Ls, L::Li, L::PogS}},
        {OrtoCephMethod::kim, {L::N, L::Or, L::Po, L::Go, L::Me, L::Pog, L::B, L::A, L::ANS, L::PNS, L::U1E, L::U1A,
                               L::L1E, L::L1A, L::Sl, L::Sn, L::Li, L::PogS}},
        {OrtoCephMethod::ricketts, {L::S,  L::N,  L::Or, L::Po,  L::Ba,  L::Pt,  L::DC,  L::Ar,  L::Rt, L::Mt,
                                    L::Me, L::Gn, L::Pog, L::Pm, L::A,   L::ANS, L::PNS, L::Xi,  L::Ad, L::U1E,
                                    L::U1A, L::L1E, L::L1A, L::U4, L::L4, L::U6, L::L6, L::U6D, L::L6D}},
        {OrtoCephMethod::slavicek, {L::S, L::N, L::Or, L::Po, L::Ba, L::Pt, L::DC, L::Ar, L::Rt, L::Go, L::Mt, L::Me,
                                    L::Gn, L::Pog, L::Pm, L::D, L::B, L::A, L::Xi, L::U4, L::L4, L::U6, L::L6}},
        {OrtoCephMethod::sassouni, {L::Sp, L::Cl, L::N,  L::SOr, L::RO, L::Cr,  L::Te,  L::Or,  L::Po,
                                    L::Ar, L::Go, L::Me, L::Pog, L::B,  L::A,   L::ANS, L::PNS, L::U1E,
                                    L::U1A, L::L1E, L::L1A, L::U6, L::L6, L::Sn, L::Ls}},
        {OrtoCephMethod::steiner, {L::S, L::N, L::Go, L::Gn, L::B, L::A, L::U1E, L::U1V, L::U1A, L::L1E, L::L1V,
                                   L::L1A}},
        {OrtoCephMethod::tweed, {L::Or, L::Po, L::Mt, L::Me, L::L1E, L::L1A}},
        {OrtoCephMethod::bjork, {L::S, L::N, L::Ar, L::Rt, L::Mt, L::Me}},
        {OrtoCephMethod::wits, {L::B, L::A, L::U4, L::L4, L::U6, L::L6}},
        {OrtoCephMethod::softTissue, {L::Prn, L::Cm, L::Sn, L::Ls, L::Li, L::PogS}},
        {OrtoCephMethod::card, {L::S, L::N, L::Go, L::Mt, L::Me, L::Gn, L::A, L::ANS, L::PNS, L::Co, L::U1E, L::L1E,
                                L::U6, L::L6}},
    };
    // A method added to the list without an entry here fails at this line instead of going
    // untested.
    ASSERT_EQ(expected.size(), allOrtoCephMethods().size());
    for (const auto& [method, landmarks] : expected) {
        EXPECT_EQ(OrtoCephAnalysis(method).landmarks(), landmarks) << methodRawValue(method);
        // Every id of every table names a catalogue row.
        for (const std::string& id : methodMetricIDs(method))
            EXPECT_TRUE(catalogueByID().contains(id)) << id;
        // Slavicek also shows the Wits metric but brings a fixed norm for it, so the patient's sex
        // matters for the wits method alone.
        EXPECT_EQ(OrtoCephAnalysis(method).needsSex(), method == OrtoCephMethod::wits) << methodRawValue(method);
    }
    EXPECT_EQ(methodRows(OrtoCephMethod::base)->size(), 33u);
    EXPECT_EQ(methodRows(OrtoCephMethod::ricketts)->size(), 31u);
    EXPECT_EQ(methodRows(OrtoCephMethod::slavicek)->size(), 28u);
    // The card method has no row table, yet its metrics call below still returns groups.
    EXPECT_FALSE(methodRows(OrtoCephMethod::card));
}

TEST(OrtoCephAnalysisTest, MethodRowsReplaceGroupsAndNorms)
{
    const auto& computed = bareCephCatalogue();
    const auto base = OrtoCephAnalysis(OrtoCephMethod::base).metrics(computed);
    ASSERT_EQ(base.size(), 33u);
    EXPECT_EQ(base.front().id, "SNA");
    EXPECT_EQ(base.front().group, "Сагиттальные");
    // This row brings its own norm and deviation, which replace the metric's. FH-NA further down
    // has only its group replaced and keeps the catalogue norm and note.
    EXPECT_EQ(base.front().norm, 82.0);
    EXPECT_EQ(base.front().sd, 3.5);
    EXPECT_FALSE(base.front().normNote);
    const CephMetric& fhna = byID(base, "FH-NA");
    const CephMetric& catalogueFHNA = catalogueByID().at("FH-NA");
    EXPECT_EQ(fhna.group, "Сагиттальные");
    EXPECT_EQ(fhna.norm, catalogueFHNA.norm);
    EXPECT_EQ(fhna.normNote, catalogueFHNA.normNote);

    // A computed value survives the norm replacement.
    std::vector<CephMetric> measured = computed;
    // Only the value of this copy is changed. Replacing the norm must leave the measured 85.0 in
    // place.
    std::ranges::find(measured, std::string("SNA"), &CephMetric::id)->value = 85.0;
    EXPECT_EQ(OrtoCephAnalysis(OrtoCephMethod::base).metrics(measured).front().value, 85.0);

    const auto wits = OrtoCephAnalysis(OrtoCephMethod::wits).metrics(computed);
    ASSERT_EQ(wits.size(), 1u);
    // The wits method changes nothing: group, norm and note all stay as in the catalogue.
    EXPECT_EQ(wits.front(), catalogueByID().at("Wits"));

    const auto slavicek = OrtoCephAnalysis(OrtoCephMethod::slavicek).metrics(computed);
    const CephMetric& slavicekWits = byID(slavicek, "Wits");
    EXPECT_EQ(slavicekWits.group, "Славичек");
    // The same metric that wits passes through unchanged gets a fixed norm of 0 ± 2 here, which
    // shows that norms belong to the method and not to the metric.
    EXPECT_EQ(slavicekWits.norm, 0.0);
    EXPECT_EQ(slavicekWits.sd, 2.0);

    EXPECT_EQ(cephMetricGroups(OrtoCephAnalysis(OrtoCephMethod::card).metrics(computed)),
              (std::vector<std::string>{"Вертикаль", "Линейные"}));
    EXPECT_EQ(cephMetricGroups(OrtoCephAnalysis(OrtoCephMethod::sassouni).metrics(computed)),
              (std::vector<std::string>{"Sassouni", "Дуги Sassouni (радиусы от O)"}));
    // A list without a row skips it.
    EXPECT_TRUE(OrtoCephAnalysis(OrtoCephMethod::base).metrics({}).empty());
}

TEST(OrtoCephAnalysisTest, NextLandmarkFollowsThePlacementMode)
{
    // The wits order is B, A, U4, L4, U6, L6, and the steps below walk through it.
    const OrtoCephAnalysis wits(OrtoCephMethod::wits);
    CephPoints placed;
    // In pickEach mode nothing is proposed, even though all six landmarks are still missing.
    EXPECT_FALSE(wits.nextLandmark(placed, {}, OrtoCephPlacementMode::pickEach));
    EXPECT_EQ(wits.nextLandmark(placed, {}, OrtoCephPlacementMode::sequential), L::B);
    placed[L::B] = {0.5, 0.5};
    // B is placed and A is marked unavailable, so both are passed over and U4 comes next.
    EXPECT_EQ(wits.nextLandmark(placed, {L::A}, OrtoCephPlacementMode::sequential), L::U4);
    EXPECT_EQ(wits.missingLandmarks(placed, {L::A}), (std::vector<L>{L::U4, L::L4, L::U6, L::L6}));
    // Placed or unavailable everywhere: none, never starting over.
    for (const L l : {L::U4, L::L4, L::U6})
        placed[l] = {0.1, 0.1};
    // B, U4, L4 and U6 are placed, A and L6 unavailable, so all six are accounted for.
    EXPECT_FALSE(wits.nextLandmark(placed, {L::A, L::L6}, OrtoCephPlacementMode::sequential));
    // Membership does not depend on placement: U6 is already placed and still belongs to the
    // analysis.
    EXPECT_TRUE(wits.includes(L::U6));
    EXPECT_TRUE(wits.excludes(L::S));
}

// The id is random, so two templates built from the same arguments are not equal; compare their
// rows or titles instead.
OrtoCephTemplate makeTemplate(std::string title, std::set<std::string> points, std::vector<OrtoCephTemplate::Row> rows)
{
    return {core::Uuid::random(), std::move(title), std::move(points), std::move(rows)};
}

TEST(OrtoCephAnalysisTest, OfferedRowsAndTemplatesAsAnalyses)
{
    const auto& slavicek = methodTemplateRows(OrtoCephMethod::slavicek);
    const auto wits = std::ranges::find(slavicek, std::string("Wits"), &OrtoCephTemplate::Row::metricID);
    // This has to stop the test, because the next line dereferences the iterator.
    ASSERT_NE(wits, slavicek.end());
    EXPECT_EQ(*wits, (OrtoCephTemplate::Row{"Славичек", "Wits", 0.0, 2.0, std::nullopt, false}));
    const auto& witsRows = methodTemplateRows(OrtoCephMethod::wits);
    ASSERT_EQ(witsRows.size(), 1u);
    // A row that takes the sex norm has no number of its own, only the flag and the catalogue's
    // note.
    EXPECT_TRUE(witsRows.front().usesSexNorm);
    EXPECT_FALSE(witsRows.front().norm);
    EXPECT_EQ(witsRows.front().normNote, catalogueByID().at("Wits").normNote);
    EXPECT_EQ(methodTemplateRows(OrtoCephMethod::bjork).front().author, "Björk–Jarabak");

    // A template's rows: grouped by author, its own norm unless it takes the sex norm.
    const OrtoCephTemplate::Row own{"Kim", "Wits", std::nullopt, 1.0, std::string("по Киму"), false};
    const OrtoCephTemplate::Row sexNorm{"Wits", "Wits", 5.0, 1.0, std::nullopt, true};
    // No catalogue metric has this id. The row is dropped without an error, so two template rows
    // give one metric below.
    const OrtoCephTemplate::Row unknown{"Steiner", "NoSuchMetric", 1.0, 1.0, std::nullopt, false};
    // No points are given, so the list serves for its norms, which are chosen for a male patient.
    const std::vector<CephMetric> male = computeCephMetrics({}, CephSex::male, {}, {});
    const auto ownRows = OrtoCephAnalysis(makeTemplate("T", {}, {own, unknown})).metrics(male);
    ASSERT_EQ(ownRows.size(), 1u);
    EXPECT_EQ(ownRows.front().group, "Kim");
    // The row has no norm and does not ask for the sex norm, so the male norm is cleared and the
    // row's note becomes the norm text.
    EXPECT_FALSE(ownRows.front().norm);
    EXPECT_EQ(ownRows.front().normText(true), "по Киму");
    const auto sexRows = OrtoCephAnalysis(makeTemplate("T", {}, {sexNorm})).metrics(male);
    // The row's own 5.0 is ignored because the flag is set; the male norm of -1 is kept.
    EXPECT_EQ(sexRows.front().norm, -1.0);
    EXPECT_TRUE(OrtoCephAnalysis(makeTemplate("T", {}, {sexNorm})).needsSex());
    EXPECT_FALSE(OrtoCephAnalysis(makeTemplate("T", {}, {own})).needsSex());

    // Landmarks: valid point codes and what the rows need.
    const OrtoCephAnalysis templ(makeTemplate("T", {"S", "nonsense", "PogS"}, {own, unknown}));
    // "nonsense" is no landmark code and is skipped, while the Wits row adds its six landmarks.
    // The result follows the catalogue order: in the template's sorted set PogS comes before S,
    // yet here it is last.
    EXPECT_EQ(templ.landmarks(), (std::vector<L>{L::S, L::B, L::A, L::U4, L::L4, L::U6, L::L6, L::PogS}));
    // With no valid code and no known metric the list is empty, not a fallback to some default.
    EXPECT_TRUE(OrtoCephAnalysis(makeTemplate("T", {"x"}, {unknown})).requiredLandmarks().empty());
}

TEST(OrtoCephAnalysisTest, ShortTitlesCountCharacters)
{
    EXPECT_EQ(OrtoCephAnalysis(OrtoCephMethod::softTissue).shortTitle(), "Ткани");
    // Ten letters and two digits make 12 characters, the longest title kept whole, although in
    // UTF-8 they take 22 bytes. The next title has 13, so it is cut to 12 and gets an ellipsis.
    EXPECT_EQ(OrtoCephAnalysis(makeTemplate("Двенадцать12", {}, {})).shortTitle(), "Двенадцать12");
    EXPECT_EQ(OrtoCephAnalysis(makeTemplate("Тринадцать123", {}, {})).shortTitle(), "Тринадцать12…");
    // A letter with a combining accent is one character.
    const std::string accented = "e\u0301";
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve += accented;
    // The string holds 24 code points in 36 bytes, so counting either of those would give the
    // wrong length.
    EXPECT_EQ(cephTitleLength(twelve), 12u);
    EXPECT_EQ(OrtoCephAnalysis(makeTemplate(twelve, {}, {})).shortTitle(), twelve);
    // The cut falls between whole characters, so the last letter keeps its accent.
    EXPECT_EQ(OrtoCephAnalysis(makeTemplate(twelve + "x", {}, {})).shortTitle(), twelve + "…");
    // The full title is returned without shortening.
    EXPECT_EQ(OrtoCephAnalysis(makeTemplate("Шаблон", {}, {})).title(), "Шаблон");
}

} // namespace
} // namespace quor::ceph

namespace quor::ceph {
namespace {

TEST(OrtoCephAnalysisTest, AIPlacementSummary)
{
    // Codes keep the order of the argument, and soft-tissue points are shown with a prime.
    EXPECT_EQ(cephLandmarkCodeList({L::PogS, L::Ns, L::S}), "Pog', N', S");
    EXPECT_EQ(cephLandmarkCodeList({}), "");
    EXPECT_EQ(cephAIPlacementSummary(38, {L::PogS, L::Ns}, L::PogS),
              "Поставлено точек: 38. Сверьте каждую со снимком. AI не поставил Pog', N' — поставьте их вручную, "
              "начиная с Pog'.");
    // With nothing left to place, the starting landmark S is ignored and the text ends after the
    // reminder.
    EXPECT_EQ(cephAIPlacementSummary(5, {}, L::S), "Поставлено точек: 5. Сверьте каждую со снимком.");
    // Without a starting landmark the closing clause is left out, and the wording stays plural
    // even for a single point.
    EXPECT_EQ(cephAIPlacementSummary(5, {L::A}, std::nullopt),
              "Поставлено точек: 5. Сверьте каждую со снимком. AI не поставил A — поставьте их вручную.");
}

} // namespace
} // namespace quor::ceph
