// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D volume pane: the ray-marched volume with its overlays, input layer, controls,
// orientation letters and the isolated-tooth chip.
#pragma once

#include "view3d/Volume3DModel.h"

#include <QtWidgets/QWidget>

namespace quor::view3d {

class Volume3DControls;
class Volume3DEventCatcher;
class Volume3DFrames;
class Volume3DOverlay;
class VolumeLensHint;
class VolumeOrientationLabels;

/// The reusable 3-D pane. Its owner passes a `Volume3DInputs` (the volume texture, the
/// window, plan objects, orientation, camera requests, the reset signal, ...) through
/// `setInputs` whenever they change, and tells it whether its mode is the active one; the
/// pane keeps its camera, clip, preset, effects, lens and teeth state to itself and
/// reports window drags, implant selection and picks through the inputs' callbacks.
/// Main thread only.
class Volume3DView : public QWidget {
    Q_OBJECT
public:
    /// `presets` defaults to the program's stored presets.
    explicit Volume3DView(Volume3DPresetStore* presets = nullptr, QWidget* parent = nullptr);
    ~Volume3DView() override;

    void setInputs(Volume3DInputs inputs);
    /// Convenience for owners that only change the volume.
    void setVolume(std::shared_ptr<const render::VolumeTexture> volume);
    /// A fresh id resets the view state (camera, clip, preset, effects, teeth).
    void setResetSignal(core::Uuid id);
    void setCameraViewRequest(std::optional<VolumeCameraViewRequest> request);
    /// The hosting mode became the visible one (true) or was left (false).
    void setRendererActive(bool active);

    Volume3DModel& model() { return *m_model; }
    /// What shows the renderer's frames: a GL pane, or on a software GL a plain widget
    /// painting the frames read back (see `desktop::volumePaneDrawsImages`).
    Volume3DFrames& frames() { return *m_frames; }
    Volume3DEventCatcher& catcher() { return *m_catcher; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void modelChanged();
    void layoutChildren();
    void wireCatcher();
    void updateChip();

    Volume3DModel* m_model;
    Volume3DFrames* m_frames; ///< a child widget, deleted with it
    Volume3DOverlay* m_overlay;
    VolumeLensHint* m_lensHint;
    VolumeOrientationLabels* m_labels;
    Volume3DEventCatcher* m_catcher;
    Volume3DControls* m_controls;
    QWidget* m_chip = nullptr;
    std::optional<anatomy::AnatomyTooth> m_chipTooth;
    std::optional<std::string> m_chipBadge;
    bool m_inModelChange = false;
};

} // namespace quor::view3d
