// SPDX-License-Identifier: LicenseRef-Quor
// The landmark-pair markers drawn over one comparison pane.
#pragma once

#include "comparisonview/ComparisonTypes.h"
#include "core/Vec3.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace quor::comparisonview {

class SuperimpositionState;

/// The slice a pane shows: its centre (base volume mm), right, down and normal unit axes, and
/// the millimetres shown across its width and height.
struct PaneSlice {
    core::Vec3 center;
    core::Vec3 u{1, 0, 0};
    core::Vec3 v{0, 1, 0};
    core::Vec3 n{0, 0, 1};
    double widthMM = 0.0;
    double heightMM = 0.0;
};

/// One marker to draw: a white base point, an overlay point carried into the base (overlay
/// colour) or the dashed white point that waits for its partner.
struct SuperimpositionMarker {
    enum class Kind { base, overlay, pending };
    Kind kind = Kind::base;
    double x = 0.0;       ///< points from the pane's left edge
    double y = 0.0;       ///< points from the pane's top edge
    double opacity = 1.0; ///< 1 on the slice, 0 at the fade distance
    int label = 1;        ///< the pair's number
    bool operator==(const SuperimpositionMarker&) const = default;
};

/// The markers of a pane of `widthPt` x `heightPt` points, in drawing order (per pair its base
/// marker, then its overlay marker; the pending marker last): those within `fadeMM` of the slice,
/// by the display in force. Overlay markers need the inverse of the base-to-overlay matrix; without
/// one (a singular orientation) they are left out. Nothing for a pane without millimetres.
std::vector<SuperimpositionMarker> superimpositionMarkers(const SuperimpositionState& state,
                                                          const volume::Volume& base,
                                                          const volume::Volume& overlay, const PaneSlice& slice,
                                                          double fadeMM, double widthPt, double heightPt);

/// A transparent layer over a comparison pane that draws the markers; clicks pass through to
/// the pane. Repaints when the superimposition's pairs, pending point, transform or display change.
class SuperimpositionPointOverlay : public QWidget {
    Q_OBJECT
public:
    explicit SuperimpositionPointOverlay(QWidget* parent = nullptr);

    void setSuperimposition(SuperimpositionState* state);
    void setVolumes(VolumePtr base, VolumePtr overlay);
    void setSlice(const PaneSlice& slice);
    void setFadeMM(double fadeMM);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<SuperimpositionState> m_state;
    VolumePtr m_base;
    VolumePtr m_overlay;
    PaneSlice m_slice;
    double m_fadeMM = 8.0;
};

} // namespace quor::comparisonview
