// SPDX-License-Identifier: LicenseRef-Quor
// What the orthodontic analysis panel shows, derived from the record, the loaded models and the
// active target: texts, symbols, colours by role and which controls are present. No widgets.
#pragma once

#include "ortho/BoltonAnalysis.h"
#include "ortho/OrthodonticAnnotationTarget.h"
#include "ortho/OrthodonticMeasurements.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::orthoview {

using ortho::LoadedModels;
using ortho::OrthodonticAnnotationTarget;
using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticArchMeasurement;
using scans::OrthodonticJaw;
using scans::OrthodonticModelAnalysis;

enum class OrthodonticPanelSection { teeth, space, arch };

/// Colours of the panel by role; the widgets map them to the palette.
enum class PanelTint { primary, secondary, faint, success, warning };
/// The status of a status note.
enum class PanelStatus { good, warn };

namespace OrthodonticPanelRules {

const char* sectionTitle(OrthodonticPanelSection section);
const char* jawTitle(OrthodonticJaw jaw);
/// "Правый клык", "Левый клык", "Правый первый моляр", "Левый первый моляр", "Середина резцов".
const char* landmarkLabel(OrthodonticArchLandmarkKind kind);
/// The sixteen chips of a jaw: the patient's right side from the third molar inwards, then the left outwards.
const std::array<std::int64_t, 16>& chipTeeth(OrthodonticJaw jaw);
/// Whether some loaded model carries the jaw's role (`upper` or `lower`; no other role counts).
bool jawHasModel(LoadedModels models, OrthodonticJaw jaw);

/// Why a tooth with both points has no width; nothing when it has one or lacks a point.
enum class WidthProblem { twoModels, modelNotLoaded, pointsCoincide };
std::optional<WidthProblem> widthProblem(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models);

struct ToothChip {
    std::int64_t fdi = 0;
    std::string symbol;
    PanelTint tint = PanelTint::primary;
    std::string statusText; ///< tooltip and accessibility label
    bool active = false;
    bool operator==(const ToothChip&) const = default;
};
/// The chip follows the width: both points without a width is a warning that names the cause,
/// never the success mark.
ToothChip toothChip(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models,
                    const std::optional<OrthodonticAnnotationTarget>& target);
std::string toothStatusText(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models);

/// The summary row of the active tooth card: the width readout, or a prompt.
struct ActiveToothSummary {
    std::string title;                 ///< "Зуб 11"
    std::optional<std::string> width;  ///< "%.2f", shown with "мм"
    std::string prompt;                ///< when there is no width
    bool operator==(const ActiveToothSummary&) const = default;
};
std::optional<std::int64_t> activeTooth(const std::optional<OrthodonticAnnotationTarget>& target);
ActiveToothSummary activeToothSummary(const OrthodonticModelAnalysis& a, std::int64_t fdi, LoadedModels models);

struct BoltonCard {
    std::string title;
    std::optional<std::string> ratio;  ///< "%.1f%%"; none shows "Недостаточно данных"
    PanelTint dot = PanelTint::success;
    std::optional<std::string> detail;
    bool operator==(const BoltonCard&) const = default;
};
BoltonCard boltonCard(const ortho::BoltonAnalysisResult& result);

/// A value of a measurement row: "—" when absent, else "%.2f" (or "%+.2f" when signed).
std::string valueText(std::optional<double> valueMM, bool isSigned);
/// The verdict on available minus required space.
std::string discrepancyText(double discrepancyMM);
PanelStatus discrepancyStatus(double discrepancyMM);
/// "Для расчёта требуются размеры зубов: 15, 14" or nothing when no tooth is missing.
std::optional<std::string> missingTeethText(const ortho::OrthodonticSpaceAnalysisResult& result);

/// The controls of a jaw's line of available space.
struct SpaceLineControls {
    std::string mainTitle;
    bool mainEnabled = true;
    bool mainProminent = false;
    bool undo = false;
    bool finish = false;
    std::optional<std::string> pointCount; ///< "Точек: 2"
    bool operator==(const SpaceLineControls&) const = default;
};
SpaceLineControls spaceLineControls(const OrthodonticArchMeasurement& arch, bool lineActive);
bool lineActive(const std::optional<OrthodonticAnnotationTarget>& target, OrthodonticJaw jaw);

struct ArchLandmarkRow {
    OrthodonticArchLandmarkKind kind = OrthodonticArchLandmarkKind::rightCanine;
    std::string label;
    bool set = false;
    bool active = false;
    std::string tooltip; ///< "Указать бугор зуба 13"
    bool operator==(const ArchLandmarkRow&) const = default;
};
std::vector<ArchLandmarkRow> archLandmarkRows(const OrthodonticArchMeasurement& arch,
                                              const std::optional<OrthodonticAnnotationTarget>& target);

struct ReviewConfirmation {
    std::optional<std::string> note; ///< the good note while reviewed
    std::string title;
    std::string icon;
    bool primary = true; ///< primary kind, else ghost
    std::string help;
    bool operator==(const ReviewConfirmation&) const = default;
};
ReviewConfirmation reviewConfirmation(bool reviewed);

} // namespace OrthodonticPanelRules

} // namespace quor::orthoview
