// SPDX-License-Identifier: LicenseRef-Quor
// The onboarding tour: a dimmed window with a cut-out around one control at a time
// and a glass bubble that names and explains it.
#pragma once

#include "ui/Motion.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

namespace quor::ui {

class QuorButton;
class QuorGlass;

/// The controls a tour step can point at.
enum class CoachTarget { pan, distance, angle, nerve, nerveProbe, implant, render, fourthPane, report };

/// One step: the control, the symbol of the bubble's tile (the implant step draws the
/// implant glyph instead), the heading and the explanation.
struct CoachStep {
    CoachTarget target;
    QString icon;
    QString title;
    QString text;
};

/// Tags `control` as the tour's `target`; the overlay finds tagged controls in its
/// window. Tagging changes neither layout nor look.
void coachAnchor(QWidget* control, CoachTarget target);

/// The frames of the tagged, visible controls under `root`, in `root`'s coordinates;
/// when two controls carry one target, the one found later wins.
QHash<CoachTarget, QRectF> collectCoachAnchors(const QWidget* root);

/// The cut-out and the bubble's top-left corner of a step.
struct CoachGeometry {
    std::optional<QRectF> cutout; ///< none: the whole area is dimmed
    double bubbleCentreX = 0; ///< where the bubble aims, before it is kept inside
    QPointF bubbleTopLeft;
};

/// Where things go on an overlay `width` x `height`: a usable anchor (wider and taller
/// than 1 pt, not more than 200 pt off either side, inside vertically) gets a cut-out
/// (top at least 2, at least 28 tall, grown by 5) with the bubble 24 pt under it;
/// otherwise the bubble travels along the top from 12 % to 74 % of the width.
CoachGeometry coachGeometry(std::optional<QRectF> anchor, double width, double height, int index, int stepCount,
                            double bubbleWidth);

/// The tour overlay. Covers its parent; the caller owns whether it runs. A click on
/// the dimmed area (the cut-out included) or "Далее" advances; on the last step
/// ("Готово") and on "Пропустить" it emits `finished`. Steps must not be empty.
class CoachmarkOverlay : public QWidget {
    Q_OBJECT
public:
    CoachmarkOverlay(QList<CoachStep> steps, double bubbleWidth, QWidget* parent);

    int index() const { return m_index; }
    void setIndex(int index);
    /// The step shown: the last one for an index past the end.
    const CoachStep& currentStep() const;
    /// Anchors in this overlay's coordinates; without a call, the tagged controls of
    /// the parent are collected each time the step changes or the overlay resizes.
    void setAnchors(QHash<CoachTarget, QRectF> anchors);
    CoachGeometry geometryNow() const;
    void advance();
    QString counterText() const;
    QString primaryTitle() const;

signals:
    void indexChanged(int index);
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh(bool animated);
    QHash<CoachTarget, QRectF> anchors() const;

    QList<CoachStep> m_steps;
    double m_bubbleWidth;
    int m_index = 0;
    std::optional<QHash<CoachTarget, QRectF>> m_fixedAnchors;
    QuorGlass* m_bubble;
    QWidget* m_tile;
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_counter;
    QuorButton* m_next;
    Tween m_bubbleX;
    Tween m_bubbleY;
};

} // namespace quor::ui
