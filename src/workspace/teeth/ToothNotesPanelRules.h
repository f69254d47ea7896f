// SPDX-License-Identifier: LicenseRef-Quor
// What the tooth notes panel shows, derived from the labels and notes at every redraw.
#pragma once

#include "core/Uuid.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothNote.h"

#include <optional>
#include <span>
#include <vector>

namespace quor::workspace {

/// The row under the panel's header.
enum class NotesPanelStatus {
    numbering, ///< "Идёт нумерация зубов…"
    noTeeth,   ///< "Нет размеченных зубов" with "Повторить нумерацию"
    editor,    ///< the selected tooth's note editor
    prompt,    ///< "Нажмите номер зуба на снимке, чтобы добавить заметку."
};

/// Pure rules of the tooth notes panel; nothing is stored between redraws.
struct ToothNotesPanelRules {
    /// The first label with that id; none without an id or a match.
    static std::optional<teeth::ToothLabel> selectedLabel(std::span<const teeth::ToothLabel> labels,
                                                          const std::optional<core::Uuid>& selectedID);
    /// Labels by ascending FDI number; equal numbers keep the workspace order.
    static std::vector<teeth::ToothLabel> toothOrder(std::span<const teeth::ToothLabel> labels);
    /// Notes by ascending FDI number (the note's own); equal numbers keep document order.
    static std::vector<teeth::ToothNote> noteOrder(std::span<const teeth::ToothNote> notes);
    /// The first label whose id is the note's label id; none makes the note an orphan.
    static std::optional<teeth::ToothLabel> linkedLabel(const teeth::ToothNote& note,
                                                        std::span<const teeth::ToothLabel> labels);
    /// Whether some note is linked to the label.
    static bool isTaken(const teeth::ToothLabel& label, std::span<const teeth::ToothNote> notes);
    /// The first status whose condition holds: numbering, no labels, a selected label.
    static NotesPanelStatus status(bool numbering, std::span<const teeth::ToothLabel> labels,
                                   const std::optional<teeth::ToothLabel>& selected);
    /// Pressing an orphan row: it is expanded unless it was, which collapses it.
    static std::optional<core::Uuid> toggledExpansion(const std::optional<core::Uuid>& expanded,
                                                      const core::Uuid& noteID);
};

} // namespace quor::workspace
