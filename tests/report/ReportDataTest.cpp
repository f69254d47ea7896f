// SPDX-License-Identifier: LicenseRef-Quor
// The report's text rules: nerve-safety lines, site lines, standard warnings.
#include "report/ReportData.h"

#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/ImplantSiteAnalysis.h"
#include "planning/NerveCanal.h"

#include <gtest/gtest.h>

namespace quor::report {
namespace {

using Severity = ReportData::Warning::Severity;

TEST(ReportNerveSafety, ClearanceIsRoundedDownAndTheLevelComparesTheExactValue)
{
    // Expected levels: 0 when the clearance reaches the margin, 1 when it is below, 2 when it is
    // below half. Both limits are strict, so 1.0 against 1.0 gives 0 and 0.5 gives 1.
    struct Case {
        double clearance;
        double margin;
        const char* text;
        int level;
    };
    // Rounding down goes towards the worse number: 0.49 prints as 0.4, and -0.25 becomes -0.3,
    // shown as a depth of 0.3. The 0.29999999999 case allows for floating-point noise, which would
    // otherwise turn a true 0.3 into 0.2.
    const Case cases[] = {
        {-0.25, 1.0, "Заходит в НЧК на 0.3 мм · меньше половины порога 1.0 мм", 2},
        {1.0, 1.0, "1.0 мм до НЧК · порог 1.0 мм", 0},
        {0.6, 1.0, "0.6 мм до НЧК · меньше порога 1.0 мм", 1},
        {0.5, 1.0, "0.5 мм до НЧК · меньше порога 1.0 мм", 1},
        {0.49, 1.0, "0.4 мм до НЧК · меньше половины порога 1.0 мм", 2},
        {2.97, 1.0, "2.9 мм до НЧК · порог 1.0 мм", 0},
        {0.29999999999, 0.25, "0.3 мм до НЧК · порог 0.2 мм", 0}, // the margin is printed as is ("%.1f")
        {0.0, 0.0, "0.0 мм до НЧК · порог 0.0 мм", 0},
    };
    for (const Case& c : cases) {
        const auto [text, level] = ReportData::clearanceLine(c.clearance, c.margin);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.clearance;
        EXPECT_EQ(level, c.level) << c.clearance;
    }
}

// A straight canal 40 mm long, parallel to the y axis at the given x. Apart from the finalized
// flag it is complete, so a draft made here is left out because of that flag and nothing else.
planning::NerveCanal canalAt(double x, bool finalized, double margin = 1.0)
{
    planning::NerveCanal canal;
    canal.id = core::Uuid::random();
    canal.pointsMM = {{x, -20, 0}, {x, 20, 0}};
    canal.tubeRadiusMM = 1.0;
    canal.safetyMarginMM = margin;
    canal.isFinalized = finalized;
    return canal;
}

TEST(ReportNerveSafety, OnlyFinalizedCanalsWithTwoPointsAreMeasured)
{
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    // A draft canal through the implant would be "inside"; only the usable one counts.
    const planning::NerveCanal draft = canalAt(0.5, false);
    const planning::NerveCanal usable = canalAt(12.0, true);
    const auto approach = planning::ImplantClosestApproach::compute(implant, usable);
    // The approach is optional and is dereferenced below, so the test has to stop here if it is
    // empty.
    ASSERT_TRUE(approach);
    const std::vector<planning::NerveCanal> both{draft, usable};
    // The expected line comes from the same measurement, so this checks which canal is chosen, not
    // the geometry. The 1.0 is canalAt's default margin.
    EXPECT_EQ(ReportData::nerveSafetyLine(implant, both), ReportData::clearanceLine(approach->clearance, 1.0));

    const std::vector<planning::NerveCanal> drafts{draft, canalAt(12.0, false)};
    EXPECT_EQ(ReportData::nerveSafetyLine(implant, drafts),
              std::pair(QStringLiteral("Не проверено — нет финализированного НЧК"), -1));
    EXPECT_EQ(ReportData::nerveSafetyLine(implant, {}),
              std::pair(QStringLiteral("Не проверено — нет финализированного НЧК"), -1));

    // Two control points on top of each other leave no centre line to measure against.
    planning::NerveCanal point = canalAt(12.0, true);
    // Finalized and with two points, so it passes the first filter, yet 0.01 mm of length is not
    // enough. The text must differ from the one for no finalized canal, while the level stays -1,
    // "not checked".
    point.pointsMM = {{12, 0, 0}, {12, 0, 0.01}};
    const std::vector<planning::NerveCanal> degenerate{point};
    EXPECT_EQ(ReportData::nerveSafetyLine(implant, degenerate),
              std::pair(QStringLiteral("Не проверено — недостаточно данных НЧК"), -1));
}

TEST(ReportSiteLines, FollowTheirOrderAndThresholds)
{
    using Cavity = planning::ModelCavities::Cavity;
    struct Case {
        const char* name;
        planning::ImplantSiteAnalysis site;
        bool rootsByModel;
        QStringList lines;
    };
    planning::ImplantSiteAnalysis nothing;
    nothing.thinnestWallMM = 3.0;
    planning::ImplantSiteAnalysis floorLow;
    // The floor line starts at 2 mm inclusive: 1.9 yields no line here, the nose's 2.0 does.
    floorLow.apexToAirMM = 1.9;
    floorLow.floorCavity = Cavity::sinus;
    planning::ImplantSiteAnalysis nose;
    nose.apexToAirMM = 2.0;
    nose.floorCavity = Cavity::nose;
    planning::ImplantSiteAnalysis sinus;
    // Cut to one decimal, not rounded: 4.29 is printed as 4.2, so the report does not show more
    // room than there is.
    sinus.apexToAirMM = 4.29;
    sinus.floorCavity = Cavity::sinus;
    sinus.warnings = {"Первое замечание"};
    planning::ImplantSiteAnalysis thinSaid;
    // A warning that already names the thin wall suppresses the separate wall line; otherwise the
    // same 1.2 mm would be listed twice.
    thinSaid.thinnestWallMM = 1.2;
    thinSaid.warnings = {"Тонкая стенка кости: 1.2 мм"};
    planning::ImplantSiteAnalysis thin;
    // Just under 1.3 through floating-point noise; a bare cut would print 1.2.
    thin.thinnestWallMM = 1.29999999999;
    planning::ImplantSiteAnalysis rootNear;
    rootNear.adjacentToothMM = 1.5;
    rootNear.adjacentToothFDI = 45;
    planning::ImplantSiteAnalysis root;
    // 3.46 would round to 3.5 but has to print as 3.4. The same site is used twice below: the root
    // line appears just when the roots come from the model.
    root.adjacentToothMM = 3.46;
    root.adjacentToothFDI = 45;
    // The "no remarks" line stands in when nothing else was produced, so the list is not empty in
    // these cases.
    const Case cases[] = {
        {"nothing to say", nothing, false, {QStringLiteral("Алгоритм замечаний не выдал")}},
        {"floor below 2 mm", floorLow, false, {QStringLiteral("Алгоритм замечаний не выдал")}},
        {"nose floor", nose, false, {QStringLiteral("До дна носа: 2.0 мм")}},
        {"warnings first, floor cut", sinus, false,
         {QStringLiteral("Первое замечание"), QStringLiteral("До дна пазухи: 4.2 мм")}},
        {"wall already said", thinSaid, false, {QStringLiteral("Тонкая стенка кости: 1.2 мм")}},
        {"thin wall rounded down", thin, false, {QStringLiteral("Самая тонкая стенка кости: 1.3 мм")}},
        {"roots by density say nothing", root, false, {QStringLiteral("Алгоритм замечаний не выдал")}},
        {"no root found", planning::ImplantSiteAnalysis::empty(), true,
         {QStringLiteral("Модель AI не нашла корней соседних зубов ближе 4 мм")}},
        {"root too near for this rule", rootNear, true, {QStringLiteral("Алгоритм замечаний не выдал")}},
        {"root cut, not rounded", root, true, {QStringLiteral("Ближайший корень — зуб 45: 3.4 мм")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportData::implantSiteLines(c.site, c.rootsByModel), c.lines) << c.name;
}

std::vector<QString> ids(const std::vector<ReportData::Warning>& warnings)
{
    std::vector<QString> result;
    for (const auto& w : warnings)
        result.push_back(w.id);
    return result;
}

TEST(ReportWarnings, ComeInTheirOrderAndCanalWarningsOnlyWithImplants)
{
    // One default-built implant is enough: the canal rules ask whether there are implants, not
    // where they are.
    const std::vector<planning::DentalImplant> implants(1);
    const std::vector<planning::NerveCanal> noCanals;
    const std::vector<planning::NerveCanal> mixed{canalAt(12, true), canalAt(-12, false)};
    const std::vector<planning::NerveCanal> drafts{canalAt(-12, false)};

    // The draft canal is passed on purpose: without implants it must add nothing to the two
    // warnings about the scan.
    const auto two = ReportData::standardWarnings(false, QStringLiteral("Шаг срезов неравномерный."), {}, drafts);
    ASSERT_EQ(ids(two), (std::vector<QString>{QStringLiteral("orientation-unconfirmed"),
                                              QStringLiteral("uneven-z-spacing")}));
    // The spacing text is taken over as given; the id is what identifies the warning.
    EXPECT_EQ(two[1].text, QStringLiteral("Шаг срезов неравномерный."));
    EXPECT_EQ(two[1].severity, Severity::warning);

    const auto none = ReportData::standardWarnings(true, std::nullopt, implants, noCanals);
    ASSERT_EQ(ids(none), std::vector<QString>{QStringLiteral("implant-no-finalized-canal")});
    EXPECT_EQ(none[0].severity, Severity::danger);
    // Drafts alone count as no finalized canal, and the milder draft warning is not added on top.
    EXPECT_EQ(ids(ReportData::standardWarnings(true, std::nullopt, implants, drafts)),
              std::vector<QString>{QStringLiteral("implant-no-finalized-canal")});
    // Once one canal is finalized the danger gives way to a plain warning about the draft that
    // remains.
    const auto draft = ReportData::standardWarnings(true, std::nullopt, implants, mixed);
    ASSERT_EQ(ids(draft), std::vector<QString>{QStringLiteral("implant-draft-canal")});
    EXPECT_EQ(draft[0].severity, Severity::warning);
    EXPECT_TRUE(ReportData::standardWarnings(true, std::nullopt, {}, drafts).empty());
}

} // namespace
} // namespace quor::report
