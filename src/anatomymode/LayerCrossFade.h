// SPDX-License-Identifier: LicenseRef-Quor
// The cross-fade between the two full-window layers of the anatomy workspace.
#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QOpenGLWidget;

namespace quor::ui {
class Tween;
}

namespace quor::anatomymode {

/// A still of the layer that goes, laid over the layer that comes and faded out along an
/// ease-in-out curve; it takes no pointer input and deletes itself when it has faded.
/// The layers are GL widgets whose frames take long on a software renderer, so the still
/// is read back from the frames they last presented instead of drawing them again.
/// Main thread only.
class LayerCrossFade : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSeconds = 0.18;

    /// Lays the still of `outgoing` (as it stands on screen) over `parent`, its whole area,
    /// and starts the fade. Nullptr when `outgoing` is not on screen.
    static LayerCrossFade* start(QWidget* outgoing, QWidget* parent);

    /// `layer` and its visible children as they were last drawn, at device pixels; GL
    /// children give the frame they last presented (black before their first frame).
    static QImage still(QWidget* layer);
    /// The frame `widget` last presented, at device pixels; null before its first frame.
    static QImage presentedFrame(QOpenGLWidget& widget);

    /// 1 at the start, 0 when faded.
    double opacity() const;
    const QImage& image() const { return m_still; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LayerCrossFade(QImage still, QWidget* parent);

    QImage m_still;
    ui::Tween* m_fade = nullptr;
};

} // namespace quor::anatomymode
