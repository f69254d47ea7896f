// SPDX-License-Identifier: LicenseRef-Quor
// What lies over the cephalogram: ruler and markup, the calibration view or the
// geometry warning, and the caption.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include "cephview/OrtoCephOverlay.h"

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QPainter;

namespace quor::ui {
class QuorPanelButton;
class QuorStatusNote;
class QuorStatusRow;
class QuorTextField;
} // namespace quor::ui

namespace quor::cephview {

class CephView;

/// Which of the three overlays the picture gets.
enum class CephOverlayState { ruler, calibration, unavailable };
CephOverlayState cephOverlayState(const CephView& view);

/// The millimetre ruler along the left and bottom edges of a `width` × `height` area
/// at `pointsPerMM`: 1-point strokes in `colour`, ticks every 10 mm (long every 50 mm)
/// and the millimetres of each long tick above 0. Nothing unless the scale is positive.
void drawCephMillimetreRuler(QPainter& painter, const QColor& colour, double width, double height,
                             double pointsPerMM);

/// The calibration marks (points 1–4, the solid first and dashed second segment, the
/// segment numbers) of `points` in fractions of a `size` area.
void drawCephCalibrationMarks(QPainter& painter, const std::vector<QPointF>& points, QSizeF size);

/// The tracing as the canvas draws it into an area of `size` (the displayed image):
/// the length segments (their labels unless the length tool shows its own), the
/// construction lines with the constructed gonion, and every visible landmark with
/// its short label, the active one larger and white, an untouched AI point hollow.
void drawCephCanvas(QPainter& painter, QSizeF size, const CephView& view);

/// The overlay over the picture's rectangle at zoom 1 (its own size): the ruler and
/// the markup layers while the picture has a usable scale, the calibration view of an
/// imported picture without one (or during a recalibration), else the warning that
/// the geometry cannot be measured; the caption over all of them.
class CephViewOverlay : public OrtoCephTracingLayer {
    Q_OBJECT
public:
    explicit CephViewOverlay(CephView& view, QWidget* parent = nullptr);

    void refresh();
    QWidget* calibrationPanel() const { return m_panel; }
    /// The active landmark's code, title and hint pinned to the top of the visible image.
    QWidget* activeLandmarkNote() const { return m_activeNote; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void environmentChanged() override;

private:
    void buildCalibrationPanel();
    void buildNotes();
    void refreshNotes();
    void place();

    CephView& m_view;
    std::optional<QPointF> m_press;
    QWidget* m_panel = nullptr;
    QLabel* m_recalibrationNote = nullptr;
    ui::QuorTextField* m_firstLength = nullptr;
    ui::QuorTextField* m_secondLength = nullptr;
    ui::QuorPanelButton* m_save = nullptr;
    ui::QuorPanelButton* m_cancel = nullptr;
    ui::QuorStatusNote* m_error = nullptr;
    ui::QuorStatusRow* m_warning = nullptr;
    QLabel* m_caption = nullptr;
    // The notes pinned to the top of the visible image; at most one shows.
    QWidget* m_activeNote = nullptr;
    QLabel* m_activeCode = nullptr;
    QLabel* m_activeTitle = nullptr;
    QLabel* m_activeHint = nullptr;
    ui::QuorStatusNote* m_activeUnavailable = nullptr;
    QWidget* m_pickNote = nullptr;
    QWidget* m_lengthNote = nullptr;
    QWidget* m_toothNote = nullptr;
    QLabel* m_toothText = nullptr;
    ui::QuorStatusRow* m_geometryNote = nullptr;
};

} // namespace quor::cephview
