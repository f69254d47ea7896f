// SPDX-License-Identifier: LicenseRef-Quor
// The logic of the teeth sheet: its rows in FDI order, correcting, deleting and clearing
// numbers, each change one undo step.
#pragma once

#include "core/Uuid.h"
#include "teeth/ToothLabel.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QUndoStack;

namespace quor::workspace {

/// Reads and replaces the workspace's tooth labels, so that the sheet edits them in place.
struct ToothLabelsBinding {
    std::function<std::vector<teeth::ToothLabel>()> get;
    std::function<void(std::vector<teeth::ToothLabel>)> set;
};

/// What became of a number typed into a row.
enum class FdiEditResult {
    changed,   ///< the label now carries the number, set by hand
    unchanged, ///< the label already carried it; nothing was done
    notNumber, ///< the text is no integer; nothing was done
    invalidFdi,///< an integer that is no FDI tooth number; nothing was done
    noLabel,   ///< no label has that id any more; nothing was done
};

/// The teeth sheet without its window. Rows are keyed by label id, so a numbering run
/// that replaces the labels while the sheet is open cannot redirect an edit to another
/// tooth. Every change is written through `labels` at once, is one step on `undoStack`
/// (when set) and is announced through `onChange` once, also when undone or redone.
/// Main thread only.
class TeethSheetModel {
public:
    TeethSheetModel(ToothLabelsBinding labels, std::function<void()> onChange, QUndoStack* undoStack = nullptr);

    /// The label ids in ascending FDI order; labels of equal number keep their list order.
    std::vector<core::Uuid> sortedIDs() const;
    /// The label with that id, if it is still there.
    std::optional<teeth::ToothLabel> label(const core::Uuid& id) const;
    /// Number of labels.
    std::size_t count() const;

    /// Sets the number of the label `id` from the typed `text`: it must be an integer
    /// (surrounding spaces allowed) and a valid FDI number; the label becomes set by hand
    /// and is stamped with the current time.
    FdiEditResult setFdi(const core::Uuid& id, const QString& text);
    /// Removes the label `id`; false when it is gone already.
    bool deleteLabel(const core::Uuid& id);
    /// Removes every label; false when there were none.
    bool clearAll();

    /// "Номер 11 есть и у другого зуба" when another label carries the number of `id`.
    std::optional<QString> duplicateWarning(const core::Uuid& id) const;

    /// Permanent teeth 11–18 … 41–48 and milk teeth 51–55 … 81–85.
    static bool isValidFdi(std::int64_t fdi);
    /// The sentence shown for a rejected number.
    static QString invalidFdiMessage();
    /// Seconds since 2001-01-01 UTC, the time base of `ToothLabel::editedAt`.
    static double referenceNow();

private:
    void apply(std::vector<teeth::ToothLabel> after, const QString& stepName);

    ToothLabelsBinding m_labels;
    std::function<void()> m_onChange;
    QUndoStack* m_undoStack;
};

} // namespace quor::workspace
