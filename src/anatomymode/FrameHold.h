// SPDX-License-Identifier: LicenseRef-Quor
// What stands over the anatomy volume layer while it owes its frame: the last frame and
// the work under way.
#pragma once

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace quor::anatomymode {

/// Covers the volume layer from the moment it gives its frame up (its mode left) or before
/// its first frame, until it presents a new one. On a software renderer that frame is drawn
/// on the processors the segmentation and the teeth are busy on, and takes seconds; the
/// layer itself shows black meanwhile. The hold shows the still of the layer's last frame
/// (black when there is none), dimmed, under a centred spinner and the line of the work
/// under way. It is not opaque and takes no pointer input, so the layer below still paints
/// (which is what starts its frame) and still takes the drags. Main thread only.
class FrameHold : public QWidget {
    Q_OBJECT
public:
    static constexpr char drawingText[] = "Подготовка 3D-вида…";
    static constexpr char teethText[] = "AI находит зубы на снимке…";

    /// `still` may be null (nothing was shown yet).
    FrameHold(QImage still, QWidget* parent = nullptr);

    const QImage& still() const { return m_still; }
    /// The line shown: the teeth line while the teeth are found, else the drawing line.
    QString text() const;
    void setTeethRunning(bool running);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage m_still;
    bool m_teethRunning = false;
    QTimer m_spin;
    double m_phase = 0.0;
};

} // namespace quor::anatomymode
