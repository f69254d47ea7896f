// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/TeethSheetModel.h"

#include "planning/StoredSeriesMeasurements.h"

#include <QtGui/QUndoCommand>
#include <QtGui/QUndoStack>

#include <algorithm>
#include <chrono>
#include <utility>

namespace quor::workspace {
namespace {

using teeth::ToothLabel;

/// One change of the label list: undo and redo put the whole list back as it was, but
/// only over the list they left; labels replaced since (a numbering run) are never
/// overwritten by an old step.
class LabelsStep : public QUndoCommand {
public:
    // Edits the tooth labels as whole lists. A change reads a copy through the binding, alters the
    // copy and hands it to apply(), which either pushes an undo step or, with no stack, writes the
    // list directly. The step keeps the lists from before and after and performs the write itself,
    // both on the first push and on later undo and redo. Because the model caches no labels, each
    // query sees what the workspace holds at that moment.
    LabelsStep(const QString& name, ToothLabelsBinding labels, std::function<void()> onChange,
               std::vector<ToothLabel> before, std::vector<ToothLabel> after)
        : QUndoCommand(name), m_labels(std::move(labels)), m_onChange(std::move(onChange)),
          m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { put(m_before, m_after); }
    void undo() override { put(m_after, m_before); }

private:
    void put(const std::vector<ToothLabel>& expected, const std::vector<ToothLabel>& labels)
    {
        // If 11 was changed to 12 and a numbering run then stored 21, undo finds 21 where it
        // expects 12 and leaves the list alone, without announcing anything.
        if (m_labels.get() != expected)
            return;
        m_labels.set(labels);
        if (m_onChange)
            m_onChange();
    }

    ToothLabelsBinding m_labels;
    std::function<void()> m_onChange;
    std::vector<ToothLabel> m_before;
    std::vector<ToothLabel> m_after;
};

// Takes the list by reference because the iterator points into it; callers edit or erase through
// that iterator, so their copy must outlive it.
auto findLabel(std::vector<ToothLabel>& labels, const core::Uuid& id)
{
    return std::ranges::find(labels, id, &ToothLabel::id);
}

} // namespace

TeethSheetModel::TeethSheetModel(ToothLabelsBinding labels, std::function<void()> onChange, QUndoStack* undoStack)
    : m_labels(std::move(labels)), m_onChange(std::move(onChange)), m_undoStack(undoStack)
{
}

std::vector<core::Uuid> TeethSheetModel::sortedIDs() const
{
    std::vector<ToothLabel> labels = m_labels.get();
    // Sorts a copy, so the workspace's own order is untouched. Labels A 21, B 11, C 21 come out as
    // B, A, C.
    std::ranges::stable_sort(labels, std::less{}, &ToothLabel::fdi);
    std::vector<core::Uuid> ids;
    ids.reserve(labels.size());
    for (const ToothLabel& label : labels)
        ids.push_back(label.id);
    return ids;
}

std::optional<ToothLabel> TeethSheetModel::label(const core::Uuid& id) const
{
    std::vector<ToothLabel> labels = m_labels.get();
    const auto it = findLabel(labels, id);
    if (it == labels.end())
        return std::nullopt;
    return *it;
}

std::size_t TeethSheetModel::count() const { return m_labels.get().size(); }

// The text is judged before the label is looked up, so bad text for a deleted label reports the
// text, not the missing label.
FdiEditResult TeethSheetModel::setFdi(const core::Uuid& id, const QString& text)
{
    bool ok = false;
    // Empty text, inner spaces and values too large for 64 bits all fail here and count as not a
    // number.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return FdiEditResult::notNumber;
    if (!isValidFdi(value))
        return FdiEditResult::invalidFdi;
    std::vector<ToothLabel> labels = m_labels.get();
    const auto it = findLabel(labels, id);
    if (it == labels.end())
        return FdiEditResult::noLabel;
    // Retyping the same number leaves the source as it was, so a label found automatically does
    // not turn into one set by hand, and no undo step arises.
    if (it->fdi == value)
        return FdiEditResult::unchanged;
    it->fdi = value;
    it->source = teeth::FindingSource::user;
    it->editedAt = referenceNow();
    apply(std::move(labels), QStringLiteral("Изменить номер зуба"));
    return FdiEditResult::changed;
}

bool TeethSheetModel::deleteLabel(const core::Uuid& id)
{
    std::vector<ToothLabel> labels = m_labels.get();
    const auto it = findLabel(labels, id);
    if (it == labels.end())
        return false;
    labels.erase(it);
    apply(std::move(labels), QStringLiteral("Удалить номер зуба"));
    return true;
}

bool TeethSheetModel::clearAll()
{
    // Without this check, clearing an empty list would leave an undo step that does nothing.
    if (m_labels.get().empty())
        return false;
    apply({}, QStringLiteral("Удалить все номера зубов"));
    return true;
}

std::optional<QString> TeethSheetModel::duplicateWarning(const core::Uuid& id) const
{
    const std::vector<ToothLabel> labels = m_labels.get();
    const auto it = std::ranges::find(labels, id, &ToothLabel::id);
    if (it == labels.end())
        return std::nullopt;
    // The id comparison keeps the label from matching itself.
    const bool shared = std::ranges::any_of(
        labels, [&](const ToothLabel& other) { return other.id != it->id && other.fdi == it->fdi; });
    if (!shared)
        return std::nullopt;
    return QStringLiteral("Номер %1 есть и у другого зуба").arg(it->fdi);
}

bool TeethSheetModel::isValidFdi(std::int64_t fdi)
{
    // 48 splits into 4 and 8 and passes; 49 and 56 fail on the second digit. 110 gives 11 and -11
    // gives -1, which lie outside both quadrant ranges.
    const std::int64_t quadrant = fdi / 10;
    const std::int64_t tooth = fdi % 10;
    if (quadrant >= 1 && quadrant <= 4)
        return tooth >= 1 && tooth <= 8;
    if (quadrant >= 5 && quadrant <= 8)
        return tooth >= 1 && tooth <= 5;
    return false;
}

QString TeethSheetModel::invalidFdiMessage()
{
    return QStringLiteral("Такого номера FDI нет: постоянные зубы 11–48, молочные 51–85");
}

double TeethSheetModel::referenceNow()
{
    return planning::secondsSince2001(std::chrono::system_clock::now());
}

// The one path by which the model writes labels. `after` must be derived from the current list,
// since the step will only write over the `before` read here.
void TeethSheetModel::apply(std::vector<ToothLabel> after, const QString& stepName)
{
    std::vector<ToothLabel> before = m_labels.get();
    if (m_undoStack) {
        // QUndoStack::push runs redo, which writes the labels and announces the change.
        m_undoStack->push(new LabelsStep(stepName, m_labels, m_onChange, std::move(before), std::move(after)));
        return;
    }
    // With no stack the write cannot be undone, and the change has to be announced here because no
    // step does it.
    m_labels.set(std::move(after));
    if (m_onChange)
        m_onChange();
}

} // namespace quor::workspace
