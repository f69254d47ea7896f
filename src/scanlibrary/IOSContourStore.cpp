// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/IOSContourStore.h"

#include "scans/ScanModelRole.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <functional>
#include <iterator>

namespace quor::scanlibrary {

// Keeps the contour models of one series with their visibility and opacity, and signals changes to
// whoever draws them. Every change of the models, including removal and the scan viewer's form,
// goes through update, so the list and the revision move together.
IOSContourStore::IOSContourStore(QObject* parent) : QObject(parent) {}

IOSContourStore& IOSContourStore::shared()
{
    // Parented to the application object, so the first call should come after that object exists.
    static IOSContourStore* store = new IOSContourStore(QCoreApplication::instance());
    return *store;
}

void IOSContourStore::setVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged();
}

void IOSContourStore::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit opacityChanged();
}

void IOSContourStore::update(std::optional<std::string> seriesUID, std::vector<scans::IOSContourModel> models)
{
    if (seriesUID != m_seriesUID) {
        m_seriesUID = std::move(seriesUID);
        emit seriesUIDChanged();
    }
    // A new list replaces the old one instead of changing it, so a pane still holding the old
    // pointer keeps a consistent list. Handlers of seriesUIDChanged run before this line and still
    // see the previous models.
    m_models = std::make_shared<const std::vector<scans::IOSContourModel>>(std::move(models));
    emit modelsChanged();
    ++m_revision;
    emit revisionChanged();
}

void IOSContourStore::removeModels(const std::vector<core::Uuid>& modelIDs)
{
    const auto removed = [&modelIDs](const scans::IOSContourModel& m) { return std::ranges::find(modelIDs, m.id) != modelIDs.end(); };
    if (std::ranges::none_of(*m_models, removed))
        return;
    std::vector<scans::IOSContourModel> kept;
    std::ranges::copy_if(*m_models, std::back_inserter(kept), std::not_fn(removed));
    // Passing the current series back leaves it unchanged, so only the models and the revision
    // signal.
    update(m_seriesUID, std::move(kept));
}

void IOSContourStore::updateFromScan(std::optional<std::string> seriesUID,
                                     const std::vector<scans::LoadedScanModel>& models)
{
    std::vector<scans::IOSContourModel> contours;
    for (const scans::LoadedScanModel& m : models)
        if (m.record.role != scans::ScanModelRole::cbct)
            contours.push_back({m.id, m.mesh, m.transform, m.textureURL, m.color});
    update(std::move(seriesUID), std::move(contours));
    setVisible(true);
}

bool IOSContourStore::holdsModelsFor(const std::string& seriesUID) const
{
    // An unset series equals no string.
    return !m_models->empty() && m_seriesUID == seriesUID;
}

IOSContourStore::Models IOSContourStore::shownFor(const std::string& seriesUID) const
{
    if (!m_isVisible || !holdsModelsFor(seriesUID))
        return nullptr;
    return m_models;
}

} // namespace quor::scanlibrary
