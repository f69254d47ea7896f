// SPDX-License-Identifier: LicenseRef-Quor
// Screens of the slice pane grid: the 2 x 2 grid with its crosshair over a synthetic head,
// and the fourth pane's choices (3-D, panorama, 3-D switched off, 3-D before the texture).
#include "ScreenRegistry.h"

#include "desktop/GpuContext.h"
#include "render/GrayQImage.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "scans/IOSContourModel.h"
#include "ui/Palette.h"
#include "view3d/Volume3DView.h"
#include "volume/Volume.h"
#include "workspace/panes/FourthPaneSwitch.h"
#include "workspace/panes/FourthPaneView.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/panes/PaneSliceSource.h"
#include "workspace/panes/PanoramaPane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

#include <cmath>
#include <numbers>
#include <map>
#include <memory>

namespace quor::screens {
namespace {

using workspace::DentalPlane;

constexpr int kSide = 160;
// With 160 voxels a side this makes a cube of 128 mm centred at 64 mm. The canal, implant, arch
// curve and scan further down are written in plain millimetres inside that cube, while the
// phantom's teeth scale with the two constants. Changing either one moves the teeth away from
// those fixed positions.
constexpr double kSpacing = 0.8;

/// A head-like phantom with a horseshoe of dense "teeth", HU = stored - 1000.
std::shared_ptr<const volume::Volume> headPhantom()
{
    // The static local builds the phantom on the first call and hands the same immutable volume to
    // later ones, so the 4,096,000 voxels are filled once per run.
    static const auto made = [] {
        auto v = std::make_shared<volume::Volume>();
        v->cols = v->rows = v->slices = kSide;
        v->voxelSpacing = {kSpacing, kSpacing, kSpacing};
        v->rescaleSlope = 1.0;
        v->rescaleIntercept = -1000.0;
        v->hasOrientation = true;
        // One transform per slice, each repeating the volume-wide slope and intercept. The count
        // has to follow the number of slices.
        v->sliceRescaleTransforms.assign(kSide, volume::RescaleTransform{1.0, -1000.0});
        std::vector<std::uint16_t> data(std::size_t{kSide} * kSide * kSide);
        for (std::size_t z = 0; z < kSide; ++z) {
            const double c = kSide / 2.0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    // Distances are scaled by the semi-axes of an ellipsoid (67.2, 73.6 and 76.8
                    // voxels), so r is 1 on the skin. All three stay below the half side of 80,
                    // which keeps a margin of air around the head.
                    const double dx = (x - c) / (0.42 * kSide), dy = (y - c) / (0.46 * kSide);
                    const double dz = (static_cast<double>(z) - c) / (0.48 * kSide);
                    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    double hu = -1000.0;
                    // The outer tenth of the radius becomes a bony shell of 1100 HU. Inside it the
                    // sine product ripples soft tissue between 15 and 65 HU, so the slices are not
                    // a flat grey.
                    if (r < 1.0)
                        hu = r > 0.9 ? 1100.0 : 40.0 + 25.0 * std::sin(x * 0.3) * std::cos(y * 0.23);
                    // The tooth row follows a second ellipse in x and y, centred at y = 67.2
                    // voxels, in front of the head's centre at 80.
                    const double ax = (x - c) / (0.26 * kSide), ay = (y - 0.42 * kSide) / (0.22 * kSide);
                    const double arch = std::abs(std::sqrt(ax * ax + ay * ay) - 1.0);
                    // The arch test keeps a band of 9 % on either side of the ellipse, the ay
                    // limit cuts off the back and leaves a horseshoe, and the z test keeps slices
                    // 59 to 85 around slice 72. This comes after the tissue choice because teeth
                    // overwrite whatever was there.
                    if (ay < 0.4 && arch < 0.09 && std::abs(static_cast<double>(z) - 0.45 * kSide) < 14)
                        hu = 1900.0;
                    // x runs fastest, then y, then z. Adding 1000 undoes the rescale intercept:
                    // air at -1000 is stored as 0 and a tooth at 1900 as 2900, so no value goes
                    // below zero in the unsigned type.
                    data[(z * kSide + static_cast<std::size_t>(y)) * kSide + static_cast<std::size_t>(x)] =
                        static_cast<std::uint16_t>(hu + 1000.0);
                }
        }
        v->data = volume::VoxelBuffer(std::move(data));
        return std::shared_ptr<const volume::Volume>(v);
    }();
    return made;
}

std::shared_ptr<const render::VolumeTexture> headTexture()
{
    // Without a shared GPU context the result is null, and the static keeps that answer for the
    // rest of the run. Code using the texture therefore has to test it first.
    static const auto made = desktop::GpuContext::shared()
                                 ? render::VolumeTexture::make(*headPhantom(), [] { return false; })
                                 : nullptr;
    return made;
}

// The frame of one slice plane: u points to the right of the pane, v points down it, and n is the
// normal along which the slice moves.
struct Axes {
    core::Vec3 u, v, n;
    QColor color;
    const char* title;
};

Axes axesOf(DentalPlane plane)
{
    switch (plane) {
    case DentalPlane::axial: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, ui::Palette::quorAxial(), "Axial"};
    case DentalPlane::sagittal: return {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, ui::Palette::quorSagittal(), "Sagittal"};
    case DentalPlane::coronal: return {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, ui::Palette::quorCoronal(), "Coronal"};
    }
    // Reached for a value outside the three planes; the title is then a null pointer.
    return {};
}

/// A finished right canal running back under the right half of the arch, below the teeth.
planning::NerveCanal screenCanal()
{
    planning::NerveCanal canal;
    // A fixed id gives the same canal on every call and every run. The dereference relies on the
    // text being a valid UUID.
    canal.id = *core::Uuid::parse("7d0c1a52-3b9e-4f6a-9d1e-5a0b2c3d4e5f");
    canal.side = planning::NerveCanal::Side::right;
    // Points in millimetres. The third has y = 38.4, the crosshair's own y, so the coronal slice
    // passes exactly through it. The z values end at 47, just under the lowest tooth slice at 59 x
    // 0.8 = 47.2 mm.
    canal.pointsMM = {{34, 62, 44}, {36, 46, 45}, {37, 38.4, 45.5}, {40, 26, 47}};
    canal.isFinalized = true;
    return canal;
}

/// An implant whose apex comes within a millimetre of that canal, on the coronal slice.
planning::DentalImplant screenImplant()
{
    planning::DentalImplant implant;
    implant.id = *core::Uuid::parse("2f6e8b14-95c3-4d27-8a61-0e4b7c9d3a12");
    // The y of 38.4 puts the centre on the coronal slice through the crosshair, together with the
    // third canal point.
    implant.centerMM = {38, 38.4, 54.5};
    // The danger state is set by hand, not measured from the canal. The 0.4 is repeated in the
    // closest approach that inputs() supplies, and the two have to agree.
    implant.safetyState = planning::ImplantSafetyState::danger(0.4);
    return implant;
}

/// The arch along which the panorama is resampled.
const volume::PanoramicCurve kArch{{{38, 62}, {48, 38}, {64, 31}, {80, 38}, {90, 62}}};

/// A flattened dome of 24 x 12 quads standing in for a scanned dental arch, its centre at `at` (mm).
scans::IOSContourModel scanDome(core::Vec3 at)
{
    std::vector<scans::Float3> v;
    std::vector<std::uint32_t> f;
    constexpr int around = 24, down = 12;
    // Both end rings are included, giving 13 rings of 24 points, 312 in all. At each end the ring
    // shrinks to practically one point, repeated 24 times, which lets the index loop treat all
    // rows alike.
    for (int j = 0; j <= down; ++j)
        for (int i = 0; i < around; ++i) {
            // t goes from pole to pole and p once around, so the surface closes into an ellipsoid
            // with semi-axes of 22, 16 and 9 mm. For example, j = 6 and i = 0 give the point (22,
            // 0, 0).
            const double t = std::numbers::pi * j / down, p = 2 * std::numbers::pi * i / around;
            v.push_back({static_cast<float>(22 * std::sin(t) * std::cos(p)), static_cast<float>(16 * std::sin(t) * std::sin(p)),
                         static_cast<float>(9 * std::cos(t))});
        }
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < around; ++i) {
            const auto a = static_cast<std::uint32_t>(j * around + i);
            // The modulo joins the last column to the first. For j = 0 and i = 23 the quad's
            // corners are a = 23, b = 0, c = 47 and d = 24; without it b would be 24, a point of
            // the next ring.
            const auto b = static_cast<std::uint32_t>(j * around + (i + 1) % around);
            const auto c = a + around, d = b + around;
            f.insert(f.end(), {a, c, b, b, c, d});
        }
    scans::IOSContourModel m;
    m.id = core::Uuid::random();
    // Both vectors are moved into the mesh and must not be read afterwards. The dereference relies
    // on build accepting them.
    m.mesh = std::make_shared<const scans::ScanMesh>(*scans::ScanMesh::build(std::move(v), {}, std::nullopt, std::nullopt, std::move(f)));
    // The vertices lie around the origin, and the transform's fourth column carries the shift to
    // the wanted centre, leaving the mesh itself untouched.
    m.transform.columns[3] = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), 1};
    return m;
}

/// The registered scan of the screens, shared by the slice panes and the 3-D pane.
const std::shared_ptr<const std::vector<scans::IOSContourModel>>& screenScan()
{
    // The model id is random, so keeping one static list lets all panes see the same id within a
    // run. Centred at (64, 44, 60), the surface spans x 42 to 86, y 28 to 60 and z 51 to 69, so
    // each of the three crosshair planes cuts it.
    static const auto scan =
        std::make_shared<const std::vector<scans::IOSContourModel>>(std::vector{scanDome({64, 44, 60})});
    return scan;
}

/// The state the grid reads in these screens: a crosshair through the teeth.
struct ScreenWorkspace {
    // In millimetres this is (64, 38.4, 57.6). The z equals slice 72, the middle of the tooth row.
    core::Vec3 crosshair{0.5 * kSide * kSpacing, 0.3 * kSide * kSpacing, 0.45 * kSide * kSpacing};
    // Filled by the onPaneSize callbacks and read by the next call of inputs(), so a new size
    // takes effect one refresh later.
    std::map<DentalPlane, QSizeF> sizes;
    std::optional<DentalPlane> focused;
    bool withPlan = false; ///< a canal and an implant too close to it
    bool withScan = false; ///< a registered scan cut by the slices

    workspace::OrthoPaneInputs inputs(DentalPlane plane, bool live)
    {
        const double extent = kSide * kSpacing;
        const core::Vec3 centre{extent / 2, extent / 2, extent / 2};
        // A pane that has not reported yet counts as 1 x 1 point, which gives a scale of 128 mm
        // per point. This keeps the first pass computable until the true size arrives.
        const QSizeF size = sizes.contains(plane) ? sizes[plane] : QSizeF(1, 1);
        const Axes a = axesOf(plane);
        workspace::PaneSliceSource s;
        s.volume = headPhantom();
        s.texture = headTexture();
        // The slice centre is the volume centre moved along the normal to the crosshair's depth.
        // For the coronal plane (64, 64, 64) becomes (64, 38.4, 64): the image stays centred and
        // does not follow the crosshair sideways.
        s.center = centre + a.n * (crosshair - centre).dot(a.n);
        s.u = a.u;
        s.v = a.v;
        s.n = a.n;
        // The larger of the two scales wins, so the whole cube fits in both directions. A pane of
        // 800 x 500 gives max(0.16, 0.256) = 0.256 mm per point. The inner limits prevent division
        // by zero.
        s.pixelMMperPt = std::max(extent / std::max(size.width(), 1.0), extent / std::max(size.height(), 1.0));
        s.window = {500.0, 2500.0};
        workspace::OrthoPaneInputs in;
        in.title = a.title;
        in.titleColor = a.color;
        in.liveVolume = s.texture;
        if (s.texture)
            in.liveParams = [s](QSizeF sz) { return s.liveParams(sz); };
        // The source is captured by value, here and in liveParams, because the callback outlives
        // this function; the copy also keeps the volume and texture alive.
        in.renderImage = [s](QSizeF sz, double scale) { return s.renderImage(sz, scale); };
        in.liveActive = live;
        in.pixelMMperPt = s.pixelMMperPt;
        // Captures this object's address, so the workspace must stay in place for as long as a
        // pane can report a size.
        in.onPaneSize = [this, plane](QSizeF sz) { sizes[plane] = sz; };
        const core::Vec3 d = crosshair - s.center;
        // The position is a fraction of the pane, with 0.5 in the middle. In a coronal pane of 800
        // x 500 the crosshair lies 6.4 mm below the centre, and 6.4 / (500 x 0.256) + 0.5 = 0.55.
        in.crosshair = {d.dot(s.u) / (size.width() * s.pixelMMperPt) + 0.5,
                        d.dot(s.v) / (size.height() * s.pixelMMperPt) + 0.5};
        for (const DentalPlane other : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal})
            if (other != plane) {
                // Two planes meet along the cross product of their normals, here expressed in this
                // pane's u and v. For axial and sagittal it is (0, 1, 0), which gives (0, 1), a
                // vertical line.
                const core::Vec3 dir = a.n.cross(axesOf(other).n);
                in.lines.push_back({other, {dir.dot(s.u), dir.dot(s.v)}, axesOf(other).color});
            }
        in.planeCenter3D = s.center;
        in.planeU3D = s.u;
        in.planeV3D = s.v;
        in.planeN3D = s.n;
        char label[32];
        // The label is the signed depth from the volume centre: the axial slice at 57.6 mm reads
        // -6.4 and the coronal one -25.6.
        std::snprintf(label, sizeof label, "%.1f мм", (s.center - centre).dot(a.n));
        in.sliceLabel = label;
        in.isFocused = focused == plane;
        // The letters must follow axesOf(): sagittal u is plus y, from front to back, while the
        // other two planes run along plus x, from the patient's right to left.
        in.anatomyLeft = plane == DentalPlane::sagittal ? "A" : "R";
        in.anatomyRight = plane == DentalPlane::sagittal ? "P" : "L";
        in.anatomyTop = plane == DentalPlane::axial ? "A" : "S";
        in.anatomyBottom = plane == DentalPlane::axial ? "P" : "I";
        in.huProbeEnabled = plane == DentalPlane::axial;
        if (withPlan) {
            const planning::DentalImplant implant = screenImplant();
            in.nerveCanals = {screenCanal()};
            in.implants = {implant};
            // The map is keyed by implant id, so the entry belongs to the implant added just
            // above.
            in.closestApproach.emplace(implant.id,
                                       planning::ImplantClosestApproach{{37.6, 38.4, 49.6}, {37, 38.4, 45.5},
                                                                        {37.3, 38.4, 47.1}, 0.4});
        }
        if (withScan)
            in.contourModels = screenScan();
        return in;
    }
};

/// The workspace area with the grid, the fourth pane showing `choice`.
class GridScreen final : public QWidget {
public:
    GridScreen(workspace::FourthPaneChoice choice, bool textureReady, std::optional<DentalPlane> focused = {},
               bool withPlan = false, bool withScan = false)
    {
        m_ws.focused = focused;
        m_ws.withPlan = withPlan;
        m_ws.withScan = withScan;
        auto* fourth = new workspace::FourthPaneView;
        if (headTexture())
            if (auto image = render::PanoramaRenderer::shared().render(*headTexture(), kArch, 0, 0.3, 12.0, 500, 2500,
                                                                         0.5F)) {
                workspace::PanoramaPane::Inputs pano;
                pano.image = render::toQImage(*image);
                // The cast avoids integer division, which would cut the ratio to a whole number.
                pano.aspect = static_cast<double>(image->width()) / image->height();
                if (withPlan) {
                    pano.curve = kArch;
                    // The 0.3 and the 12.0 below repeat the arguments given to render above. They
                    // need changing together, or the canal and implant would be placed by a
                    // geometry other than the image's.
                    pano.slicePixelMM = 0.3;
                    pano.sliceWidthPx = image->width();
                    pano.sliceHeightPx = image->height();
                    pano.slabThicknessMM = 12.0;
                    pano.canals = {screenCanal()};
                    pano.implants = {screenImplant()};
                }
                fourth->panorama().setInputs(pano);
            }
        // A false textureReady shows the state before the texture even when one exists; without a
        // GPU the same state results.
        fourth->show3D(choice.shows3D(), textureReady && headTexture());
        // Asked after show3D, because that call settles the content. The 3-D view gets its inputs
        // just in the case where it is the one shown.
        if (fourth->content() == workspace::FourthPaneView::Content::volume3D) {
            view3d::Volume3DInputs in3d;
            in3d.volume = headTexture();
            in3d.window = {500.0, 2500.0};
            in3d.crosshairMM = m_ws.crosshair;
            if (withScan)
                in3d.iosModels = screenScan();
            fourth->volume3D().setInputs(in3d);
            if (withScan)
                fourth->volume3D().model().toggleClip(); // the scan sits inside the head
        }
        auto* chip = new workspace::FourthPaneSwitch;
        chip->setChoice(choice);
        workspace::PaneGrid::Source source;
        // The grid calls back into m_ws at each refresh, so it sees the newest pane sizes without
        // being handed new inputs.
        source.paneInputs = [this](DentalPlane p, bool, bool live) { return m_ws.inputs(p, live); };
        source.focusedPlane = [this] { return m_ws.focused; };
        source.focusHostPlane = [focused] { return focused.value_or(DentalPlane::axial); };
        source.panesRevealed = [] { return true; };
        m_grid = new workspace::PaneGrid(source, true, fourth, chip, this);
    }

    /// Rebuilds the panes with the sizes they reported once shown.
    void settle() { m_grid->refresh(); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_grid->setGeometry(rect());
        // The first pass can still work with sizes from before the resize, or with 1 x 1, and lets
        // the panes report. The second pass then computes scale and crosshair from the real sizes.
        m_grid->refresh();
        m_grid->refresh(); // with the sizes the panes reported
    }

private:
    ScreenWorkspace m_ws;
    workspace::PaneGrid* m_grid = nullptr;
};

using workspace::FourthPane;

std::unique_ptr<QWidget> gridWith(FourthPane choice, bool disable3D, bool textureReady,
                                  std::optional<DentalPlane> focused = std::nullopt, bool withPlan = false)
{
    return std::make_unique<GridScreen>(workspace::FourthPaneChoice{choice, disable3D}, textureReady, focused,
                                        withPlan);
}

// The cast is valid because the screens registered with this function are all created as
// GridScreen.
void settleGrid(QWidget& widget) { static_cast<GridScreen&>(widget).settle(); }

QUOR_REGISTER_SCREEN("workspace-panes-scan-contours", QSize(1600, 1000),
                     [] {
                         return std::make_unique<GridScreen>(workspace::FourthPaneChoice{FourthPane::volume3D, false},
                                                             true, std::nullopt, false, true);
                     },
                     [](QWidget& widget) {
                         settleGrid(widget);
                         // The cuts run on the thread pool; let them land before the shot.
                         for (int i = 0; i < 20; ++i) {
                             QThreadPool::globalInstance()->waitForDone(50);
                             QCoreApplication::processEvents();
                         }
                     });
QUOR_REGISTER_SCREEN("workspace-panes-grid", QSize(1600, 1000),
                     [] { return gridWith(FourthPane::panorama, false, true, std::nullopt, true); }, settleGrid);
QUOR_REGISTER_SCREEN("workspace-panes-fourth-3d", QSize(1600, 1000),
                     [] { return gridWith(FourthPane::volume3D, false, true); }, settleGrid);
QUOR_REGISTER_SCREEN("workspace-panes-fourth-3d-before-texture", QSize(1600, 1000),
                     [] { return gridWith(FourthPane::volume3D, false, false); }, settleGrid);
QUOR_REGISTER_SCREEN("workspace-panes-fourth-implant-axis", QSize(1600, 1000),
                     [] { return gridWith(FourthPane::implantAxis, false, true); }, settleGrid);
// Same choice as the plain 3-D screen; just the disable flag differs.
QUOR_REGISTER_SCREEN("workspace-panes-fourth-3d-off", QSize(1600, 1000),
                     [] { return gridWith(FourthPane::volume3D, true, true); }, settleGrid);
QUOR_REGISTER_SCREEN("workspace-panes-focused-sagittal", QSize(1600, 1000),
                     [] { return gridWith(FourthPane::panorama, false, true, DentalPlane::sagittal); }, settleGrid);

} // namespace
} // namespace quor::screens
