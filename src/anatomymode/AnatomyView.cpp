// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyView.h"

#include "anatomy/AirwayAnalysis.h"
#include "anatomy/InteriorAir.h"
#include "anatomymode/AnatomyExplodeView.h"
#include "anatomymode/FrameHold.h"
#include "anatomymode/LayerCrossFade.h"
#include "anatomymode/WaitNote.h"
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "planning/CanalCenterline.h"
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "render/AnatomyExplodeRenderer.h"
#include "render/ByteVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "ui/QuorSegmented.h"
#include "view3d/AnatomicalView.h"
#include "view3d/Volume3DFrames.h"
#include "view3d/Volume3DView.h"
#include "volume/DensityCalibration.h"
#include "volume/Volume.h"
#include "workspace/overlays/AirwayOverlay.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QShowEvent>

#include <future>

namespace quor::anatomymode {

using planning::NerveCanal;

namespace AnatomyDisplayModes {

// Runs the anatomy workspace: a volume layer and an explode layer share one area, with a held
// frame, a cross-fade and a switcher stacked above them. Store loads and background jobs write the
// plan, teeth, content, air mask and airway members, and refreshLayers() then hands them to the
// layers. Appearing starts the jobs; leaving cancels the teeth, content and air-mask gates. Each
// kind of job has its own gate, whose ticket tells a current run from an outdated one. Mask and
// glow textures are made inside the jobs, so the main thread does not wait for their upload.
QString rawValue(AnatomyDisplayMode mode)
{
    return mode == AnatomyDisplayMode::volume ? QStringLiteral("Объём") : QStringLiteral("Разрыв");
}

std::optional<AnatomyDisplayMode> fromRawValue(const QString& value)
{
    // Compares against rawValue(), so each string is written in one place. A new mode must be
    // added to this list to be recognised; other text gives nothing.
    for (const AnatomyDisplayMode mode : {AnatomyDisplayMode::volume, AnatomyDisplayMode::explode})
        if (rawValue(mode) == value)
            return mode;
    return std::nullopt;
}

} // namespace AnatomyDisplayModes

namespace {

/// The saved tooth numbers that renumber the teeth map: the user's, with a full centroid.
std::vector<anatomy::UserToothNumber> userNumbers(const teeth::SeriesFindings& findings)
{
    std::vector<anatomy::UserToothNumber> numbers;
    for (const teeth::ToothLabel& label : findings.toothLabels) {
        // The size test guards the three indexes used below.
        if (label.source != teeth::FindingSource::user || label.centroidMM.size() != 3)
            continue;
        numbers.push_back({static_cast<int>(label.fdi), {label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]}});
    }
    return numbers;
}

/// The model canals of the teeth assets: a finalised canal for every side with a line of
/// at least two points.
std::map<NerveCanal::Side, NerveCanal> modelCanals(const std::map<NerveCanal::Side, std::vector<core::Vec3>>& lines)
{
    std::map<NerveCanal::Side, NerveCanal> canals;
    for (const auto& [side, points] : lines) {
        if (points.size() < 2)
            continue;
        NerveCanal canal;
        // The id is random on each call, so an id remembered from an earlier set does not find its
        // canal in a new one.
        canal.id = core::Uuid::random();
        canal.side = side;
        canal.pointsMM = points;
        canal.tubeRadiusMM = 1.5;
        canal.safetyMarginMM = 2.0;
        canal.isFinalized = true;
        canals.emplace(side, std::move(canal));
    }
    return canals;
}

std::optional<AnatomyView::TeethModel> buildTeethModel(const volume::Volume& volume,
                                                       const anatomy::SegmentationResult* segmentation)
{
    // Runs on a worker thread. No segmentation or no teeth map gives nothing at all, while a
    // missing GPU context gives a model with null labels, which applyTeeth() treats as no result.
    if (!segmentation)
        return std::nullopt;
    auto map = anatomy::AnatomyTeethMap::build(*segmentation, volume);
    if (!map)
        return std::nullopt;
    // The two canal lines are traced at once; both are ready before the teeth are handed on.
    auto left = std::async(std::launch::async, [&] {
        return planning::canal_centerline::modelCanal(*segmentation, volume, NerveCanal::Side::left);
    });
    // The right side is traced on this thread while the left has its own. The left task borrows
    // this function's arguments by reference; get() below waits for it, and on an exception the
    // future's destructor does.
    const auto right = planning::canal_centerline::modelCanal(*segmentation, volume, NerveCanal::Side::right);
    AnatomyView::TeethModel model{std::move(*map), {}, nullptr, {}};
    if (auto line = left.get())
        model.canals.emplace(NerveCanal::Side::left, std::move(*line));
    if (right)
        model.canals.emplace(NerveCanal::Side::right, *right);
    // Uploaded here, off the main thread: the GPU thread may be busy with the volume's
    // texture for seconds, and the window must not wait for it.
    if (desktop::GpuContext::shared()) {
        model.labels = render::ByteVolumeTexture::makeLabels(model.map);
        // A tooth that yields no isolated texture has no entry in the map, so a lookup by label
        // may find nothing.
        for (const anatomy::AnatomyTooth& tooth : model.map.teeth)
            if (auto shown = render::IsolatedTooth::make(model.map, tooth))
                model.isolated.emplace(tooth.label, std::move(*shown));
    }
    return model;
}

// Carries the outcome and its texture back to the main thread together; the texture stays null
// when nothing was measured or no GPU context exists.
struct AirwayResult {
    anatomy::AirwayAnalysis::Outcome outcome;
    std::shared_ptr<const render::ByteVolumeTexture> glow; ///< uploaded by the job
};

using AirMaskTexture = std::shared_ptr<const render::ByteVolumeTexture>;

/// How often a hold looks for the volume layer's new frame.
constexpr int kHoldPollMS = 50;
/// A hold whose frame never comes (a GPU fault) gives way after this long; under the
/// heaviest load seen a first frame took eighteen seconds.
constexpr qint64 kHoldLimitMS = 60'000;

} // namespace

AnatomyView::AnatomyView(VolumePtr volume, TexturePtr volumeTex, std::string seriesID, library::LibraryStore& store,
                         desktop::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), m_volume(std::move(volume)), m_volumeTex(std::move(volumeTex)), m_seriesID(std::move(seriesID)),
      m_store(store), m_defaults(defaults ? defaults : &desktop::UserDefaults::standard())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Read before the first refresh(), which decides from it whether the switcher exists.
    m_showExplodeMode = m_defaults->boolValue(QString::fromLatin1(showExplodeModeKey));
    m_preparing = new WaitNote(QStringLiteral("Подготовка объёма…"), std::nullopt, this);
    // The option is looked up four times a second, and only while the view is on screen.
    m_settingsPoll = new QTimer(this);
    m_settingsPoll->setInterval(250);
    connect(m_settingsPoll, &QTimer::timeout, this, &AnatomyView::pollSettings);
    // Must exist before refresh() below: with a texture already at hand, that call creates the
    // volume layer and starts a frame hold, which uses this timer.
    m_holdPoll = new QTimer(this);
    m_holdPoll->setInterval(kHoldPollMS);
    connect(m_holdPoll, &QTimer::timeout, this, &AnatomyView::checkFrameHold);
    refresh();
}

AnatomyView::~AnatomyView() = default;

// ---- composition -------------------------------------------------------------------------

void AnatomyView::refresh()
{
    // Without a texture no layer is created and only the preparing note shows. The layout comes
    // last because the steps before it may have created layers or the switcher that still need a
    // geometry.
    const bool ready = m_volumeTex != nullptr;
    m_preparing->setVisible(!ready);
    if (ready) {
        ensureLayers();
        refreshLayers();
    }
    refreshSwitcher();
    layoutChildren();
    emit stateChanged();
}

void AnatomyView::ensureLayers()
{
    // The pointer is set before holdFrame() runs, because that call reads the layer's frame
    // counter and re-enters refreshLayers(). The empty image means there is no earlier picture to
    // hold.
    if (!m_volumeLayer) {
        m_volumeLayer = new view3d::Volume3DView(nullptr, this);
        m_volumeLayer->show();
        holdFrame({}); // its first frame takes a while on a software renderer
    }
    // The first switch to the explode mode sets the flag and nothing here clears it, so the layer
    // is built once and then kept.
    if (m_explodeOpened && !m_explodeLayer) {
        AnatomyExplodeView::Inputs inputs;
        inputs.volume = m_volumeTex;
        inputs.rawVolume = m_volume;
        inputs.seriesID = m_seriesID;
        inputs.store = &m_store;
        inputs.content = m_content;
        inputs.plan = m_plan;
        // The starting rotation is the front view, worked out from this volume's own orientation.
        const render::Float3x3 orientation = render::AnatomyExplodeRenderer::volumeOrientationFloat(*m_volume);
        const render::Float3x3 anterior = view3d::AnatomicalViews::rotation(
            view3d::AnatomicalView::anterior, view3d::VolumeOrientation{orientation, m_volume->hasOrientation});
        m_explodeLayer = new AnatomyExplodeView(std::move(inputs), anterior, m_defaults, this);
        m_explodeLayer->show();
    }
}

void AnatomyView::refreshLayers()
{
    // The one place where state reaches the layers, so code that changes a member they draw must
    // call it. At most one renderer is active: the layer must be the shown one and the workspace
    // itself active.
    const bool volumeShown = m_displayMode == AnatomyDisplayMode::volume;
    if (m_volumeLayer) {
        m_volumeLayer->setInputs(volumeLayerInputs());
        m_volumeLayer->setRendererActive(m_rendererActive && volumeShown);
        // A hidden layer keeps its state; it only stops drawing and taking the pointer.
        m_volumeLayer->setVisible(volumeShown);
    }
    if (m_frameHold) {
        m_frameHold->setTeethRunning(m_teethLoading);
        m_frameHold->setVisible(volumeShown);
        m_frameHold->raise();
    }
    if (m_explodeLayer) {
        m_explodeLayer->setInputs(m_volumeTex, m_content, m_plan);
        m_explodeLayer->setRendererActive(m_rendererActive && !volumeShown);
        m_explodeLayer->setVisible(!volumeShown);
    }
    // Each raise() puts its widget on top, so the order of these calls sets the stack: held frame,
    // then fade, then switcher uppermost.
    if (m_crossFade)
        m_crossFade->raise();
    if (m_switcher)
        m_switcher->raise();
}

void AnatomyView::refreshSwitcher()
{
    // The switcher exists only while the option is on and a texture is present; the pointer is
    // cleared because the layout and raise steps test it.
    if (!m_showExplodeMode || !m_volumeTex) {
        delete m_switcher;
        m_switcher = nullptr;
        return;
    }
    if (!m_switcher) {
        QList<ui::QuorSegmented::Option> options;
        // The option's value is the mode as an integer, which the selection handler casts back.
        for (const AnatomyDisplayMode mode : {AnatomyDisplayMode::volume, AnatomyDisplayMode::explode})
            options.push_back({AnatomyDisplayModes::rawValue(mode), QVariant::fromValue(static_cast<int>(mode))});
        ui::QuorSegmented::Style style;
        style.font = 13;
        style.hPad = 14;
        style.height = 28;
        style.fill = false;
        style.floating = true;
        m_switcher = new ui::QuorSegmented(options, QVariant::fromValue(static_cast<int>(m_displayMode)), style, this);
        m_switcher->setOptionHelp({{QString::number(static_cast<int>(AnatomyDisplayMode::volume)),
                                    QStringLiteral("Объёмный вид черепа: отображение, срез, эффекты")},
                                   {QString::number(static_cast<int>(AnatomyDisplayMode::explode)),
                                    QStringLiteral("Челюсти расходятся, зубы вылетают из лунок (AI)")}});
        connect(m_switcher, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
            setDisplayMode(static_cast<AnatomyDisplayMode>(value.toInt()));
        });
        m_switcher->show();
    }
    // Follows mode changes that did not come from a click. Should this be reported back as a
    // selection, setDisplayMode() returns early because the mode is already current.
    m_switcher->setSelection(QVariant::fromValue(static_cast<int>(m_displayMode)));
    m_switcher->raise();
}

double AnatomyView::switchLeadingInset(double pillTrailing)
{
    // Places the switcher 12 after the pill but never left of 260: a pill edge at 300 gives 312,
    // while 100 or 0 gives 260.
    return pillTrailing > 0.0 && pillTrailing + 12.0 >= 260.0 ? pillTrailing + 12.0 : 260.0;
}

void AnatomyView::layoutChildren()
{
    m_preparing->setGeometry(rect());
    if (m_volumeLayer)
        m_volumeLayer->setGeometry(rect());
    if (m_frameHold)
        m_frameHold->setGeometry(rect());
    if (m_explodeLayer)
        m_explodeLayer->setGeometry(rect());
    if (m_crossFade)
        m_crossFade->setGeometry(rect());
    if (m_switcher) {
        const QSize size = m_switcher->sizeHint();
        m_switcher->setGeometry(static_cast<int>(switchLeadingInset(m_pillTrailing)), 10, size.width(), size.height());
    }
}

void AnatomyView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AnatomyView::setPillTrailing(double trailing)
{
    if (trailing == m_pillTrailing)
        return;
    m_pillTrailing = trailing;
    layoutChildren();
}

void AnatomyView::setDisplayMode(AnatomyDisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    // Set before the mode changes, because the refresh inside changeDisplayMode() creates the
    // explode layer only when this flag is true.
    if (mode == AnatomyDisplayMode::explode)
        m_explodeOpened = true;
    changeDisplayMode(mode);
}

void AnatomyView::changeDisplayMode(AnatomyDisplayMode mode)
{
    // Picked from the old mode, before it is overwritten. It is null when that layer has not been
    // made yet, and the change then happens without a fade.
    QWidget* outgoing = m_displayMode == AnatomyDisplayMode::volume ? static_cast<QWidget*>(m_volumeLayer)
                                                                    : static_cast<QWidget*>(m_explodeLayer);
    // A fade still running is cut short: the new still shows the screen as it stands.
    delete m_crossFade;
    // Started while the outgoing layer is still visible; the refresh below hides that layer.
    m_crossFade = outgoing ? LayerCrossFade::start(outgoing, this) : nullptr;
    m_displayMode = mode;
    refresh();
}

void AnatomyView::pollSettings()
{
    setShowExplodeMode(m_defaults->boolValue(QString::fromLatin1(showExplodeModeKey)));
}

void AnatomyView::setShowExplodeMode(bool on)
{
    if (on == m_showExplodeMode)
        return;
    m_showExplodeMode = on;
    // Turning the option off while the explode layer shows goes back to the volume with a fade.
    // That path refreshes as well, which removes the switcher, so one of the two calls is enough.
    if (!on && m_displayMode == AnatomyDisplayMode::explode)
        changeDisplayMode(AnatomyDisplayMode::volume);
    else
        refresh();
}

void AnatomyView::setVolumeTexture(TexturePtr texture)
{
    if (texture == m_volumeTex)
        return;
    m_volumeTex = std::move(texture);
    // Off screen nothing starts here, as appear() does it later. A teeth map or content that is
    // already known is kept, so a new texture sets off only the runs whose result is still
    // missing.
    if (m_onScreen) {
        // The teeth and content runs are keyed by the texture: a new key starts them afresh.
        startTeeth();
        startContent();
    }
    refresh();
}

void AnatomyView::setRendererActive(bool active)
{
    // The equality test keeps a repeated call from restarting the hold's clock or reading the
    // stores again.
    if (active == m_rendererActive)
        return;
    // Leaving gives the volume layer's frame up: its still stands in for it, over the layer,
    // until the layer has drawn again after the return.
    if (!active && m_volumeLayer && m_displayMode == AnatomyDisplayMode::volume && m_volumeLayer->isVisible() &&
        !m_frameHold)
        holdFrame(LayerCrossFade::still(m_volumeLayer));
    // Changed only after the still was taken, since refreshLayers() below deactivates the layer
    // according to this value.
    m_rendererActive = active;
    if (m_frameHold) {
        // The inactive layer draws nothing: the hold waits for a frame after the return.
        m_holdFramesDrawn = m_volumeLayer ? m_volumeLayer->frames().framesDrawn() : 0;
        // The clock restarts on leaving and on returning, so time spent in another mode does not
        // count towards the hold's limit.
        m_holdStarted.start();
        if (active)
            m_holdPoll->start();
        else
            m_holdPoll->stop();
    }
    refreshLayers();
    if (active)
        reactivate();
}

void AnatomyView::holdFrame(QImage still)
{
    // A new hold replaces a running one, so there is one still, one frame count and one start
    // time.
    delete m_frameHold;
    m_frameHold = new FrameHold(std::move(still), this);
    m_frameHold->setGeometry(rect());
    // The count is the baseline for ending the hold: if it stands at 7 now, a frame numbered 8 or
    // higher is needed.
    m_holdFramesDrawn = m_volumeLayer ? m_volumeLayer->frames().framesDrawn() : 0;
    m_holdStarted.start();
    // An inactive layer draws nothing, so polling is left to setRendererActive() on the return.
    if (m_rendererActive)
        m_holdPoll->start();
    refreshLayers();
}

bool AnatomyView::volumeLayerShowsItsLook()
{
    // Without a layer there is no frame to wait for, so the hold may end.
    if (!m_volumeLayer)
        return true;
    view3d::Volume3DFrames& frames = m_volumeLayer->frames();
    if (frames.framesDrawn() <= m_holdFramesDrawn)
        return false;
    // The first frame after the hold began may have been started before the camera turned
    // to its view on appearing: on a busy software renderer it showed the skull from below
    // for seconds before the front view came. While the camera or the pointer moves the
    // pane, a frame of the motion is what it shows.
    return frames.presentsCurrentLook() || frames.scaler().isMoving() || m_volumeLayer->model().cameraMoving();
}

void AnatomyView::checkFrameHold()
{
    // Polls come 50 ms apart. The hold ends at the first one that finds the layer's own look on
    // screen, or that comes 60,000 ms or more after the clock was started.
    if (m_frameHold && !volumeLayerShowsItsLook() && m_holdStarted.elapsed() < kHoldLimitMS)
        return;
    delete m_frameHold;
    m_frameHold = nullptr;
    m_holdPoll->stop();
    emit stateChanged();
}

void AnatomyView::reactivate()
{
    // The plan and the tooth numbering live in stores outside this view, so both are read again
    // when the mode becomes active.
    loadPlan();
    applySavedNumbering();
}

void AnatomyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        appear();
}

void AnatomyView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        disappear();
}

void AnatomyView::appear()
{
    // Guards against a second start, so the jobs begin once per stay on screen.
    if (m_onScreen)
        return;
    m_onScreen = true;
    pollSettings();
    // pollSettings() acts only when the option changes. This covers an explode mode chosen while
    // the option was already off, and goes back without a fade.
    if (!m_showExplodeMode && m_displayMode != AnatomyDisplayMode::volume) {
        m_displayMode = AnatomyDisplayMode::volume;
        refresh();
    }
    m_settingsPoll->start();
    loadPlan();
    startTeeth();
    startContent();
    startAirMask();
}

void AnatomyView::disappear()
{
    // Pairs with the guard in appear(). The plan and airway gates are not cancelled below, so
    // leaving the screen does not end those runs.
    if (!m_onScreen)
        return;
    m_onScreen = false;
    m_settingsPoll->stop();
    // The view tasks end with the screen; their detached work finishes and is dropped.
    m_teethGate.cancel();
    m_contentGate.cancel();
    m_airGate.cancel();
}

// ---- the volume layer ----------------------------------------------------------------------

double AnatomyView::sampleHU(render::Float3 pointMM) const
{
    // Dividing millimetres by the spacing gives a voxel position: 10 mm at 0.25 mm per voxel is
    // index 40. The stored sample is then rescaled, so 1200 with slope 1 and intercept -1000
    // becomes 200.
    const volume::Volume& v = *m_volume;
    const double sample = v.sampleTrilinear(pointMM.x / v.voxelSpacing.x, pointMM.y / v.voxelSpacing.y,
                                            pointMM.z / v.voxelSpacing.z);
    return v.rescaleSlope * sample + v.rescaleIntercept;
}

view3d::Volume3DInputs AnatomyView::volumeLayerInputs()
{
    // The complete set is put together afresh on each call, so a member changed since the last
    // refresh cannot be left behind in the layer.
    view3d::Volume3DInputs in;
    in.volume = m_volumeTex;
    in.window = m_volumeWindow;
    in.nerveCanals = m_plan.canals;
    in.implants = m_plan.implants;
    in.selectedImplantID = m_dummySelectedImplant;
    in.closestApproach = m_plan.closestApproach;
    in.orientation = {render::AnatomyExplodeRenderer::volumeOrientationFloat(*m_volume), m_volume->hasOrientation};
    in.anatomyExtras = true;
    in.interiorAirMask = m_airMask;
    // The callbacks below are handed to the layer, so they hold a guarded pointer that turns null
    // once this view is destroyed.
    QPointer<AnatomyView> self(this);
    in.airway = view3d::Airway3D{m_airwayGlow, m_airwayRunning, m_airwayNote, [self] {
                                     if (self)
                                         self->requestAirway();
                                 }};
    in.content = m_content;
    in.teethAssets = m_teethAssets;
    in.teethLoading = m_teethLoading;
    // Captures the shared volume instead of this view, so the samples stay alive for as long as
    // the function is held.
    in.sampleHU = [volume = m_volume](render::Float3 p) {
        const double sample = volume->sampleTrilinear(p.x / volume->voxelSpacing.x, p.y / volume->voxelSpacing.y,
                                                      p.z / volume->voxelSpacing.z);
        return volume->rescaleSlope * sample + volume->rescaleIntercept;
    };
    in.densityPickingEnabled = false;
    in.densityBoundsMM = {};
    in.showsControls = true;
    in.bottomControlsInset = 0.0;
    in.forceTeethAppearance = false;
    in.onWindowChange = [self](volume::SliceRenderer::Window window) {
        if (!self)
            return;
        // The new window is stored first and then returned through refreshLayers(), whose inputs
        // would otherwise set the layer back to the old one.
        self->m_volumeWindow = window;
        self->refreshLayers();
    };
    in.onSelectImplant = [self](std::optional<core::Uuid> id) {
        // The id is only stored here; the layer receives it with the next refreshLayers().
        if (self)
            self->m_dummySelectedImplant = id;
    };
    return in;
}

// ---- the plan ------------------------------------------------------------------------------

void AnatomyView::loadPlan()
{
    // Implants and canals are placed in millimetres, which cannot be matched to the voxels without
    // reliable spacing and slice geometry, so the plan stays empty.
    if (!m_volume->hasReliablePixelSpacing || !m_volume->hasReliableSliceGeometry) {
        m_plan = {};
        refreshLayers();
        return;
    }
    const planning::StoredSeriesMeasurements stored = planning::MeasurementsStore::shared().load(m_seriesID);
    ++m_planSerial;
    // Starting a new run outdates the earlier ticket, so an evaluation of a previous load cannot
    // overwrite this plan.
    const JobGate::Ticket ticket = m_planGate.begin();
    // The stored plan is drawn at once, without annotations or closest approaches; the evaluation
    // adds them later.
    m_plan = {stored.implants, stored.nerveCanals, {}};
    refreshLayers();
    // Canals alone need no evaluation and are already on display.
    if (stored.implants.empty())
        return;
    evaluatePlan(stored.implants, stored.nerveCanals, ticket);
}

void AnatomyView::evaluatePlan(std::vector<planning::DentalImplant> implants, std::vector<NerveCanal> canals,
                               JobGate::Ticket ticket)
{
    // Obtained before stage 1 and carried into its callback, so that stage 2 waits on this same
    // shared task.
    const library::LibraryStore::SegmentationTaskPtr segmentation =
        m_store.segmentationTask(m_seriesID, m_volume, kUtilityPriority);
    runInBackground(
        ticket, kUtilityPriority,
        [implants, canals, volume = m_volume] {
            // The job works on captured copies and the shared volume, so it reads no member of the
            // view from the worker thread.
            return AnatomyPlanEvaluation::withoutSegmentation(implants, canals, *volume);
        },
        [this, implants, canals, ticket, segmentation](desktop::BackgroundResult<planning::ImplantPlanEvaluation> stage1) {
            // An evaluation that failed leaves the plan as it was.
            if (!stage1)
                return;
            m_plan = AnatomyPlanEvaluation::planOf(*stage1, implants, m_plan.canals);
            refreshLayers();
            emit stateChanged();
            // Stage 2 waits for the shared segmentation; a newer load drops it.
            segmentation->whenFinished(this, [this, implants, canals, ticket](library::LibraryStore::SegmentationPtr result) {
                // The wait can outlast a newer load, so the ticket is tested by hand before more
                // work is queued. A null segmentation leaves the stage 1 plan in place.
                if (!ticket.isCurrent() || !result)
                    return;
                runInBackground(
                    ticket, kUtilityPriority,
                    [implants, canals, volume = m_volume, result] {
                        return AnatomyPlanEvaluation::withSegmentation(implants, canals, volume, result);
                    },
                    [this, implants](desktop::BackgroundResult<std::optional<planning::ImplantPlanEvaluation>> stage2) {
                        // Two layers are tested: the outer one says whether the job succeeded, the
                        // inner one whether there was an evaluation to return.
                        if (!stage2 || !*stage2)
                            return;
                        m_plan = AnatomyPlanEvaluation::planOf(**stage2, implants, m_plan.canals);
                        refreshLayers();
                        emit stateChanged();
                    });
            });
        });
}

// ---- the jobs ------------------------------------------------------------------------------

teeth::SeriesFindings AnatomyView::readSavedNumbering() const
{
    if (auto findings = teeth::FindingsStore::shared().loadExact(m_seriesID))
        return std::move(*findings);
    // The file is left exactly as it is: the teeth keep the segmentation's numbering.
    planning::postPersistenceFailure(unreadableNumberingText);
    // An empty set of findings renumbers nothing, so callers need no separate path for a failed
    // read.
    teeth::SeriesFindings empty;
    empty.seriesUID = m_seriesID;
    return empty;
}

void AnatomyView::startTeeth()
{
    // A new run (on appearing, or for a new texture) drops the result of the one before.
    const JobGate::Ticket ticket = m_teethGate.begin();
    // The map is set only once the assets are complete, so there is nothing left to build and only
    // the loading state has to be cleared.
    if (m_teethModelMap) {
        m_teethLoading = false;
        refreshLayers();
        return;
    }
    const library::LibraryStore::SegmentationTaskPtr segmentation =
        m_store.segmentationTask(m_seriesID, m_volume, kUtilityPriority);
    segmentation->whenFinished(this, [this, ticket](library::LibraryStore::SegmentationPtr result) {
        // The view may have left the screen or begun another run during the wait. A null
        // segmentation is let through on purpose: it comes out as no model, and applyTeeth() then
        // ends the loading state.
        if (!ticket.isCurrent())
            return;
        runInBackground(
            ticket, kUtilityPriority, [volume = m_volume, result] { return buildTeethModel(*volume, result.get()); },
            [this](desktop::BackgroundResult<std::optional<TeethModel>> model) {
                applyTeeth(model ? std::move(*model) : std::nullopt); // a failed build leaves the teeth unset
            });
    });
}

void AnatomyView::applyTeeth(std::optional<TeethModel> model)
{
    // Cleared before any test, so the loading state ends with or without a model.
    m_teethLoading = false;
    const auto finish = [this] {
        refreshLayers();
        emit teethApplied();
        emit stateChanged();
    };
    if (!model || !model->labels)
        return finish(); // the teeth map stays unset, so the next run tries again
    const auto labels = std::move(model->labels);
    // Keeps the segmentation's own numbering. Later renumbering starts from this map rather than
    // from the shown one, so a number the user has removed falls back to the original.
    m_teethModelMap = model->map;
    auto assets = std::make_shared<view3d::AnatomyTeethAssets>();
    // The user's saved numbers are applied only to the map that is shown.
    assets->map = model->map.renumbered(userNumbers(readSavedNumbering()));
    assets->mask = labels;
    assets->isolated = std::move(model->isolated);
    assets->modelCanals = modelCanals(model->canals);
    m_teethAssets = std::move(assets);
    finish();
}

void AnatomyView::applySavedNumbering()
{
    // Without teeth there is nothing to renumber; applyTeeth() reads the saved numbers itself when
    // they arrive.
    if (!m_teethModelMap || !m_teethAssets)
        return;
    anatomy::AnatomyTeethMap renumbered = m_teethModelMap->renumbered(userNumbers(readSavedNumbering()));
    // Returning to the mode with the same numbers changes nothing, so the layers are left alone.
    if (renumbered.teeth == m_teethAssets->map.teeth)
        return;
    // The layer already holds the old assets by pointer, so a changed copy replaces them instead
    // of an edit in place. The tooth textures are taken over without another upload.
    auto assets = std::make_shared<view3d::AnatomyTeethAssets>(*m_teethAssets);
    assets->map = std::move(renumbered);
    m_teethAssets = std::move(assets);
    refreshLayers();
    emit stateChanged();
}

void AnatomyView::startContent()
{
    // The ticket is taken before the early return, so a call here outdates a run in progress even
    // if no new one starts. The texture is required because the slice weights come from it.
    const JobGate::Ticket ticket = m_contentGate.begin();
    if (m_content || !m_volumeTex)
        return;
    runInBackground(
        ticket, kUtilityPriority,
        [volume = m_volume, weights = m_volumeTex->metalSliceWeights] {
            return view3d::VolumeContent::detect(*volume, weights);
        },
        [this](desktop::BackgroundResult<view3d::VolumeContent> content) {
            if (!content)
                return; // not known: the next start tries again
            m_content = *content;
            refreshLayers();
            emit stateChanged();
        });
}

void AnatomyView::startAirMask()
{
    // Appearing again outdates an unfinished run; a mask that was already made is kept for the
    // life of the view.
    const JobGate::Ticket ticket = m_airGate.begin();
    if (m_airMask)
        return;
    runInBackground(
        ticket, kUtilityPriority,
        [volume = m_volume] {
            const std::vector<float> samples = volume->sampleHUValues(2'000'000);
            const auto levels = volume::DensityCalibration::estimate(samples);
            // The threshold lies halfway between the estimated air and soft-tissue levels: -1000
            // and 40 give -480. If no estimate is possible, -500 is used.
            const float threshold = levels ? (levels->air + levels->soft) * 0.5f : -500.0f;
            const auto mask = anatomy::InteriorAir::mask(*volume, threshold);
            // Uploaded here: the main thread never waits for the GPU thread.
            return mask && desktop::GpuContext::shared() ? render::ByteVolumeTexture::makeMask(*mask)
                                                         : AirMaskTexture{};
        },
        [this](desktop::BackgroundResult<AirMaskTexture> mask) {
            // A failed job or an empty mask leaves the member unset, so the next appearance tries
            // again.
            if (mask && *mask)
                m_airMask = std::move(*mask);
            m_modelLoading = false;
            refreshLayers();
            emit stateChanged();
        });
}

std::string AnatomyView::airwayNoteText(const anatomy::AirwayAnalysis::Outcome& outcome)
{
    using Kind = anatomy::AirwayAnalysis::Outcome::Kind;
    // Each outcome maps to a sentence for the user. A measured outcome without a profile has no
    // legend to show and shares the text of a missing model.
    switch (outcome.kind) {
    case Kind::measured:
        return outcome.profile ? workspace::AirwayOverlay::legendText(*outcome.profile).toStdString()
                               : std::string("AI не нашёл анатомию");
    case Kind::cutByField: return "Глотка обрезана краем снимка";
    case Kind::noModel: return "AI не нашёл анатомию";
    case Kind::noPharynx: return "Глотка не попала в снимок";
    case Kind::notAxial: return "Срезы снимка не поперечные";
    }
    return {};
}

void AnatomyView::requestAirway()
{
    // One run serves the life of the workspace: a request during the run or after its end is
    // ignored, and a run that failed counts as ended too.
    if (m_airwayDone || m_airwayRunning)
        return;
    m_airwayRunning = true;
    // Passes the running state to the layer before the wait for the segmentation begins.
    refreshLayers();
    emit stateChanged();
    // Not tied to the screen's appearance: the run always finishes into the workspace, as
    // long as the workspace lives.
    const JobGate::Ticket ticket = m_airwayGate.begin();
    // Uses the user-initiated priority, unlike the teeth and plan jobs, because this run answers a
    // request made in the volume layer.
    const library::LibraryStore::SegmentationTaskPtr segmentation =
        m_store.segmentationTask(m_seriesID, m_volume, kUserInitiatedPriority);
    segmentation->whenFinished(this, [this, ticket](library::LibraryStore::SegmentationPtr result) {
        runInBackground(
            ticket, kUserInitiatedPriority,
            [volume = m_volume, result] {
                AirwayResult airway{anatomy::AirwayAnalysis::run(*volume, result.get()), nullptr};
                const bool measured = airway.outcome.kind == anatomy::AirwayAnalysis::Outcome::Kind::measured;
                // The glow needs a measured profile and a GPU context. Without either the outcome
                // is still returned, so the note appears even when there is no glow.
                if (measured && airway.outcome.profile && desktop::GpuContext::shared()) {
                    const auto grid = airway.outcome.profile->areaTexture(*volume);
                    airway.glow = render::ByteVolumeTexture::makeGlow(grid.width, grid.height, grid.depth, grid.bytes);
                }
                return airway;
            },
            [this](desktop::BackgroundResult<AirwayResult> airway) {
                // Both flags change together on success and on failure, which ends the running
                // state and blocks a further run.
                m_airwayRunning = false;
                m_airwayDone = true;
                // A failed job shows its error's message in the place where the result's text
                // would stand.
                m_airwayNote = airway ? airwayNoteText(airway->outcome) : airway.error().message();
                if (airway && airway->glow)
                    m_airwayGlow = std::move(airway->glow);
                refreshLayers();
                emit stateChanged();
            });
    });
}

} // namespace quor::anatomymode
