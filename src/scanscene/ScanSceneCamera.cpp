// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneCamera.h"

#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scanscene {

using scans::ScanStandardView;

// Works out the scan scene's camera poses, model bounds, section plane and backdrop without
// keeping state, apart from the backdrop image built once. The camera moves take a pose and return
// a changed copy; pan and zoom return nothing when there is no usable view size, and zoom also
// when the scale would not change. The world box from modelBounds feeds both the standard-view fit
// and the section plane. viewRay and projectToView convert between view and world with the same
// half extents, so they must change together.
const char* standardViewTitle(ScanStandardView view)
{
    switch (view) {
    case ScanStandardView::anterior: return "Анфас";
    case ScanStandardView::posterior: return "Сзади";
    case ScanStandardView::leftProfile: return "Левый профиль";
    case ScanStandardView::rightProfile: return "Правый профиль";
    case ScanStandardView::top: return "Сверху";
    case ScanStandardView::bottom: return "Снизу";
    }
    return "Анфас";
}

std::optional<Bounds3> modelBounds(const std::vector<scans::LoadedScanModel>& models, bool visibleOnly)
{
    // The box starts inside out, so the first corner replaces both ends; `any` tells a box that
    // was never touched.
    constexpr float big = std::numeric_limits<float>::max();
    Bounds3 b{{big, big, big}, {-big, -big, -big}};
    bool any = false;
    for (const auto& model : models) {
        if (visibleOnly && !model.isVisible)
            continue;
        const auto& mb = model.mesh->bounds;
        // Each bit of `corner` picks the maximum on one axis: 5 is maximum x, minimum y, maximum
        // z. All eight are needed because a rotation can make a different corner the outermost.
        for (int corner = 0; corner < 8; ++corner) {
            const Float3 p{(corner & 1) ? mb.maximum.x : mb.minimum.x, (corner & 2) ? mb.maximum.y : mb.minimum.y,
                           (corner & 4) ? mb.maximum.z : mb.minimum.z};
            const Float3 w = scans::transformPoint(p, model.transform);
            b.minimum = {std::min(b.minimum.x, w.x), std::min(b.minimum.y, w.y), std::min(b.minimum.z, w.z)};
            b.maximum = {std::max(b.maximum.x, w.x), std::max(b.maximum.y, w.y), std::max(b.maximum.z, w.z)};
        }
        any = true;
    }
    if (!any)
        return std::nullopt;
    return b;
}

namespace {

struct ViewAxes {
    Float3 direction; ///< from the target towards the camera
    Float3 right;
    Float3 up;
};

// In each row right × up equals direction, as (1, 0, 0) × (0, 0, 1) = (0, -1, 0) for the anterior
// view. A new row must keep this for the axes to stay right-handed.
ViewAxes axesOf(ScanStandardView view)
{
    switch (view) {
    case ScanStandardView::anterior: return {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    case ScanStandardView::posterior: return {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    case ScanStandardView::leftProfile: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case ScanStandardView::rightProfile: return {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    case ScanStandardView::top: return {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    case ScanStandardView::bottom: return {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
    }
    return {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
}

} // namespace

std::optional<ScanCamera> fitStandardView(ScanStandardView view, const std::vector<scans::LoadedScanModel>& models,
                                          double aspect)
{
    // With every model hidden, the hidden ones still give the camera something to frame.
    std::optional<Bounds3> b = modelBounds(models, true);
    if (!b)
        b = modelBounds(models, false);
    if (!b)
        return std::nullopt;
    const Float3 centre = (b->minimum + b->maximum) * 0.5f;
    const Float3 e = b->maximum - b->minimum;
    const float largest = e.maxComponent();
    const ViewAxes axes = axesOf(view);
    // The standard axes lie along the world's, so this sum picks a single extent: e.y for the
    // profiles, e.x for the others.
    float seenWidth = std::abs(axes.right.x) * e.x + std::abs(axes.right.y) * e.y + std::abs(axes.right.z) * e.z;
    // Turns the width into the height that a view of this aspect needs for it. A width of 80 at
    // aspect 0.5 becomes 160, and with a largest extent of 80 the scale is 200 and the distance
    // 192.
    if (aspect > 0.0)
        seenWidth = static_cast<float>(seenWidth / aspect);
    const float s = std::max(largest, seenWidth);
    ScanCamera camera;
    camera.target = centre;
    camera.back = axes.direction;
    camera.right = axes.right;
    camera.up = axes.up;
    camera.orthoScale = std::max(1.25f * s, 10.0f);
    camera.position = centre + axes.direction * std::max(2.4f * largest, 80.0f);
    return camera;
}

std::optional<std::pair<Float3, Float3>> clipPlaneInWorld(const ScanSceneController& controller,
                                                          const std::vector<scans::LoadedScanModel>& models)
{
    if (!controller.clippingEnabled())
        return std::nullopt;
    // Hidden models do not count here, unlike in fitStandardView: with nothing visible there is no
    // plane.
    const std::optional<Bounds3> b = modelBounds(models, true);
    if (!b)
        return std::nullopt;
    const int k = static_cast<int>(controller.clippingAxis());
    // The controller stores the fraction as given, so it is brought into range here. On an axis
    // from -20 to 30, a fraction of 0.3 puts the plane at -5.
    const float f = std::clamp(controller.clippingFraction(), 0.0f, 1.0f);
    Float3 point = (b->minimum + b->maximum) * 0.5f;
    const float lo = b->minimum[k];
    const float at = lo + (b->maximum[k] - lo) * f;
    Float3 normal{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
    if (k == 0)
        point.x = at;
    else if (k == 1)
        point.y = at;
    else
        point.z = at;
    // Only the normal turns; the plane stays in place and the other half is kept.
    if (controller.clippingFlipped())
        normal = -normal;
    return std::pair{point, normal};
}

namespace {

Float3 rotateAbout(Float3 v, Float3 axis, float angle)
{
    // Rodrigues' formula; the axis is a unit vector.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return v * c + axis.cross(v) * s + axis * (axis.dot(v) * (1.0f - c));
}

} // namespace

// The target and scale stay, and the distance to the target is preserved, since the offset is only
// rotated.
ScanCamera orbitCamera(const ScanCamera& camera, float dx, float dy)
{
    // Yaw about the camera's up axis after pitch about its right axis, both taken before the
    // turn: the rotation q = yaw x pitch carries the offset from the target and the axes alike.
    const Float3 r = camera.right.normalized();
    const Float3 u = camera.up.normalized();
    // A drag of 100 points to the right gives a yaw of -1.2 radians.
    const float yaw = -orbitRadiansPerPoint * dx;
    const float pitch = -orbitRadiansPerPoint * dy;
    auto turn = [&](Float3 v) { return rotateAbout(rotateAbout(v, r, pitch), u, yaw); };
    ScanCamera next = camera;
    next.position = camera.target + turn(camera.position - camera.target);
    // The axes are made unit length again so that rounding does not build up when each result
    // feeds the next drag.
    next.right = turn(camera.right).normalized();
    next.up = turn(camera.up).normalized();
    next.back = turn(camera.back).normalized();
    return next;
}

std::optional<ScanCamera> panCamera(const ScanCamera& camera, float dx, float dy, double viewHeight)
{
    // Written as a negated comparison so that a NaN height is refused too.
    if (!(viewHeight > 0.0))
        return std::nullopt;
    // A scale of 50 over a height of 500 moves 0.1 per point, so dx = 10 shifts the camera by 1
    // against its right axis.
    const auto k = static_cast<float>(camera.orthoScale / viewHeight);
    const Float3 offset = camera.right.normalized() * (-dx * k) + camera.up.normalized() * (dy * k);
    ScanCamera next = camera;
    next.position += offset;
    next.target += offset;
    return next;
}

std::optional<ScanCamera> zoomCamera(const ScanCamera& camera, float delta, double x, double y, double width,
                                     double height)
{
    if (!(width > 0.0) || !(height > 0.0))
        return std::nullopt;
    const float s = camera.orthoScale;
    // The lower bound keeps the divisor positive when delta is -1 or less. A scale of 50 with
    // delta 0.25 becomes 40.
    const float f = std::clamp(1.0f + delta, 0.2f, 10.0f);
    const float next = std::clamp(s / f, 1.0f, 10000.0f);
    // Exact comparison works at a limit, because the clamp returns the limit itself: zooming in at
    // scale 1 gives 1 again.
    if (next == s)
        return std::nullopt;
    const double a = width / height;
    // The shift is zero with the pointer at the centre and grows towards the edges. Going from 50
    // to 40 at aspect 2 with the pointer on the right edge moves 10 × 2 × 0.5 = 10 along the right
    // axis.
    const Float3 offset = camera.right.normalized() * static_cast<float>((s - next) * a * (x / width - 0.5))
        + camera.up.normalized() * static_cast<float>((s - next) * (y / height - 0.5));
    ScanCamera moved = camera;
    moved.orthoScale = next;
    moved.position += offset;
    moved.target += offset;
    return moved;
}

// The projection is orthographic, so every ray has the same direction and only the origin moves
// with the view point. An aspect of zero or less counts as 1.
std::pair<Float3, Float3> viewRay(const ScanCamera& camera, double aspect, float ndcX, float ndcY)
{
    const float halfH = camera.orthoScale;
    const float halfW = static_cast<float>(halfH * (aspect > 0 ? aspect : 1.0));
    const Float3 origin = camera.position + camera.right * (ndcX * halfW) + camera.up * (ndcY * halfH);
    return {origin, -camera.back};
}

std::pair<float, float> projectToView(const ScanCamera& camera, double aspect, Float3 point)
{
    // Depth along `back` drops out of both dot products, provided the camera axes are unit length
    // and perpendicular.
    const Float3 d = point - camera.position;
    const float halfH = camera.orthoScale;
    const float halfW = static_cast<float>(halfH * (aspect > 0 ? aspect : 1.0));
    return {d.dot(camera.right) / halfW, d.dot(camera.up) / halfH};
}

bool pendingPointsCut(const std::vector<scans::ScanMeasurementPoint>& points,
                      const std::vector<scans::LoadedScanModel>& models, const std::pair<Float3, Float3>& plane)
{
    for (const auto& point : points) {
        const auto model = std::ranges::find(models, point.modelID, &scans::LoadedScanModel::id);
        if (model == models.end() || !model->isVisible)
            return true;
        // Points are stored in model space, so the model's current transform is applied first. A
        // point exactly on the plane counts as kept.
        if ((scans::transformPoint(point.localPosition, model->transform) - plane.first).dot(plane.second) < 0.0f)
            return true;
    }
    return false;
}

namespace {

// Smoothstep: flat at both ends, which avoids visible bands where the gradient begins and stops.
// Expects t within 0 to 1.
float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

QImage makeBackdrop()
{
    QImage image(256, 256, QImage::Format_RGBA8888);
    // QImage is null when its memory cannot be had; a single transparent pixel stands in.
    if (image.isNull()) {
        QImage empty(1, 1, QImage::Format_RGBA8888);
        empty.fill(Qt::transparent);
        return empty;
    }
    for (int i = 0; i < 256; ++i) {
        const float t = static_cast<float>(i) / 255.0f;
        // Runs from 1 in the top row to 0 in the bottom one, so the base colour goes from (0.1,
        // 0.13, 0.19) to (0.015, 0.018, 0.03).
        const float c = smooth(std::clamp(1.0f - t, 0.0f, 1.0f));
        const float base[3] = {0.015f + 0.085f * c, 0.018f + 0.112f * c, 0.03f + 0.16f * c};
        auto* row = image.scanLine(i);
        for (int j = 0; j < 256; ++j) {
            const float x = static_cast<float>(j) / 255.0f - 0.5f;
            const float y = t - 0.5f;
            // Full brightness up to a radius of 0.2 from the centre, then fading; a corner at
            // about 0.707 keeps roughly a quarter.
            const float v = smooth(std::clamp((std::sqrt(x * x + y * y) - 0.95f) / -0.75f, 0.0f, 1.0f));
            for (int k = 0; k < 3; ++k)
                row[j * 4 + k] = static_cast<uchar>(std::lround(std::clamp(base[k] * v, 0.0f, 1.0f) * 255.0f));
            row[j * 4 + 3] = 255;
        }
    }
    return image;
}

} // namespace

const QImage& scanSceneBackdropImage()
{
    // Built on the first call and kept until exit, so the returned reference stays valid for later
    // callers.
    static const QImage image = makeBackdrop();
    return image;
}

} // namespace quor::scanscene
