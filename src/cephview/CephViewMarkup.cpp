// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's markup: its snapshot, load and save, the undo steps, the analysis and
// template choice and the patient's sex.
#include "cephview/CephView.h"

#include "ceph/CephLengthSegments.h"
#include "cephview/OrtoCephUndoHistory.h"
#include "desktop/QtText.h"

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

// Moves the markup of the open picture between the view state, the points store and the undo
// history. An edit is bracketed by beginEdit() and commitEdit(), which hand snapshots to the
// history; restoreSnapshot() puts one back and writes it. Markup is stored under markupKey(), and
// steps or template choices made under another key are dropped. Writes the store refuses are kept
// in memory by key so that they can be tried again.
std::vector<CephLandmark> placedInCatalogueOrder(const CephPoints& points)
{
    std::vector<CephLandmark> order;
    for (const auto& [landmark, point] : points)
        order.push_back(landmark);
    return order; // the map is ordered by catalogue position
}

} // namespace

CephViewSnapshot CephView::currentSnapshot() const
{
    // Filled by position, so the order must follow the fields of CephViewSnapshot.
    return {m_state.landmarks, m_state.landmarkContext, m_state.aiProposals, m_state.placedOrder,
            m_state.activeLandmark, m_state.lengths, m_state.teeth};
}

void CephView::reloadMarkup()
{
    removeUndoSteps();
    m_state.pointsVisible = true;
    m_state.hidden.clear();
    const std::string key = markupKey();
    ceph::CephPointsStore* store = m_services.points;
    m_state.lengths = store ? store->loadLengths(key) : std::vector<ceph::CephLengthSegment>{};
    m_state.lengthMode = false;
    m_state.teeth = store ? store->loadTeeth(key) : ToothAdjustments{};
    m_state.toothMode = false;
    m_state.recalibrating = false;
    const std::optional<ceph::OrtoCephSelection> stored = store ? store->loadSelection(key) : std::nullopt;
    // The stored choice comes first, then the last method used, then Steiner if that name is not
    // recognised.
    m_state.analysis = stored.value_or(
        ceph::OrtoCephSelection{ceph::methodFromRawValue(m_state.lastMethod).value_or(ceph::OrtoCephMethod::steiner)});
    const ceph::LoadedCephPoints loaded = store ? store->load(key) : ceph::LoadedCephPoints{};
    m_state.landmarks = loaded.points;
    m_state.aiProposals = loaded.ai;
    m_state.aiNote.reset();
    m_state.landmarkContext = loaded.context;
    // The stored slab applies only if points were placed on a projection. A context of 40 mm with
    // one point gives 40; without points, or for an imported lateral, it is 100.
    m_state.slabMM = !loaded.points.empty() && loaded.context && loaded.context->axis != "imported-lateral"
                         ? loaded.context->slabMM
                         : 100.0;
    m_state.patientSex = loaded.sex;
    // A stored sex wins. The DICOM value is a fallback for pictures outside the library and is not
    // written here; it reaches the store with the next save.
    if (!m_state.patientSex && !m_state.libraryID && m_series) {
        const dicom::DicomFileList files = m_series->files();
        if (!files.empty() && files.front())
            m_state.patientSex = ceph::parseCephSex(files.front()->metadata().patientSex);
    }
    // The order of placement is not read from the store, so after loading it starts as catalogue
    // order.
    m_state.placedOrder = placedInCatalogueOrder(m_state.landmarks);
    m_state.activeLandmark.reset();
    m_state.pointsMode = false;
    m_state.showMetrics = false;
    markChanged();
}

void CephView::writeMarkup(const CephViewSnapshot& values)
{
    if (!m_services.points)
        return;
    ceph::CephScreenMarkup markup;
    markup.context = values.context.value_or(currentProjectionContext());
    markup.points = values.points;
    markup.sex = m_state.patientSex;
    markup.proposals = values.proposals;
    markup.lengths = values.lengths;
    markup.teeth = values.teeth;
    std::string key = markupKey();
    // A success also drops an older refused write for this key, which would otherwise overwrite
    // the newer markup on a retry.
    if (m_services.points->saveScreen(key, markup))
        m_refusedWrites.erase(key);
    else
        m_refusedWrites.insert_or_assign(std::move(key), std::move(markup));
}

void CephView::writeRefusedMarkupAgain()
{
    if (!m_services.points)
        return;
    // The predicate does the saving: entries now accepted are erased and the rest wait for the
    // next call.
    std::erase_if(m_refusedWrites, [this](const auto& refused) {
        return m_services.points->saveScreen(refused.first, refused.second);
    });
}

void CephView::saveMarkup()
{
    if (!imageStillListed())
        return;
    // Must precede the snapshot, which copies this context and carries it into the store.
    m_state.landmarkContext = currentProjectionContext();
    writeMarkup(currentSnapshot());
}

void CephView::beginEdit()
{
    // Call before changing the state, as this snapshot is what undo returns to.
    m_history->begin(currentSnapshot());
}

void CephView::commitEdit(const QString& actionName)
{
    m_history->commit(currentSnapshot(), actionName, markupKey());
}

void CephView::restoreSnapshot(const CephViewSnapshot& snapshot, const std::string& key)
{
    // A step recorded under another key must not overwrite the markup now open.
    if (!imageStillListed() || markupKey() != key)
        return;
    m_state.landmarks = snapshot.points;
    m_state.landmarkContext = snapshot.context;
    m_state.aiProposals = snapshot.proposals;
    m_state.placedOrder = snapshot.order;
    // With the tool off or in pick-each mode nothing is preselected. Otherwise the saved landmark
    // returns if it can still be placed, else the next one is chosen.
    if (!m_state.pointsMode || m_state.placementMode == ceph::OrtoCephPlacementMode::pickEach) {
        m_state.activeLandmark.reset();
    } else if (snapshot.active && analysisIncludes(*snapshot.active) &&
               !unavailableNotes().contains(*snapshot.active)) {
        m_state.activeLandmark = snapshot.active;
    } else {
        m_state.activeLandmark = nextLandmark();
    }
    m_state.lengths = snapshot.lengths;
    m_state.teeth = snapshot.teeth;
    m_state.aiNote.reset();
    // Writes the snapshot directly: saveMarkup() would replace its context with the current
    // projection.
    writeMarkup(snapshot);
    markChanged();
}

void CephView::applyAnalysis(const ceph::OrtoCephSelection& selection)
{
    if (!imageStillListed() || !m_state.sourceRecord || !hasMillimetreScale())
        return;
    if (m_services.points) {
        // Saved before the state changes, so a failure leaves the old analysis in force. It also
        // precedes the equality test, so choosing the default already shown still stores it.
        if (auto saved = m_services.points->saveSelection(selection, markupKey(), currentProjectionContext());
            !saved) {
            m_state.analysisSaveFailed = true;
            markChanged();
            return;
        }
    }
    if (selection == m_state.analysis)
        return;
    m_state.analysis = selection;
    if (const auto* method = std::get_if<ceph::OrtoCephMethod>(&selection)) {
        m_state.lastMethod = std::string(ceph::methodRawValue(*method));
        if (m_services.writeSetting)
            m_services.writeSetting(QString::fromLatin1(kMethodKey), qText(m_state.lastMethod));
    }
    m_state.aiNote.reset();
    m_state.hidden.clear();
    m_state.activeLandmark = m_state.pointsMode ? nextLandmark() : std::nullopt;
    markChanged();
}

void CephView::requestTemplateSheet(bool create)
{
    m_state.templateSheet = create;
    markChanged();
}

void CephView::chooseTemplate(const ceph::OrtoCephTemplate& chosen)
{
    // The key is kept with the choice, so templateSheetClosed() can drop it if another picture has
    // been opened meanwhile.
    m_state.pendingTemplate = std::pair{chosen, markupKey()};
    markChanged();
}

void CephView::templateSheetClosed()
{
    m_state.templateSheet.reset();
    const auto pending = std::move(m_state.pendingTemplate);
    // Moving from an optional leaves it engaged, hence the explicit reset.
    m_state.pendingTemplate.reset();
    if (pending && pending->second == markupKey())
        applyAnalysis(pending->first);
    markChanged();
}

void CephView::setPatientSex(std::optional<ceph::CephSex> sex)
{
    m_state.patientSex = sex;
    if (imageStillListed() && m_services.points)
        m_services.points->save(markupKey(), m_state.landmarks,
                                m_state.landmarkContext.value_or(currentProjectionContext()), m_state.patientSex,
                                m_state.aiProposals);
    markChanged();
}

} // namespace quor::cephview
