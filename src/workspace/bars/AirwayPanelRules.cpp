// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/AirwayPanelRules.h"

namespace quor::workspace {

using OutcomeKind = anatomy::AirwayAnalysis::Outcome::Kind;

// Turns the airway state of the toolbar into the Russian texts of the panel and menu. `reading`
// checks for a run first, then for a held outcome, and maps its kind to a text and tooltip; only a
// measured outcome uses this function for the tooltip. The functions depend on their arguments
// alone and keep no state. Here the sentence about an incomplete volume goes between the
// description and the caution that this is no diagnosis.
QString AirwayPanelRules::measuredTooltip(bool bottomAtFieldEdge)
{
    QString text = QStringLiteral("Объём глотки от уровня твёрдого нёба вниз, самое узкое сечение (красный пунктир) и "
                                  "длина. Границы тянутся за ручки на боковом и фронтальном срезе. ");
    if (bottomAtFieldEdge)
        text += QStringLiteral("Низ глотки уходит за край снимка — объём неполный. ");
    text += QStringLiteral("Это замер, а не диагноз: он зависит от положения головы, языка и фазы дыхания. "
                           "Сверьте со снимком.");
    return text;
}

std::optional<AirwayReading> AirwayPanelRules::reading(const ToolbarState& state)
{
    if (state.airwayRunning)
        return AirwayReading{true, ui::QuorStatus::unknown, QStringLiteral("Дых. пути: считаю…"), {}};
    if (!state.airway)
        return std::nullopt;
    const auto& outcome = *state.airway;
    switch (outcome.kind) {
    case OutcomeKind::measured: {
        // A measured outcome without a profile counts as not touching the edge, so the tooltip
        // leaves out the warning.
        const bool atEdge = outcome.profile && outcome.profile->bottomAtFieldEdge();
        return AirwayReading{true, ui::QuorStatus::unknown, QString::fromStdString(state.airwayLegend),
                             measuredTooltip(atEdge)};
    }
    // The air reaches the edge of the scan, so area and volume would come out too small; the text
    // gives no figures.
    case OutcomeKind::cutByField:
        return AirwayReading{false, ui::QuorStatus::unknown, QStringLiteral("Глотка обрезана краем снимка"),
                             QStringLiteral("Сзади за воздухом глотки сразу кончается снимок: площадь и объём вышли "
                                            "бы заниженными, поэтому чисел нет.")};
    case OutcomeKind::noModel:
        return AirwayReading{false, ui::QuorStatus::unknown, QStringLiteral("AI не нашёл анатомию"),
                             QStringLiteral("Модель не дала ответа по этому снимку.")};
    case OutcomeKind::noPharynx:
        return AirwayReading{false, ui::QuorStatus::unknown, QStringLiteral("Глотка не попала в снимок"),
                             QStringLiteral("В поле снимка нет глотки или нёба, от которого она меряется.")};
    case OutcomeKind::notAxial:
        return AirwayReading{false, ui::QuorStatus::unknown, QStringLiteral("Срезы снимка не поперечные"),
                             QStringLiteral("Дыхательные пути считаются по поперечным срезам, а этот снимок собран "
                                            "иначе.")};
    }
    // Reached only for a kind outside the cases above; leaving out a default lets compilers warn
    // when a new kind is not handled.
    return std::nullopt;
}

QString AirwayPanelRules::menuTitle(const ToolbarState& state)
{
    // Follows visibility alone, so a run in progress or a held outcome does not change the entry.
    return state.airwayShown ? QStringLiteral("Скрыть дыхательные пути") : QStringLiteral("Дыхательные пути");
}

} // namespace quor::workspace
