// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy workspace of one series: the 3-D volume layer with the AI teeth, air spaces,
// airway and implant plan, the explode layer, the switch between them, and the background
// jobs that fill them.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "anatomy/AnatomyTeethMap.h"
#include "anatomymode/AnatomyPlan.h"
#include "anatomymode/JobGate.h"
#include "anatomymode/LayerCrossFade.h"
#include "library/LibraryStore.h"
#include "render/Float3.h"
#include "teeth/SeriesFindings.h"
#include "view3d/Volume3DModel.h"
#include "view3d/VolumeContent.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace quor::desktop {
class UserDefaults;
}
namespace quor::render {
class ByteVolumeTexture;
class VolumeTexture;
}
namespace quor::ui {
class QuorSegmented;
}
namespace quor::view3d {
class Volume3DView;
}

namespace quor::anatomymode {

class AnatomyExplodeView;
class FrameHold;

/// The two layers of the workspace; the raw values are the switch's labels.
enum class AnatomyDisplayMode { volume, explode };

namespace AnatomyDisplayModes {
/// "Объём", "Разрыв".
QString rawValue(AnatomyDisplayMode mode);
std::optional<AnatomyDisplayMode> fromRawValue(const QString& value);
} // namespace AnatomyDisplayModes

/// The workspace. Its host hands it the volume, the texture (which may come later through
/// `setVolumeTexture`), the series key and the store, and tells it whether its mode is the
/// active one. Both layers stay alive once made; the hidden one is told it is inactive so
/// its renderer pauses. Every background result comes back through a `JobGate` ticket and
/// is dropped when stale or when the workspace is gone. Main thread only.
class AnatomyView : public QWidget {
    Q_OBJECT
public:
    using VolumePtr = library::LibraryStore::VolumePtr;
    using TexturePtr = library::LibraryStore::TexturePtr;

    static constexpr char showExplodeModeKey[] = "showExplodeMode";
    /// Shown when the findings file of the series cannot be read.
    static constexpr char unreadableNumberingText[] =
        "Не удалось прочитать сохранённую нумерацию зубов. Исходный файл не изменён.";

    /// The teeth job's result: the map as the segmentation numbered it, the model canals
    /// and the map's label texture (uploaded by the job, none without a GPU context).
    struct TeethModel {
        anatomy::AnatomyTeethMap map;
        std::map<planning::NerveCanal::Side, std::vector<core::Vec3>> canals;
        std::shared_ptr<const render::ByteVolumeTexture> labels;
        std::map<std::uint8_t, render::IsolatedTooth> isolated; ///< each tooth's share, by label
    };

    /// `defaults` holds "showExplodeMode" (the program's defaults when null).
    AnatomyView(VolumePtr volume, TexturePtr volumeTex, std::string seriesID, library::LibraryStore& store,
                desktop::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    ~AnatomyView() override;

    void setVolumeTexture(TexturePtr texture);
    /// The hosting mode became the active one (true) or was left; a return runs the
    /// re-activation (plan reload, saved numbering).
    void setRendererActive(bool active);
    /// The trailing edge of the floating patient pill, in points.
    void setPillTrailing(double trailing);

    // State.
    AnatomyDisplayMode displayMode() const { return m_displayMode; }
    /// The switch's binding (a user's choice).
    void setDisplayMode(AnatomyDisplayMode mode);
    bool explodeOpened() const { return m_explodeOpened; }
    bool showExplodeMode() const { return m_showExplodeMode; }
    /// Re-reads "showExplodeMode" (the workspace also polls it four times a second).
    void pollSettings();
    const AnatomyPlan& plan() const { return m_plan; }
    int planSerial() const { return m_planSerial; }
    const std::shared_ptr<const view3d::AnatomyTeethAssets>& teethAssets() const { return m_teethAssets; }
    bool teethLoading() const { return m_teethLoading; }
    const std::optional<anatomy::AnatomyTeethMap>& teethModelMap() const { return m_teethModelMap; }
    const std::optional<view3d::VolumeContent>& content() const { return m_content; }
    const std::shared_ptr<const render::ByteVolumeTexture>& airMask() const { return m_airMask; }
    const std::shared_ptr<const render::ByteVolumeTexture>& airwayGlow() const { return m_airwayGlow; }
    bool airwayRunning() const { return m_airwayRunning; }
    bool airwayDone() const { return m_airwayDone; }
    const std::optional<std::string>& airwayNote() const { return m_airwayNote; }
    bool modelLoading() const { return m_modelLoading; }
    volume::SliceRenderer::Window volumeWindow() const { return m_volumeWindow; }

    // Operations (public for the tests).
    void loadPlan();
    void applySavedNumbering();
    void requestAirway();
    /// HU at a point in mm from the volume's first voxel corner.
    double sampleHU(render::Float3 pointMM) const;
    /// The inputs the volume layer gets.
    view3d::Volume3DInputs volumeLayerInputs();

    /// The switch's leading inset: pill + 12 when that is at least 260, else 260.
    static double switchLeadingInset(double pillTrailing);
    /// The airway note of an outcome (the legend of a measured airway).
    static std::string airwayNoteText(const anatomy::AirwayAnalysis::Outcome& outcome);

    view3d::Volume3DView* volumeLayer() const { return m_volumeLayer; }
    AnatomyExplodeView* explodeLayer() const { return m_explodeLayer; }
    ui::QuorSegmented* switcher() const { return m_switcher; }
    QWidget* preparingView() const { return m_preparing; }
    /// The still of the layer that went, while it fades out; null otherwise.
    LayerCrossFade* crossFade() const { return m_crossFade; }
    /// What stands over the volume layer while it owes its frame (see `FrameHold`); null
    /// while the layer shows its own.
    FrameHold* frameHold() const { return m_frameHold; }

signals:
    /// A teeth run's result was applied (stale runs emit nothing).
    void teethApplied();
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void appear();
    void disappear();
    void refresh();
    void layoutChildren();
    void ensureLayers();
    void refreshLayers();
    void refreshSwitcher();
    void setShowExplodeMode(bool on);
    /// Changes the layer shown, fading the one that goes over the one that comes.
    void changeDisplayMode(AnatomyDisplayMode mode);
    void reactivate();
    /// Lays `still` over the volume layer until the layer presents a frame drawn after now
    /// that shows its current look.
    void holdFrame(QImage still);
    /// Whether the volume layer has drawn since the hold began and its frame is of its
    /// current look (or of a motion under way).
    bool volumeLayerShowsItsLook();
    /// Ends the hold once the volume layer shows its look while on display (polled).
    void checkFrameHold();

    // Jobs.
    void startTeeth();
    void applyTeeth(std::optional<TeethModel> model);
    void startContent();
    void startAirMask();
    void evaluatePlan(std::vector<planning::DentalImplant> implants, std::vector<planning::NerveCanal> canals,
                      JobGate::Ticket ticket);
    teeth::SeriesFindings readSavedNumbering() const;

    VolumePtr m_volume;
    TexturePtr m_volumeTex;
    std::string m_seriesID;
    library::LibraryStore& m_store;
    desktop::UserDefaults* m_defaults;

    double m_pillTrailing = 0.0;
    bool m_showExplodeMode = false;
    AnatomyDisplayMode m_displayMode = AnatomyDisplayMode::volume;
    bool m_explodeOpened = false;
    volume::SliceRenderer::Window m_volumeWindow{400.0, 1500.0};
    std::optional<core::Uuid> m_dummySelectedImplant;
    std::shared_ptr<const render::ByteVolumeTexture> m_airMask;
    std::shared_ptr<const render::ByteVolumeTexture> m_airwayGlow;
    bool m_airwayRunning = false;
    std::optional<std::string> m_airwayNote;
    bool m_airwayDone = false;
    std::optional<view3d::VolumeContent> m_content;
    AnatomyPlan m_plan;
    int m_planSerial = 0;
    std::shared_ptr<const view3d::AnatomyTeethAssets> m_teethAssets;
    bool m_teethLoading = true;
    std::optional<anatomy::AnatomyTeethMap> m_teethModelMap;
    bool m_modelLoading = true;

    bool m_rendererActive = true;
    bool m_onScreen = false;

    JobGate m_teethGate;
    JobGate m_contentGate;
    JobGate m_airGate;
    JobGate m_airwayGate;
    JobGate m_planGate;

    QWidget* m_preparing = nullptr;
    view3d::Volume3DView* m_volumeLayer = nullptr;
    AnatomyExplodeView* m_explodeLayer = nullptr;
    ui::QuorSegmented* m_switcher = nullptr;
    QPointer<LayerCrossFade> m_crossFade;
    FrameHold* m_frameHold = nullptr;
    int m_holdFramesDrawn = 0; ///< the volume layer's frame count when the hold began
    QElapsedTimer m_holdStarted;
    QTimer* m_holdPoll = nullptr;
    QTimer* m_settingsPoll = nullptr;
};

} // namespace quor::anatomymode
