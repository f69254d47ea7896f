// SPDX-License-Identifier: LicenseRef-Quor
// One MPR slice pane: the slice (live on the GPU, else a still image), overlays, chrome and input.
#pragma once

#include "workspace/panes/OrthoPaneChrome.h"
#include "workspace/panes/OrthoPaneInputs.h"
#include "workspace/panes/PaneGeometry.h"
#include "workspace/panes/PaneHitTargets.h"

#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quor::render {
class MprLivePaneView;
}

namespace quor::workspace {

class AirwayBoundaryGrips;
class IOSContourOverlay;
class DentalEventCatcherView;
class PanePaintLayer;

/// The pane's own state, kept across new inputs while the pane stays in place.
struct OrthoPaneState {
    std::optional<MeasurementHit> hoveredMeasHit;
    std::optional<core::Uuid> hoveredToothID;
    double scrollAccX = 0.0; ///< wheel motion not yet delivered
    double scrollAccY = 0.0;
    std::optional<int> hoveredHU;
};

/// What a pane's layers and chrome show, in the parts a change of inputs can be narrowed to.
/// Scrolling moves cross lines and their handles and changes a slice label: repainting both
/// layers whole for that repainted everything the window lays over the pane as well.
struct OrthoPaneShown {
    QSize size;
    /// The layers draw more than the crosshair (rulers, implants, canals...): any change of
    /// inputs repaints them whole.
    bool layersBeyondCrosshair = false;
    std::vector<OrthoPaneChrome::CrossLine> crossLines;
    std::vector<QPointF> handles;
    // The heading chip.
    std::string title;
    std::string sliceLabel;
    QColor titleColor;
    bool isFocused = false;
    bool focusControlEnabled = false;
    QRectF chip;
    // The density readout.
    bool huProbeEnabled = false;
    std::optional<int> hoveredHU;
    QRectF huReadout;
    // The direction letters and where the floating controls lie over the pane.
    bool hasOrientation = false;
    std::array<std::string, 4> anatomy;
    std::vector<QRectF> covered;
};

/// An MPR slice pane. With a volume texture and live parameters it draws the slice live
/// (`render::MprLivePaneView`, a GL widget in the program's share group, lowering its
/// resolution while the user moves it); otherwise it shows `renderImage`'s still image
/// (the workspace makes it with the MPR renderer, or on the CPU without a GPU or texture).
/// Overlays, crosshair, handles and chrome are painted over the slice; a transparent
/// input view on top hands pointer input to the callbacks. A hidden pane takes no input
/// and does no GL work. Main thread only.
class OrthoPane final : public QWidget {
    Q_OBJECT
public:
    explicit OrthoPane(QWidget* parent = nullptr);
    ~OrthoPane() override;

    /// Takes new inputs and re-evaluates the pane (the pane's state stays).
    void setInputs(OrthoPaneInputs inputs);
    const OrthoPaneInputs& inputs() const { return m_inputs; }
    const OrthoPaneState& state() const { return m_state; }
    PaneGeometry paneGeometry() const;
    const PaneHitTargets& targets() const { return m_targets; }
    /// Whether the slice is drawn live on the GPU (else the still image).
    bool usesLiveDrawing() const;
    /// Whether `inputs` show the still the pane holds (drawn from the same source at this
    /// size: a crosshair moving within the pane's plane), so that taking them repaints only
    /// what lies over it.
    bool keepsStillWith(const OrthoPaneInputs& inputs) const;
    /// Starts the still `inputs` show off the main thread, as `setInputs` with them would,
    /// when the pane is shown and does not hold it already: a grid starts its panes' new
    /// slices before any pane takes its inputs.
    void startSliceAhead(const OrthoPaneInputs& inputs);
    /// The still image for the present inputs and size, rendered on first use after a
    /// change (a pane that is never painted never renders).
    const std::optional<QImage>& stillImage() const;
    DentalEventCatcherView* catcherView() const { return m_catcher; }
    render::MprLivePaneView* liveView() const { return m_live; }
    /// The airway boundary grips (hidden without an airway, a drag handler or for export).
    AirwayBoundaryGrips* airwayGrips() const { return m_grips; }
    /// The scan contours' overlay; present only while the inputs hold contour models.
    IOSContourOverlay* contourOverlay() const { return m_contours; }

    /// Renders the whole pane (slice and everything over it) into an image of its size.
    QImage grabPane();

    /// Pixels per point of the still images (the screen's backing factor).
    static double stillScale();
    /// Paints a pane of `size` showing `inputs` for export (no input, no hover, no toolbar
    /// over it) with the still image `still` into `painter`, at its origin and clipped to the
    /// pane, pixel for pixel as the pane widget draws itself, without making one. Inputs
    /// with scan contours are not drawn this way (their lines are cut in the background).
    static void paintStill(QPainter& painter, const OrthoPaneInputs& inputs, QSize size,
                           const std::optional<QImage>& still);

    /// The hit targets of a pane of `size` with floating controls over `covered` (pane points).
    static PaneHitTargets targetsOf(const OrthoPaneInputs& inputs, QSize size, std::vector<QRectF> covered);
    /// What a live pane of `size` shows over its slice for these inputs; `covered` is where
    /// floating controls lie over it (pane points).
    static OrthoPaneShown shownOf(const OrthoPaneInputs& inputs, const PaneHitTargets& targets,
                                  const OrthoPaneState& state, bool hasContours, QSize size,
                                  const std::vector<QRectF>& covered);
    /// Where the layers' pixels can differ between `before` and `after` (pane points): the
    /// lines and handles that moved, else the whole pane. Empty when they show the same.
    static QRegion layersChange(const OrthoPaneShown& before, const OrthoPaneShown& after);
    /// The same for the chrome: the heading chip or the density readout that changed, else
    /// the whole pane.
    static QRegion chromeChange(const OrthoPaneShown& before, const OrthoPaneShown& after);

    // The adapters between the input view and the pane's callbacks.
    void scrollAdapter(double dx, double dy, bool option, bool precise);
    void magnifyAdapter(double factor, QPointF anchorPanePoint);
    void hoverAdapter(std::optional<QPointF> point);

signals:
    /// A slice image reached the screen: the still image was painted, or the live
    /// view finished a frame.
    void slicePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void evaluate();
    /// The layers or the chrome were repainted whole outside `evaluate` (hover): the next
    /// evaluation repaints them whole too rather than compare with what they showed before.
    void forgetShown() { m_shown.reset(); }
    void updateLive();
    void wireCatcher();
    void updateGrips();
    void updateContours();
    void paintLayers(QPainter& painter);
    void paintChrome(QPainter& painter);
    std::vector<QRectF> excludedRects() const;
    static PaneGeometry geometryOf(const OrthoPaneInputs& inputs, QSize size);
    /// The still as `painter` puts it down: its opaque 32-bit copy where it is painted
    /// pixel for pixel, else the still itself (the same pixels either way).
    std::optional<QImage> shownStill(const QPainter& painter) const;
    static void paintSlice(QPainter& painter, QSize size, const std::optional<QImage>& still);
    static void paintLayersOf(QPainter& painter, const OrthoPaneInputs& inputs, const PaneHitTargets& targets,
                              const OrthoPaneState& state, const IOSContourOverlay* contours, QSize size);
    /// Whether `paintLayersOf` draws anything besides the cross lines and their handles.
    static bool layersDrawBeyondCrosshair(const OrthoPaneInputs& inputs, const PaneHitTargets& targets,
                                          bool hasContours, QSize size);
    static void paintChromeOf(QPainter& painter, const OrthoPaneInputs& inputs, const OrthoPaneState& state,
                              QSize size, const std::vector<QRectF>& covered);

    OrthoPaneInputs m_inputs;
    OrthoPaneState m_state;
    PaneHitTargets m_targets;
    mutable std::optional<QImage> m_still;
    /// The inputs or size changed since `m_still` was rendered.
    mutable bool m_stillStale = false;
    /// What `m_still` was drawn from, at which pane size and pixels per point.
    struct StillOrigin {
        PaneSliceSource source;
        QSize size;
        double scale = 1.0;
        bool operator==(const StillOrigin&) const = default;
    };
    /// None: the still is not known to match any later inputs.
    mutable std::optional<StillOrigin> m_stillOrigin;
    /// The still started ahead and not yet taken (none: none, or not known what from).
    mutable std::optional<StillOrigin> m_startedAhead;
    /// `m_still` as opaque 32-bit pixels, and the cache key of the still it was made from.
    mutable QImage m_stillCopy;
    mutable qint64 m_stillCopyKey = 0;
    std::optional<QSizeF> m_reportedSize;
    render::MprLivePaneView* m_live = nullptr;
    PanePaintLayer* m_layers = nullptr;
    DentalEventCatcherView* m_catcher = nullptr;
    AirwayBoundaryGrips* m_grips = nullptr;
    IOSContourOverlay* m_contours = nullptr;
    PanePaintLayer* m_chrome = nullptr;
    QWidget* m_focusButton = nullptr;
    /// What the layers and the chrome were last asked to show (none: repaint them whole).
    std::optional<OrthoPaneShown> m_shown;
    /// `m_shown` was shown over a live slice (else over a still image).
    bool m_shownLive = false;
};

} // namespace quor::workspace
