// SPDX-License-Identifier: LicenseRef-Quor
#include "orthoview/OrthodonticPanelRules.h"

#include "ortho/OrthoFixtures.h"

#include <gtest/gtest.h>

namespace quor::orthoview {
namespace {

using namespace ortho::test;
using scans::OrthodonticLandmark;
using scans::OrthodonticToothMeasurement;
using scans::OrthodonticToothState;
using scans::ScanModelRole;
namespace Rules = OrthodonticPanelRules;

// Both models keep the identity transform, so a distance between point coordinates is already in
// millimetres.
const std::vector<scans::LoadedScanModel> loaded{model(1, ScanModelRole::upper), model(2, ScanModelRole::lower)};

// The record holds this one tooth, so a chip asked for another number would find no entry.
OrthodonticModelAnalysis withTooth(OrthodonticToothMeasurement tooth)
{
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    a.teeth = {std::move(tooth)};
    return a;
}

TEST(OrthodonticPanelRules, ToothChipsFollowTheWidth)
{
    // One mesial point is paired with a distal point on the same model and with one on the other
    // model. The last point lies on model 9, which is not in the loaded list.
    const OrthodonticLandmark m1 = point(1, 0), d1 = point(1, 8), d2 = point(2, 8), far = point(9, 8);
    // When two points give no width, the warning names the reason: two models, a model not loaded,
    // or equal points. The state comes before the points: a missing tooth with a measurable pair
    // still shows as missing. For an excluded tooth the chip shows the exclusion while the card
    // goes on asking for the next point.
    const struct {
        const char* what;
        OrthodonticToothMeasurement tooth;
        const char* symbol;
        PanelTint tint;
        const char* status;
        const char* prompt; ///< the active card's line when there is no width
    } cases[] = {
        {"unmarked", {11, OrthodonticToothState::measuring, {}, {}}, "circle", PanelTint::faint,
         "Зуб 11: выбрать для разметки", "Поставьте мезиальную точку"},
        {"mesial only", {11, OrthodonticToothState::measuring, m1, {}}, "circle.lefthalf.filled", PanelTint::primary,
         "Зуб 11: поставлена одна точка", "Поставьте дистальную точку"},
        {"measured", {11, OrthodonticToothState::measuring, m1, d1}, "checkmark", PanelTint::success,
         "Зуб 11: 8.00 мм", ""},
        {"points on two models", {11, OrthodonticToothState::measuring, m1, d2}, "exclamationmark.triangle",
         PanelTint::warning, "Зуб 11: точки на разных моделях — нажмите «Разметить заново»",
         "Точки на разных моделях: разметьте заново"},
        {"model not loaded", {11, OrthodonticToothState::measuring, point(9, 0), far}, "exclamationmark.triangle",
         PanelTint::warning, "Зуб 11: модель с точками не загружена — нажмите «Разметить заново»",
         "Модель с точками не загружена: разметьте заново"},
        {"identical points", {11, OrthodonticToothState::measuring, m1, m1}, "exclamationmark.triangle",
         PanelTint::warning, "Зуб 11: точки совпадают — нажмите «Разметить заново»",
         "Точки совпадают: разметьте заново"},
        {"missing with points", {11, OrthodonticToothState::missing, m1, d1}, "minus", PanelTint::secondary,
         "Зуб 11: отсутствует", "Отсутствует"},
        {"excluded", {11, OrthodonticToothState::excluded, m1, {}}, "xmark", PanelTint::secondary,
         "Зуб 11: исключён", "Поставьте дистальную точку"},
    };
    for (const auto& c : cases) {
        const auto a = withTooth(c.tooth);
        // Without a target no chip may be active, whatever the state of the tooth.
        const auto chip = Rules::toothChip(a, 11, loaded, std::nullopt);
        EXPECT_EQ(chip.symbol, c.symbol) << c.what;
        EXPECT_EQ(chip.tint, c.tint) << c.what;
        EXPECT_EQ(chip.statusText, c.status) << c.what;
        EXPECT_FALSE(chip.active) << c.what;
        const auto summary = Rules::activeToothSummary(a, 11, loaded);
        EXPECT_EQ(summary.title, "Зуб 11");
        // An empty prompt in the table doubles as the sign that a width is expected.
        EXPECT_EQ(summary.width.has_value(), std::string(c.prompt).empty()) << c.what;
        if (!summary.width) {
            EXPECT_EQ(summary.prompt, c.prompt) << c.what;
        }
    }
    // Index 2 is the "measured" row, so a row inserted above it would shift this check. The card
    // gives the bare number with two decimals; the chip adds the unit.
    EXPECT_EQ(Rules::activeToothSummary(withTooth(cases[2].tooth), 11, loaded).width, "8.00");
}

TEST(OrthodonticPanelRules, OnlyTheTargetToothIsActive)
{
    const auto a = OrthodonticModelAnalysis::fresh(at(0));
    // No target at all, then two targets that are not teeth. A target of another kind must not
    // light up a chip.
    const std::optional<ortho::OrthodonticAnnotationTarget> targets[] = {
        std::nullopt, ortho::SpacePathTarget{OrthodonticJaw::upper},
        ortho::ArchLandmarkTarget{OrthodonticJaw::upper, OrthodonticArchLandmarkKind::rightCanine}};
    for (const auto& target : targets) {
        EXPECT_FALSE(Rules::activeTooth(target));
        EXPECT_FALSE(Rules::toothChip(a, 11, loaded, target).active);
    }
    const std::optional<ortho::OrthodonticAnnotationTarget> tooth = ortho::ToothTarget{11};
    EXPECT_TRUE(Rules::toothChip(a, 11, loaded, tooth).active);
    EXPECT_FALSE(Rules::toothChip(a, 21, loaded, tooth).active);
}

TEST(OrthodonticPanelRules, OnlyUpperAndLowerRolesGiveAJawAModel)
{
    // Buccal and additional scans give no jaw a model. The upper model stands last, so it has to
    // be found by its role and not by its position.
    const std::vector buccal{model(3, ScanModelRole::buccalLeft), model(4, ScanModelRole::additional),
                             model(5, ScanModelRole::upper)};
    EXPECT_TRUE(Rules::jawHasModel(buccal, OrthodonticJaw::upper));
    EXPECT_FALSE(Rules::jawHasModel(buccal, OrthodonticJaw::lower));
    // The chips run along the arch from 48 to 41 and then from 31, so index 8 is the first tooth
    // past the midline.
    EXPECT_EQ(Rules::chipTeeth(OrthodonticJaw::lower).front(), 48);
    EXPECT_EQ(Rules::chipTeeth(OrthodonticJaw::lower)[8], 31);
}

TEST(OrthodonticPanelRules, ValuesAndDiscrepancyVerdicts)
{
    // The row keeps the sign, while the verdict puts it into words and shows the size alone:
    // -1.234 becomes a shortage of 1.23. A difference of 0.004 is displayed as 0.00, and the
    // verdict then says that both values agree, whichever sign the row shows.
    const struct {
        double d;
        const char* row;
        const char* verdict;
        PanelStatus status;
    } cases[] = {
        {-1.234, "-1.23", "Дефицит места: 1.23 мм", PanelStatus::warn},
        {2.5, "+2.50", "Избыток места: 2.50 мм", PanelStatus::warn},
        {0.004, "+0.00", "Доступное и требуемое место совпадают", PanelStatus::good},
        {-0.004, "-0.00", "Доступное и требуемое место совпадают", PanelStatus::good},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::valueText(c.d, true), c.row) << c.d;
        EXPECT_EQ(Rules::discrepancyText(c.d), c.verdict) << c.d;
        EXPECT_EQ(Rules::discrepancyStatus(c.d), c.status) << c.d;
    }
    // An absent value is shown as a dash, so it cannot be mistaken for 0.00.
    EXPECT_EQ(Rules::valueText(std::nullopt, false), "—");
    // Without the sign flag a positive value gets no plus.
    EXPECT_EQ(Rules::valueText(70.0, false), "70.00");

    ortho::OrthodonticSpaceAnalysisResult result;
    // No missing teeth means no text at all, not a sentence with an empty list.
    EXPECT_FALSE(Rules::missingTeethText(result));
    // The numbers appear in the order of the result and are not sorted again.
    result.missingTeeth = {15, 14, 21};
    EXPECT_EQ(Rules::missingTeethText(result), "Для расчёта требуются размеры зубов: 15, 14, 21");
}

TEST(OrthodonticPanelRules, LineControlsFollowPointsAndCompletion)
{
    // Of the four flags, the first is on until the line is complete, and the third is on as soon
    // as there is a point. The fourth is on with three points on an open line and off again once
    // the line is complete. The second stays off here because the line is not the active one.
    const struct {
        const char* what;
        std::size_t points;
        bool complete;
        Rules::SpaceLineControls controls;
    } cases[] = {
        {"no point", 0, false, {"Разметить линию", true, false, false, false, std::nullopt}},
        {"two points", 2, false, {"Продолжить", true, false, true, false, "Точек: 2"}},
        {"three points", 3, false, {"Продолжить", true, false, true, true, "Точек: 3"}},
        {"complete", 3, true, {"Линия завершена", false, false, true, false, "Точек: 3"}},
    };
    for (const auto& c : cases) {
        OrthodonticArchMeasurement arch;
        // The same point is repeated because the controls depend on the number of points, not on
        // where they lie.
        arch.spacePath.assign(c.points, point(1, 0));
        arch.isSpacePathComplete = c.complete;
        EXPECT_EQ(Rules::spaceLineControls(arch, false), c.controls) << c.what;
        // Being active makes the main button prominent in each case, even on a completed line.
        EXPECT_TRUE(Rules::spaceLineControls(arch, true).mainProminent) << c.what;
    }
    const std::optional<ortho::OrthodonticAnnotationTarget> upperLine = ortho::SpacePathTarget{OrthodonticJaw::upper};
    EXPECT_TRUE(Rules::lineActive(upperLine, OrthodonticJaw::upper));
    // The jaw has to match as well: a target on the upper line leaves the lower one inactive.
    EXPECT_FALSE(Rules::lineActive(upperLine, OrthodonticJaw::lower));
}

TEST(OrthodonticPanelRules, BoltonCards)
{
    // The result is filled in by hand, so the card is tested apart from the calculation. 80.0 is
    // 2.8 points above 77.2, which gives the warning tint.
    ortho::BoltonAnalysisResult anterior{ortho::BoltonAnalysisKind::anterior, 80.0, 77.2, 1.4,
                                         ortho::BoltonExcessJaw::lower, {}};
    auto card = Rules::boltonCard(anterior);
    EXPECT_EQ(card, (Rules::BoltonCard{"Передний Bolton", "80.0%", PanelTint::warning,
                                       "Расхождение: 1.40 мм — избыток нижних зубов"}));

    // One percentage point off either way is still within the norm; a little more is not.
    const struct {
        double ratio;
        PanelTint dot;
    } dots[] = {{78.2, PanelTint::success}, {76.2, PanelTint::success}, {78.21, PanelTint::warning}};
    for (const auto& d : dots) {
        // Just the ratio changes, so the tint must follow from the ratio and not from the
        // discrepancy of 1.4 mm that stays in the result.
        anterior.ratio = d.ratio;
        EXPECT_EQ(Rules::boltonCard(anterior).dot, d.dot) << d.ratio;
    }

    // Without a ratio the card lists the teeth that block the calculation in place of the
    // discrepancy.
    const ortho::BoltonAnalysisResult overall{ortho::BoltonAnalysisKind::overall, std::nullopt, 91.3, std::nullopt,
                                              std::nullopt, {16, 26, 46, 36}};
    card = Rules::boltonCard(overall);
    EXPECT_EQ(card.title, "Общий Bolton");
    EXPECT_FALSE(card.ratio);
    EXPECT_EQ(card.detail, "Нет расчёта без данных по зубам: 16, 26, 46, 36");
}

TEST(OrthodonticPanelRules, LandmarkRowsAndReview)
{
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    a.upperArch = a.arch(OrthodonticJaw::upper);
    a.upperArch->leftCanine = point(1, 0);
    // The target is a landmark that is not placed yet, while the one that is placed is not the
    // target. This keeps the two flags of a row apart.
    const std::optional<ortho::OrthodonticAnnotationTarget> target =
        ortho::ArchLandmarkTarget{OrthodonticJaw::upper, OrthodonticArchLandmarkKind::rightCanine};
    const auto upper = Rules::archLandmarkRows(a.arch(OrthodonticJaw::upper), target);
    ASSERT_EQ(upper.size(), 5u);
    // Row 0 is active but not set; row 1, the left canine, is the reverse.
    EXPECT_EQ(upper[0], (Rules::ArchLandmarkRow{OrthodonticArchLandmarkKind::rightCanine, "Правый клык", false, true,
                                                 "Указать бугор зуба 13"}));
    EXPECT_TRUE(upper[1].set);
    EXPECT_FALSE(upper[1].active);
    EXPECT_EQ(upper[4].label, "Середина резцов");
    // The lower jaw has a landmark of the same kind as the target, but the jaw differs, so no row
    // there is active.
    for (const auto& row : Rules::archLandmarkRows(a.arch(OrthodonticJaw::lower), target))
        EXPECT_FALSE(row.active || row.set) << row.label;

    // The title names what the button will do next, not the present state. The state goes into the
    // note, which is there only after a review.
    EXPECT_EQ(Rules::reviewConfirmation(false).title, "Подтвердить разметку");
    EXPECT_EQ(Rules::reviewConfirmation(false).icon, "checkmark.circle");
    EXPECT_FALSE(Rules::reviewConfirmation(false).note);
    const auto reviewed = Rules::reviewConfirmation(true);
    EXPECT_EQ(reviewed.note, "Разметка отмечена как проверенная");
    EXPECT_EQ(reviewed.title, "Снять отметку о проверке");
    // Once reviewed, the button offers to undo the review, so it is no longer the primary action.
    EXPECT_FALSE(reviewed.primary);
}

} // namespace
} // namespace quor::orthoview
