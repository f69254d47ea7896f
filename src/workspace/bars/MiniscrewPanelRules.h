// SPDX-License-Identifier: LicenseRef-Quor
// What the miniscrew panel shows for the miniscrew state of the workspace.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "planning/OrthodonticMiniscrew.h"

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace quor::workspace {

/// Pure rules of the miniscrew panel; texts are the panel's own.
namespace MiniscrewPanelRules {

/// The state the panel reads.
struct State {
    bool geometryMismatch = false;
    std::vector<planning::OrthodonticMiniscrew> screws;
    std::optional<core::Uuid> selectedID;
    planning::OrthodonticMiniscrew::Size sizeForNew;
    std::optional<core::Vec3> entryMM;
};

/// The context row: a placement pending, a screw selected, or waiting for an entry.
enum class Context { placementPending, screwSelected, idle };

/// The index of the selected screw in the list, if it is there.
std::optional<std::size_t> selectedIndex(const State& state);
/// "Минивинт " with the 1-based position of screw `index`.
QString screwTitle(std::size_t index);
/// The screw menu's label: the selected screw's title, else "Минивинт".
QString menuTitle(const State& state);
/// The size shown and edited: the selected screw's, else the size for new screws.
planning::OrthodonticMiniscrew::Size shownSize(const State& state);
/// A value in the locale's default number format without grouping ("1,6", "8" in Russian).
QString number(double value, const QLocale& locale);
/// The size button's label: diameter " × " length " мм" ("1,6 × 8 мм").
QString sizeText(const planning::OrthodonticMiniscrew::Size& size, const QLocale& locale);
/// The first case that applies: a pending placement, a selected screw, else idle.
Context context(const State& state);

} // namespace MiniscrewPanelRules

} // namespace quor::workspace
