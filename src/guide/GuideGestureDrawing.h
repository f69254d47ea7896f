// SPDX-License-Identifier: LicenseRef-Quor
// A small looping drawing of a pointer gesture: a mouse whose wheel turns or which moves.
#pragma once

#include "guide/GuideBindings.h"

#include <QtWidgets/QWidget>

class QTimer;

namespace quor::guide {

/// Loops once every 1.6 s while shown; under reduced motion it stands still at the
/// gesture's middle. Main thread.
class GuideGestureDrawing : public QWidget {
    Q_OBJECT
public:
    explicit GuideGestureDrawing(GuideGesture gesture, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {56, 36}; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    double phase() const;

    GuideGesture m_gesture;
    QTimer* m_timer;
    qint64 m_startMs = 0;
};

} // namespace quor::guide
