// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoMarkup.h"

#include "planning/MeasurementsStore.h"

#include <QtCore/QPointer>
#include <QtGui/QUndoCommand>
#include <QtGui/QUndoStack>

#include <algorithm>
#include <climits>

namespace quor::pano {

namespace {

using Entry = planning::StoredSeriesMeasurements::CrossSectionEntry;

/// One undo step: applying the snapshot taken before the edit, or the one after it.
/// The edit itself is already done when the step is pushed, so the first redo is skipped.
class MarkupStep : public QUndoCommand {
public:
    MarkupStep(PanoMarkup* markup, PanoMarkupSnapshot before, PanoMarkupSnapshot after, const QString& name)
        : QUndoCommand(name), m_markup(markup), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override
    {
        // The undo stack can outlive the markup. QPointer turns null when the markup is destroyed,
        // so a leftover step does nothing instead of touching a dead object.
        if (m_markup)
            m_markup->applySnapshot(m_before);
    }
    void redo() override
    {
        // QUndoStack::push calls redo() at once. Applying the snapshot there would write the file
        // a second time and fire onRestored for an edit that was not an undo or redo.
        if (m_firstRedo) {
            m_firstRedo = false;
            return;
        }
        if (m_markup)
            m_markup->applySnapshot(m_after);
    }

private:
    QPointer<PanoMarkup> m_markup;
    PanoMarkupSnapshot m_before;
    PanoMarkupSnapshot m_after;
    bool m_firstRedo = true;
};

PanoMarkup::Writer storeWriter()
{
    // The store's written flag becomes the writer's result, which save() inverts into m_unsaved.
    return [](const std::string& seriesUID, std::vector<Entry> entries, const std::vector<std::vector<double>>& curve) {
        return planning::MeasurementsStore::shared().savePanoramaMarkup(seriesUID, std::move(entries), curve).written;
    };
}

} // namespace

PanoMarkup::PanoMarkup(std::string seriesUID, QObject* parent) : PanoMarkup(std::move(seriesUID), storeWriter(), parent)
{
}

PanoMarkup::PanoMarkup(std::string seriesUID, Writer writer, QObject* parent)
    : QObject(parent), m_seriesUID(std::move(seriesUID)), m_writer(std::move(writer))
{
}

void PanoMarkup::loadSections(const planning::StoredSeriesMeasurements& record)
{
    std::vector<PanoMeasuredSection> sections;
    // Without this, a second load would add the same kept entries again and save() would write
    // them twice.
    m_unreadable.clear();
    for (const Entry& entry : record.crossSections) {
        std::optional<PanoSectionPlane> plane;
        if (entry.plane) {
            plane = PanoSectionPlane::fromStoredValues(*entry.plane);
            if (!plane) {
                // A plane this build rejects would be replaced on the next save; keep the entry as stored.
                m_unreadable.push_back(entry);
                continue;
            }
        }
        // A key outside the int range is pinned to the nearest end instead of wrapping: 3000000000
        // becomes 2147483647. An entry stored without a plane keeps an empty one, so
        // addMeasurement and removeLastMeasurement never match it.
        PanoMeasuredSection section{plane, static_cast<int>(std::clamp<long long>(entry.arcKey, INT_MIN, INT_MAX)), {}};
        // One stored entry may split in two. With three measurements of which one is unreadable,
        // the section gets two and this copy gets one, under the same plane and the unclamped key;
        // save() then writes them as separate entries.
        Entry kept{entry.arcKey, {}, entry.plane};
        for (const planning::MeasurementRecord& stored : entry.measurements) {
            if (std::optional<planning::Measurement> measurement = stored.measurement())
                section.measurements.push_back(std::move(*measurement));
            else
                kept.measurements.push_back(stored);
        }
        if (!kept.measurements.empty())
            m_unreadable.push_back(std::move(kept));
        if (!section.measurements.empty())
            sections.push_back(std::move(section));
    }
    m_sections = std::move(sections);
    emit sectionsChanged();
}

void PanoMarkup::addMeasurement(const planning::Measurement& measurement, const PanoSectionPlane& plane, int arcKey,
                                QUndoStack* undo, double toleranceMM)
{
    // Must be taken before m_sections changes, because pushStep takes the "after" state itself.
    PanoMarkupSnapshot before = snapshot();
    const auto onPlane = std::ranges::find_if(m_sections, [&](const PanoMeasuredSection& section) {
        return section.plane && section.plane->matches(plane, toleranceMM);
    });
    if (onPlane != m_sections.end())
        onPlane->measurements.push_back(measurement);
    else
        m_sections.push_back({plane, arcKey, {measurement}});
    emit sectionsChanged();
    save();
    pushStep(std::move(before), QStringLiteral("Измерение на срезе"), undo);
}

bool PanoMarkup::removeLastMeasurement(const PanoSectionPlane& plane, QUndoStack* undo, double toleranceMM)
{
    auto found = m_sections.end();
    // Walks backwards so that the latest matching section wins; the iterator is decremented before
    // use because end() can't be dereferenced.
    for (auto it = m_sections.end(); it != m_sections.begin();) {
        --it;
        if (!it->measurements.empty() && it->plane && it->plane->matches(plane, toleranceMM)) {
            found = it;
            break;
        }
    }
    if (found == m_sections.end())
        return false;
    // Copied only once a match is certain. The copy leaves m_sections untouched, so found stays
    // valid until the erase.
    PanoMarkupSnapshot before = snapshot();
    found->measurements.pop_back();
    if (found->measurements.empty())
        m_sections.erase(found);
    emit sectionsChanged();
    save();
    pushStep(std::move(before), QStringLiteral("Удалить измерение"), undo);
    return true;
}

void PanoMarkup::setCurve(const volume::PanoramicCurve& curve)
{
    if (curve.controlPoints == m_curve.controlPoints)
        return;
    m_curve = curve;
    emit curveChanged();
}

void PanoMarkup::replaceCurve(const volume::PanoramicCurve& curve, const QString& actionName, QUndoStack* undo)
{
    if (curve == m_curve)
        return;
    PanoMarkupSnapshot before = snapshot();
    setCurve(curve);
    save();
    pushStep(std::move(before), actionName, undo);
}

void PanoMarkup::beginCurveDrag()
{
    // A second call in mid-drag would otherwise record an already moved curve as the state to undo
    // to.
    if (!m_dragBefore)
        m_dragBefore = snapshot();
}

void PanoMarkup::endCurveDrag(QUndoStack* undo)
{
    if (!m_dragBefore)
        return;
    PanoMarkupSnapshot before = std::move(*m_dragBefore);
    // Moving the value out leaves the optional engaged, so only the reset makes isDragging()
    // false. It comes before the comparison so that a drag ending where it began is closed too.
    m_dragBefore.reset();
    if (before.curve == m_curve)
        return;
    save();
    pushStep(std::move(before), QStringLiteral("Изменить кривую"), undo);
}

void PanoMarkup::replaceSectionsQuietly(std::vector<PanoMeasuredSection> sections)
{
    // m_unreadable is left alone, so the next save() still writes the kept entries.
    m_sections = std::move(sections);
    emit sectionsChanged();
}

void PanoMarkup::save()
{
    std::vector<Entry> entries;
    for (const PanoMeasuredSection& section : m_sections) {
        if (section.measurements.empty())
            continue;
        Entry entry;
        entry.arcKey = section.arcKey;
        for (const planning::Measurement& measurement : section.measurements)
            entry.measurements.push_back(planning::MeasurementRecord::from(measurement));
        if (section.plane) {
            const std::array<double, 12> values = section.plane->storedValues();
            entry.plane = std::vector<double>(values.begin(), values.end());
        }
        entries.push_back(std::move(entry));
    }
    // Appended before the sort, which is stable, so at equal keys the readable entry comes first:
    // readable 300 and 120 with a kept 120 give 120, kept 120, 300.
    entries.insert(entries.end(), m_unreadable.begin(), m_unreadable.end());
    std::ranges::stable_sort(entries, {}, &Entry::arcKey);
    std::vector<std::vector<double>> points;
    points.reserve(m_curve.controlPoints.size());
    for (const core::Vec2& point : m_curve.controlPoints)
        points.push_back({point.x, point.y});
    // With no writer set, nothing is written and m_unsaved keeps its value.
    if (m_writer)
        m_unsaved = !m_writer(m_seriesUID, std::move(entries), points);
}

void PanoMarkup::saveIfRefused()
{
    if (m_unsaved)
        save();
}

void PanoMarkup::applySnapshot(const PanoMarkupSnapshot& snapshot)
{
    // Compared before setCurve overwrites m_curve; afterwards the two would be equal and
    // onRestored would always get false.
    const bool curveDiffers = snapshot.curve.controlPoints != m_curve.controlPoints;
    m_sections = snapshot.sections;
    emit sectionsChanged();
    setCurve(snapshot.curve);
    // Undo and redo are written as well, so the file follows the restored state; onRestored runs
    // last and sees the final result.
    save();
    if (onRestored)
        onRestored(curveDiffers);
}

void PanoMarkup::pushStep(PanoMarkupSnapshot before, const QString& actionName, QUndoStack* undo)
{
    // snapshot() is the "after" state, so callers push only once their edit is done. The stack
    // takes ownership of the step; without a stack the edit stands but can't be undone.
    if (undo)
        undo->push(new MarkupStep(this, std::move(before), snapshot(), actionName));
}

} // namespace quor::pano
