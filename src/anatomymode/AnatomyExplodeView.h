// SPDX-License-Identifier: LicenseRef-Quor
// The explode view: the volume with the jaws pulled apart and the teeth lifted out, with
// its mask job, camera gestures, standard views, automatic turn and explode controls.
#pragma once

#include "anatomymode/AnatomyPlan.h"
#include "anatomymode/ExplodeViewModel.h"
#include "anatomymode/JobGate.h"
#include "library/LibraryStore.h"
#include "view3d/VolumeContent.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace quor::desktop {
class UserDefaults;
}
namespace quor::render {
class AnatomyExplodeRenderer;
class TransferFunctionTexture;
}
namespace quor::ui {
class FrameTicker;
class QuorGlass;
class QuorMenuButton;
class QuorSlider;
class QuorToolButton;
}
namespace quor::view3d {
class VolumeOrientationLabels;
}

namespace quor::anatomymode {

class ExplodeEventCatcher;
class ExplodeGpuView;

/// The explode layer of the anatomy workspace. Made the first time the user chooses it and
/// kept alive afterwards: hidden with its renderer inactive while the volume layer or another
/// mode shows, so camera, degree, automatic-turn choice and mask survive. The tooth mask is
/// built off the main thread from the series' shared segmentation when the view comes on
/// screen (a job cancelled when it leaves); until then the explode controls are disabled.
/// Main thread only.
class AnatomyExplodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr char shadingKey[] = "anatomy.explode.shading";
    static constexpr char workingText[] = "AI разделяет челюсти и зубы…";
    static constexpr char failedText[] =
        "AI не нашёл на снимке обе челюсти — разлёт недоступен, показан весь объём";

    struct Inputs {
        library::LibraryStore::TexturePtr volume;
        library::LibraryStore::VolumePtr rawVolume;
        std::string seriesID;
        library::LibraryStore* store = nullptr;
        std::optional<view3d::VolumeContent> content;
        AnatomyPlan plan;
    };

    /// `defaults` holds "anatomy.explode.shading" (the program's defaults when null).
    AnatomyExplodeView(Inputs inputs, Float3x3 initialRotation, desktop::UserDefaults* defaults = nullptr,
                       QWidget* parent = nullptr);
    ~AnatomyExplodeView() override;

    /// The inputs that may change while the view lives.
    void setInputs(library::LibraryStore::TexturePtr volume, std::optional<view3d::VolumeContent> content,
                   AnatomyPlan plan);
    void setRendererActive(bool active);

    ExplodeViewModel& model() { return m_model; }
    const ExplodeViewModel& model() const { return m_model; }
    bool shading() const { return m_shading; }
    const std::shared_ptr<const render::TransferFunctionTexture>& transferFunction() const { return m_tfLut; }
    render::AnatomyExplodeRenderer& renderer() { return *m_renderer; }
    ExplodeGpuView& gpuView() { return *m_gpu; }
    ExplodeEventCatcher& catcher() { return *m_catcher; }
    bool orbitRunning() const;

    // The toolbar's actions (public for the tests and the screens).
    void toggleExplode();
    void setExplodeFromSlider(double value);
    void applyViewPreset(view3d::AnatomicalView view);
    void toggleShading();
    void toggleAutoOrbit();
    void resetView();

    ui::QuorToolButton* explodeButton() const { return m_explodeButton; }
    QWidget* degreeGroup() const { return m_degreeGroup; }
    QLabel* percentLabel() const { return m_percent; }
    QWidget* badge() const { return m_badge; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    void refresh();
    void refreshBadge();
    void layoutChildren();
    void startMaskJob();
    void ensureTransferFunction();
    void refreshImplantJaws();
    void startAutoOrbit();
    void wireCatcher();

    Inputs m_inputs;
    desktop::UserDefaults* m_defaults;
    ExplodeViewModel m_model;
    std::unique_ptr<render::AnatomyExplodeRenderer> m_renderer;
    std::shared_ptr<const render::TransferFunctionTexture> m_tfLut;
    bool m_shading = true;
    bool m_rendererActive = false;
    bool m_onScreen = false;
    JobGate m_maskGate;

    ExplodeGpuView* m_gpu = nullptr;
    ExplodeEventCatcher* m_catcher = nullptr;
    view3d::VolumeOrientationLabels* m_labels = nullptr;
    QWidget* m_badge = nullptr;
    ui::QuorGlass* m_toolbar = nullptr;
    ui::QuorToolButton* m_explodeButton = nullptr;
    QWidget* m_degreeGroup = nullptr;
    ui::QuorSlider* m_slider = nullptr;
    QLabel* m_percent = nullptr;
    ui::QuorMenuButton* m_viewMenu = nullptr;
    ui::QuorToolButton* m_lightButton = nullptr;
    ui::QuorToolButton* m_orbitButton = nullptr;
    ui::QuorToolButton* m_resetButton = nullptr;
    ui::FrameTicker* m_orbitTicker = nullptr;
};

} // namespace quor::anatomymode
