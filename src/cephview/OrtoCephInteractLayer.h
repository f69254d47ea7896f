// SPDX-License-Identifier: LicenseRef-Quor
// The landmark layer of the tracing canvas: click placement, landmark drags, the loupe.
#pragma once

#include "ceph/OrtoCephAnalysis.h"
#include "cephview/OrtoCephOverlay.h"

#include <QtGui/QImage>

#include <functional>
#include <optional>

namespace quor::cephview {

/// The landmarks the user hid one by one.
struct OrtoCephPointVisibility {
    ceph::CephLandmarkSet hidden;
    bool operator==(const OrtoCephPointVisibility&) const = default;
    /// `points` without the hidden landmarks.
    ceph::CephPoints visiblePoints(const ceph::CephPoints& points) const;
};

/// Laid over the canvas (in its overlay) while the screen places landmarks. A press
/// that moves less than 4 points is a click and places the active landmark there
/// (never selects; nothing without an active landmark or with an unavailable one). A
/// drag that starts within 12 points of a visible landmark moves it: `onBeginEdit`
/// once the drag passes 4 points, `onMoveLandmark` on every movement, `onCommit` at
/// the end. The loupe follows the pointer, also while the canvas zooms under a still
/// pointer. The layer changes nothing itself. Points are unit image coordinates in
/// display orientation (the screen mirrors them). Main thread.
class OrtoCephInteractLayer : public OrtoCephPointerLayer {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onBeginEdit;
        std::function<void(ceph::CephLandmark, core::Vec2)> onMoveLandmark;
        std::function<void(ceph::CephLandmark, core::Vec2)> onPlaceLandmark;
        std::function<void()> onCommit;
    };
    struct Inputs {
        QImage image;
        ceph::CephPoints landmarks;
        std::optional<ceph::CephLandmark> activeLandmark;
        ceph::CephLandmarkSet unavailable;
        double diameter = 160;
        bool pointsVisible = true;
        ceph::CephLandmarkSet hidden;
        ceph::CephLandmarkSet untouched;
    };

    /// Hit radius and click threshold, in layer points.
    static constexpr double hitRadius = 12.0;
    static constexpr double clickDistance = 4.0;

    explicit OrtoCephInteractLayer(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    /// The nearest visible landmark strictly within 12 points of `location`; none while
    /// points are hidden.
    static std::optional<ceph::CephLandmark> hitLandmark(const ceph::CephPoints& landmarks,
                                                         const ceph::CephLandmarkSet& hidden, bool pointsVisible,
                                                         QPointF location, QSizeF fit);
    /// A layer location as a unit point, limited to 0…1 (raw coordinates below 1 point).
    static core::Vec2 unitPoint(QPointF location, QSizeF fit);
    void gestureChanged(QPointF start, QPointF location) override;
    void gestureEnded(QPointF start, QPointF location) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Repaints where the loupe was and where it is now (the rest of the layer is clear).
    void pointerChanged() override;

private:
    QRectF loupeRect() const;

    Inputs m_inputs;
    QRectF m_paintedLoupe;
    Callbacks m_callbacks;
    std::optional<ceph::CephLandmark> m_dragLandmark;
    bool m_editing = false;
    bool m_gestureStarted = false;
};

} // namespace quor::cephview
