// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DModel.h"

#include "core/FloatConversions.h"
#include "render/ByteVolumeTexture.h"
#include "render/TransferFunction.h"
#include "render/TransferFunctionTexture.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTexture.h"
#include "ui/FrameTicker.h"
#include "view3d/Volume3DPresetStore.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace quor::view3d {

using anatomy::AnatomyTooth;
using planning::NerveCanal;
using render::VolumeTFPreset;
namespace Presets = render::VolumeTFPresets;

namespace {

core::Vec3 toVec3(Float3 v)
{
    return {v.x, v.y, v.z};
}

/// The canal side of a lower tooth (quadrant 3 left, 4 right); none for upper teeth.
std::optional<NerveCanal::Side> canalSide(int fdi)
{
    // Integer division leaves the quadrant: 36 gives 3 and so left, 47 gives 4 and so right. Every
    // other number, 16 for example, falls through to no side.
    if (fdi / 10 == 3)
        return NerveCanal::Side::left;
    if (fdi / 10 == 4)
        return NerveCanal::Side::right;
    return std::nullopt;
}

} // namespace

// A null store means the shared one, so m_presets can be used without a check. The two animation
// slots and the ticker are children of this object. m_presetAnim drives camera turns,
// m_framingAnim drives the zoom to a tooth and back.
Volume3DModel::Volume3DModel(Volume3DPresetStore* presets, QObject* parent)
    : QObject(parent),
      m_presets(presets ? presets : &Volume3DPresetStore::shared()),
      m_renderer(std::make_unique<render::Volume3DRenderer>()),
      m_presetAnim(new CameraAnimationSlot(this)),
      m_framingAnim(new CameraAnimationSlot(this)),
      m_turnTicker(new ui::FrameTicker(nullptr, this))
{
    m_state.modelOpacity = render::AnatomyModelLayers::defaultOpacities();
    connect(m_presets, &Volume3DPresetStore::changed, this, [this](bool anatomy) {
        // A change is ignored when it belongs to the other mode, when the pane is off screen
        // (appear rebuilds the tables anyway), or when writePreset of this very model caused it,
        // whose callers refresh themselves.
        if (anatomy != m_inputs.anatomyExtras || !m_onScreen || m_writingPreset)
            return;
        refreshTransferFunction();
        notify();
    });
}

Volume3DModel::~Volume3DModel() = default;

// ---- inputs and lifecycle ----

void Volume3DModel::setInputs(Volume3DInputs inputs)
{
    // The previous inputs are kept so that each step below runs only for what really changed. Off
    // screen the new ones are merely stored: appear later bakes the tables and turns the camera
    // from them.
    const Volume3DInputs old = std::exchange(m_inputs, std::move(inputs));
    if (!m_onScreen) {
        notify();
        return;
    }
    // Clearing the request also counts as a change but must not turn the camera, hence the second
    // test.
    if (m_inputs.cameraViewRequest != old.cameraViewRequest && m_inputs.cameraViewRequest)
        turnCamera(m_inputs.cameraViewRequest->view);
    // A new window rebuilds the tables only while the stored preset is grayscale. The preset is
    // read after the exchange, so it is the one stored for the new mode.
    const bool windowChanged = m_inputs.window != old.window && storedPreset() == VolumeTFPreset::grayscale;
    if (windowChanged || m_inputs.anatomyExtras != old.anatomyExtras ||
        m_inputs.forceTeethAppearance != old.forceTeethAppearance)
        refreshTransferFunction();
    // The reset comes after the view request on purpose: its own turn to the front cancels a turn
    // started above, so it wins when both arrive together.
    if (m_inputs.resetSignal != old.resetSignal)
        resetView();
    notify();
}

void Volume3DModel::setRendererActive(bool active)
{
    if (active == m_rendererActive)
        return;
    m_rendererActive = active;
    if (active) {
        // The turntable flag outlives a pause: stopMotions halts the ticker but leaves the flag
        // set, so the rotation resumes here.
        if (m_state.turntable)
            startTurntable();
    } else {
        stopMotions();
    }
    notify();
}

void Volume3DModel::stopMotions()
{
    m_turnTicker->stop();
    m_presetAnim->cancel();
    // A framing animation cannot just be cut off, since the override would stay halfway between
    // two framings; it is brought to its end state instead.
    settleFramingAnimation();
}

void Volume3DModel::appear()
{
    // The flag goes up first, so that store changes are followed from now on. The refresh makes up
    // for all input and preset changes that were only stored while the pane was off screen.
    m_onScreen = true;
    refreshTransferFunction();
    turnCamera(m_inputs.cameraViewRequest ? m_inputs.cameraViewRequest->view : AnatomicalView::anterior);
    notify();
}

void Volume3DModel::disappear()
{
    stopMotions();
    m_onScreen = false;
}

void Volume3DModel::setViewSize(double width, double height)
{
    if (width == m_state.viewWidth && height == m_state.viewHeight)
        return;
    m_state.viewWidth = width;
    m_state.viewHeight = height;
    notify();
}

// ---- pointer input ----

void Volume3DModel::rotate(double dx, double dy)
{
    // The turn is about columns 0 and 1 of the current rotation, so a drag acts relative to the
    // present view and not to fixed volume axes. A drag of 100 units turns by 1.2 radians, about
    // 69 degrees.
    const Float3 c0 = m_state.rotation.columns[0].normalized();
    const Float3 c1 = m_state.rotation.columns[1].normalized();
    const Float3x3 turn = CameraRotation::multiply(CameraRotation::axisAngle(static_cast<float>(-0.012 * dx), -c1),
                                                   CameraRotation::axisAngle(static_cast<float>(-0.012 * dy), c0));
    // Each drag step multiplies onto the last matrix, so rounding would add up to a skewed
    // picture; orthonormalising at every step keeps it a pure rotation.
    m_state.rotation = CameraRotation::orthonormalised(CameraRotation::multiply(turn, m_state.rotation));
    notify();
}

void Volume3DModel::pan(double dx, double dy)
{
    // projectToNDC subtracts the pan, so lowering x moves the content right with the pointer: 100
    // units to the right change the pan by -0.3 and shift the picture by +0.3. The limits of 2
    // bound how far this can push it.
    m_state.panNDC.x = std::clamp(m_state.panNDC.x - static_cast<float>(0.003 * dx), -2.0f, 2.0f);
    m_state.panNDC.y = std::clamp(m_state.panNDC.y + static_cast<float>(0.003 * dy), -2.0f, 2.0f);
    notify();
}

void Volume3DModel::magnify(double amount, Float2 anchor)
{
    // The factor is 1 + amount, so 0.1 enlarges by a tenth. An amount of -1 or less would give
    // zero or a negative zoom; the clamp turns it into 0.2.
    const float next = std::clamp(static_cast<float>(1.0 + amount) * m_state.zoom, 0.2f, 10.0f);
    if (next == m_state.zoom)
        return;
    const float k = next / m_state.zoom;
    // Keeps the point under the anchor in place. Going from zoom 1 to 2 with no pan and the anchor
    // at x 0.5 gives a pan of 0.5: the point moves out to 1.0 and the pan brings it back to 0.5.
    // The old zoom must still be in m_state when k is taken.
    m_state.panNDC = m_state.panNDC * k + anchor * (k - 1.0f);
    m_state.zoom = next;
    notify();
}

void Volume3DModel::windowDrag(double dx, double dy)
{
    // Both values are copied first, so the centre and the width step are scaled by the width
    // before the drag. At width 2000 one unit moves the centre by 10 and the width by 20; below
    // width 200 the floors of 1 and 2 keep the drag from becoming too slow. The width itself never
    // falls below 1.
    const auto [c, w] = m_inputs.window;
    m_inputs.window.center = c + dy * std::max(w / 200.0, 1.0);
    m_inputs.window.width = std::max(w + dx * std::max(w / 100.0, 2.0), 1.0);
    if (m_inputs.onWindowChange)
        m_inputs.onWindowChange(m_inputs.window);
    if (storedPreset() == VolumeTFPreset::grayscale)
        refreshTransferFunction();
    notify();
}

void Volume3DModel::selectImplant(std::optional<core::Uuid> id)
{
    // The local copy is set before the owner is told, so the selection shows at once even if the
    // owner sends no new inputs.
    m_inputs.selectedImplantID = id;
    if (m_inputs.onSelectImplant)
        m_inputs.onSelectImplant(id);
    notify();
}

void Volume3DModel::deleteImplant(core::Uuid id)
{
    // Only passes the wish on: the implant list in m_inputs stays as it is until setInputs brings
    // another.
    if (m_inputs.onImplantDelete)
        m_inputs.onImplantDelete(id);
}

bool Volume3DModel::sceneClick(Float2 point)
{
    // While teeth can be picked they take every click, and one that hits no tooth is still
    // reported as handled, so it never falls through to density or registration picking. Once a
    // tooth is isolated, clicks go to those again.
    if (m_inputs.anatomyExtras && m_state.teethOn && !m_state.isolatedTooth && m_inputs.teethAssets) {
        if (const auto tooth = pickTooth(point))
            isolateTooth(*tooth);
        return true;
    }
    return pickDensityOrRegistration(point);
}

void Volume3DModel::volumeDoubleClick(Float2 point)
{
    if (!m_inputs.onVolumeSurfacePick)
        return;
    if (const auto hit = m_renderer->pickPoint(point))
        m_inputs.onVolumeSurfacePick(toVec3(*hit));
}

void Volume3DModel::hover(std::optional<Float2> point, bool lensFlag, bool hoverFlag)
{
    // The two flags say which feature the position is for; an empty point clears it. The tooth
    // pick marches a ray through the volume, so it runs only for teeth hovering. The position is
    // stored even when the tooth stays the same, because it changes within one tooth.
    if (lensFlag)
        m_state.lensNDC = point;
    if (hoverFlag) {
        m_state.hoverNDC = point;
        const std::optional<AnatomyTooth> tooth = point ? pickTooth(*point) : std::nullopt;
        if (tooth != m_state.hoverTooth)
            m_state.hoverTooth = tooth;
    }
    notify();
}

void Volume3DModel::lensResize(double delta)
{
    // The change is relative to the present radius: a delta of 30 makes it a tenth larger. Deltas
    // of -300 and below would give zero or less and end at the lower limit.
    m_state.lensRadius = std::clamp(m_state.lensRadius * static_cast<float>(1.0 + delta / 300.0), 0.06f, 0.45f);
    notify();
}

void Volume3DModel::escape()
{
    restoreAllTeeth();
}

bool Volume3DModel::hoverTeethEnabled() const
{
    return m_inputs.anatomyExtras && m_state.teethOn && !m_state.isolatedTooth && m_inputs.teethAssets;
}

bool Volume3DModel::sceneClickEnabled() const
{
    return m_inputs.registrationPickingEnabled || m_inputs.densityPickingEnabled || hoverTeethEnabled();
}

// ---- toolbar and bars ----

std::vector<Volume3DToolbarItem> Volume3DModel::toolbarItems() const
{
    std::vector<Volume3DToolbarItem> items{Volume3DToolbarItem::display, Volume3DToolbarItem::standardView,
                                           Volume3DToolbarItem::clip};
    if (m_inputs.anatomyExtras) {
        items.push_back(Volume3DToolbarItem::lens);
        // The button is offered while the teeth are still loading; until the assets arrive,
        // toggleTeeth returns without doing anything.
        if (m_inputs.teethAssets || m_inputs.teethLoading)
            items.push_back(Volume3DToolbarItem::teeth);
        items.push_back(Volume3DToolbarItem::effects);
        items.push_back(Volume3DToolbarItem::turntable);
    }
    items.push_back(Volume3DToolbarItem::resetView);
    return items;
}

std::vector<Volume3DDisplayMenuItem> Volume3DModel::displayMenuItems() const
{
    std::vector<Volume3DDisplayMenuItem> items;
    const VolumeTFPreset stored = storedPreset();
    // During a fade no entry is ticked, since the picture is then a blend and belongs to no single
    // preset.
    for (VolumeTFPreset preset : Presets::offeredPresets(m_inputs.anatomyExtras))
        items.push_back({preset, Presets::title(preset), !m_state.fadeActive && preset == stored});
    return items;
}

void Volume3DModel::choosePreset(VolumeTFPreset preset)
{
    // The fade has to end before the refresh, which chooses the lens table by this flag.
    m_state.fadeActive = false;
    writePreset(Presets::rawValue(preset));
    refreshTransferFunction();
    notify();
}

void Volume3DModel::writePreset(int number)
{
    // The other panes of the mode follow through the store; this one refreshes itself.
    m_writingPreset = true;
    // The flag covers just this call and mutes the store's signal raised within it. Whoever calls
    // writePreset must therefore refresh the transfer function afterwards, as choosePreset and
    // resetView do.
    m_presets->setValue(m_inputs.anatomyExtras, number);
    m_writingPreset = false;
}

void Volume3DModel::turnCamera(AnatomicalView view)
{
    const Float3x3 target = AnatomicalViews::rotation(view, m_inputs.orientation);
    // A running turn is stopped before the start values are read, so a new turn sets out from the
    // pose on screen at that moment.
    m_presetAnim->cancel();
    const Quaternion q0 = CameraRotation::fromMatrix(m_state.rotation);
    const Quaternion q1 = CameraRotation::fromMatrix(target);
    const float z0 = m_state.zoom;
    const Float2 p0 = m_state.panNDC;
    m_presetAnim->start(
        [this, q0, q1, z0, p0](float e) {
            // Every step is worked out from the captured start and not from the previous step, so
            // no error builds up. Zoom and pan go back to neutral along with the turn: from zoom
            // 3, halfway through gives 2.
            m_state.rotation = CameraRotation::toMatrix(CameraRotation::slerp(q0, q1, e));
            m_state.zoom = z0 + (1.0f - z0) * e;
            m_state.panNDC = p0 * (1.0f - e);
            notify();
        },
        [this, target] {
            // The exact target is written at the end, so the final view carries no rounding from
            // the quaternions.
            m_state.rotation = target;
            m_state.zoom = 1.0f;
            m_state.panNDC = {};
            notify();
        });
}

void Volume3DModel::toggleClip()
{
    m_state.clipEnabled = !m_state.clipEnabled;
    notify();
}

void Volume3DModel::toggleLens()
{
    // Lens and teeth mode exclude each other, and toggleTeeth keeps the same rule from its side.
    // Switching the lens off forgets its position, so after switching it on again it shows only
    // once the next hover gives one.
    m_state.lensOn = !m_state.lensOn;
    if (m_state.lensOn)
        exitTeethMode();
    else
        m_state.lensNDC.reset();
    notify();
}

void Volume3DModel::toggleTeeth()
{
    if (!m_inputs.teethAssets)
        return;
    if (m_state.teethOn) {
        exitTeethMode();
    } else {
        m_state.teethOn = true;
        m_state.lensOn = false;
        m_state.lensNDC.reset();
    }
    notify();
}

void Volume3DModel::toggleEffects()
{
    m_state.showEffects = !m_state.showEffects;
    notify();
}

void Volume3DModel::toggleTurntable()
{
    m_state.turntable = !m_state.turntable;
    // The ticker is stopped in either case. With the renderer inactive only the flag changes, and
    // setRendererActive starts the rotation later.
    m_turnTicker->stop();
    if (m_state.turntable && m_rendererActive)
        startTurntable();
    notify();
}

void Volume3DModel::exitTeethMode()
{
    m_state.teethOn = false;
    m_state.hoverTooth.reset();
    m_state.hoverNDC.reset();
    // The way back is needed only when a tooth was isolated. The isolation must be cleared before
    // the refresh, because effectivePreset may replace the stored preset as long as it is set.
    if (m_state.isolatedTooth) {
        m_state.isolatedTooth.reset();
        animateFraming(std::nullopt);
        refreshTransferFunction();
    }
    notify();
}

void Volume3DModel::toggleAirHighlight()
{
    // Highlight and airway exclude each other, here and in toggleAirway, as both end up in the
    // same air highlight of the render parameters.
    m_state.fxAirHighlight = !m_state.fxAirHighlight;
    if (m_state.fxAirHighlight)
        m_state.fxAirway = false;
    notify();
}

void Volume3DModel::toggleAirway()
{
    m_state.fxAirway = !m_state.fxAirway;
    if (m_state.fxAirway) {
        m_state.fxAirHighlight = false;
        // The airway may not exist yet: this asks for it each time the effect goes on, and
        // renderParams shows the effect only once the glow mask is there.
        if (m_inputs.airway && m_inputs.airway->request)
            m_inputs.airway->request();
    }
    notify();
}

void Volume3DModel::toggleDepthHue()
{
    m_state.fxDepthHue = !m_state.fxDepthHue;
    notify();
}

void Volume3DModel::clickCutaway(bool alternate)
{
    // A plain click steps through 0, 1, 2, 3, 4 and back to 0; the alternate click goes to 0 from
    // anywhere.
    m_state.fxCutaway = alternate || m_state.fxCutaway >= 4 ? 0 : m_state.fxCutaway + 1;
    notify();
}

void Volume3DModel::setFade(double t)
{
    m_state.fadeT = std::clamp(t, 0.0, 1.0);
    // Moving the slider is what starts the fade. It lasts until choosePreset or resetView ends it,
    // even with the slider at 0 or 1.
    m_state.fadeActive = true;
    refreshTransferFunction();
    notify();
}

void Volume3DModel::setLightAzimuth(double degrees)
{
    m_state.lightAzimuthDeg = std::clamp(degrees, 0.0, 360.0);
    notify();
}

void Volume3DModel::setClipAxis(VolumeClipAxis axis)
{
    m_state.clipAxis = axis;
    notify();
}

void Volume3DModel::setClipFraction(float fraction)
{
    m_state.clipFraction = std::clamp(fraction, 0.0f, 1.0f);
    notify();
}

void Volume3DModel::toggleClipFlip()
{
    m_state.clipFlip = !m_state.clipFlip;
    notify();
}

void Volume3DModel::resetView()
{
    turnCamera(AnatomicalView::anterior);
    m_state.zoom = 1.0f;
    m_state.panNDC = {};
    m_state.clipEnabled = false;
    m_state.clipAxis = VolumeClipAxis::sagittal;
    m_state.clipFraction = 0.5f;
    m_state.clipFlip = false;
    // This changes the stored number but not the tables. They are baked once near the end, after
    // the fade and the isolated tooth are cleared, since both decide which preset is in effect.
    // The lens and the effects bar keep their state.
    writePreset(0);
    m_state.fadeActive = false;
    m_state.fxCutaway = 0;
    m_state.fxDepthHue = m_state.fxAirHighlight = m_state.fxAirway = false;
    m_state.lightAzimuthDeg = 60.0;
    m_state.turntable = false;
    m_turnTicker->stop();
    m_state.teethOn = false;
    m_state.hoverTooth.reset();
    m_state.isolatedTooth.reset();
    m_state.modelOpacity = render::AnatomyModelLayers::defaultOpacities();
    // Cancelled before the override is dropped; a further step of the animation would set it
    // again.
    m_framingAnim->cancel();
    m_state.framingOverride.reset();
    refreshTransferFunction();
    notify();
}

double Volume3DModel::controlsHeight() const
{
    if (!m_inputs.showsControls)
        return 0.0;
    // With no inset, the bare controls take 38, and with the clip and effects bars open 38 + 46 +
    // 46 = 130.
    double height = m_inputs.bottomControlsInset + 38.0;
    if (m_state.clipEnabled)
        height += 46.0;
    if (m_inputs.anatomyExtras && m_state.showEffects)
        height += 46.0;
    return height;
}

// ---- teeth and picking ----

TransferTable Volume3DModel::tableOf(const render::TransferFunctionDefinition& d) const
{
    return {render::bakeTransferFunctionLUT(256, d.points, d.huMin, d.huMax), d.huMin, d.huMax};
}

TransferTable Volume3DModel::pickingTable() const
{
    // A pick should land on the surface the user sees, so it normally uses the table of the
    // picture itself. The x-ray presets are the exception and borrow the teeth table. When the
    // teeth look is forced or a blend is shown, the picture table is no x-ray table and serves as
    // it is.
    const VolumeTFPreset preset = effectivePreset();
    const bool xray = preset == VolumeTFPreset::xray1 || preset == VolumeTFPreset::xray2;
    if (xray && !m_inputs.forceTeethAppearance && !blendInForce())
        return tableOf(Presets::transferFunction(VolumeTFPreset::teeth, m_inputs.window.center, m_inputs.window.width));
    return m_pictureTable;
}

std::optional<AnatomyTooth> Volume3DModel::pickTooth(Float2 point) const
{
    // The pick works on the camera of the last drawn frame, so it matches what is on screen and
    // not a pose still waiting to be drawn. Before the first frame there is no snapshot and thus
    // no tooth.
    const auto& snapshot = m_renderer->lastCameraSnapshot();
    if (!m_inputs.teethAssets || !m_inputs.sampleHU || !snapshot || !m_inputs.volume)
        return std::nullopt;
    OpacityMarch march;
    // The march takes its settings from the last volume pass if there is one, so that cuts and
    // opacity agree with the picture. Otherwise they are put together from the renderer's
    // parameters.
    if (const auto& pass = m_renderer->lastVolumePass()) {
        march = OpacityMarch::fromPass(pass->uniforms);
    } else {
        march.stepMM = m_renderer->params().stepMM;
        march.opacityScale = m_renderer->params().opacityScale;
        if (m_renderer->params().calibrateDensity && m_inputs.volume->densityCalibration)
            march.densityMap = render::densityMapForDenseLevel(m_inputs.volume->densityCalibration->dense);
        march.skipRemoved = true;
        march.clipEnabled = m_renderer->params().clipEnabled;
        march.clipOriginMM = m_renderer->params().clipOriginMM;
        march.clipNormalMM = m_renderer->params().clipNormalMM;
        march.cutaway = m_renderer->params().fxCutaway;
    }
    const render::PickRay ray = render::VolumePicking::pickRay(*snapshot, point);
    const auto hit = march.point(ray, core::toFloat3(m_inputs.volume->physicalSizeMM), m_inputs.sampleHU, pickingTable());
    if (!hit)
        return std::nullopt;
    const Float3 forward = snapshot->cameraForward.normalized();
    // The hit lies on whatever is opaque first, which need not be a tooth; the map then looks for
    // one near that point, given the view direction, and may find none.
    return m_inputs.teethAssets->map.toothNear({hit->x, hit->y, hit->z}, {forward.x, forward.y, forward.z});
}

namespace {

VolumeFraming toothFraming(const AnatomyTooth& tooth, bool wide, Float3 up)
{
    const auto [min, max] = tooth.boxWithMargin(wide);
    return enclosingFraming(core::toFloat3(min), core::toFloat3(max), up);
}

} // namespace

void Volume3DModel::isolateTooth(const AnatomyTooth& tooth)
{
    m_state.hoverTooth.reset();
    // Set before the refresh, because the isolation can change the preset in effect: under skin
    // the tooth is shown with the teeth table.
    m_state.isolatedTooth = tooth;
    const auto side = canalSide(tooth.fdi);
    // A lower tooth with a nerve canal on its side, drawn by the user or found by the model, takes
    // the wide box. settleFramingAnimation repeats this choice, and the two must agree or an
    // interrupted animation would end in another framing.
    const bool wide = side && hasAnyCanal(*side);
    animateFraming(toothFraming(tooth, wide, m_inputs.orientation.upAxis()));
    refreshTransferFunction();
    notify();
}

void Volume3DModel::restoreAllTeeth()
{
    if (!m_state.isolatedTooth)
        return;
    // Teeth mode itself stays on, unlike in exitTeethMode, so another tooth can be hovered and
    // isolated right away.
    m_state.isolatedTooth.reset();
    animateFraming(std::nullopt);
    refreshTransferFunction();
    notify();
}

bool Volume3DModel::hasUserCanal(NerveCanal::Side side) const
{
    return std::ranges::any_of(m_inputs.nerveCanals,
                               [side](const NerveCanal& c) { return c.side == side && c.pointsMM.size() >= 2; });
}

bool Volume3DModel::hasAnyCanal(NerveCanal::Side side) const
{
    return hasUserCanal(side) || (m_inputs.teethAssets && m_inputs.teethAssets->modelCanals.contains(side));
}

std::optional<std::string> Volume3DModel::canalBadge() const
{
    if (!m_state.isolatedTooth)
        return std::nullopt;
    const auto side = canalSide(m_state.isolatedTooth->fdi);
    if (!side)
        return std::nullopt;
    // The user's canal goes before the model's, the same precedence as in renderedCanals, so the
    // badge names the canal that is drawn.
    if (hasUserCanal(*side))
        return "Канал";
    if (m_inputs.teethAssets && m_inputs.teethAssets->modelCanals.contains(*side))
        return "Канал по AI";
    return std::nullopt;
}

std::optional<std::string> Volume3DModel::hoveredToothLabel() const
{
    if (!m_state.teethOn || m_state.isolatedTooth || !m_state.hoverTooth || !m_state.hoverNDC ||
        !(m_state.viewHeight > 0.0))
        return std::nullopt;
    return "Зуб " + std::to_string(m_state.hoverTooth->fdi);
}

bool Volume3DModel::pickDensityOrRegistration(Float2 point)
{
    // Density picking comes before registration and takes the click even when nothing is hit or no
    // frame has been drawn yet.
    if (m_inputs.densityPickingEnabled && m_inputs.densitySampleHU && m_inputs.onDensityPick) {
        const auto& snapshot = m_renderer->lastCameraSnapshot();
        if (!snapshot)
            return true;
        // Unlike pickingTable, this bakes the preset's own table, also for the x-ray presets and
        // during a fade.
        const VolumeTFPreset preset = m_inputs.forceTeethAppearance ? VolumeTFPreset::teeth : effectivePreset();
        const TransferTable table =
            tableOf(Presets::transferFunction(preset, m_inputs.window.center, m_inputs.window.width));
        OpacityMarch march;
        march.stepMM = 0.5f;
        march.opacityScale = m_renderer->params().opacityScale;
        const auto sampler = m_inputs.densitySampleHU;
        const auto hit = march.point(render::VolumePicking::pickRay(*snapshot, point), core::toFloat3(m_inputs.densityBoundsMM),
                                     [&sampler](Float3 p) { return sampler(toVec3(p)); }, table);
        if (hit)
            m_inputs.onDensityPick(toVec3(*hit));
        return true;
    }
    if (m_inputs.registrationPickingEnabled && m_inputs.onRegistrationPick) {
        const bool expectTarget = m_inputs.registrationExpectTarget;
        // The target point is sought in the volume, the other one on the scan models. A miss is
        // reported too, with the same flag, so the owner knows which of the two points failed.
        const auto p = expectTarget ? m_renderer->pickPoint(point)
                                    : m_renderer->pickScanPoint(m_inputs.registrationSourceModels, point);
        if (p)
            m_inputs.onRegistrationPick(*p, expectTarget);
        else if (m_inputs.onRegistrationMiss)
            m_inputs.onRegistrationMiss(expectTarget);
        return true;
    }
    return false;
}

// ---- render parameters ----

int Volume3DModel::storedPresetNumber() const
{
    return m_presets->value(m_inputs.anatomyExtras);
}

VolumeTFPreset Volume3DModel::storedPreset() const
{
    return Presets::fromStoredValue(storedPresetNumber(), m_inputs.anatomyExtras);
}

VolumeTFPreset Volume3DModel::effectivePreset() const
{
    // An isolated tooth keeps only the four looks listed here; with skin stored, for instance, it
    // is drawn as teeth. The store is not touched, so the former look returns with the other
    // teeth.
    const VolumeTFPreset p = storedPreset();
    if (!m_state.isolatedTooth)
        return p;
    const bool kept = p == VolumeTFPreset::teeth || p == VolumeTFPreset::bone || p == VolumeTFPreset::enamel ||
                      p == VolumeTFPreset::plastic;
    return kept ? p : VolumeTFPreset::teeth;
}

VolumeTFPreset Volume3DModel::lensPreset() const
{
    return Presets::lensPreset(m_state.fadeActive, storedPreset());
}

render::VolumeSmoothing Volume3DModel::smoothingRow(VolumeTFPreset preset)
{
    // The switch names each preset and has no default, so a compiler that checks enums can point
    // out a preset added later. The x-ray, grayscale and model presets get the default smoothing.
    switch (preset) {
    case VolumeTFPreset::teeth: return {1, 700, 1300, 2, 900, 1400};
    case VolumeTFPreset::bone:
    case VolumeTFPreset::plastic: return {1, 300, 700, 2, 400, 800};
    case VolumeTFPreset::skin: return {1.5f, 5000, 6000, 0, 0, 0};
    case VolumeTFPreset::allTissues: return {1, 300, 700, 0, 0, 0};
    case VolumeTFPreset::enamel: return {1, 500, 1000, 2, 400, 800};
    case VolumeTFPreset::grayscale:
    case VolumeTFPreset::xray1:
    case VolumeTFPreset::xray2:
    case VolumeTFPreset::model: return {};
    }
    return {};
}

float Volume3DModel::smoothingRowLOD(VolumeTFPreset preset)
{
    return smoothingRow(preset).lod;
}

render::VolumeSmoothing Volume3DModel::renderSmoothing() const
{
    if (m_inputs.forceTeethAppearance)
        return smoothingRow(VolumeTFPreset::teeth);
    if (blendInForce())
        return {static_cast<float>(1.5 - 0.5 * m_state.fadeT), 300, 700, 0, 0, 0};
    return smoothingRow(effectivePreset());
}

std::optional<render::VolumeLens> Volume3DModel::lensParameters() const
{
    // The lens table exists only after a refresh with the anatomy extras on, and the position only
    // after a hover, so both are tested.
    if (!m_inputs.anatomyExtras || !m_state.lensOn || !m_state.lensNDC || !m_lensLut)
        return std::nullopt;
    const VolumeTFPreset preset = lensPreset();
    render::VolumeLens lens;
    // Normalised device coordinates run from -1 to 1 with y up, the lens centre from 0 to 1 with y
    // down: (0.5, 0.5) becomes (0.75, 0.25).
    lens.centerUV = {(m_state.lensNDC->x + 1.0f) / 2.0f, (1.0f - m_state.lensNDC->y) / 2.0f};
    lens.radius = m_state.lensRadius;
    lens.inside = m_lensLut;
    lens.xray = preset == VolumeTFPreset::xray2;
    lens.smoothing = smoothingRow(preset);
    lens.plastic = false;
    return lens;
}

std::optional<render::VolumeTeeth> Volume3DModel::teethParameters() const
{
    if (!m_inputs.anatomyExtras || !m_inputs.teethAssets)
        return std::nullopt;
    const auto& assets = *m_inputs.teethAssets;
    render::VolumeTeeth teeth;
    teeth.mask = assets.mask ? assets.mask->texture() : 0;
    teeth.maskMinMM = core::toFloat3(assets.map.originMM);
    teeth.maskMaxMM = core::toFloat3(assets.map.maxCornerMM());
    // An isolated tooth goes before a hovered one. If no share can be made for it, the focus keeps
    // its default.
    if (m_state.isolatedTooth) {
        if (const auto focus = isolatedFocus(*m_state.isolatedTooth))
            teeth.focus = *focus;
    } else if (m_state.teethOn && m_state.hoverTooth) {
        render::VolumeTeeth::Hover focus;
        focus.label = m_state.hoverTooth->label;
        focus.boxMin = core::toFloat3(m_state.hoverTooth->boxMinMM);
        focus.boxMax = core::toFloat3(m_state.hoverTooth->boxMaxMM);
        teeth.focus = focus;
    }
    teeth.enamelOnly = effectivePreset() == VolumeTFPreset::enamel && !blendInForce();
    return teeth;
}

std::optional<render::VolumeTeeth::Isolated> Volume3DModel::isolatedFocus(const AnatomyTooth& tooth) const
{
    // The caller must have checked that the assets are there. Shares prepared with the assets are
    // used first; any other tooth goes through a cache of one entry.
    const AnatomyTeethAssets& assets = *m_inputs.teethAssets;
    if (const auto made = assets.isolated.find(tooth.label); made != assets.isolated.end())
        return made->second.focus;
    IsolatedShare& cached = m_isolatedShare;
    // The entry holds the assets weakly, so it does not keep a replaced set alive, and it is
    // rebuilt when the assets or the tooth change. A failed attempt is stored as well, so it is
    // not repeated for every frame.
    if (cached.assets.lock() != m_inputs.teethAssets || cached.label != tooth.label)
        cached = {m_inputs.teethAssets, tooth.label, render::IsolatedTooth::make(assets.map, tooth)};
    if (!cached.tooth)
        return std::nullopt;
    return cached.tooth->focus;
}

std::vector<NerveCanal> Volume3DModel::renderedCanals() const
{
    std::vector<NerveCanal> canals = m_inputs.nerveCanals;
    if (!m_state.isolatedTooth || !m_inputs.teethAssets)
        return canals;
    const auto side = canalSide(m_state.isolatedTooth->fdi);
    // The model's canal is added only beside an isolated lower tooth, only on that tooth's side,
    // and only where the user has drawn none.
    if (!side || hasUserCanal(*side))
        return canals;
    if (const auto found = m_inputs.teethAssets->modelCanals.find(*side); found != m_inputs.teethAssets->modelCanals.end())
        canals.push_back(found->second);
    return canals;
}

Float3 Volume3DModel::clipNormal() const
{
    const Float3 d = VolumeClipAxes::volumeNormal(m_state.clipAxis, m_inputs.orientation);
    return m_state.clipFlip ? -d : d;
}

Float3 Volume3DModel::clipOrigin() const
{
    const Float3 size = m_inputs.volume ? core::toFloat3(m_inputs.volume->physicalSizeMM) : Float3{};
    // The origin is taken along the unflipped normal, so flipping the clip swaps the visible side
    // without moving the plane.
    return VolumeClipAxes::clipPlaneOrigin(m_state.clipFraction, size,
                                           VolumeClipAxes::volumeNormal(m_state.clipAxis, m_inputs.orientation));
}

std::optional<VolumeFraming> Volume3DModel::contentFraming() const
{
    if (!m_inputs.content)
        return std::nullopt;
    const auto& bone = m_inputs.content->bone;
    const auto& tissue = m_inputs.content->tissue;
    std::optional<VolumeContentBox> box;
    // Skin and all tissues are framed by the tissue box, the other presets by the bone box, and
    // each falls back to the other box if its own is missing. A fade uses the tissue box for its
    // whole length, so the framing does not jump as the slider moves.
    if (!m_state.fadeActive) {
        const VolumeTFPreset stored = storedPreset();
        if ((stored == VolumeTFPreset::skin || stored == VolumeTFPreset::allTissues) && tissue)
            box = tissue;
        else
            box = bone ? bone : tissue;
    } else {
        box = tissue ? tissue : bone;
    }
    if (!box)
        return std::nullopt;
    return enclosingFraming(box->min, box->max, m_inputs.orientation.upAxis());
}

std::optional<VolumeFraming> Volume3DModel::framing() const
{
    return m_state.framingOverride ? m_state.framingOverride : contentFraming();
}

VolumeRenderParams Volume3DModel::renderParams() const
{
    VolumeRenderParams p;
    p.active = m_rendererActive;
    // The turntable is not counted here, although cameraMoving includes it.
    p.animating = m_framingAnim->isRunning() || m_presetAnim->isRunning();
    render::Volume3DParams& s = p.scene;
    const VolumeTFPreset preset = effectivePreset();
    // With the teeth look forced or a blend shown, the table on screen is not the preset's own, so
    // x-ray and plastic drawing must stay off even if that preset is stored.
    const bool plain = m_inputs.forceTeethAppearance || blendInForce();
    const bool glow = m_inputs.airway && m_inputs.airway->glow;
    s.volume = m_inputs.volume;
    s.transferFunction = m_tfLutTex;
    s.rotation = m_state.rotation;
    s.zoom = m_state.zoom;
    s.panX = m_state.panNDC.x;
    s.panY = m_state.panNDC.y;
    s.clipEnabled = m_state.clipEnabled;
    s.clipOriginMM = clipOrigin();
    s.clipNormalMM = clipNormal();
    s.enableShading = true;
    s.cinematic = true;
    s.xrayMode = plain                              ? render::VolumeXRayMode::off
                 : preset == VolumeTFPreset::xray1 ? render::VolumeXRayMode::projection
                 : preset == VolumeTFPreset::xray2 ? render::VolumeXRayMode::legacy
                                                   : render::VolumeXRayMode::off;
    s.plastic = !plain && preset == VolumeTFPreset::plastic;
    s.nerveCanals = renderedCanals();
    s.implants = m_inputs.implants;
    s.iosModels = m_inputs.iosModels;
    s.iosOpacity = m_inputs.iosOpacity;
    s.iosRevision = m_inputs.iosRevision;
    s.selectedImplantID = m_inputs.selectedImplantID;
    s.lpsToVoxel = VolumeRenderBridge::lpsToVoxel(m_inputs.orientation.voxelToLPS);
    s.fxCutaway = m_state.fxCutaway;
    s.fxDepthHue = m_state.fxDepthHue ? 0.85f : 0.0f;
    s.fxAirHighlight = m_state.fxAirHighlight || (m_state.fxAirway && glow);
    s.lightAzimuthRad = static_cast<float>(m_state.lightAzimuthDeg * std::numbers::pi / 180.0);
    s.overlayVolume = m_inputs.overlayVolume;
    s.overlayParams = m_inputs.overlayParams;
    // Calibration is off under an overlay and while densities are picked; picking also turns
    // smoothing off further down.
    s.calibrateDensity = !m_inputs.overlayVolume && !m_inputs.densityPickingEnabled;
    if (m_inputs.anatomyExtras) {
        // The airway's own mask replaces the interior air mask only once it is ready; until then
        // the effect changes nothing here. The glow flag also covers the access through the airway
        // pointer, which may be null.
        const auto& air = m_state.fxAirway && glow ? m_inputs.airway->glow : m_inputs.interiorAirMask;
        s.airMask = air ? air->texture() : 0;
    }
    s.airwayColor = m_inputs.anatomyExtras && m_state.fxAirway && glow;
    s.smoothing = m_inputs.densityPickingEnabled ? render::VolumeSmoothing{} : renderSmoothing();
    s.framing = framing();
    s.lens = lensParameters();
    s.ghostPlan = m_inputs.anatomyExtras;
    s.showImplantAxes = !m_inputs.anatomyExtras;
    s.teeth = teethParameters();
    s.modelOpacity = m_state.modelOpacity;
    return p;
}

void Volume3DModel::refreshTransferFunction()
{
    const auto& window = m_inputs.window;
    const auto upload = [](const std::string& name, const TransferTable& table) {
        return render::TransferFunctionTexture::make(name, table.rgba, table.huMin, table.huMax);
    };
    // Outside the anatomy mode the last lens table is left in place; lensParameters does not use
    // it there.
    if (m_inputs.anatomyExtras) {
        const auto lens = Presets::transferFunction(lensPreset(), window.center, window.width);
        m_lensLut = upload(lens.name, tableOf(lens));
    }
    std::string name;
    if (m_inputs.forceTeethAppearance) {
        const auto& teeth = render::TransferFunctions::teeth();
        name = teeth.name;
        // Each branch must fill m_pictureTable as well as the name: the texture is made from it
        // below, and pickingTable reads it later so that picks follow the picture.
        m_pictureTable = tableOf(teeth);
    } else if (!blendInForce()) {
        const auto definition = Presets::transferFunction(effectivePreset(), window.center, window.width);
        name = definition.name;
        m_pictureTable = tableOf(definition);
    } else {
        const auto& skin = render::TransferFunctions::skin();
        const auto& bone = render::TransferFunctions::bone();
        name = "Кожа→Кость";
        m_pictureTable = {render::blendTransferFunctionLUTs(skin.points, bone.points, 256, skin.huMin, skin.huMax,
                                                            bone.huMin, bone.huMax, static_cast<float>(m_state.fadeT)),
                          -1000.0f, 3500.0f};
    }
    m_tfLutTex = upload(name, m_pictureTable);
}

VolumeProjection Volume3DModel::projectToNDC(Float3 p, float aspect) const
{
    // Without a volume a cube of side 1 stands in, so that the camera still gets a size to work
    // with.
    const Float3 size = m_inputs.volume ? core::toFloat3(m_inputs.volume->physicalSizeMM) : Float3{1, 1, 1};
    const auto camera = render::VolumeCamera::make(m_state.rotation, m_state.zoom, aspect, framing(), size);
    const Float3 d = p - camera.position();
    // The offset from the camera is split along its right and up axes and divided by half the
    // view's extent. A point at half the half width with a pan of 0.2 lands at 0.5 - 0.2 = 0.3.
    // The third value is the distance along the view direction, not normalised.
    return {d.dot(camera.right) / camera.halfWidth - m_state.panNDC.x,
            d.dot(camera.up) / camera.halfHeight - m_state.panNDC.y, d.dot(camera.forward)};
}

std::optional<Float2> Volume3DModel::projectToView(core::Vec3 p, double width, double height) const
{
    // Written as a negation so that a NaN height is turned away along with zero and negative ones,
    // before the division.
    if (!(height > 0.0))
        return std::nullopt;
    const VolumeProjection ndc = projectToNDC(core::toFloat3(p), static_cast<float>(width / height));
    // Maps to widget coordinates with y down: in a view of 800 x 600, (0.5, 0.5) becomes (600,
    // 150).
    return Float2{static_cast<float>(width * (ndc.x + 1.0) / 2.0), static_cast<float>(height * (1.0 - ndc.y) / 2.0)};
}

// ---- animations ----

void Volume3DModel::animateFraming(std::optional<VolumeFraming> target)
{
    m_framingAnim->cancel();
    // Starts from the override where there is one, so an animation that replaces a running one
    // goes on from the framing on screen.
    const std::optional<VolumeFraming> start = m_state.framingOverride ? m_state.framingOverride : contentFraming();
    const std::optional<VolumeFraming> goal = target ? target : contentFraming();
    // Without both ends there is nothing to interpolate, and an inactive renderer would show no
    // steps, so the end state is set at once.
    if (!start || !goal || !m_rendererActive) {
        m_state.framingOverride = target;
        m_state.zoom = 1.0f;
        m_state.panNDC = {};
        notify();
        return;
    }
    const float z0 = m_state.zoom;
    const Float2 p0 = m_state.panNDC;
    m_framingAnim->start(
        [this, s = *start, g = *goal, z0, p0](float e) {
            m_state.framingOverride = interpolateFraming(s, g, e);
            m_state.zoom = z0 + (1.0f - z0) * e;
            m_state.panNDC = p0 * (1.0f - e);
            notify();
        },
        [this, target] {
            // The target is stored and not the goal: when all teeth return it is empty, so the
            // framing follows the content again and changes with the preset.
            m_state.framingOverride = target;
            m_state.zoom = 1.0f;
            m_state.panNDC = {};
            notify();
        });
}

void Volume3DModel::settleFramingAnimation()
{
    if (!m_framingAnim->isRunning())
        return;
    m_framingAnim->cancel();
    // The callers that start a framing animation set or clear the isolated tooth first, so this
    // state tells where the animation was heading.
    if (m_state.isolatedTooth) {
        const auto side = canalSide(m_state.isolatedTooth->fdi);
        m_state.framingOverride =
            toothFraming(*m_state.isolatedTooth, side && hasAnyCanal(*side), m_inputs.orientation.upAxis());
    } else {
        m_state.framingOverride.reset();
    }
    m_state.zoom = 1.0f;
    m_state.panNDC = {};
    notify();
}

void Volume3DModel::startTurntable()
{
    if (m_turnTicker->isRunning())
        return;
    // The axis is read once at the start; a change of orientation takes effect when the turntable
    // is started again.
    const Float3 axis = m_inputs.orientation.upAxis();
    m_turnTicker->start([this, axis](float seconds) { turntableStep(seconds, axis); });
}

bool Volume3DModel::turntableRunning() const
{
    return m_turnTicker->isRunning();
}

bool Volume3DModel::cameraMoving() const
{
    return m_framingAnim->isRunning() || m_presetAnim->isRunning() || turntableRunning();
}

void Volume3DModel::turntableStep(float seconds, Float3 axis)
{
    // The angle grows with the time passed, so the speed does not depend on the frame rate. The
    // axis is the volume's up axis and not the camera's, so a tilted view keeps circling upright.
    const Float3x3 turn = CameraRotation::axisAngle(turntableRadPerSecond * seconds, axis);
    m_state.rotation = CameraRotation::orthonormalised(CameraRotation::multiply(turn, m_state.rotation));
    notify();
}

} // namespace quor::view3d
