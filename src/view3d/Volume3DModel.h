// SPDX-License-Identifier: LicenseRef-Quor
// The state and rules of the 3-D volume pane, without widgets: camera, clip, presets,
// effects, lens, teeth, picking, animations and the parameters handed to the renderer.
#pragma once

#include "anatomy/AnatomyTeethMap.h"
#include "core/Uuid.h"
#include "core/Vec3.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/MiniscrewAxisGuide.h"
#include "planning/NerveCanal.h"
#include "render/IOSContourModel.h"
#include "render/IsolatedTooth.h"
#include "render/VolumeTFPreset.h"
#include "view3d/AnatomicalView.h"
#include "view3d/CameraAnimationSlot.h"
#include "view3d/VolumeClipAxis.h"
#include "view3d/VolumeContent.h"
#include "view3d/VolumeOrientation.h"
#include "view3d/VolumeRenderBridge.h"
#include "view3d/VolumeScenePicking.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::render {
class ByteVolumeTexture;
class Volume3DRenderer;
}
namespace quor::ui {
class FrameTicker;
}

namespace quor::view3d {

class Volume3DPresetStore;

/// The airway analysis handed in by the anatomy screen.
struct Airway3D {
    /// Airway flag and lumen width per interior-air cell (two channels); none yet.
    std::shared_ptr<const render::ByteVolumeTexture> glow;
    bool running = false;
    std::optional<std::string> note;
    std::function<void()> request;
};

/// The AI teeth data of the anatomy screen.
struct AnatomyTeethAssets {
    anatomy::AnatomyTeethMap map;
    std::shared_ptr<const render::ByteVolumeTexture> mask; ///< the map's labels (R8UI)
    /// Each tooth shown alone, by label, made with the labels off the main thread (a tooth
    /// missing here is made when it is isolated).
    std::map<std::uint8_t, render::IsolatedTooth> isolated;
    std::map<planning::NerveCanal::Side, planning::NerveCanal> modelCanals;
};

/// A numbered registration point drawn over the scene.
struct Volume3DRegistrationMarker {
    std::string id;
    Float3 point;
    int number = 0;
    bool isTarget = false;
    bool operator==(const Volume3DRegistrationMarker&) const = default;
};

/// What the creating screen passes to the pane. The pane reads these and writes back only
/// the window and the selected implant (through the two callbacks).
struct Volume3DInputs {
    std::shared_ptr<const render::VolumeTexture> volume;
    volume::SliceRenderer::Window window{400.0, 2000.0};
    std::vector<planning::NerveCanal> nerveCanals;
    std::vector<planning::DentalImplant> implants;
    std::optional<planning::MiniscrewAxisGuide> miniscrewAxis;
    render::IOSContourModels iosModels; ///< shared, never copied per frame
    float iosOpacity = 1.0f;
    int iosRevision = 0;
    std::optional<core::Uuid> selectedImplantID;
    std::optional<core::Vec3> crosshairMM;
    std::map<core::Uuid, planning::ImplantClosestApproach> closestApproach;
    VolumeOrientation orientation;
    std::optional<VolumeCameraViewRequest> cameraViewRequest;
    std::optional<core::Uuid> resetSignal;
    bool anatomyExtras = false;
    std::shared_ptr<const render::ByteVolumeTexture> interiorAirMask;
    std::optional<Airway3D> airway;
    std::optional<VolumeContent> content;
    std::shared_ptr<const AnatomyTeethAssets> teethAssets;
    bool teethLoading = false;
    std::function<double(Float3)> sampleHU;
    std::shared_ptr<const render::VolumeTexture> overlayVolume;
    std::optional<render::Volume3DOverlayParams> overlayParams;
    bool densityPickingEnabled = false;
    std::function<double(core::Vec3)> densitySampleHU;
    core::Vec3 densityBoundsMM;
    bool showsControls = true;
    double bottomControlsInset = 0.0;
    bool forceTeethAppearance = false;
    std::vector<render::IOSContourModel> registrationSourceModels;
    bool registrationPickingEnabled = false;
    bool registrationExpectTarget = false;
    std::vector<Volume3DRegistrationMarker> registrationMarkers;

    // Callbacks to the owner; absent ones are simply not called.
    std::function<void(volume::SliceRenderer::Window)> onWindowChange;
    std::function<void(std::optional<core::Uuid>)> onSelectImplant;
    std::function<void(core::Uuid)> onImplantDelete;
    std::function<void(core::Vec3)> onVolumeSurfacePick;
    std::function<void(core::Vec3)> onDensityPick;
    std::function<void(Float3, bool)> onRegistrationPick;
    /// A registration click that hit nothing it could pick: true when the CT surface was
    /// expected, false for the scan model.
    std::function<void(bool)> onRegistrationMiss;
};

/// The pane's own view state (initial values as the pane starts).
struct Volume3DViewState {
    Float3x3 rotation;
    float zoom = 1.0f;
    Float2 panNDC;
    bool clipEnabled = false;
    VolumeClipAxis clipAxis = VolumeClipAxis::sagittal;
    float clipFraction = 0.5f;
    bool clipFlip = false;
    bool showEffects = false;
    bool fadeActive = false;
    double fadeT = 0.0;
    std::int32_t fxCutaway = 0;
    bool fxDepthHue = false;
    bool fxAirHighlight = false;
    bool fxAirway = false;
    double lightAzimuthDeg = 60.0;
    bool turntable = false;
    bool lensOn = false;
    std::optional<Float2> lensNDC;
    float lensRadius = 0.17f;
    bool teethOn = false;
    std::map<render::AnatomyModelLayer, float> modelOpacity;
    std::optional<anatomy::AnatomyTooth> hoverTooth;
    std::optional<Float2> hoverNDC;
    std::optional<anatomy::AnatomyTooth> isolatedTooth;
    std::optional<VolumeFraming> framingOverride;
    double viewWidth = 0.0; ///< the GPU view in points
    double viewHeight = 0.0;
};

/// The items of the toolbar row, left to right.
enum class Volume3DToolbarItem { display, standardView, clip, lens, teeth, effects, turntable, resetView };

/// One entry of the display menu.
struct Volume3DDisplayMenuItem {
    render::VolumeTFPreset preset;
    std::string title;
    bool selected = false;
};

/// The projection of a volume point: normalised device coordinates and depth in mm
/// (positive in front of the camera).
struct VolumeProjection {
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
};

/// The 3-D pane's model. It owns the renderer, the camera animations and the turntable;
/// every state change emits `changed` once, and the view rebuilds the renderer parameters,
/// overlays and controls from it. Main thread only.
class Volume3DModel : public QObject {
    Q_OBJECT
public:
    /// Turntable speed in radians per second.
    static constexpr float turntableRadPerSecond = 0.18f;

    explicit Volume3DModel(Volume3DPresetStore* presets = nullptr, QObject* parent = nullptr);
    ~Volume3DModel() override;

    const Volume3DInputs& inputs() const { return m_inputs; }
    const Volume3DViewState& state() const { return m_state; }
    render::Volume3DRenderer& renderer() { return *m_renderer; }
    const render::Volume3DRenderer& renderer() const { return *m_renderer; }
    bool rendererActive() const { return m_rendererActive; }

    /// New inputs from the owner; runs the reactions to changed requests, reset signals,
    /// windows and isolation (none for the first inputs before `appear`).
    void setInputs(Volume3DInputs inputs);
    /// The hosting mode became active (true) or was left (false).
    void setRendererActive(bool active);
    /// The pane came on screen / left it.
    void appear();
    void disappear();
    void setViewSize(double width, double height);

    // Pointer input (positions in normalised device coordinates of the GPU view).
    void rotate(double dx, double dy);
    void pan(double dx, double dy);
    void magnify(double amount, Float2 anchor);
    void windowDrag(double dx, double dy);
    void selectImplant(std::optional<core::Uuid> id);
    void deleteImplant(core::Uuid id);
    /// A click while scene picking is on; true when the click was used.
    bool sceneClick(Float2 point);
    void volumeDoubleClick(Float2 point);
    void hover(std::optional<Float2> point, bool lensFlag, bool hoverFlag);
    void lensResize(double delta);
    void escape();
    bool sceneClickEnabled() const;
    bool hoverTeethEnabled() const;
    /// Whether the input layer wants hover, lens resizing and Escape right now.
    bool wantsHover() const { return m_state.lensOn || hoverTeethEnabled(); }
    bool wantsLensResize() const { return m_state.lensOn; }
    bool wantsEscape() const { return m_state.isolatedTooth.has_value(); }

    // Toolbar and bars.
    std::vector<Volume3DToolbarItem> toolbarItems() const;
    std::vector<Volume3DDisplayMenuItem> displayMenuItems() const;
    void choosePreset(render::VolumeTFPreset preset);
    void turnCamera(AnatomicalView view);
    void toggleClip();
    void toggleLens();
    void toggleTeeth();
    void toggleEffects();
    void toggleTurntable();
    void exitTeethMode();
    void toggleAirHighlight();
    void toggleAirway();
    void toggleDepthHue();
    void clickCutaway(bool alternate);
    void setFade(double t);
    void setLightAzimuth(double degrees);
    void setClipAxis(VolumeClipAxis axis);
    void setClipFraction(float fraction);
    void toggleClipFlip();
    void resetView();
    /// Height at the bottom of the pane kept for the control column.
    double controlsHeight() const;

    // Teeth.
    std::optional<anatomy::AnatomyTooth> pickTooth(Float2 point) const;
    void isolateTooth(const anatomy::AnatomyTooth& tooth);
    void restoreAllTeeth();
    bool hasUserCanal(planning::NerveCanal::Side side) const;
    bool hasAnyCanal(planning::NerveCanal::Side side) const;
    /// "Канал" or "Канал по AI" for an isolated lower tooth, else nothing.
    std::optional<std::string> canalBadge() const;
    /// "Зуб 36" for the hovered tooth while its label shows.
    std::optional<std::string> hoveredToothLabel() const;
    bool pickDensityOrRegistration(Float2 point);

    // Render parameters.
    int storedPresetNumber() const;
    render::VolumeTFPreset storedPreset() const;
    render::VolumeTFPreset effectivePreset() const;
    bool blendInForce() const { return m_state.fadeActive && !m_state.isolatedTooth; }
    render::VolumeTFPreset lensPreset() const;
    render::VolumeSmoothing renderSmoothing() const;
    std::optional<render::VolumeLens> lensParameters() const;
    std::optional<render::VolumeTeeth> teethParameters() const;
    std::vector<planning::NerveCanal> renderedCanals() const;
    Float3 clipNormal() const;
    Float3 clipOrigin() const;
    std::optional<VolumeFraming> contentFraming() const;
    std::optional<VolumeFraming> framing() const;
    VolumeRenderParams renderParams() const;
    void refreshTransferFunction();
    const TransferTable& pictureTable() const { return m_pictureTable; }
    /// The table the opacity march samples: the picture's, but the teeth table for the
    /// x-ray presets (they show no surface).
    TransferTable pickingTable() const;

    VolumeProjection projectToNDC(Float3 pointMM, float aspect) const;
    std::optional<Float2> projectToView(core::Vec3 pointMM, double width, double height) const;

    // Animations (also used by the owner's requests and by tests).
    void animateFraming(std::optional<VolumeFraming> target);
    void settleFramingAnimation();
    void startTurntable();
    void turntableStep(float seconds, Float3 axis);
    CameraAnimationSlot& presetAnimation() { return *m_presetAnim; }
    CameraAnimationSlot& framingAnimation() { return *m_framingAnim; }
    bool turntableRunning() const;
    /// Whether the camera is in a motion of its own (an animation or the turntable).
    bool cameraMoving() const;

    static float smoothingRowLOD(render::VolumeTFPreset preset);
    static render::VolumeSmoothing smoothingRow(render::VolumeTFPreset preset);

signals:
    void changed();

private:
    void notify() { emit changed(); }
    void stopMotions();
    void writePreset(int number);
    TransferTable tableOf(const render::TransferFunctionDefinition& definition) const;
    std::optional<render::VolumeTeeth::Isolated> isolatedFocus(const anatomy::AnatomyTooth& tooth) const;

    Volume3DPresetStore* m_presets;
    Volume3DInputs m_inputs;
    Volume3DViewState m_state;
    std::unique_ptr<render::Volume3DRenderer> m_renderer;
    std::shared_ptr<const render::TransferFunctionTexture> m_tfLutTex;
    std::shared_ptr<const render::TransferFunctionTexture> m_lensLut;
    TransferTable m_pictureTable;
    /// The isolated tooth's share when the assets lack it, made once for the tooth and the
    /// assets it came from.
    struct IsolatedShare {
        std::weak_ptr<const AnatomyTeethAssets> assets;
        std::uint8_t label = 0;
        std::optional<render::IsolatedTooth> tooth;
    };
    mutable IsolatedShare m_isolatedShare;
    CameraAnimationSlot* m_presetAnim;
    CameraAnimationSlot* m_framingAnim;
    ui::FrameTicker* m_turnTicker;
    bool m_rendererActive = true;
    bool m_onScreen = false;
    bool m_writingPreset = false;
};

} // namespace quor::view3d
