// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToothNotesPanelRules.h"

#include <algorithm>

namespace quor::workspace {

using teeth::ToothLabel;
using teeth::ToothNote;

// Derives what the notes panel shows from the labels and notes passed in; it keeps no state and
// hands back copies, so the caller's lists stay as they are. The id lookup here serves both the
// panel's selection and a note's link, and the status rule takes a label already looked up, not an
// id.
std::optional<ToothLabel> ToothNotesPanelRules::selectedLabel(std::span<const ToothLabel> labels,
                                                              const std::optional<core::Uuid>& selectedID)
{
    if (!selectedID)
        return std::nullopt;
    const auto it = std::ranges::find(labels, *selectedID, &ToothLabel::id);
    if (it == labels.end())
        return std::nullopt;
    return *it;
}

std::vector<ToothLabel> ToothNotesPanelRules::toothOrder(std::span<const ToothLabel> labels)
{
    std::vector<ToothLabel> sorted(labels.begin(), labels.end());
    std::ranges::stable_sort(sorted, std::less{}, &ToothLabel::fdi);
    return sorted;
}

std::vector<ToothNote> ToothNotesPanelRules::noteOrder(std::span<const ToothNote> notes)
{
    std::vector<ToothNote> sorted(notes.begin(), notes.end());
    std::ranges::stable_sort(sorted, std::less{}, &ToothNote::fdi);
    return sorted;
}

std::optional<ToothLabel> ToothNotesPanelRules::linkedLabel(const ToothNote& note, std::span<const ToothLabel> labels)
{
    return selectedLabel(labels, note.labelID);
}

bool ToothNotesPanelRules::isTaken(const ToothLabel& label, std::span<const ToothNote> notes)
{
    // Only the id counts: a note with the same FDI number but another label id leaves this label
    // free.
    return std::ranges::any_of(notes, [&](const ToothNote& note) { return note.labelID == label.id; });
}

NotesPanelStatus ToothNotesPanelRules::status(bool numbering, std::span<const ToothLabel> labels,
                                              const std::optional<ToothLabel>& selected)
{
    if (numbering)
        return NotesPanelStatus::numbering;
    // Tested before the selection, so an empty list never yields the editor.
    if (labels.empty())
        return NotesPanelStatus::noTeeth;
    return selected ? NotesPanelStatus::editor : NotesPanelStatus::prompt;
}

std::optional<core::Uuid> ToothNotesPanelRules::toggledExpansion(const std::optional<core::Uuid>& expanded,
                                                                 const core::Uuid& noteID)
{
    // An empty optional equals no id, so the first press expands; pressing another row replaces
    // the id, leaving one row expanded at most.
    if (expanded == noteID)
        return std::nullopt;
    return noteID;
}

} // namespace quor::workspace
