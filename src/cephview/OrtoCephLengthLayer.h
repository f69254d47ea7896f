// SPDX-License-Identifier: LicenseRef-Quor
// The length tool of the tracing canvas: measuring with two clicks, dragging ends,
// and the drawing of the segments.
#pragma once

#include "ceph/CephLengthSegments.h"
#include "ceph/OrtoCephAnalysis.h"
#include "cephview/OrtoCephOverlay.h"

#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>
#include <optional>

class QPainter;

namespace quor::cephview {

/// Paints every segment (line with end ticks, dark under yellow) into a context of
/// `size` (the displayed image); with labels, label i centred on its place above
/// segment i. Segments are unit image coordinates in display orientation.
void drawCephLengthSegments(QPainter& painter, const std::vector<ceph::CephLengthSegment>& segments,
                            const std::optional<QStringList>& labels, QSizeF size);

/// The first end of a segment being measured, in unit coordinates.
struct OrtoCephLengthEditor {
    std::optional<core::Vec2> pending;
};

/// Laid over the canvas while the length tool is on. A click sets the first end; a
/// second click elsewhere reports the new segment (`onBeginEdit`, `onAdd`, `onCommit`
/// "Измерить длину"), a second click on the same spot cancels. A drag that starts on an
/// end (while nothing is pending) moves it: `onBeginEdit`, `onMove` with the whole
/// segment on every movement, `onCommit` "Изменить отрезок" at the end. Shows the loupe
/// at the pointer, and the pending end with a dashed line to the pointer. Reports only;
/// the owner changes the list. Main thread.
class OrtoCephLengthLayer : public OrtoCephPointerLayer {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onBeginEdit;
        std::function<void(const ceph::CephLengthSegment&)> onAdd;
        std::function<void(std::size_t index, const ceph::CephLengthSegment&)> onMove;
        std::function<void(const QString& actionName)> onCommit;
    };
    struct Inputs {
        QImage image;
        ceph::CephPoints landmarks;
        ceph::CephLandmarkSet hidden;
        bool pointsVisible = true;
        double diameter = 160;
        std::vector<ceph::CephLengthSegment> segments;
    };

    explicit OrtoCephLengthLayer(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    const OrtoCephLengthEditor& editor() const { return m_editor; }

    void gestureChanged(QPointF start, QPointF location) override;
    void gestureEnded(QPointF start, QPointF location) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs m_inputs;
    Callbacks m_callbacks;
    OrtoCephLengthEditor m_editor;
    std::optional<ceph::CephLengthEnd> m_dragging;
    bool m_gestureStarted = false;
};

} // namespace quor::cephview
