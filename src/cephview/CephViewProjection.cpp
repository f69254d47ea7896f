// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's projection of the volume and its rendering into the shown image: the
// display tables, background projections whose results land only while their generation is current.
#include "cephview/CephView.h"

#include "core/LargeVector.h"

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#include "desktop/QtText.h"
#pragma pop_macro("emit")

#include "desktop/BackgroundTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <limits>
#include <numeric>
#include <cmath>

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

} // namespace

// The reference stays valid for the whole run, since the table is a function-local static. The
// numbers are millimetres; startProjection() hands the chosen width on as the slab, with 0
// standing for the whole volume.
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

// The position in this table is the styleIndex that startProjection() clamps to 0–3, so a change
// in the number of entries needs that clamp changed too. A style without a window gets one
// computed from the projected values, and index 0 is also what selects the wide automatic window.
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

// Turns the tone settings into the values shown as black and white. With width 2000, centre 400,
// brightness 0.1 and contrast 2, the width becomes 1000 and the centre 400 - 200 = 200, so the
// range is -300 to 700. The brightness shift uses the unscaled width, so changing contrast does
// not move the centre.
CephRenderRange cephRenderRange(const volume::SliceRenderer::Window& window, double brightness, double contrast)
{
    // The floor of 0.1 keeps a zero or negative contrast from dividing by zero or inverting the
    // range; the window widens at most tenfold.
    const double width = window.width / std::max(contrast, 0.1);
    const double centre = window.center - window.width * brightness;
    return {centre - width / 2.0, centre + width / 2.0};
}

// Expects the values row by row, `width` to a row. Bad dimensions, too few values or a failed
// pixel allocation give a null image rather than an exception; surplus values are ignored.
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
    // The image wraps the buffer without copying it, and its cleanup function deletes the vector
    // when the last QImage sharing the data goes. The row stride is passed because QImage
    // otherwise expects rows aligned to 32 bits.
    QImage image(
        buffer, width, height, width, QImage::Format_Grayscale8,
        [](void* owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }, storage);
    if (image.isNull())
        return {};
    // A range narrower than 1 is treated as 1 wide, which avoids a division by zero.
    const double scale = 1.0 / std::max(range.high - range.low, 1.0);
    const std::span<std::uint8_t> out(buffer, total);
    // Every value at or below `first` maps to 0 and every value at or above `last` to
    // 255, so the integers between them make a table that gives exactly the bytes of
    // the per-value formula (it is what fills the table) for one lookup a pixel.
    const double firstValue = std::floor(range.low);
    // Taken from the scale and not from range.high, because the width may have been raised to 1.
    // With low and high both 10.5 the table runs from 10 to 12.
    const double lastValue = std::ceil(range.low + 1.0 / scale);
    // The limits make the casts to int32 defined and keep the table below about four million
    // entries. Anything outside them, including a non-finite range, takes the per-value path at
    // the end.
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
                    // Clamping first keeps the index inside the table: for -300 to 700 a value of
                    // 1200 becomes 700 and reads entry 1000, the last of 1001.
                    const std::int32_t v = std::clamp(in[x], first, last);
                    line[flip ? w - 1 - x : x] = table[static_cast<std::size_t>(v - first)];
                }
            },
            8);
        return image;
    }
    // Same result without the table. grayRow() picks its own row out of the full spans, so
    // mirroring is a separate pass over the finished row. Each task writes just its own row, so no
    // lock is needed.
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

void CephView::startProjection()
{
    if (!m_state.volume)
        return;
    // Each request gets a new token, and results carrying an older one are dropped on arrival. The
    // atomic copy exists for the worker, which must not read m_state from its thread.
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
    // The task works on copies and never touches the view itself. The guard is tested only in the
    // calls posted to the application object's thread, because the view may be gone by the time a
    // result arrives.
    QPointer<CephView> guard(this);
    QThreadPool::globalInstance()->start([=] {
        const auto project = [&](int maxPixels) {
            Volume::CephProjection projection =
                volume->cephProjection(axis, style.mode, maxPixels, nullptr, slab, yaw, roll);
            // The window must be chosen before the values are moved into the slice below. An
            // automatic window is computed for each pass, so the draft and the full picture may
            // get slightly different ones.
            const volume::SliceRenderer::Window window =
                style.window ? *style.window : volume::Slice2D::autoWindow(projection.values, wide);
            volume::Slice2D slice;
            slice.data = std::move(projection.values);
            slice.width = projection.width;
            slice.height = projection.height;
            slice.pixelSize = {projection.pixelSizeMM, projection.pixelSizeMM};
            return std::pair{std::move(slice), window};
        };
        // The posted lambda is mutable so that the pixel data can be moved into applyProjection()
        // instead of copied.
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
        // A failure travels the same queued route as the results, so a draft posted before the
        // full pass failed is applied first and stays on screen.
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

// Runs up to twice per request, first with the draft and then with the full projection. The draft
// already ends the building state, so the picture is usable while the finer one is computed.
void CephView::applyProjection(std::int64_t token, volume::Slice2D slice, volume::SliceRenderer::Window window,
                               double gamma, bool draft)
{
    if (token != m_state.genToken)
        return;
    // A new object replaces the old slice instead of changing it, since a render still running
    // holds its own pointer to the previous one.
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
    // Counted apart from genToken because tone and flip can change without a new projection. If
    // renders 7 and 8 are both running, the result of 7 is dropped whenever it arrives.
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
            // A failed render leaves the previous picture in place and only reports the status. A
            // null image from renderCephImage() is not a failure here: it is stored, and the
            // screen then shows its placeholder.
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

// Advancing both counters makes projections and renders still under way land nowhere, and the
// stored live token also stops a worker before its full pass. Brightness, contrast, style and slab
// width are not touched here.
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
    // Comes after the axis, the angles and the calibration have been reset, so the markup is
    // reloaded against the cleared state.
    reloadMarkup();
    markChanged();
}

} // namespace quor::cephview
