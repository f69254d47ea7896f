// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephView.h"

#include "ceph/CephLengthSegments.h"
#include "core/LargeVector.h"
#include "core/PathText.h"
#include "core/Uuid.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephSourcePictures.h"
#include "cephview/CephViewLibrary.h"
#include "cephview/OrtoCephUndoHistory.h"

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#include "desktop/QtText.h"
#pragma pop_macro("emit")

#include "desktop/BackgroundTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QUndoStack>

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <cmath>
#include <numbers>

namespace quor::cephview {

namespace {

using volume::Volume;

constexpr char kChooseSource[] = "Выберите источник изображения";
constexpr char kChooseLibraryOrFile[] = "Выберите ТРГ из библиотеки или откройте файл";
constexpr char kOpening[] = "Открытие ТРГ…";
constexpr char kGiveScale[] = "Укажите масштаб снимка";

/// Every live screen, so a change of the placement mode reaches the others.
std::vector<QPointer<CephView>>& liveViews()
{
    static std::vector<QPointer<CephView>> views;
    return views;
}

/// The failure of background work as the import's own error, so it is shown where
/// the import's errors are.
CephImageSourceError importFailure(const desktop::BackgroundFailure& failure)
{
    return CephImageSourceError{CephImageSourceError::Kind::passedOn, failure.message()};
}

std::string axisText(Volume::CephAxis axis)
{
    return axis == Volume::CephAxis::frontal ? "frontal" : "lateral";
}

bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

bool sameContext(const ceph::CephProjectionContext& a, const ceph::CephProjectionContext& b)
{
    return a.axis == b.axis && near(a.yawDeg, b.yawDeg) && near(a.rollDeg, b.rollDeg) && near(a.slabMM, b.slabMM);
}

std::vector<CephLandmark> placedInCatalogueOrder(const CephPoints& points)
{
    std::vector<CephLandmark> order;
    for (const auto& [landmark, point] : points)
        order.push_back(landmark);
    return order; // the map is ordered by catalogue position
}

using desktop::qText;

} // namespace

const std::array<CephSlabOption, 5>& cephSlabOptions()
{
    static const std::array<CephSlabOption, 5> options{{
        {"Полный объём", 0.0},
        {"Центральный слой 20 мм", 20.0},
        {"Центральный слой 40 мм", 40.0},
        {"Центральный слой 60 мм", 60.0},
        {"Центральный слой 100 мм", 100.0},
    }};
    return options;
}

const std::array<volume::CephStyle, 4>& cephStyles()
{
    static const std::array<volume::CephStyle, 4> styles{{
        {"Рентген", Volume::CephMode::xray, std::nullopt, 1.0},
        {"Кость", Volume::CephMode::mip, volume::SliceRenderer::Window{700.0, 2500.0}, 0.85},
        {"Кость+ткани", Volume::CephMode::mean, volume::SliceRenderer::Window{400.0, 2000.0}, 1.0},
        {"MIP", Volume::CephMode::mip, std::nullopt, 0.9},
    }};
    return styles;
}

CephRenderRange cephRenderRange(const volume::SliceRenderer::Window& window, double brightness, double contrast)
{
    const double width = window.width / std::max(contrast, 0.1);
    const double centre = window.center - window.width * brightness;
    return {centre - width / 2.0, centre + width / 2.0};
}

QImage renderCephImage(std::span<const std::int32_t> values, int width, int height, CephRenderRange range,
                       double gamma, bool flip)
{
    if (width < 1 || height < 1)
        return {};
    const auto w = static_cast<std::size_t>(width);
    if (values.size() < w * static_cast<std::size_t>(height))
        return {};
    // One byte per pixel and `width` bytes per row, as the rows are written.
    const std::size_t total = w * static_cast<std::size_t>(height);
    // A fresh picture on large pages: a tone drag renders one per event.
    auto* storage = new (std::nothrow) std::vector<std::uint8_t>;
    if (!storage)
        return {};
    try {
        core::resizeLarge(*storage, total);
    } catch (const std::bad_alloc&) {
        delete storage;
        return {};
    }
    std::uint8_t* buffer = storage->data();
    QImage image(
        buffer, width, height, width, QImage::Format_Grayscale8,
        [](void* owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }, storage);
    if (image.isNull())
        return {};
    const double scale = 1.0 / std::max(range.high - range.low, 1.0);
    const std::span<std::uint8_t> out(buffer, total);
    // Every value at or below `first` maps to 0 and every value at or above `last` to
    // 255, so the integers between them make a table that gives exactly the bytes of
    // the per-value formula (it is what fills the table) for one lookup a pixel.
    const double firstValue = std::floor(range.low);
    const double lastValue = std::ceil(range.low + 1.0 / scale);
    if (std::isfinite(firstValue) && std::isfinite(lastValue) && lastValue - firstValue < double(1 << 22) &&
        firstValue >= double(std::numeric_limits<std::int32_t>::min()) &&
        lastValue <= double(std::numeric_limits<std::int32_t>::max())) {
        const auto first = static_cast<std::int32_t>(firstValue);
        const auto last = static_cast<std::int32_t>(lastValue);
        std::vector<std::int32_t> domain(static_cast<std::size_t>(last - first) + 1);
        std::iota(domain.begin(), domain.end(), first);
        std::vector<std::uint8_t> table(domain.size());
        volume::CephStyle::grayRow(0, static_cast<int>(domain.size()), domain, table, range.low, scale, gamma);
        core::parallelFor(
            0, static_cast<std::size_t>(height),
            [&](std::size_t row) {
                const std::int32_t* in = values.data() + row * w;
                std::uint8_t* line = buffer + row * w;
                for (std::size_t x = 0; x < w; ++x) {
                    const std::int32_t v = std::clamp(in[x], first, last);
                    line[flip ? w - 1 - x : x] = table[static_cast<std::size_t>(v - first)];
                }
            },
            8);
        return image;
    }
    core::parallelFor(
        0, static_cast<std::size_t>(height),
        [&](std::size_t row) {
            volume::CephStyle::grayRow(static_cast<int>(row), width, values, out, range.low, scale, gamma);
            if (flip)
                std::reverse(buffer + row * w, buffer + (row + 1) * w);
        },
        8);
    return image;
}

std::optional<double> parseCephLength(const QString& text)
{
    const std::string trimmed = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toStdString();
    if (trimmed.empty())
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    if (!std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return value;
}

CephView::CephView(dicom::DicomSeriesPtr series, CephViewServices services, QUndoStack* undoStack,
                   std::function<void()> onClose, QObject* parent)
    : QObject(parent), m_series(std::move(series)), m_services(std::move(services)), m_undoStack(undoStack),
      m_onClose(std::move(onClose)), m_owner(core::Uuid::random().toString()),
      m_liveToken(std::make_shared<std::atomic<std::int64_t>>(0))
{
    if (m_services.readSetting) {
        const QString mode = m_services.readSetting(QString::fromLatin1(kPlacementModeKey));
        const std::string raw = mode.toStdString();
        m_state.placementMode = ceph::placementModeFromSetting(mode.isNull() ? std::nullopt
                                                                              : std::optional<std::string_view>(raw));
        const QString method = m_services.readSetting(QString::fromLatin1(kMethodKey));
        if (!method.isEmpty())
            m_state.lastMethod = method.toStdString();
    }
    if (m_services.library)
        connect(m_services.library, &CephViewLibrary::entriesChanged, this, &CephView::onLibraryEntriesChanged);
    m_history = new OrtoCephUndoHistory(this);
    m_history->setUndoStack(undoStack);
    m_history->setApply([this] { return markupKey(); },
                        [this](const CephViewSnapshot& snapshot) { restoreSnapshot(snapshot, markupKey()); });
    liveViews().emplace_back(this);
}

CephView::~CephView()
{
    std::erase_if(liveViews(), [this](const QPointer<CephView>& view) { return !view || view == this; });
    if (m_services.library)
        m_services.library->releaseClaims(m_owner);
}

void CephView::markChanged()
{
    emit changed();
}

// ---------------------------------------------------------------- derived values

std::string CephView::studyKey() const
{
    if (m_state.libraryID)
        return *m_state.libraryID;
    if (m_series)
        return m_series->id();
    return kStandaloneKey;
}

std::string CephView::markupKey() const
{
    const std::string key = studyKey();
    return m_state.sourceRecord ? m_state.sourceRecord->markupKey(key) : key;
}

bool CephView::imageStillListed() const
{
    if (!m_state.libraryID)
        return true;
    if (!m_services.library)
        return false;
    const auto ids = m_services.library->entryIDs();
    return std::find(ids.begin(), ids.end(), *m_state.libraryID) != ids.end();
}

bool CephView::isImportedImage() const
{
    return m_state.sourceRecord && m_state.sourceRecord->kind == ceph::CephSourceKind::imported;
}

bool CephView::finalImageReady() const
{
    return !m_state.sliceIsDraft && !m_state.building && !m_state.image.isNull() && m_state.slice &&
           m_state.image.width() == m_state.slice->width && m_state.image.height() == m_state.slice->height;
}

bool CephView::hasMillimetreScale() const
{
    return ceph::cephHasMillimetreScale(m_state.sourceRecord, m_state.volume.get());
}

ceph::CephProjectionContext CephView::currentProjectionContext() const
{
    if (isImportedImage())
        return {"imported-lateral", 0.0, 0.0, 0.0};
    return {axisText(m_state.axis), m_state.yaw, m_state.roll, m_state.slabMM};
}

bool CephView::markupFitsImage() const
{
    if (m_state.axis != Volume::CephAxis::lateral || !hasMillimetreScale())
        return false;
    if (m_state.landmarks.empty() && m_state.lengths.empty())
        return true;
    return m_state.landmarkContext && sameContext(*m_state.landmarkContext, currentProjectionContext());
}

ceph::CephNotes CephView::unavailableNotes() const
{
    return unavailableNotes(m_state.slabMM);
}

ceph::CephNotes CephView::unavailableNotes(double slabMM) const
{
    if (isImportedImage() || !m_state.volume)
        return {};
    const core::Vec3 extents = m_state.volume->patientExtentsMM();
    return ceph::cephLandmarkAvailabilityNotes(extents.x, extents.y, extents.z, slabMM);
}

ceph::CephNotes CephView::projectionNotes() const
{
    ceph::CephNotes notes = unavailableNotes();
    std::erase_if(notes, [this](const auto& entry) { return !analysisIncludes(entry.first); });
    return notes;
}

bool CephView::analysisIncludes(CephLandmark landmark) const
{
    return analysis().includes(landmark);
}

std::optional<CephLandmark> CephView::nextLandmark() const
{
    ceph::CephLandmarkSet unavailable;
    for (const auto& [landmark, note] : unavailableNotes())
        unavailable.insert(landmark);
    return analysis().nextLandmark(m_state.landmarks, unavailable, m_state.placementMode);
}

CephPoints CephView::displayLandmarks() const
{
    CephPoints shown;
    for (const auto& [landmark, point] : m_state.landmarks) {
        if (!analysisIncludes(landmark))
            continue;
        shown[landmark] = m_state.flip ? core::Vec2{1.0 - point.x, point.y} : point;
    }
    return shown;
}

CephPoints CephView::visibleLandmarks() const
{
    if (!m_state.pointsVisible || !markupFitsImage())
        return {};
    CephPoints shown = displayLandmarks();
    for (const CephLandmark landmark : m_state.hidden)
        shown.erase(landmark);
    return shown;
}

std::vector<ceph::CephLengthSegment> CephView::displaySegments() const
{
    if (!markupFitsImage())
        return {};
    std::vector<ceph::CephLengthSegment> segments = m_state.lengths;
    if (m_state.flip)
        for (ceph::CephLengthSegment& segment : segments) {
            segment.a.x = 1.0 - segment.a.x;
            segment.b.x = 1.0 - segment.b.x;
        }
    return segments;
}

QString CephView::imageCaption() const
{
    if (isImportedImage())
        return QStringLiteral("ТРГ");
    if (m_state.axis == Volume::CephAxis::frontal)
        return QStringLiteral("Прямая");
    if (!m_state.volume || !m_state.volume->hasOrientation)
        return QStringLiteral("Боковая");
    return m_state.flip ? QStringLiteral("Вид справа") : QStringLiteral("Вид слева");
}

std::vector<CephLandmark> CephView::untouchedAILandmarks() const
{
    std::vector<CephLandmark> untouched;
    for (const CephLandmark landmark : analysisLandmarks())
        if (ceph::cephPointUnchanged(landmark, m_state.landmarks, m_state.aiProposals))
            untouched.push_back(landmark);
    return untouched;
}

bool CephView::hasAnalysisPoint() const
{
    return std::any_of(m_state.landmarks.begin(), m_state.landmarks.end(),
                       [this](const auto& entry) { return analysisIncludes(entry.first); });
}

std::optional<std::string> CephView::aiUntouchedNote() const
{
    std::vector<std::string> labels;
    for (const CephLandmark landmark : untouchedAILandmarks())
        labels.emplace_back(ceph::cephDisplayCode(landmark));
    return ceph::cephAIUntouchedNote(labels);
}

ceph::CephImageScale CephView::imageScale() const
{
    if (!m_state.slice)
        return {1.0, 1.0, 0.0, 0.0};
    return {static_cast<double>(m_state.slice->width), static_cast<double>(m_state.slice->height),
            m_state.slice->pixelSize[0], m_state.slice->pixelSize[1]};
}

// ---------------------------------------------------------------- lifecycle

void CephView::appear()
{
    m_state.mounted = true;
    if (m_state.libraryID && m_services.library) {
        if (auto claimed = m_services.library->claimEntry(*m_state.libraryID, m_owner); !claimed) {
            closeImage();
            m_state.sourceError = qText(claimed.error());
        }
    }
    if (!m_restoreStarted) {
        m_restoreStarted = true;
        restoreSource();
    }
    markChanged();
}

void CephView::disappear()
{
    m_state.mounted = false;
    m_state.aiBusy = false;
    releaseClaims();
    removeUndoSteps();
    markChanged();
}

void CephView::releaseClaims()
{
    if (m_services.library)
        m_services.library->releaseClaims(m_owner);
}

void CephView::removeUndoSteps()
{
    m_history->removeAllSteps();
}

void CephView::onLibraryEntriesChanged()
{
    if (m_state.libraryID && !imageStillListed()) {
        closeImage();
        markChanged();
    }
}

void CephView::restoreSource()
{
    if (m_state.sourceRecord)
        return;
    std::optional<std::string> migrated;
    if (m_services.library) {
        if (auto reloaded = m_services.library->reload(); !reloaded) {
            m_state.sourceError = qText(reloaded.error());
            m_state.showSourceChooser = true;
            markChanged();
            return;
        }
        const std::string key = m_series ? m_series->id() : std::string(kStandaloneKey);
        auto entry = m_services.library->migrateSource(key);
        if (!entry) {
            m_state.sourceError = qText(entry.error());
            m_state.showSourceChooser = true;
            markChanged();
            return;
        }
        migrated = *entry;
    }
    if (!m_series) {
        m_state.status = QString::fromUtf8(kChooseLibraryOrFile);
        if (m_services.library && !m_services.library->entryIDs().empty())
            m_state.showLibrary = true;
        else
            m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    const auto stored = m_services.sources ? m_services.sources->readCephSourceRecord(m_series->id()) : std::nullopt;
    if (stored && stored->kind == ceph::CephSourceKind::imported) {
        if (migrated)
            openLibraryEntry(*migrated);
        else
            m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    const auto record = m_services.sources
                            ? m_services.sources->readCephSourceRecord(m_state.libraryID.value_or(m_series->id()))
                            : std::nullopt;
    if (!record) {
        m_state.status = QString::fromUtf8(kChooseSource);
        m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    m_state.sourceRecord = record;
    reloadMarkup();
    if (record->kind == ceph::CephSourceKind::imported)
        openStoredSource(*record);
    else
        loadVolume();
    markChanged();
}

// ---------------------------------------------------------------- projection and rendering

void CephView::startProjection()
{
    if (!m_state.volume)
        return;
    const std::int64_t token = ++m_state.genToken;
    m_liveToken->store(token);
    m_state.building = true;
    const int styleIndex = std::clamp(m_state.styleIndex, 0, 3);
    const volume::CephStyle style = cephStyles()[static_cast<std::size_t>(styleIndex)];
    const bool wide = m_state.slabMM <= 0.0 && styleIndex == 0;
    VolumePtr volume = m_state.volume;
    const auto axis = m_state.axis;
    const double slab = m_state.slabMM;
    const double yaw = m_state.yaw;
    const double roll = m_state.roll;
    std::shared_ptr<std::atomic<std::int64_t>> live = m_liveToken;
    QPointer<CephView> guard(this);
    QThreadPool::globalInstance()->start([=] {
        const auto project = [&](int maxPixels) {
            Volume::CephProjection projection =
                volume->cephProjection(axis, style.mode, maxPixels, nullptr, slab, yaw, roll);
            const volume::SliceRenderer::Window window =
                style.window ? *style.window : volume::Slice2D::autoWindow(projection.values, wide);
            volume::Slice2D slice;
            slice.data = std::move(projection.values);
            slice.width = projection.width;
            slice.height = projection.height;
            slice.pixelSize = {projection.pixelSizeMM, projection.pixelSizeMM};
            return std::pair{std::move(slice), window};
        };
        auto post = [&](std::pair<volume::Slice2D, volume::SliceRenderer::Window> result, bool draft) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, token, draft, gamma = style.gamma, result = std::move(result)]() mutable {
                    if (guard)
                        guard->applyProjection(token, std::move(result.first), result.second, gamma, draft);
                },
                Qt::QueuedConnection);
        };
        auto build = [&] {
            post(project(260), true);
            // The costly full projection only while no newer request has started.
            if (live->load() != token)
                return;
            post(project(900), false);
        };
        if (const auto built = desktop::runGuarded("ceph projection", build); !built)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, token, failure = built.error()] {
                    if (guard)
                        guard->failProjection(token, failure);
                },
                Qt::QueuedConnection);
    });
    markChanged();
}

void CephView::failProjection(std::int64_t token, const desktop::BackgroundFailure& failure)
{
    if (token != m_state.genToken)
        return;
    m_state.building = false;
    m_state.status = qText(failure.message());
    markChanged();
}

void CephView::applyProjection(std::int64_t token, volume::Slice2D slice, volume::SliceRenderer::Window window,
                               double gamma, bool draft)
{
    if (token != m_state.genToken)
        return;
    m_state.slice = std::make_shared<const volume::Slice2D>(std::move(slice));
    m_state.sliceIsDraft = draft;
    m_state.window = window;
    m_state.gamma = gamma;
    renderImage();
    if (draft)
        m_state.building = false;
    markChanged();
}

void CephView::renderImage()
{
    if (!m_state.slice) {
        if (!m_state.image.isNull()) {
            m_state.image = QImage();
            emit imageChanged();
        }
        return;
    }
    const std::int64_t token = ++m_state.renderGen;
    const CephRenderRange range = cephRenderRange(m_state.window, m_state.brightness, m_state.contrast);
    std::shared_ptr<const volume::Slice2D> slice = m_state.slice;
    const double gamma = m_state.gamma;
    const bool flip = m_state.flip;
    desktop::runInBackground(
        "ceph image", this,
        [slice, range, gamma, flip] { return renderCephImage(slice->data, slice->width, slice->height, range, gamma, flip); },
        [this, token](desktop::BackgroundResult<QImage> image) {
            if (token != m_state.renderGen)
                return;
            if (!image) {
                m_state.status = qText(image.error().message());
                markChanged();
                return;
            }
            m_state.image = std::move(*image);
            emit imageChanged();
            markChanged();
        });
}

void CephView::discardImage()
{
    ++m_state.genToken;
    m_liveToken->store(m_state.genToken);
    ++m_state.renderGen;
    m_state.image = QImage();
    m_state.slice.reset();
    m_state.axis = Volume::CephAxis::lateral;
    m_state.yaw = 0.0;
    m_state.roll = 0.0;
    m_state.flip = false;
    m_state.calibrationPoints.clear();
    m_state.calibrationLengthText.clear();
    m_state.calibrationSecondLengthText.clear();
    m_state.calibrationError.reset();
    emit imageChanged();
    reloadMarkup();
    markChanged();
}

// ---------------------------------------------------------------- toolbar

void CephView::setAxis(Volume::CephAxis axis)
{
    if (isImportedImage() || axis == m_state.axis)
        return;
    m_state.axis = axis;
    if (axis == Volume::CephAxis::frontal)
        m_state.pointsMode = false;
    startProjection();
    markChanged();
}

void CephView::toggleFlip()
{
    m_state.flip = !m_state.flip;
    renderImage();
    markChanged();
}

void CephView::togglePointsMode()
{
    m_state.pointsMode = !m_state.pointsMode;
    if (m_state.pointsMode) {
        if (!m_state.activeLandmark)
            m_state.activeLandmark = nextLandmark();
        m_state.lengthMode = false;
        m_state.toothMode = false;
    }
    markChanged();
}

void CephView::toggleLengthMode()
{
    m_state.lengthMode = !m_state.lengthMode;
    if (m_state.lengthMode) {
        m_state.pointsMode = false;
        m_state.toothMode = false;
    }
    markChanged();
}

void CephView::toggleToothMode()
{
    m_state.toothMode = !m_state.toothMode;
    if (m_state.toothMode) {
        m_state.pointsMode = false;
        m_state.lengthMode = false;
    }
    markChanged();
}

void CephView::toggleMetrics()
{
    m_state.showMetrics = !m_state.showMetrics;
    markChanged();
}

void CephView::toggleConstructions()
{
    m_state.showConstructions = !m_state.showConstructions;
    markChanged();
}

void CephView::togglePointsVisible()
{
    m_state.pointsVisible = !m_state.pointsVisible;
    markChanged();
}

void CephView::adjustLoupe(double delta)
{
    if (!std::isfinite(delta))
        return;
    m_state.loupeDiameter = std::clamp(m_state.loupeDiameter + 0.8 * delta, 80.0, 360.0);
    markChanged();
}

void CephView::beginRecalibration()
{
    m_state.calibrationPoints.clear();
    m_state.calibrationLengthText.clear();
    m_state.calibrationSecondLengthText.clear();
    m_state.calibrationError.reset();
    m_state.pointsMode = false;
    m_state.lengthMode = false;
    m_state.toothMode = false;
    m_state.activeLandmark.reset();
    m_state.recalibrating = true;
    markChanged();
}

void CephView::clearLengths()
{
    m_history->begin(currentSnapshot());
    m_state.lengths.clear();
    saveMarkup();
    commitEdit(QStringLiteral("Убрать все отрезки"));
    markChanged();
}

// ---------------------------------------------------------------- display settings

void CephView::selectStyle(int index)
{
    if (index < 0 || index >= static_cast<int>(cephStyles().size()))
        return;
    m_state.styleIndex = index;
    startProjection();
    markChanged();
}

void CephView::selectSlab(double mm)
{
    m_state.slabMM = mm;
    if (m_state.activeLandmark && !isImportedImage() && m_state.volume &&
        unavailableNotes(mm).contains(*m_state.activeLandmark))
        m_state.activeLandmark = nextLandmark();
    startProjection();
    markChanged();
}

void CephView::setBrightness(double value)
{
    m_state.brightness = value;
    renderImage();
    markChanged();
}

void CephView::setContrast(double value)
{
    m_state.contrast = value;
    renderImage();
    markChanged();
}

void CephView::setYaw(double degrees, bool ended)
{
    m_state.yaw = degrees;
    if (ended)
        startProjection();
    markChanged();
}

void CephView::setRoll(double degrees, bool ended)
{
    m_state.roll = degrees;
    if (ended)
        startProjection();
    markChanged();
}

void CephView::resetToneAndTilt()
{
    m_state.brightness = 0.0;
    m_state.contrast = 1.0;
    if (isImportedImage()) {
        renderImage();
    } else {
        m_state.yaw = 0.0;
        m_state.roll = 0.0;
        startProjection();
    }
    markChanged();
}

// ---------------------------------------------------------------- sources

void CephView::showSourceChooser()
{
    m_state.showSourceChooser = true;
    markChanged();
}

void CephView::cancelSourceChooser()
{
    m_state.showSourceChooser = false;
    markChanged();
    if (!m_series && m_onClose)
        m_onClose();
}

void CephView::dismissSourceError()
{
    m_state.sourceError.reset();
    markChanged();
}

void CephView::dismissAnalysisSaveFailed()
{
    m_state.analysisSaveFailed = false;
    markChanged();
}

void CephView::openCephFile()
{
    if (m_state.building || m_state.aiBusy)
        return;
    m_state.showSourceChooser = false;
    markChanged();
    const std::optional<std::filesystem::path> file =
        m_services.chooseCephFile ? m_services.chooseCephFile() : std::nullopt;
    if (!file) {
        if (!m_state.sourceRecord)
            m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    std::string extension = file->extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".pdf") {
        importCephFile(*file, 0);
        return;
    }
    const auto pages = cephPDFPageCount(*file);
    if (!pages) {
        m_state.sourceError = qText(pages.error().message());
        markChanged();
        return;
    }
    if (*pages < 2) {
        importCephFile(*file, 0);
        return;
    }
    m_state.pendingPDF = *file;
    m_state.pendingPDFPageCount = *pages;
    markChanged();
}

void CephView::openPDFPage(int pageIndex)
{
    if (!m_state.pendingPDF)
        return;
    const std::filesystem::path file = *m_state.pendingPDF;
    m_state.pendingPDF.reset();
    importCephFile(file, pageIndex);
}

void CephView::cancelPDFPage()
{
    m_state.pendingPDF.reset();
    if (!m_state.sourceRecord)
        m_state.showSourceChooser = true;
    markChanged();
}

void CephView::importCephFile(const std::filesystem::path& file, int pageIndex)
{
    m_state.building = true;
    m_state.status = QString::fromUtf8(kOpening);
    m_state.sourceError.reset();
    markChanged();
    using Imported = std::expected<CephImportedImage, CephImageSourceError>;
    desktop::runInBackground(
        "ceph import", this, [file, pageIndex] { return importCephImage(file, pageIndex); },
        [this, name = core::pathText(file.filename())](desktop::BackgroundResult<Imported> result) {
            finishImport(result ? std::move(*result) : std::unexpected(importFailure(result.error())), name);
        });
}

void CephView::finishImport(std::expected<CephImportedImage, CephImageSourceError> result, std::string fileName)
{
    const auto fail = [this](const std::string& message) {
        m_state.building = false;
        m_state.status.clear();
        m_state.sourceError = qText(message);
        markChanged();
    };
    if (!result) {
        fail(result.error().message());
        return;
    }
    if (!m_state.mounted) {
        // The screen went away while the file was decoding: nothing reaches the library.
        m_state.building = false;
        markChanged();
        return;
    }
    if (!m_services.library || !m_services.sources) {
        fail(CephImageSourceError{CephImageSourceError::Kind::unableToSave, {}}.message());
        return;
    }
    const auto entry = m_services.library->importImage(*result, fileName);
    if (!entry) {
        fail(entry.error());
        return;
    }
    const auto record = m_services.sources->readCephSourceRecord(*entry);
    if (!record) {
        fail(CephImageSourceError{CephImageSourceError::Kind::unableToSave, {}}.message());
        return;
    }
    if (auto claimed = m_services.library->claimEntry(*entry, m_owner); !claimed) {
        fail(claimed.error());
        return;
    }
    m_state.libraryID = *entry;
    m_state.sourceRecord = record;
    discardImage();
    openStoredSource(*record);
}

void CephView::openLibrary()
{
    if (m_state.building || m_state.aiBusy)
        return;
    if (m_services.library) {
        if (auto reloaded = m_services.library->reload(); !reloaded) {
            m_state.sourceError = qText(reloaded.error());
            markChanged();
            return;
        }
    }
    m_state.showSourceChooser = false;
    m_state.showLibrary = true;
    markChanged();
}

void CephView::requestImportFromLibrary()
{
    m_state.importAfterLibrary = true;
    m_state.showLibrary = false;
    markChanged();
}

void CephView::hideLibrary()
{
    m_state.showLibrary = false;
    markChanged();
}

void CephView::libraryClosed()
{
    m_state.showLibrary = false;
    if (m_state.importAfterLibrary) {
        m_state.importAfterLibrary = false;
        markChanged();
        openCephFile();
        return;
    }
    if (!m_state.sourceRecord)
        m_state.showSourceChooser = true;
    markChanged();
}

void CephView::openLibraryEntry(const std::string& id)
{
    if (m_state.building || m_state.aiBusy)
        return;
    m_state.showLibrary = false;
    const auto record = m_services.sources ? m_services.sources->readCephSourceRecord(id) : std::nullopt;
    if (!record || record->kind != ceph::CephSourceKind::imported) {
        m_state.sourceError = QStringLiteral("Сохранённая ТРГ недоступна. Откройте исходный файл ещё раз.");
        markChanged();
        return;
    }
    if (m_services.library) {
        if (auto claimed = m_services.library->claimEntry(id, m_owner); !claimed) {
            m_state.sourceError = qText(claimed.error());
            markChanged();
            return;
        }
    }
    m_state.libraryID = id;
    m_state.sourceRecord = record;
    m_state.showSourceChooser = false;
    discardImage();
    openStoredSource(*record);
}

void CephView::createFromCBCT()
{
    if (m_state.building || m_state.aiBusy)
        return;
    if (!m_series) {
        m_state.sourceError = QStringLiteral("Сначала откройте исследование КЛКТ.");
        markChanged();
        return;
    }
    const ceph::CephSourceRecord record = ceph::CephSourceRecord::cbct();
    if (m_services.sources) {
        if (auto written = m_services.sources->writeCephSourceRecord(record, m_series->id()); !written) {
            m_state.sourceError = qText(written.error().message());
            markChanged();
            return;
        }
    }
    releaseClaims();
    m_state.libraryID.reset();
    ++m_state.genToken;
    m_liveToken->store(m_state.genToken);
    ++m_state.renderGen;
    m_state.image = QImage();
    m_state.slice.reset();
    m_state.sliceIsDraft = false;
    m_state.sourceRecord = record;
    m_state.showSourceChooser = false;
    m_state.calibrationPoints.clear();
    m_state.axis = Volume::CephAxis::lateral;
    emit imageChanged();
    reloadMarkup();
    if (m_state.volume)
        startProjection();
    else
        loadVolume();
    markChanged();
}

void CephView::closeImage()
{
    releaseClaims();
    ++m_state.genToken;
    m_liveToken->store(m_state.genToken);
    ++m_state.renderGen;
    m_state.building = false;
    m_state.sliceIsDraft = false;
    m_state.aiBusy = false;
    m_state.libraryID.reset();
    m_state.sourceRecord.reset();
    m_state.image = QImage();
    m_state.slice.reset();
    m_state.volume.reset();
    m_state.landmarks.clear();
    m_state.aiProposals.clear();
    m_state.landmarkContext.reset();
    m_state.placedOrder.clear();
    m_state.calibrationPoints.clear();
    m_state.recalibrating = false;
    m_state.pointsMode = false;
    m_state.lengths.clear();
    m_state.lengthMode = false;
    m_state.teeth.clear();
    m_state.toothMode = false;
    m_state.showMetrics = false;
    m_state.activeLandmark.reset();
    removeUndoSteps();
    m_state.status = QString::fromUtf8(kChooseLibraryOrFile);
    emit imageChanged();
    markChanged();
}

void CephView::openStoredSource(const ceph::CephSourceRecord& record)
{
    m_state.building = true;
    m_state.status = QString::fromUtf8(kOpening);
    markChanged();
    const std::string key = studyKey();
    ceph::CephSourceStore* store = m_services.sources;
    const std::optional<std::pair<double, double>> scale = record.pixelSizeMM();
    using Loaded = std::expected<CephGrayPixels, CephImageSourceError>;
    desktop::runInBackground(
        "ceph stored picture", this,
        [store, key, record, scale]() -> Loaded {
            if (!store)
                return std::unexpected(CephImageSourceError{CephImageSourceError::Kind::unsupportedImage, {}});
            auto picture = loadCephSourcePicture(*store, key, record);
            if (!picture)
                return std::unexpected(picture.error());
            return cephGrayPixels(*picture, true, scale.value_or(std::pair{1.0, 1.0}));
        },
        [this, key, record, scale](desktop::BackgroundResult<Loaded> outcome) {
            Loaded loaded = outcome ? std::move(*outcome) : std::unexpected(importFailure(outcome.error()));
            const bool current =
                studyKey() == key && m_state.sourceRecord && m_state.sourceRecord->sourceID == record.sourceID;
            if (!current)
                return;
            if (!loaded) {
                m_state.building = false;
                m_state.status.clear();
                m_state.sourceError = qText(loaded.error().message());
                markChanged();
                return;
            }
            volume::Slice2D slice;
            slice.data = std::move(loaded->values);
            slice.width = loaded->width;
            slice.height = loaded->height;
            slice.pixelSize = {loaded->pixelSizeMM.first, loaded->pixelSizeMM.second};
            m_state.slice = std::make_shared<const volume::Slice2D>(std::move(slice));
            m_state.sliceIsDraft = false;
            m_state.window = {127.5, 255.0};
            m_state.gamma = 1.0;
            m_state.brightness = 0.0;
            m_state.contrast = 1.0;
            m_state.volume.reset();
            m_state.building = false;
            m_state.status = scale ? QString() : QString::fromUtf8(kGiveScale);
            renderImage();
            markChanged();
        });
}

void CephView::loadVolume()
{
    if (!m_series) {
        m_state.building = false;
        m_state.status = QStringLiteral("Сначала откройте исследование КЛКТ");
        markChanged();
        return;
    }
    if (m_state.volume) {
        startProjection();
        return;
    }
    m_state.building = true;
    m_state.status = QStringLiteral("Построение объёма…");
    markChanged();
    if (!m_services.loadVolume)
        return;
    const std::string key = studyKey();
    m_services.loadVolume(this, [this, key](std::expected<VolumePtr, std::string> result) {
        // The user may have moved on to another picture meanwhile.
        if (studyKey() != key || !m_state.sourceRecord || m_state.sourceRecord->kind != ceph::CephSourceKind::cbct)
            return;
        if (!result || !*result) {
            m_state.building = false;
            m_state.status = result ? QString() : qText(result.error());
            markChanged();
            return;
        }
        m_state.volume = *result;
        m_state.status.clear();
        startProjection();
        markChanged();
    });
}

// ---------------------------------------------------------------- markup

CephViewSnapshot CephView::currentSnapshot() const
{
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
    m_state.analysis = stored.value_or(
        ceph::OrtoCephSelection{ceph::methodFromRawValue(m_state.lastMethod).value_or(ceph::OrtoCephMethod::steiner)});
    const ceph::LoadedCephPoints loaded = store ? store->load(key) : ceph::LoadedCephPoints{};
    m_state.landmarks = loaded.points;
    m_state.aiProposals = loaded.ai;
    m_state.aiNote.reset();
    m_state.landmarkContext = loaded.context;
    m_state.slabMM = !loaded.points.empty() && loaded.context && loaded.context->axis != "imported-lateral"
                         ? loaded.context->slabMM
                         : 100.0;
    m_state.patientSex = loaded.sex;
    if (!m_state.patientSex && !m_state.libraryID && m_series) {
        const dicom::DicomFileList files = m_series->files();
        if (!files.empty() && files.front())
            m_state.patientSex = ceph::parseCephSex(files.front()->metadata().patientSex);
    }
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
    m_services.points->saveScreen(markupKey(), markup);
}

void CephView::saveMarkup()
{
    if (!imageStillListed())
        return;
    m_state.landmarkContext = currentProjectionContext();
    writeMarkup(currentSnapshot());
}

void CephView::beginEdit()
{
    m_history->begin(currentSnapshot());
}

void CephView::commitEdit(const QString& actionName)
{
    m_history->commit(currentSnapshot(), actionName, markupKey());
}

void CephView::restoreSnapshot(const CephViewSnapshot& snapshot, const std::string& key)
{
    if (!imageStillListed() || markupKey() != key)
        return;
    m_state.landmarks = snapshot.points;
    m_state.landmarkContext = snapshot.context;
    m_state.aiProposals = snapshot.proposals;
    m_state.placedOrder = snapshot.order;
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
    writeMarkup(snapshot);
    markChanged();
}

void CephView::applyAnalysis(const ceph::OrtoCephSelection& selection)
{
    if (!imageStillListed() || !m_state.sourceRecord || !hasMillimetreScale())
        return;
    if (m_services.points) {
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

void CephView::setPlacementMode(ceph::OrtoCephPlacementMode mode)
{
    if (m_services.writeSetting)
        m_services.writeSetting(QString::fromLatin1(kPlacementModeKey),
                                qText(std::string(ceph::placementModeRawValue(mode))));
    // Every ceph screen follows the shared setting.
    for (const QPointer<CephView>& view : std::vector<QPointer<CephView>>(liveViews())) {
        if (!view || view->m_state.placementMode == mode)
            continue;
        view->m_state.placementMode = mode;
        view->m_state.activeLandmark = view->m_state.pointsMode ? view->nextLandmark() : std::nullopt;
        view->markChanged();
    }
}

void CephView::requestTemplateSheet(bool create)
{
    m_state.templateSheet = create;
    markChanged();
}

void CephView::chooseTemplate(const ceph::OrtoCephTemplate& chosen)
{
    m_state.pendingTemplate = std::pair{chosen, markupKey()};
    markChanged();
}

void CephView::templateSheetClosed()
{
    m_state.templateSheet.reset();
    const auto pending = std::move(m_state.pendingTemplate);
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

// ---------------------------------------------------------------- landmarks and lengths

void CephView::moveLandmark(CephLandmark landmark, core::Vec2 displayPoint)
{
    m_state.landmarks[landmark] = {m_state.flip ? 1.0 - displayPoint.x : displayPoint.x, displayPoint.y};
    m_state.landmarkContext = currentProjectionContext();
    m_state.hidden.erase(landmark);
    markChanged();
}

void CephView::placeLandmark(CephLandmark landmark, core::Vec2 displayPoint)
{
    m_history->begin(currentSnapshot());
    moveLandmark(landmark, displayPoint);
    std::erase(m_state.placedOrder, landmark);
    m_state.placedOrder.push_back(landmark);
    m_state.activeLandmark = nextLandmark();
    saveMarkup();
    commitEdit(QStringLiteral("Изменить точку"));
    markChanged();
}

void CephView::selectLandmark(CephLandmark landmark)
{
    m_state.activeLandmark = landmark;
    markChanged();
}

void CephView::toggleLandmarkVisibility(CephLandmark landmark, bool keepOnlyThis)
{
    std::set<CephLandmark>& hidden = m_state.hidden;
    if (!keepOnlyThis) {
        if (!hidden.erase(landmark))
            hidden.insert(landmark);
        markChanged();
        return;
    }
    std::set<CephLandmark> others;
    for (const auto& [placed, point] : m_state.landmarks)
        if (placed != landmark)
            others.insert(placed);
    if (hidden.contains(landmark) || others.empty())
        hidden = others;
    else if (std::includes(hidden.begin(), hidden.end(), others.begin(), others.end()))
        hidden.clear();
    else
        hidden = others;
    markChanged();
}

void CephView::showAllLandmarks()
{
    m_state.hidden.clear();
    markChanged();
}

void CephView::clearAnalysisPoints()
{
    if (!hasAnalysisPoint())
        return;
    m_history->begin(currentSnapshot());
    std::erase_if(m_state.landmarks, [this](const auto& entry) { return analysisIncludes(entry.first); });
    std::erase_if(m_state.aiProposals, [this](const auto& entry) { return analysisIncludes(entry.first); });
    std::erase_if(m_state.placedOrder, [this](CephLandmark landmark) { return analysisIncludes(landmark); });
    m_state.aiNote.reset();
    std::erase_if(m_state.teeth, [&](const auto& entry) {
        const auto& own = ceph::OrtoCephToothEditing::toothLandmarks(entry.first);
        return std::none_of(own.begin(), own.end(), [this](CephLandmark l) { return m_state.landmarks.contains(l); });
    });
    m_state.landmarkContext = currentProjectionContext();
    m_state.activeLandmark = nextLandmark();
    saveMarkup();
    commitEdit(QStringLiteral("Убрать точки анализа"));
    markChanged();
}

void CephView::openFirstMissingLandmark(const ceph::CephMetric& metric)
{
    if (metric.blockedReason || metric.needs.empty())
        return;
    m_state.pointsMode = true;
    m_state.activeLandmark = metric.needs.front();
    m_state.lengthMode = false;
    m_state.toothMode = false;
    markChanged();
}

namespace {

/// The silhouettes' angles as the display shows them: mirrored about the vertical.
ToothAdjustments mirroredAdjustments(ToothAdjustments teeth, bool flip)
{
    if (flip)
        for (auto& [tooth, adjustment] : teeth)
            if (adjustment.distalAngle)
                adjustment.distalAngle = std::numbers::pi - *adjustment.distalAngle;
    return teeth;
}

} // namespace

std::vector<ceph::OrtoCephToothContours::Contour> CephView::toothContours() const
{
    if (!m_state.slice)
        return {};
    const volume::Slice2D& slice = *m_state.slice;
    return ceph::OrtoCephToothContours::contours(visibleLandmarks(), mirroredAdjustments(m_state.teeth, m_state.flip),
                                                 slice.width, slice.height, slice.pixelSize[0], slice.pixelSize[1]);
}

void CephView::dragSilhouette(const ceph::OrtoCephToothEditing::Target& target, core::Vec2 start, core::Vec2 current)
{
    const auto& editStart = m_history->editStart();
    if (!editStart || !m_state.slice)
        return;
    const volume::Slice2D& slice = *m_state.slice;
    CephPoints startPoints = editStart->points;
    if (m_state.flip)
        for (auto& [landmark, point] : startPoints)
            point.x = 1.0 - point.x;
    const ToothAdjustments startTeeth = mirroredAdjustments(editStart->teeth, m_state.flip);
    const auto result = ceph::OrtoCephToothEditing::applyDrag(target, start, current, startPoints, startTeeth,
                                                              slice.width, slice.height, slice.pixelSize[0],
                                                              slice.pixelSize[1]);
    if (!result)
        return;
    for (const auto& [landmark, point] : result->landmarks) {
        const double x = std::clamp(point.x, 0.0, 1.0);
        m_state.landmarks[landmark] = {m_state.flip ? 1.0 - x : x, std::clamp(point.y, 0.0, 1.0)};
    }
    if (result->adjustment) {
        ceph::OrtoCephToothContours::Adjustment adjustment = *result->adjustment;
        if (m_state.flip && adjustment.distalAngle)
            adjustment.distalAngle = std::numbers::pi - *adjustment.distalAngle;
        m_state.teeth[target.tooth] = adjustment;
    }
    m_state.landmarkContext = currentProjectionContext();
    markChanged();
}

void CephView::undoLastChange()
{
    if (m_undoStack && m_undoStack->canUndo())
        m_undoStack->undo();
}

namespace {

ceph::CephLengthSegment unmirrored(ceph::CephLengthSegment segment, bool flip)
{
    if (flip) {
        segment.a.x = 1.0 - segment.a.x;
        segment.b.x = 1.0 - segment.b.x;
    }
    return segment;
}

} // namespace

void CephView::addLength(const ceph::CephLengthSegment& segment)
{
    m_state.lengths.push_back(unmirrored(segment, m_state.flip));
    m_state.pointsVisible = true;
    markChanged();
}

void CephView::moveLength(std::size_t index, const ceph::CephLengthSegment& segment)
{
    if (index >= m_state.lengths.size())
        return;
    m_state.lengths[index] = unmirrored(segment, m_state.flip);
    markChanged();
}

void CephView::removeLength(std::size_t index)
{
    if (index >= m_state.lengths.size())
        return;
    m_history->begin(currentSnapshot());
    m_state.lengths.erase(m_state.lengths.begin() + static_cast<std::ptrdiff_t>(index));
    saveMarkup();
    commitEdit(QStringLiteral("Убрать отрезок"));
    markChanged();
}

std::vector<QString> CephView::lengthLabels() const
{
    std::vector<QString> labels;
    if (!m_state.slice)
        return labels;
    const volume::Slice2D& slice = *m_state.slice;
    for (const std::string& label : ceph::cephLengthLabels(m_state.lengths, slice.width, slice.height,
                                                           slice.pixelSize[0], slice.pixelSize[1]))
        labels.push_back(qText(label));
    return labels;
}

// ---------------------------------------------------------------- AI placement

void CephView::startAIPlacement()
{
    if (m_state.aiBusy || m_state.axis != Volume::CephAxis::lateral || !markupFitsImage() || !finalImageReady() ||
        !m_state.slice)
        return;
    m_state.aiBusy = true;
    m_state.aiNote.reset();
    const bool imported = isImportedImage();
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
            if (imported) {
                gray.reserve(image->data.size());
                for (const std::int32_t value : image->data)
                    gray.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
            } else {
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

void CephView::applyLandmarkNetworkResult(std::optional<CephPoints> found, const ceph::CephProjectionContext& context,
                                          const std::string& key)
{
    if (!m_state.mounted || !imageStillListed() || markupKey() != key)
        return;
    m_state.aiBusy = false;
    markChanged();
    if (!sameContext(context, currentProjectionContext()) || !markupFitsImage())
        return;
    if (!found) {
        m_state.aiNote = QStringLiteral("Модель не запустилась. Точки можно поставить вручную.");
        return;
    }
    CephPoints analysisPoints;
    for (const auto& [landmark, point] : *found)
        if (analysisIncludes(landmark))
            analysisPoints[landmark] = point;
    std::set<CephLandmark> skip;
    for (const auto& [landmark, note] : unavailableNotes())
        skip.insert(landmark);
    const ceph::CephAIMerge merge =
        ceph::mergeCephAIProposals(m_state.landmarks, m_state.aiProposals, analysisPoints, skip);
    // A point the run sets to where it already stood is not new: a second run on an
    // unchanged image places nothing and says so.
    std::vector<CephLandmark> placed;
    for (const CephLandmark landmark : merge.placed)
        if (!ceph::cephPointUnchanged(landmark, m_state.landmarks, merge.points))
            placed.push_back(landmark);
    m_history->begin(currentSnapshot());
    m_state.landmarks = merge.points;
    m_state.aiProposals = merge.proposals;
    for (const CephLandmark landmark : placed)
        if (std::find(m_state.placedOrder.begin(), m_state.placedOrder.end(), landmark) == m_state.placedOrder.end())
            m_state.placedOrder.push_back(landmark);
    m_state.activeLandmark = nextLandmark();
    if (!placed.empty()) {
        std::vector<CephLandmark> missing;
        for (const CephLandmark landmark : analysisLandmarks())
            if (!m_state.landmarks.contains(landmark) && !skip.contains(landmark))
                missing.push_back(landmark);
        m_state.aiNote = qText(ceph::cephAIPlacementSummary(placed.size(), missing, m_state.activeLandmark));
    } else {
        m_state.aiNote = analysisPoints.empty() ? QStringLiteral("Точек на этом снимке не найдено.")
                                                : QStringLiteral("Новых точек нет: найденные уже стоят.");
    }
    saveMarkup();
    commitEdit(QStringLiteral("Расставить точки AI"));
    markChanged();
}

// ---------------------------------------------------------------- calibration

void CephView::addCalibrationPoint(QPointF location, QPointF translation, QSizeF rectSize)
{
    if (std::hypot(translation.x(), translation.y()) >= 4.0)
        return;
    if (!(rectSize.width() > 0.0) || !(rectSize.height() > 0.0))
        return;
    const QPointF point(std::clamp(location.x() / rectSize.width(), 0.0, 1.0),
                        std::clamp(location.y() / rectSize.height(), 0.0, 1.0));
    if (m_state.calibrationPoints.size() >= 4)
        m_state.calibrationPoints.clear();
    m_state.calibrationPoints.push_back(point);
    m_state.calibrationError.reset();
    markChanged();
}

void CephView::setCalibrationLengthText(const QString& text)
{
    m_state.calibrationLengthText = text;
    markChanged();
}

void CephView::setCalibrationSecondLengthText(const QString& text)
{
    m_state.calibrationSecondLengthText = text;
    markChanged();
}

QSizeF CephView::calibrationImageSize() const
{
    const auto& record = m_state.sourceRecord;
    if (record && record->pixelWidth && record->pixelHeight && *record->pixelWidth >= 1 && *record->pixelHeight >= 1)
        return {static_cast<double>(*record->pixelWidth), static_cast<double>(*record->pixelHeight)};
    return {static_cast<double>(m_state.image.width()), static_cast<double>(m_state.image.height())};
}

void CephView::saveCalibration(double widthPx, double heightPx)
{
    if (!imageStillListed())
        return;
    const std::size_t count = m_state.calibrationPoints.size();
    const auto refuse = [this](const char* message) {
        m_state.calibrationError = QString::fromUtf8(message);
        markChanged();
    };
    if (count != 2 && count != 4) {
        refuse(count == 3 ? "Отметьте второй конец второго отрезка." : "Сначала отметьте две точки.");
        return;
    }
    const auto toVec = [](QPointF p) { return core::Vec2{p.x(), p.y()}; };
    const auto first = parseCephLength(m_state.calibrationLengthText);
    if (!first) {
        refuse("Введите известную длину в миллиметрах.");
        return;
    }
    std::vector<ceph::CephCalibrationSegment> segments{
        {toVec(m_state.calibrationPoints[0]), toVec(m_state.calibrationPoints[1]), *first}};
    if (count == 4) {
        const auto second = parseCephLength(m_state.calibrationSecondLengthText);
        if (!second) {
            refuse("Введите длину второго отрезка в миллиметрах.");
            return;
        }
        segments.push_back({toVec(m_state.calibrationPoints[2]), toVec(m_state.calibrationPoints[3]), *second});
    }
    const auto size = ceph::cephCalibrationPixelSize(segments, widthPx, heightPx);
    if (!size) {
        refuse(count == 2 ? "Точки расположены слишком близко."
                          : "Второй отрезок отметьте поперёк первого и проверьте обе длины.");
        return;
    }
    if (!m_state.sourceRecord || !m_services.sources)
        return;
    const ceph::CephSourceRecord previous = *m_state.sourceRecord;
    auto saved = m_services.sources->saveCephSourceScale(studyKey(), previous, *size);
    if (!saved) {
        m_state.calibrationError = qText(saved.error().message());
        markChanged();
        return;
    }
    m_state.sourceRecord = *saved;
    const bool nonSquare = previous.hasNonSquarePixels() || saved->hasNonSquarePixels();
    if (!nonSquare && m_state.slice) {
        auto rescaled = std::make_shared<volume::Slice2D>(*m_state.slice);
        rescaled->pixelSize = {size->first, size->second};
        m_state.slice = std::move(rescaled);
    }
    m_state.calibrationPoints.clear();
    m_state.calibrationLengthText.clear();
    m_state.calibrationSecondLengthText.clear();
    m_state.calibrationError.reset();
    m_state.status.clear();
    renderImage();
    m_state.recalibrating = false;
    markChanged();
    if (nonSquare) {
        // Resampled anew to square pixels at the new scale, after this commit returns.
        const ceph::CephSourceRecord record = *saved;
        QTimer::singleShot(0, this, [this, record] { openStoredSource(record); });
    }
}

void CephView::resetCalibration()
{
    m_state.calibrationPoints.clear();
    m_state.calibrationError.reset();
    markChanged();
}

void CephView::cancelRecalibration()
{
    m_state.calibrationPoints.clear();
    m_state.calibrationError.reset();
    m_state.recalibrating = false;
    markChanged();
}

} // namespace quor::cephview
