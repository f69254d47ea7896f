// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's lifecycle: volume load, change handlers, markup and findings on disk.
#include "workspace/screen/DentalView.h"

#include "desktop/SlicePanePath.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/model/FourthPaneChoice.h"
#include "workspace/screen/DentalVolumeLoad.h"
#include "workspace/actions/MeasurementEdits.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/actions/PaneNavigation.h"

#include "library/LibraryStore.h"
#include "planning/DentalPlaneGeometry.h"
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "render/MprRenderer.h"
#include "render/PanoramaRenderer.h"
#include "scanlibrary/IOSContourStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"
#include "ui/Accessibility.h"
#include "volume/PanoramicCurve.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <chrono>
#include <utility>

namespace quor::workspace {

namespace {

bool isTrustworthy(const volume::Volume& volume)
{
    return volume.hasReliablePixelSpacing && volume.hasReliableSliceGeometry;
}

} // namespace

void DentalView::requestScanContours()
{
    // Scans registered onto this series are cut by the slice planes. A link made or
    // changed later reaches the panes through the store when the scan viewer updates it.
    const std::string uid = seriesID();
    QPointer<DentalView> self(this);
    scanlibrary::ScanLibraryStore::shared().contourModels(uid, [self, uid](std::vector<scans::IOSContourModel> models) {
        if (!self || self->seriesID() != uid || models.empty())
            return;
        scanlibrary::IOSContourStore::shared().update(uid, std::move(models));
    });
}

void DentalView::startVolumeLoad()
{
    m_started = true;
    m_textureFor3D = nullptr;
    if (m_load)
        m_load->cancel();
    if (!m_series)
        return;
    requestScanContours();
    DentalVolumeLoad::Callbacks callbacks;
    callbacks.wantsPreview = [this] { return !volumePtr() && vm().openPreview().isNull(); };
    callbacks.preview = [this](QImage image) { vm().setOpenPreview(std::move(image)); };
    callbacks.progress = [this](double fraction) { setBuildProgress(fraction); };
    callbacks.failed = [this](std::string text) { vm().setBuildError(QString::fromStdString(text)); };
    callbacks.loaded = [this](library::LibraryStore::VolumePtr volume, library::LibraryStore::TexturePtr texture) {
        applyLoadedVolume(std::move(volume), std::move(texture));
        // The open's copy into the library waits until the first slice is on the screen.
        afterFirstSlice([this, id = seriesID()] { m_store.firstImageShown(id); });
    };
    // The panes draw on the CPU until the texture is there, then live on the GPU.
    callbacks.textureLoaded = [this](library::LibraryStore::TexturePtr texture) {
        vm().setVolumeTex(std::move(texture));
        m_load.reset();
    };
    // On a software GL only a 3-D view needs the texture (the slice panes and the panorama
    // draw on the CPU there): its upload waits until one is shown.
    callbacks.textureGate = [this](std::function<void()> requestTexture) {
        m_textureFor3D = nullptr;
        if (desktop::slicePanesOnGpu() || FourthPaneChoice{fourthPane(), disable3D()}.shows3D()) {
            afterFirstSlice(std::move(requestTexture));
            return;
        }
        m_textureFor3D = std::move(requestTexture);
    };
    m_load = std::make_unique<DentalVolumeLoad>(m_store, m_series, std::move(callbacks));
    m_load->start();
}

void DentalView::volume3DAsksForTexture()
{
    // The slices were painted long before: the view waits for nothing else.
    if (const std::function<void()> request = std::exchange(m_textureFor3D, nullptr))
        request();
}

void DentalView::afterFirstSlice(std::function<void()> work)
{
    // The GPU upload of a volume (on a software renderer the driver also clears the
    // whole texture first) would compete with the first slices drawn on the CPU: it
    // starts once a pane has shown its slice, or after a short wait when none does
    // (a hidden screen paints nothing).
    const QList<OrthoPane*> panes = m_content ? m_content->findChildren<OrthoPane*>() : QList<OrthoPane*>{};
    if (panes.isEmpty() || !isVisible()) {
        work();
        return;
    }
    auto once = std::make_shared<std::function<void()>>(std::move(work));
    const auto runOnce = [once] {
        if (const std::function<void()> pending = std::exchange(*once, nullptr))
            pending();
    };
    for (OrthoPane* pane : panes)
        connect(pane, &OrthoPane::slicePainted, this, runOnce,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kFirstSliceWaitMS, this, runOnce);
}

void DentalView::stopWorkspaceTasks()
{
    if (m_load) {
        m_load->cancel();
        m_load.reset();
    }
}

void DentalView::applyLoadedVolume(std::shared_ptr<const volume::Volume> volume,
                                   std::shared_ptr<const render::VolumeTexture> texture)
{
    if (!volume)
        return;
    const volume::Volume& v = *volume;
    render::MprRenderer::clearSharedCache();
    render::PanoramaRenderer::clearSharedCache();

    setWindow(v.suggestedWindow.width > 0 ? v.suggestedWindow : volume::SliceRenderer::Window{400.0, 1500.0});
    const core::Vec3 extent = PaneNavigation::extentOf(v);
    const core::Vec3 centre = extent / 2.0;
    vm().setCrosshairMM(centre);
    vm().setPaneCenters({{DentalPlane::axial, centre}, {DentalPlane::sagittal, centre}, {DentalPlane::coronal, centre}});
    setRotationMatrix(planning::straightOrientation(v.voxelToLPS, v.hasOrientation));
    vm().setCurve(volume::PanoramicCurve{volume::PanoramicCurve::defaultArch({extent.x, extent.y})});
    if (!isTrustworthy(v)) {
        setTool(planning::MeasurementTool::pan);
        setInProgressMeasurement(std::nullopt);
        vm().setInProgressPlane(std::nullopt);
    }
    vm().setVolumeTex(std::move(texture));
    vm().setVolume(std::move(volume));
    vm().setOpenPreview(QImage());
    loadSavedMarkup();
}

void DentalView::markupRestored()
{
    cancelMiniscrewPlacement();
    if (!selectedMiniscrew())
        vm().setSelectedMiniscrewID(std::nullopt);
    if (m_selectedImplantID) {
        const auto& implants = vm().implants();
        const bool present = std::any_of(implants.begin(), implants.end(),
                                         [this](const planning::DentalImplant& i) { return i.id == *m_selectedImplantID; });
        if (!present)
            setSelectedImplantID(std::nullopt);
    }
    scheduleImplantSafetyCheck();
}

void DentalView::toolChanged(planning::MeasurementTool tool)
{
    if (tool != planning::MeasurementTool::pan)
        setNotesMode(false);
    if (tool == planning::MeasurementTool::miniscrew) {
        setSelectedImplantID(std::nullopt);
        return;
    }
    cancelMiniscrewPlacement();
    vm().setSelectedMiniscrewID(std::nullopt);
    if (tool == planning::MeasurementTool::implant && volumePtr())
        startPanoramaArchFit(m_store.segmentationTask(seriesID(), volumePtr(), QThread::LowPriority));
}

void DentalView::volumeReadyCoach(bool hasVolume)
{
    if (!hasVolume || didCoach() || m_coachActive)
        return;
    setCoachStep(0);
    m_coachActive = true;
    emit coachActiveChanged(true);
    layoutOverlays();
}

// ---- markup and findings on disk ------------------------------------------------------

void DentalView::fillMissingWorldPoints()
{
    if (!volumePtr())
        return;
    auto measurements = vm().measurements();
    bool changed = false;
    for (const DentalPlane plane : kDentalPlanes) {
        auto& list = measurements[plane];
        changed = MeasurementEdits::fillMissingWorldPoints(list, planeAxes(plane)) || changed;
    }
    if (changed || measurements.size() != vm().measurements().size())
        vm().setMeasurements(std::move(measurements));
}

void DentalView::saveMarkup()
{
    fillMissingWorldPoints();
    vm().saveMarkup();
}

void DentalView::saveRefusedChanges()
{
    if (vm().markupUnsaved())
        saveMarkup();
    if (m_toothFindingsUnsaved)
        saveToothFindings();
}

void DentalView::loadSavedMarkup()
{
    planning::StoredSeriesMeasurements record = vm().store().load(seriesID());
    vm().setStoredMeasurements(record);
    const auto volume = volumePtr();
    // The panorama view's own rule: a stored curve far outside the volume or of
    // absurdly many points is not used.
    const core::Vec3 extent = volume ? PaneNavigation::extentOf(*volume) : core::Vec3{};
    if (const auto points = volume ? record.acceptedPanoramaCurve({extent.x, extent.y}) : std::nullopt) {
        vm().setCurve(volume::PanoramicCurve{*points});
        vm().panoramaCurveFromStore = true;
    }
    if (!volume || !isTrustworthy(*volume)) {
        vm().setMeasurements({});
        vm().setNerveCanals({});
        vm().setImplants({});
        vm().setMiniscrews({});
        vm().setMiniscrewGeometry(std::nullopt);
        loadToothFindings();
        return;
    }
    restoreMiniscrewPlan(record.miniscrewPlan, *volume);
    std::map<DentalPlane, std::vector<planning::Measurement>> measurements;
    const std::array<const std::vector<planning::MeasurementRecord>*, 3> lists{
        &record.dentalAxial, &record.dentalSagittal, &record.dentalCoronal};
    for (std::size_t i = 0; i < kDentalPlanes.size(); ++i) {
        const planning::PlaneAxes axes = planeAxes(kDentalPlanes[i]);
        auto& list = measurements[kDentalPlanes[i]];
        for (const planning::MeasurementRecord& stored : *lists[i])
            if (auto measurement = stored.restoredMeasurement(axes))
                list.push_back(std::move(*measurement));
    }
    vm().setMeasurements(std::move(measurements));
    vm().setNerveCanals(record.nerveCanals);
    vm().setImplants(record.implants);
    // Only now may edits be written: the file's markup is in the model.
    vm().markMarkupRestored();
    if (auto notice = planning::volumeMismatchMessage(record.volumeGeometry,
                                                      planning::VolumeGeometryFingerprint::of(*volume),
                                                      record.hasDentalMarkup()))
        planning::postPersistenceFailure(std::move(*notice));
    scheduleImplantSafetyCheck();
    loadToothFindings();
}

void DentalView::loadToothFindings()
{
    teeth::FindingsStore& store = teeth::FindingsStore::shared();
    const teeth::SeriesFindings findings = store.load(seriesID());
    std::vector<teeth::ToothLabel> labels;
    for (const teeth::ToothLabel& label : findings.toothLabels)
        if (label.source == teeth::FindingSource::model || label.source == teeth::FindingSource::user)
            labels.push_back(label);
    setToothLabels(std::move(labels));
    teeth::ToothSections sections;
    if (const auto folder = store.folderURL())
        sections = teeth::ToothSectionStore::load(seriesID(), *folder);
    setToothSections(std::move(sections));
    setShowToothNumbers(!toothLabels().empty());
    openNotesDocument();
}

} // namespace quor::workspace
