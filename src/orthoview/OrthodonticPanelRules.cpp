// SPDX-License-Identifier: LicenseRef-Quor
#include "orthoview/OrthodonticPanelRules.h"

#include "ortho/OrthodonticMarkupEditing.h"
#include "scans/ScanModelRole.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace quor::orthoview {

using scans::OrthodonticToothMeasurement;
using scans::OrthodonticToothState;

namespace OrthodonticPanelRules {

namespace {

/// A number with `decimals` digits after a point (never a locale's comma), with "+" when asked.
std::string fixed(double value, int decimals, bool plus = false)
{
    // The fixed format never switches to an exponent, and std::to_chars writes no terminating
    // zero, so the text is built from the returned end pointer.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    // The sign is read from the finished text. With plus set, 1.5 at two decimals becomes "+1.50"
    // and zero becomes "+0.00"; a negative number already carries its minus.
    if (plus && !text.starts_with('-'))
        text.insert(0, "+");
    return text;
}

std::string toothName(std::int64_t fdi)
{
    return "Зуб " + std::to_string(fdi);
}

// Joins tooth numbers in the order given, so {15, 14} yields "15, 14". An empty list yields an
// empty string, which is why the callers test for missing teeth first.
std::string joined(const std::vector<std::int64_t>& numbers)
{
    std::string out;
    for (const std::int64_t n : numbers)
        out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

// A lower-case fragment that toothStatusText puts between the tooth's name and its advice to mark
// the tooth again. The card uses the full sentences of problemPrompt instead.
const char* problemText(WidthProblem problem)
{
    switch (problem) {
    case WidthProblem::twoModels: return "точки на разных моделях";
    case WidthProblem::modelNotLoaded: return "модель с точками не загружена";
    case WidthProblem::pointsCoincide: return "точки совпадают";
    }
    return "";
}

/// The card's line for a tooth whose points give no width: the cause and the way out.
const char* problemPrompt(WidthProblem problem)
{
    switch (problem) {
    case WidthProblem::twoModels: return "Точки на разных моделях: разметьте заново";
    case WidthProblem::modelNotLoaded: return "Модель с точками не загружена: разметьте заново";
    case WidthProblem::pointsCoincide: return "Точки совпадают: разметьте заново";
    }
    return "";
}

} // namespace

const char* landmarkLabel(OrthodonticArchLandmarkKind kind)
{
    switch (kind) {
    case OrthodonticArchLandmarkKind::rightCanine: return "Правый клык";
    case OrthodonticArchLandmarkKind::leftCanine: return "Левый клык";
    case OrthodonticArchLandmarkKind::rightFirstMolar: return "Правый первый моляр";
    case OrthodonticArchLandmarkKind::leftFirstMolar: return "Левый первый моляр";
    case OrthodonticArchLandmarkKind::incisorMidpoint: return "Середина резцов";
    }
    return "";
}

const char* sectionTitle(OrthodonticPanelSection section)
{
    switch (section) {
    case OrthodonticPanelSection::teeth: return "Зубы";
    case OrthodonticPanelSection::space: return "Место";
    case OrthodonticPanelSection::arch: return "Дуга";
    }
    return "";
}

const char* jawTitle(OrthodonticJaw jaw)
{
    return jaw == OrthodonticJaw::upper ? "Верхняя челюсть" : "Нижняя челюсть";
}

// The order is the display order from left to right, not a numeric one. The arrays are function
// statics, so the returned reference stays valid for the rest of the program.
const std::array<std::int64_t, 16>& chipTeeth(OrthodonticJaw jaw)
{
    static const std::array<std::int64_t, 16> upper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
    static const std::array<std::int64_t, 16> lower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
    return jaw == OrthodonticJaw::upper ? upper : lower;
}

bool jawHasModel(LoadedModels models, OrthodonticJaw jaw)
{
    const auto role = jaw == OrthodonticJaw::upper ? scans::ScanModelRole::upper : scans::ScanModelRole::lower;
    return std::ranges::any_of(models, [role](const scans::LoadedScanModel& m) { return m.record.role == role; });
}

// Finds the cause by elimination: first it makes sure that there is something to explain, then it
// tests the causes from the most specific to the last one left. A tooth lacking a point yields
// nothing here, and the callers word that case themselves.
std::optional<WidthProblem> widthProblem(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models)
{
    const OrthodonticToothMeasurement m = a.measurement(fdi);
    if (!m.isComplete() || ortho::OrthodonticMeasurements::widthMM(m, models))
        return std::nullopt;
    // Both points are known to exist from here on, because an incomplete measurement has already
    // returned; that makes the dereferences valid.
    if (m.mesial->modelID != m.distal->modelID)
        return WidthProblem::twoModels;
    // The two model IDs are equal at this point, so looking up the mesial one answers for both
    // points.
    if (std::ranges::find(models, m.mesial->modelID, &scans::LoadedScanModel::id) == models.end())
        return WidthProblem::modelNotLoaded;
    // Whatever is left counts as coinciding points. A new reason for widthMM to give no value
    // would end up here too, unless it gets its own test above.
    return WidthProblem::pointsCoincide;
}

// The order of the tests sets the priority: the excluded and missing states win over any points
// still stored, then comes a measured width, then the cause of a failed one, and last the number
// of points placed.
std::string toothStatusText(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models)
{
    const OrthodonticToothMeasurement m = a.measurement(fdi);
    const std::string name = toothName(fdi);
    if (m.state == OrthodonticToothState::excluded)
        return name + ": исключён";
    if (m.state == OrthodonticToothState::missing)
        return name + ": отсутствует";
    if (const auto width = ortho::OrthodonticMeasurements::widthMM(m, models))
        return name + ": " + fixed(*width, 2) + " мм";
    if (const auto problem = widthProblem(a, fdi, models))
        return name + ": " + problemText(*problem) + " — нажмите «Разметить заново»";
    // Past the width and problem tests at least one point is absent, so "neither point" and "one
    // point" are the two cases left.
    if (!m.mesial && !m.distal)
        return name + ": выбрать для разметки";
    return name + ": поставлена одна точка";
}

// Starts from the look of an untouched tooth, a faint circle, and overrides symbol and tint by
// state. The tests run from the tooth's state to complete points to a single point, so a missing
// tooth shows a minus even if it has points.
ToothChip toothChip(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models,
                    const std::optional<OrthodonticAnnotationTarget>& target)
{
    const OrthodonticToothMeasurement m = a.measurement(fdi);
    // An empty optional never equals a number, so no chip is active when there is no target or
    // when the target is a line or a landmark.
    ToothChip chip{fdi, "circle", PanelTint::faint, toothStatusText(a, fdi, models), activeTooth(target) == fdi};
    if (m.state == OrthodonticToothState::missing) {
        chip.symbol = "minus";
        chip.tint = PanelTint::secondary;
    } else if (m.state == OrthodonticToothState::excluded) {
        chip.symbol = "xmark";
        chip.tint = PanelTint::secondary;
    } else if (m.isComplete()) {
        // Having both points is not enough for the check mark: the width must also be computable
        // with the models loaded now, so a chip can change when a model is unloaded.
        const bool measured = ortho::OrthodonticMeasurements::widthMM(m, models).has_value();
        chip.symbol = measured ? "checkmark" : "exclamationmark.triangle";
        chip.tint = measured ? PanelTint::success : PanelTint::warning;
    } else if (m.mesial || m.distal) {
        chip.symbol = "circle.lefthalf.filled";
        chip.tint = PanelTint::primary;
    }
    return chip;
}

// Reduces the target to a tooth number. Space path and arch landmark targets give nothing, just
// like no target at all.
std::optional<std::int64_t> activeTooth(const std::optional<OrthodonticAnnotationTarget>& target)
{
    if (!target)
        return std::nullopt;
    if (const auto* tooth = std::get_if<ortho::ToothTarget>(&*target))
        return tooth->fdi;
    return std::nullopt;
}

// Fills either the width or the prompt, never both; the width stays empty whenever a prompt is
// set.
ActiveToothSummary activeToothSummary(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models)
{
    const OrthodonticToothMeasurement m = a.measurement(fdi);
    ActiveToothSummary summary{toothName(fdi), std::nullopt, {}};
    // The final branch asks for the mesial point first. A tooth with only a distal point is
    // therefore still asked for the mesial one, and the distal request appears once the mesial
    // point exists.
    if (const auto width = ortho::OrthodonticMeasurements::widthMM(m, models))
        summary.width = fixed(*width, 2);
    else if (m.state == OrthodonticToothState::missing)
        summary.prompt = "Отсутствует";
    else if (const auto problem = widthProblem(a, fdi, models))
        summary.prompt = problemPrompt(*problem);
    else
        summary.prompt = m.mesial ? "Поставьте дистальную точку" : "Поставьте мезиальную точку";
    return summary;
}

BoltonCard boltonCard(const ortho::BoltonAnalysisResult& result)
{
    BoltonCard card;
    card.title = result.kind == ortho::BoltonAnalysisKind::anterior ? "Передний Bolton" : "Общий Bolton";
    // Without a ratio the card keeps its default dot and an empty ratio, so a widget has to check
    // the ratio before it gives the dot a meaning.
    if (result.ratio) {
        card.ratio = fixed(*result.ratio, 1) + "%";
        // "Exactly one point off" must not turn into a warning through the last bit of a double.
        card.dot = std::fabs(*result.ratio - result.referenceRatio) <= 1.0 + 1e-9 ? PanelTint::success
                                                                                   : PanelTint::warning;
    }
    // The discrepancy needs both its size and the jaw with the excess. Failing that, the missing
    // teeth are listed, and with none of these the detail stays empty.
    if (result.discrepancyMM && result.excessJaw)
        card.detail = "Расхождение: " + fixed(*result.discrepancyMM, 2) + " мм — избыток " +
                      (*result.excessJaw == ortho::BoltonExcessJaw::upper ? "верхних зубов" : "нижних зубов");
    else if (!result.missingTeeth.empty())
        card.detail = "Нет расчёта без данных по зубам: " + joined(result.missingTeeth);
    return card;
}

std::string valueText(std::optional<double> valueMM, bool isSigned)
{
    if (!valueMM)
        return "—";
    return fixed(*valueMM, 2, isSigned);
}

std::string discrepancyText(double d)
{
    if (d < -0.01)
        return "Дефицит места: " + fixed(std::fabs(d), 2) + " мм";
    if (d > 0.01)
        return "Избыток места: " + fixed(d, 2) + " мм";
    return "Доступное и требуемое место совпадают";
}

PanelStatus discrepancyStatus(double d)
{
    return std::fabs(d) < 0.01 ? PanelStatus::good : PanelStatus::warn;
}

std::optional<std::string> missingTeethText(const ortho::OrthodonticSpaceAnalysisResult& result)
{
    if (result.missingTeeth.empty())
        return std::nullopt;
    return "Для расчёта требуются размеры зубов: " + joined(result.missingTeeth);
}

// Derives the buttons from the number of points and the completed flag. With two points on an open
// line the main button says "Продолжить", undo is on, finish is off and the count reads "Точек:
// 2"; a third point turns finish on.
SpaceLineControls spaceLineControls(const OrthodonticArchMeasurement& arch, bool active)
{
    const std::size_t points = arch.spacePath.size();
    SpaceLineControls c;
    c.mainTitle = arch.isSpacePathComplete ? "Линия завершена" : (points > 0 ? "Продолжить" : "Разметить линию");
    c.mainEnabled = !arch.isSpacePathComplete;
    c.mainProminent = active;
    // Undo depends on the points alone, so it stays available on a completed line.
    c.undo = points > 0;
    c.finish = !arch.isSpacePathComplete && points >= 3;
    if (points > 0)
        c.pointCount = "Точек: " + std::to_string(points);
    return c;
}

// Comparing whole targets checks both the kind and the jaw: a landmark target on the same jaw or a
// line on the other jaw does not match.
bool lineActive(const std::optional<OrthodonticAnnotationTarget>& target, OrthodonticJaw jaw)
{
    return target && *target == OrthodonticAnnotationTarget(ortho::SpacePathTarget{jaw});
}

std::vector<ArchLandmarkRow> archLandmarkRows(const OrthodonticArchMeasurement& arch,
                                              const std::optional<OrthodonticAnnotationTarget>& target)
{
    std::vector<ArchLandmarkRow> rows;
    // The rows follow the order of the shared list of kinds, and a kind without a point still gets
    // its row.
    for (const auto kind : scans::orthodonticArchLandmarkKinds) {
        const bool active = target && *target == OrthodonticAnnotationTarget(ortho::ArchLandmarkTarget{arch.jaw, kind});
        rows.push_back({kind, landmarkLabel(kind), arch.landmark(kind).has_value(), active,
                        "Указать " + ortho::landmarkPrompt(kind, arch.jaw)});
    }
    return rows;
}

// The title names what a click will do, not the current state: a reviewed record offers to
// withdraw the mark, as a ghost button without an icon, and an unreviewed one offers to confirm.
ReviewConfirmation reviewConfirmation(bool reviewed)
{
    if (reviewed)
        return {"Разметка отмечена как проверенная", "Снять отметку о проверке", {}, false,
                "Разметка снова станет непроверенной"};
    return {std::nullopt, "Подтвердить разметку", "checkmark.circle", true,
            "Отметить, что вы проверили точки и линии на моделях"};
}

} // namespace OrthodonticPanelRules

} // namespace quor::orthoview
