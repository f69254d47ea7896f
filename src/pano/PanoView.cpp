// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoView.h"

#include "pano/ExpandedCrossSection.h"
#include "pano/PanoCrossSectionLayout.h"
#include "pano/PanoMainLayout.h"
#include "pano/PanoramaImage.h"
#include "desktop/UserDefaults.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"

#include <QtCore/QTimer>
#include <QtGui/QUndoStack>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::pano {

namespace {

using namespace std::chrono_literals;
using planning::Measurement;
using planning::MeasurementTool;

// Drives the pano screen from loading to editing. The volume arrives first, then its axial
// projection, then a curve from the record, the model or a bone fit; finishLoading publishes the
// volume, and panorama, sections and thumbnails follow as jobs. Edits change the shared markup or
// frame values and then schedule resampling, and results replace what is shown only when they
// succeed. Until m_volume is set most actions return early, so it marks the end of loading. Job
// callbacks compare tickets, settings or section ids where an outdated answer could otherwise
// overwrite newer state.
constexpr double defaultFrameHeightMM = 75;

double volumeHeightMM(const volume::Volume& volume)
{
    return volume.slices * volume.voxelSpacing.z;
}

core::Vec2 axialExtent(const volume::Volume& volume)
{
    return {volume.cols * volume.voxelSpacing.x, volume.rows * volume.voxelSpacing.y};
}

// Centres the frame on the volume and caps its height: a 100 mm volume gives centre 50 and height
// 75, a 60 mm one gives centre 30 and the full 60.
volume::PanoCrossFrame defaultFrame(const volume::Volume& volume)
{
    const double height = volumeHeightMM(volume);
    return {height / 2.0, std::min(height, defaultFrameHeightMM)};
}

std::vector<core::Vec2> boneFit(const volume::Slice2D& axial, const volume::Volume& volume)
{
    return volume::PanoramicCurve::fitToBone(axial.data, axial.width, axial.height, axialExtent(volume),
                                             volume.rescaleSlope, volume.rescaleIntercept);
}

// Both in-plane spacing and slice geometry must be reliable before planning objects are shown or
// measurements are taken, since their millimetres depend on them.
bool reliableGeometry(const volume::Volume& volume)
{
    return volume.hasReliablePixelSpacing && volume.hasReliableSliceGeometry;
}

QImage grayQImage(const volume::Slice2D& slice, const volume::Volume& volume, const volume::SliceRenderer::Window& window)
{
    // No image from grayImage becomes a null QImage, which callers test with isNull.
    const std::optional<core::GrayImage> image = grayImage(slice, volume, window);
    return image ? toQImage(*image) : QImage();
}

} // namespace

PanoView::PanoView(PanoViewServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: black;"));
    m_markup = m_services.writeMarkup ? new PanoMarkup(m_services.seriesID, m_services.writeMarkup, this)
                                      : new PanoMarkup(m_services.seriesID, this);
    const desktop::UserDefaults& defaults = desktop::UserDefaults::standard();
    // The stored value is asked for only if one exists, so a first run keeps the member's default
    // instead of reading as zero.
    if (defaults.hasStoredValue(QStringLiteral("panoFilterMode")))
        m_filterMode = defaults.intValue(QStringLiteral("panoFilterMode"));
    // Clamped on reading as well as on setting, since the stored number may lie outside 0 to 1.
    if (defaults.hasStoredValue(QStringLiteral("panoFilterStrength")))
        m_filterStrength = std::clamp(defaults.doubleValue(QStringLiteral("panoFilterStrength")), 0.0, 1.0);

    m_stack = new QStackedLayout(this);
    m_building = new QWidget(this);
    auto* buildColumn = new QVBoxLayout(m_building);
    buildColumn->setAlignment(Qt::AlignCenter);
    buildColumn->setSpacing(12);
    auto* progress = new QProgressBar(m_building);
    progress->setObjectName(QStringLiteral("buildProgress"));
    progress->setFixedWidth(240);
    progress->setRange(0, 1000);
    progress->setTextVisible(false);
    buildColumn->addWidget(progress, 0, Qt::AlignHCenter);
    m_buildLabel = new QLabel(QStringLiteral("Сборка 3D-объёма…"), m_building);
    m_buildLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(ui::Palette::quorTextSecondary().name(QColor::HexArgb)));
    buildColumn->addWidget(m_buildLabel, 0, Qt::AlignHCenter);
    m_stack->addWidget(m_building);
    connect(this, &PanoView::stateChanged, m_building, [this, progress] {
        progress->setValue(static_cast<int>(std::lround(m_buildProgress * 1000)));
        // A range of 0 to 0 turns a Qt progress bar into a busy indicator, used while the arch
        // stage runs because that stage reports no fraction.
        progress->setRange(0, m_archStage ? 0 : 1000);
        m_buildLabel->setText(m_archStage ? *m_archStage : QStringLiteral("Сборка 3D-объёма…"));
    });
    // Loading starts from the event loop, so the caller can finish setting up and connecting the
    // view before any result arrives. With `this` as context the call is dropped if the view is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { load(); });
}

PanoView::~PanoView()
{
    // A write the disk refused left the curve or the measured sections only here: closing
    // the screen writes them once more rather than let them go with it.
    m_refusedSave.close();
    // cancelWork covers only the tint, panorama and cross-frame slots, so the remaining slots are
    // cancelled one by one after it.
    cancelWork();
    m_thumbJob.cancel();
    m_crossJob.cancel();
    m_scoutJob.cancel();
    m_axialJob.cancel();
    m_autoCurveJob.cancel();
}

void PanoView::changed()
{
    emit stateChanged();
}

// Loading

void PanoView::load()
{
    if (!m_services.loadVolume) {
        m_buildError = "Нет данных для сборки объёма.";
        showContent();
        return;
    }
    m_services.loadVolume(
        this,
        [this](std::expected<VolumePtr, std::string> result) {
            // A load can fail in two ways: an error with its own message, or a success that
            // carries a null volume and gets a general text.
            if (!result || !*result) {
                m_buildError = result ? std::string("Не удалось собрать объём.") : result.error();
                showContent();
                changed();
                return;
            }
            volumeArrived(*result);
        },
        [this](double fraction) {
            // The fraction is later rounded to an integer for the bar, so a non-finite value
            // becomes 0 and the rest is held within 0 to 1.
            m_buildProgress = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
            changed();
        });
}

void PanoView::volumeArrived(VolumePtr volume)
{
    // Kept apart from m_volume on purpose: m_volume stays null until a curve is chosen, and the
    // guards on it keep editing and resampling off during loading.
    m_loadingVolume = volume;
    // A suggested window without a positive width cannot be used for display, so fixed values
    // replace it.
    m_window = volume->suggestedWindow.width > 0 ? volume->suggestedWindow : Window{400, 1500};
    runPanoJob(
        this, m_axialJob, 0ms, [volume](const volume::VolumeWorkCancellation*) { return volume->axialMIP(); },
        [this](desktop::BackgroundResult<volume::Slice2D> axial) {
            if (!axial) {
                m_buildError = axial.error().message();
                showContent();
                changed();
                return;
            }
            m_axialMIP = std::move(*axial);
            // Without a record loader the view goes on with an empty record, which leads to the
            // model or the bone fit.
            chooseCurve(m_services.loadRecord ? m_services.loadRecord(m_services.seriesID)
                                              : planning::StoredSeriesMeasurements::empty(m_services.seriesID, 0));
        });
}

// Picks the starting curve in order of preference: an accepted stored curve, then the bone fit if
// the series already has measured sections or there is no model, and otherwise the model's curve.
// Each path ends in finishLoading. The last argument is true where the model has not been asked
// yet, so that it can still supply the frame and the teeth range afterwards.
void PanoView::chooseCurve(const planning::StoredSeriesMeasurements& record)
{
    const volume::Volume& volume = *m_loadingVolume;
    if (record.panoramaCurvePoints()) {
        // The file is outside input: a curve far outside the volume or with absurdly many
        // points is refused and the bone fit takes its place.
        if (const auto accepted = record.acceptedPanoramaCurve(axialExtent(volume))) {
            finishLoading({*accepted}, std::nullopt, std::nullopt, true);
            return;
        }
        finishLoading({boneFit(*m_axialMIP, volume)}, std::nullopt, std::nullopt, true);
        return;
    }
    // Sections are cut along the curve, so a series that already has measurements does not wait
    // for a model curve; the model is asked later for the frame and the scout range only.
    if (record.hasCrossSectionMeasurements() || !m_services.modelLayout) {
        finishLoading({boneFit(*m_axialMIP, volume)}, std::nullopt, std::nullopt, true);
        return;
    }
    m_archStage = QStringLiteral("Модель находит зубы для кривой панорамы…");
    changed();
    // The ticket ties the answer to this request. If the slot is cancelled or started again
    // meanwhile, isCurrent fails and the late layout is ignored.
    const PanoJobSlot::Ticket ticket = m_crossFrameJob.start();
    m_services.modelLayout(this, m_loadingVolume, [this, ticket](std::optional<volume::PanoramaModelLayout> layout) {
        m_archStage.reset();
        if (!m_crossFrameJob.isCurrent(ticket))
            return;
        m_crossFrameJob.finish(ticket);
        // A layout may come without a curve, in which case the bone fit is used while the layout's
        // frame and teeth range are still passed on.
        const volume::PanoramicCurve curve =
            layout && layout->curve ? *layout->curve : volume::PanoramicCurve{boneFit(*m_axialMIP, *m_loadingVolume)};
        finishLoading(curve, layout ? layout->crossFrame : std::nullopt, layout ? layout->teethZ : std::nullopt, false);
    });
}

// Publishes the loaded state in a fixed order. The curve and frame are set first, then m_volume,
// which opens the guarded methods. The markup's sections are loaded before scheduleCrossSections,
// because their planes go into its request as pinned planes.
void PanoView::finishLoading(const volume::PanoramicCurve& curve, std::optional<volume::PanoCrossFrame> frame,
                             std::optional<std::pair<double, double>> teethZ, bool crossFrameTask)
{
    m_markup->setCurve(curve);
    m_markup->onRestored = [this](bool curveChanged) { markupRestored(curveChanged); };
    const volume::PanoCrossFrame chosen = frame.value_or(defaultFrame(*m_loadingVolume));
    // m_volume is still null here, so applyCrossFrame works from m_loadingVolume.
    applyCrossFrame(chosen.centerZ, chosen.heightMM);
    m_volume = m_loadingVolume;
    refreshAxialImage();
    const planning::StoredSeriesMeasurements record =
        m_services.loadRecord ? m_services.loadRecord(m_services.seriesID)
                              : planning::StoredSeriesMeasurements::empty(m_services.seriesID, 0);
    m_markup->loadSections(record);
    loadPlanningObjects(record);
    showContent();
    requestPanorama();
    scheduleCrossSections();
    // Either the model is asked now, or its earlier answer already holds the teeth range and only
    // the scout projection is left to do.
    if (crossFrameTask)
        startCrossFrameTask();
    else if (teethZ)
        loadScoutMIP(*teethZ);
    changed();
}

void PanoView::loadPlanningObjects(const planning::StoredSeriesMeasurements& record)
{
    // Without reliable geometry the stored canals and implants are cleared rather than drawn at
    // positions that cannot be trusted.
    if (m_volume && reliableGeometry(*m_volume)) {
        m_canals = record.nerveCanals;
        m_implants = record.implants;
    } else {
        m_canals.clear();
        m_implants.clear();
    }
    changed();
}

void PanoView::reloadPlanningObjects()
{
    // Before loading ends this does nothing; finishLoading reads the record itself.
    if (m_volume && m_services.loadRecord)
        loadPlanningObjects(m_services.loadRecord(m_services.seriesID));
}

void PanoView::markupRestored(bool curveChanged)
{
    // A half-placed measurement belongs to the state before the restore, so it is dropped together
    // with its plane.
    m_csInProgress.reset();
    m_csInProgressPlane.reset();
    if (m_volume) {
        // Sections are rebuilt after every restore because pinned planes may have changed, but the
        // panorama depends on the curve alone and is resampled only when that moved.
        if (curveChanged)
            requestPanorama();
        scheduleCrossSections();
    }
    changed();
}

void PanoView::startCrossFrameTask()
{
    if (!m_services.modelLayout || !m_volume)
        return;
    const PanoJobSlot::Ticket ticket = m_crossFrameJob.start();
    // Runs after the screen is already usable, so by the time the layout arrives the user may have
    // changed the frame.
    m_services.modelLayout(this, m_volume, [this, ticket](std::optional<volume::PanoramaModelLayout> layout) {
        if (!m_crossFrameJob.isCurrent(ticket))
            return;
        m_crossFrameJob.finish(ticket);
        if (!layout)
            return;
        if (layout->teethZ)
            loadScoutMIP(*layout->teethZ);
        // A frame the user has edited or dragged is kept; the scout projection above is loaded
        // either way.
        if (layout->crossFrame && !m_crossFrameTouched) {
            applyCrossFrame(layout->crossFrame->centerZ, layout->crossFrame->heightMM);
            scheduleCrossSections();
            changed();
        }
    });
}

void PanoView::loadScoutMIP(std::pair<double, double> range)
{
    const VolumePtr volume = m_volume;
    // Projects only the given height range, here that of the teeth, and refreshAxialImage then
    // prefers this image to the full projection.
    runPanoJob(
        this, m_scoutJob, 0ms,
        [volume, range](const volume::VolumeWorkCancellation*) { return volume->axialMIP(range); },
        [this](desktop::BackgroundResult<volume::Slice2D> scout) {
            if (!m_volume || !scout)
                return; // without a scout the full projection stays
            m_scoutMIP = std::move(*scout);
            refreshAxialImage();
        });
}

void PanoView::applyCrossFrame(double centerZ, double heightMM)
{
    const volume::Volume* volume = m_volume ? m_volume.get() : m_loadingVolume.get();
    if (!volume)
        return;
    crossHeightMM = heightMM;
    // The offset is measured from mid-height: in a 100 mm volume a centre at 62 mm gives +12, and
    // a centre at 50 mm gives 0.
    zOffsetMM = centerZ - volumeHeightMM(*volume) * 0.5;
}

void PanoView::cancelWork()
{
    m_tintJob.cancel();
    m_panoramaJob.cancel();
    m_crossFrameJob.cancel();
}

// Images

void PanoView::setWindow(const Window& window)
{
    if (window == m_window)
        return;
    // A new window changes only how sampled values are shown, so the images are rendered again
    // from the slices in memory and nothing is resampled.
    m_window = window;
    refreshAxialImage();
    refreshPanoramaImage();
    if (m_volume)
        scheduleThumbnails();
    changed();
}

void PanoView::setFilterMode(int mode)
{
    if (mode == m_filterMode)
        return;
    m_filterMode = mode;
    desktop::UserDefaults::standard().setValue(QStringLiteral("panoFilterMode"), mode);
    refreshPanoramaImage();
    changed();
}

void PanoView::setFilterStrength(double strength)
{
    m_filterStrength = std::clamp(strength, 0.0, 1.0);
    desktop::UserDefaults::standard().setValue(QStringLiteral("panoFilterStrength"), m_filterStrength);
    changed();
}

void PanoView::setShowCurveEditor(bool shown)
{
    m_showCurveEditor = shown;
    changed();
}

void PanoView::requestPanorama()
{
    if (!m_volume)
        return;
    const VolumePtr volume = m_volume;
    // Curve and thickness are copied now, so edits made while the job runs cannot change what it
    // samples.
    const volume::PanoramicCurve curve = m_markup->curve();
    const double thickness = panoramaThicknessMM;
    runPanoJob(
        this, m_panoramaJob, 0ms,
        [volume, curve, thickness](const volume::VolumeWorkCancellation* cancellation) {
            return samplePanorama(*volume, curve, thickness, cancellation);
        },
        [this, curve](desktop::BackgroundResult<volume::Slice2D> slice) {
            if (!slice)
                return; // the panorama shown stays until a resampling succeeds
            m_panoramaSlice = std::move(*slice);
            // The curve is stored with the slice sampled along it, because the markup's curve may
            // have moved on by the time the slice arrives.
            m_panoramaSliceCurve = curve;
            refreshPanoramaImage();
        });
}

void PanoView::refreshPanoramaImage()
{
    // Cancelled before any branch, so a tint still running cannot replace the untinted or empty
    // image set below.
    m_tintJob.cancel();
    if (!m_volume || !m_panoramaSlice) {
        m_panoramaImage = {};
        changed();
        return;
    }
    // Mode 0 is plain grey and rendered at once; other modes are tinted in a job while the
    // previous image stays up.
    if (m_filterMode != 0) {
        TintRequest request{*m_panoramaSlice, m_window, m_volume->rescaleSlope, m_volume->rescaleIntercept,
                            m_volume->isMonochrome1, m_filterMode, static_cast<float>(m_filterStrength)};
        runPanoJob(
            this, m_tintJob, 0ms,
            [request](const volume::VolumeWorkCancellation* cancellation) {
                const std::optional<core::GrayImage> image = tintPanorama(request, cancellation);
                return image ? toQImage(*image) : QImage();
            },
            [this, request](desktop::BackgroundResult<QImage> image) {
                // The tint is used only if window, mode and strength are still those it was made
                // with. The strength is cast because the request holds a float: 0.7 as a double
                // would not equal its float copy.
                const bool sameSettings = m_window == request.window && m_filterMode == request.mode &&
                                          static_cast<float>(m_filterStrength) == request.strength;
                if (!image || image->isNull() || !sameSettings)
                    return;
                m_panoramaImage = std::move(*image);
                changed();
            });
        return;
    }
    m_panoramaImage = grayQImage(*m_panoramaSlice, *m_volume, m_window);
    changed();
}

void PanoView::refreshAxialImage()
{
    // The teeth-range projection wins once it exists; until then the full one is shown.
    const std::optional<volume::Slice2D>& source = m_scoutMIP ? m_scoutMIP : m_axialMIP;
    m_axialImage = m_volume && source ? grayQImage(*source, *m_volume, m_window) : QImage();
    changed();
}

void PanoView::scheduleThumbnails()
{
    if (!m_volume)
        return;
    struct Source {
        core::Uuid id;
        volume::Slice2D slice;
    };
    // The job gets copies of the slices, since applyCrossSections may replace m_crossSections on
    // the main thread while it runs.
    std::vector<Source> sources;
    std::vector<core::Uuid> ids;
    for (const PanoCrossSection& section : m_crossSections) {
        sources.push_back({section.id, section.slice});
        ids.push_back(section.id);
    }
    const VolumePtr volume = m_volume;
    const Window window = m_window;
    runPanoJob(
        this, m_thumbJob, 120ms,
        [sources = std::move(sources), volume, window](const volume::VolumeWorkCancellation* cancellation) {
            std::map<core::Uuid, QImage> images;
            for (const Source& source : sources) {
                // Checked before each slice, so cancelling costs at most the rendering of one more
                // image.
                if (cancellation->isCancelled())
                    return images;
                QImage image = grayQImage(source.slice, *volume, window);
                if (!image.isNull())
                    images.emplace(source.id, std::move(image));
            }
            return images;
        },
        [this, ids = std::move(ids)](desktop::BackgroundResult<std::map<core::Uuid, QImage>> images) {
            // The ids must match the current list in order and number; thumbnails made for a list
            // since replaced are discarded.
            const bool sameList = std::ranges::equal(ids, m_crossSections, {}, {}, &PanoCrossSection::id);
            if (!sameList || !images)
                return;
            m_thumbnails = std::move(*images);
            changed();
        });
}

// Cross-sections

void PanoView::scheduleCrossSections()
{
    if (!m_volume)
        return;
    // The request is a snapshot of the curve and frame values, so later edits need another call to
    // take effect.
    CrossSectionRequest request;
    request.curve = m_markup->curve();
    request.spacingMM = spacingMM;
    request.thicknessMM = thicknessMM;
    request.widthMM = widthMM;
    request.heightMM = crossHeightMM;
    request.zOffsetMM = zOffsetMM;
    for (const PanoMeasuredSection& section : m_markup->sections()) {
        // Sections with measurements are pinned at their stored plane, so they are requested even
        // when the regular spacing would not land there. Those without a plane are left for
        // bindUnplacedMeasuredSections.
        if (!section.measurements.empty() && section.plane)
            request.pinnedPlanes.push_back(*section.plane);
    }
    const VolumePtr volume = m_volume;
    runPanoJob(
        this, m_crossJob, 80ms,
        [volume, request = std::move(request)](const volume::VolumeWorkCancellation* cancellation) {
            return makeCrossSections(*volume, request, cancellation);
        },
        [this](desktop::BackgroundResult<std::vector<PanoCrossSection>> sections) {
            if (sections)
                applyCrossSections(std::move(*sections)); // else the sections shown stay
        });
}

void PanoView::applyCrossSections(std::vector<PanoCrossSection> sections)
{
    // Both ids are carried over before the list is replaced, because the match needs the old
    // sections as well as the new ones.
    const std::optional<core::Uuid> selected = carrySectionID(m_selectedSectionID, m_crossSections, sections);
    const std::optional<core::Uuid> expanded = carrySectionID(m_expandedSectionID, m_crossSections, sections);
    m_crossSections = std::move(sections);
    m_selectedSectionID = selected;
    m_expandedSectionID = expanded;
    // Measured sections that have no plane yet are tied to the new sections here; the markup is
    // touched only if something was bound.
    if (auto bound = bindUnplacedMeasuredSections(m_markup->sections(), m_crossSections))
        m_markup->replaceSectionsQuietly(std::move(*bound));
    scheduleThumbnails();
    // The expanded section may have no counterpart in the new list, and showContent then returns
    // to the main page.
    showContent();
    changed();
    emit selectionChanged();
}

void PanoView::crossFrameEdited()
{
    // Marks the frame as the user's own, which stops a late model layout from replacing it.
    m_crossFrameTouched = true;
    scheduleCrossSections();
}

// Turns a drag position, 0 at the top and 1 at the bottom, into an offset from mid-height. In a
// 100 mm volume t = 0.25 gives +25 mm, and t = 0 gives the limit of +50. While the drag lasts only
// the offset changes; the sections are resampled once it ends.
void PanoView::dragZ(double t, bool ended)
{
    if (!m_volume)
        return;
    // The 1 mm floor keeps the clamp bounds below ordered and apart.
    const double height = std::max(volumeHeightMM(*m_volume), 1.0);
    if (!ended)
        m_crossFrameTouched = true;
    zOffsetMM = std::clamp(height * (0.5 - std::clamp(t, 0.0, 1.0)), -height / 2, height / 2);
    if (ended)
        scheduleCrossSections();
    changed();
}

void PanoView::selectOrExpandSection(const core::Uuid& id)
{
    // The first choice of a section selects it, and choosing the selected one again enlarges it.
    if (m_selectedSectionID == id)
        m_expandedSectionID = id;
    else
        m_selectedSectionID = id;
    showContent();
    changed();
    emit selectionChanged();
}

// The enlarged section

void PanoView::selectSectionTool(MeasurementTool tool)
{
    // Panning needs no millimetres and is open at all times; the measuring tools need reliable
    // geometry.
    if (tool != MeasurementTool::pan && !(m_volume && reliableGeometry(*m_volume)))
        return;
    m_csTool = tool;
    changed();
}

// Adds one point to a measurement. The fractions run from 0 to 1 across the section image and are
// taken from its centre: fx = 0.75 on a 40 mm wide section gives u = 10 mm. Each point is kept
// both in section millimetres and as a volume position built from the section's centre and axes.
void PanoView::tapSection(const PanoCrossSection& section, double fx, double fy)
{
    if (m_csTool == MeasurementTool::pan || !m_volume || !reliableGeometry(*m_volume))
        return;
    const double u = (fx - 0.5) * section.widthMM();
    const double v = (fy - 0.5) * section.heightMM();
    const core::Vec3 world = section.centerMM + section.uMM * u + section.vMM * v;
    const PanoSectionPlane plane = section.plane();
    Measurement m;
    // The tap extends the open measurement only on the same plane and with the same tool;
    // otherwise a new one starts and the open one is given up.
    const bool continues = m_csInProgressPlane && m_csInProgressPlane->matches(plane, section.tolerance()) &&
                           m_csInProgress && m_csInProgress->tool == m_csTool;
    if (continues) {
        m = *m_csInProgress;
    } else {
        m.id = core::Uuid::random();
        m.tool = m_csTool;
        // The arc position is stored in tenths of a millimetre, so 12.3 mm becomes 123.
        m.sliceIndex = arcKeyOf(section.arcPositionMM);
        m.worldPoints = std::vector<core::Vec3>{};
    }
    m.points.push_back({u, v});
    if (m.worldPoints)
        m.worldPoints->push_back(world);
    const std::size_t k = m.points.size();
    // A distance is complete at two points and an angle at three. A nerve trace stays open however
    // many taps it gets, and other tools are complete after the first point.
    const bool unfinished = (m.tool == MeasurementTool::distance && k < 2) ||
                            (m.tool == MeasurementTool::angle && k < 3) || m.tool == MeasurementTool::nerve;
    if (unfinished) {
        m_csInProgress = std::move(m);
        m_csInProgressPlane = plane;
    } else {
        m_csInProgress.reset();
        // The open state is cleared before the finished measurement is handed to the markup, so it
        // is not held in both places.
        m_csInProgressPlane.reset();
        addSectionMeasurement(m, section);
    }
    changed();
}

void PanoView::addSectionMeasurement(const Measurement& measurement, const PanoCrossSection& section)
{
    m_markup->addMeasurement(measurement, section.plane(), arcKeyOf(section.arcPositionMM), m_services.undoStack,
                             section.tolerance());
}

void PanoView::undoSectionStep(const PanoCrossSection& section)
{
    // An open measurement is dropped whole, with all its points, before any finished one is
    // touched; the next call removes the last finished measurement on this plane.
    if (m_csInProgress) {
        m_csInProgress.reset();
        m_csInProgressPlane.reset();
        changed();
        return;
    }
    m_markup->removeLastMeasurement(section.plane(), m_services.undoStack, section.tolerance());
    changed();
}

void PanoView::closeExpandedSection()
{
    // The selection is left alone, so the section stays marked on the main page.
    m_expandedSectionID.reset();
    showContent();
    changed();
}

void PanoView::cycleExpandedSection(int delta)
{
    if (m_crossSections.empty())
        return;
    // The projection wraps each id in an optional so it can be compared with m_expandedSectionID;
    // an empty one matches no section.
    const auto it = std::ranges::find(m_crossSections, m_expandedSectionID, [](const PanoCrossSection& s) {
        return std::optional<core::Uuid>(s.id);
    });
    const long long index = it == m_crossSections.end() ? 0 : it - m_crossSections.begin();
    const long long last = static_cast<long long>(m_crossSections.size()) - 1;
    // Stops at the ends instead of wrapping: from index 9 of 10 a delta of 1 stays at 9. The wider
    // type keeps a large delta from overflowing the sum.
    const long long target = std::clamp(index + static_cast<long long>(delta), 0LL, last);
    const core::Uuid id = m_crossSections[static_cast<std::size_t>(target)].id;
    m_expandedSectionID = id;
    m_selectedSectionID = id;
    showContent();
    changed();
    emit selectionChanged();
}

std::vector<Measurement> PanoView::sectionMeasurements(const PanoCrossSection& section) const
{
    return pano::sectionMeasurements(m_markup->sections(), section);
}

std::optional<Measurement> PanoView::inProgressOn(const PanoCrossSection& section) const
{
    // Uses the same plane test as tapSection, so the open measurement shows on the sections where
    // a tap would continue it.
    if (m_csInProgress && m_csInProgressPlane && m_csInProgressPlane->matches(section.plane(), section.tolerance()))
        return m_csInProgress;
    return std::nullopt;
}

// The pointer refers into m_crossSections and must not be kept past the next applyCrossSections,
// which replaces that list.
const PanoCrossSection* PanoView::sectionWithID(const std::optional<core::Uuid>& id) const
{
    if (!id)
        return nullptr;
    const auto it = std::ranges::find(m_crossSections, *id, &PanoCrossSection::id);
    return it == m_crossSections.end() ? nullptr : &*it;
}

int PanoView::sectionNumber(const PanoCrossSection& section) const
{
    const auto it = std::ranges::find(m_crossSections, section.id, &PanoCrossSection::id);
    // Numbers start at 1. The section should be in the current list; one that is not gets the
    // number after the last.
    return static_cast<int>(it - m_crossSections.begin()) + 1;
}

bool PanoView::lingualOnRight(const PanoCrossSection& section) const
{
    return PanoCrossSectionLayout::lingualOnRight(m_markup->curve(), section.centerMM, section.uMM);
}

std::map<core::Uuid, int> PanoView::implantOrdinals() const
{
    std::map<core::Uuid, int> ordinals;
    int number = 1;
    // Implants are numbered from 1 in the order of the stored record, so reordering that list
    // renumbers them.
    for (const planning::DentalImplant& implant : m_implants)
        ordinals.emplace(implant.id, number++);
    return ordinals;
}

bool PanoView::needsOrientationWarning() const
{
    // For a unit column, 0.9 is a tilt of about 26 degrees between the slice axis and the z axis;
    // a reversed axis has a negative z and warns too.
    return m_volume && m_volume->hasOrientation && m_volume->voxelToLPS.columns[2].z < 0.9;
}

// The curve

void PanoView::runAutoCurve()
{
    // A second request while one is running is ignored, so one press leads to at most one undo
    // entry.
    if (m_autoCurveRunning || !m_volume)
        return;
    m_autoCurveRunning = true;
    changed();
    const PanoJobSlot::Ticket ticket = m_autoCurveJob.start();
    // Shared by the model path and the path without a model. A missing layout, or one without a
    // curve, ends in fallbackCurve, so the command still yields a curve.
    auto finish = [this, ticket](std::optional<volume::PanoramicCurve> curve) {
        if (!m_autoCurveJob.isCurrent(ticket))
            return;
        m_autoCurveJob.finish(ticket);
        m_autoCurveRunning = false;
        commitAutoCurve(curve ? *curve : fallbackCurve());
    };
    if (m_services.modelLayout)
        m_services.modelLayout(this, m_volume, [finish](std::optional<volume::PanoramaModelLayout> layout) {
            finish(layout ? layout->curve : std::nullopt);
        });
    else
        QTimer::singleShot(0, this, [finish] { finish(std::nullopt); });
}

volume::PanoramicCurve PanoView::fallbackCurve() const
{
    if (!m_volume)
        return {};
    // The bone fit needs the axial projection; without it the default arch is scaled to the
    // volume's axial size.
    if (m_axialMIP)
        return {boneFit(*m_axialMIP, *m_volume)};
    return {volume::PanoramicCurve::defaultArch(axialExtent(*m_volume))};
}

void PanoView::commitAutoCurve(const volume::PanoramicCurve& curve)
{
    // The undo stack goes with the replacement, and undoing it comes back through markupRestored,
    // which resamples in the same way.
    m_markup->replaceCurve(curve, QStringLiteral("Авто-кривая"), m_services.undoStack);
    requestPanorama();
    scheduleCrossSections();
    changed();
}

void PanoView::curveDragChanged(std::size_t index, const core::Vec2& pointMM)
{
    // Works on a copy of the points and ignores an index outside it. Only the curve moves during
    // the drag; panorama and sections wait for curveDragEnded, as resampling at each mouse move
    // would be costly.
    std::vector<core::Vec2> points = m_markup->curve().controlPoints;
    if (index >= points.size())
        return;
    m_markup->beginCurveDrag();
    points[index] = pointMM;
    m_markup->setCurve({points});
}

void PanoView::curveDragEnded()
{
    // A release with no drag behind it must not start any resampling.
    if (!m_markup->isDragging())
        return;
    m_markup->endCurveDrag(m_services.undoStack);
    requestPanorama();
    scheduleCrossSections();
}

// Screen

void PanoView::showContent()
{
    // Without a volume the build page stays up unless loading has failed, in which case the
    // failure note takes its place.
    if (!m_volume) {
        if (m_buildError) {
            auto* note = new ui::QuorFailureNote(QString::fromStdString(*m_buildError), this);
            m_stack->addWidget(note);
            m_stack->setCurrentWidget(note);
        }
        return;
    }
    // The main page is created on first need and then kept, so its state survives opening and
    // closing an enlarged section.
    if (!m_main) {
        m_main = new PanoMainLayout(*this, this);
        m_stack->addWidget(m_main);
    }
    const PanoCrossSection* expanded = sectionWithID(m_expandedSectionID);
    if (expanded) {
        if (!m_expanded) {
            m_expanded = new ExpandedCrossSection(*this, this);
            m_stack->addWidget(m_expanded);
        }
        m_stack->setCurrentWidget(m_expanded);
        // The page takes the keyboard focus when shown, as switching the stack alone would not
        // ensure that.
        m_expanded->setFocus();
    } else {
        if (m_expanded) {
            m_stack->removeWidget(m_expanded);
            // Deletion waits for the event loop, so a handler of this page that led here can
            // return before the page is destroyed.
            m_expanded->deleteLater();
        }
        m_stack->setCurrentWidget(m_main);
    }
}

} // namespace quor::pano
