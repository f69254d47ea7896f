// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's AI placement: the landmark network on the current picture, its points
// merged into the markup of the projection and image it was started on.
#include "cephview/CephView.h"

#include "cephview/OrtoCephUndoHistory.h"
#include "desktop/QtText.h"

#include "desktop/BackgroundTask.h"

#include <algorithm>

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

} // namespace

// Copies everything the worker needs out of m_state first, because the user can change the
// picture, the angles or the projection while the network runs. The worker turns the image into
// 8-bit gray and calls detect; the completion then passes the points to
// applyLandmarkNetworkResult() with the context and markup key taken at the start, by which that
// method tells whether they still belong to what is on screen. A call made while a run is busy
// does nothing.
void CephView::startAIPlacement()
{
    if (m_state.aiBusy || m_state.axis != Volume::CephAxis::lateral || !markupFitsImage() || !finalImageReady() ||
        !m_state.slice)
        return;
    m_state.aiBusy = true;
    m_state.aiNote.reset();
    const bool imported = isImportedImage();
    // The slice on screen feeds the network only if it is an imported picture or the first style
    // with no slab limit. Otherwise the worker projects the volume again as an x-ray at the same
    // yaw and roll, so styleIndex 2 or slabMM 30 does not change the kind of image the network
    // gets.
    const bool useSlice = imported || (m_state.styleIndex == 0 && m_state.slabMM <= 0.0);
    std::shared_ptr<const volume::Slice2D> slice = m_state.slice;
    VolumePtr volume = m_state.volume;
    const double yaw = m_state.yaw;
    const double roll = m_state.roll;
    const ceph::CephProjectionContext context = currentProjectionContext();
    const std::string key = markupKey();
    auto detect = m_services.detect;
    desktop::runInBackground(
        "ceph landmark network", this,
        [=]() -> std::optional<CephPoints> {
            std::shared_ptr<const volume::Slice2D> image = slice;
            if (!useSlice) {
                if (!volume)
                    return std::nullopt;
                Volume::CephProjection projection =
                    volume->cephProjection(Volume::CephAxis::lateral, Volume::CephMode::xray, 900, nullptr, 0.0, yaw, roll);
                auto fresh = std::make_shared<volume::Slice2D>();
                fresh->data = std::move(projection.values);
                fresh->width = projection.width;
                fresh->height = projection.height;
                fresh->pixelSize = {projection.pixelSizeMM, projection.pixelSizeMM};
                image = std::move(fresh);
            }
            std::vector<std::uint8_t> gray;
            std::optional<double> pixelSize;
            // Imported values are taken as gray levels already and only clamped, so 300 becomes
            // 255 and -5 becomes 0. pixelSize stays empty here, so the detector gets no scale for
            // an imported picture.
            if (imported) {
                gray.reserve(image->data.size());
                for (const std::int32_t value : image->data)
                    gray.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
            } else {
                // The window's centre and width become the lower and upper bounds: centre 1000 and
                // width 400 give 800 to 1200.
                const volume::SliceRenderer::Window window = volume::Slice2D::autoWindow(image->data, true);
                gray = ceph::CephLandmarkDetector::grayBytes(image->data, window.center - window.width / 2.0,
                                                             window.center + window.width / 2.0);
                pixelSize = image->pixelSize[0];
            }
            if (!detect)
                return std::nullopt;
            auto result = detect(gray, image->width, image->height, pixelSize);
            if (!result)
                return std::nullopt;
            return result->points;
        },
        [this, context, key](desktop::BackgroundResult<std::optional<CephPoints>> found) {
            // A run that threw is a failed run: the note says the model did not start.
            applyLandmarkNetworkResult(found ? std::move(*found) : std::nullopt, context, key);
        });
    markChanged();
}

// Filters in two stages. A result for an unmounted view, an unlisted image or another markup key
// returns before any state is touched; one for the right markup but a changed projection ends the
// busy state and drops its points. What passes is merged into the markup as one edit.
void CephView::applyLandmarkNetworkResult(std::optional<CephPoints> found, const ceph::CephProjectionContext& context,
                                          const std::string& key)
{
    if (!m_state.mounted || !imageStillListed() || markupKey() != key)
        return;
    m_state.aiBusy = false;
    markChanged();
    if (!isCurrentContext(context) || !markupFitsImage())
        return;
    if (!found) {
        m_state.aiNote = QStringLiteral("Модель не запустилась. Точки можно поставить вручную.");
        return;
    }
    CephPoints analysisPoints;
    // Landmarks outside the chosen analysis are dropped here, so they neither enter the markup nor
    // count as found in the notes below.
    for (const auto& [landmark, point] : *found)
        if (analysisIncludes(landmark))
            analysisPoints[landmark] = point;
    // Used twice: the merge receives these landmarks as ones to skip, and the summary leaves them
    // out of its missing list.
    std::set<CephLandmark> skip;
    for (const auto& [landmark, note] : unavailableNotes())
        skip.insert(landmark);
    const ceph::CephAIMerge merge =
        ceph::mergeCephAIProposals(m_state.landmarks, m_state.aiProposals, analysisPoints, skip);
    // A point the run sets to where it already stood is not new: a second run on an
    // unchanged image places nothing and says so.
    std::vector<CephLandmark> placed;
    // Must run before m_state.landmarks is replaced: it compares the old points with the merged
    // ones, and afterwards each would look unchanged.
    for (const CephLandmark landmark : merge.placed)
        if (!ceph::cephPointUnchanged(landmark, m_state.landmarks, merge.points))
            placed.push_back(landmark);
    // The snapshot has to precede the assignments below, so that it holds the markup as it was
    // before the merge.
    m_history->begin(currentSnapshot());
    m_state.landmarks = merge.points;
    m_state.aiProposals = merge.proposals;
    // A landmark already in the order keeps its place: with A, B in the list and B, C placed, the
    // result is A, B, C.
    for (const CephLandmark landmark : placed)
        if (std::find(m_state.placedOrder.begin(), m_state.placedOrder.end(), landmark) == m_state.placedOrder.end())
            m_state.placedOrder.push_back(landmark);
    // Chosen after the merged points are stored, and before the summary that mentions it.
    m_state.activeLandmark = nextLandmark();
    if (!placed.empty()) {
        std::vector<CephLandmark> missing;
        for (const CephLandmark landmark : analysisLandmarks())
            if (!m_state.landmarks.contains(landmark) && !skip.contains(landmark))
                missing.push_back(landmark);
        m_state.aiNote = qText(ceph::cephAIPlacementSummary(placed.size(), missing, m_state.activeLandmark));
    } else {
        // Nothing new has two causes: no point of this analysis was found, or those found add
        // nothing to the markup.
        m_state.aiNote = analysisPoints.empty() ? QStringLiteral("Точек на этом снимке не найдено.")
                                                : QStringLiteral("Новых точек нет: найденные уже стоят.");
    }
    saveMarkup();
    commitEdit(QStringLiteral("Расставить точки AI"));
    markChanged();
}

} // namespace quor::cephview
