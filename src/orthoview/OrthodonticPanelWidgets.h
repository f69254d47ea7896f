// SPDX-License-Identifier: LicenseRef-Quor
// The small self-drawn pieces of the orthodontic analysis panel: cards, tooth chips, landmark rows.
#pragma once

#include "orthoview/OrthodonticPanelRules.h"
#include "ui/QuorControl.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;

namespace quor::orthoview {

QColor tintColour(PanelTint tint);
/// A label in the interface font drawn in `colour`; wrapping ones take the full width.
QLabel* panelLabel(const QString& text, double size, const QColor& colour, QWidget* parent,
                   QFont::Weight weight = QFont::Normal, bool monospaced = false, bool wrap = false);

/// A rounded card (radius 9) holding a vertical stack, 8 points apart and padded 10. With an
/// outline it is the panel card; without one the instruction box.
class PanelCard : public QWidget {
    Q_OBJECT
public:
    PanelCard(bool outlined, int spacing, QWidget* parent = nullptr);
    QVBoxLayout* stack() const { return m_stack; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_outlined;
    QVBoxLayout* m_stack;
};

/// A tooth chip: the number over the status symbol, highlighted while the tooth is active.
class ToothChipButton : public ui::QuorControl {
    Q_OBJECT
public:
    ToothChipButton(OrthodonticPanelRules::ToothChip chip, QWidget* parent = nullptr);
    const OrthodonticPanelRules::ToothChip& chip() const { return m_chip; }
    QSize sizeHint() const override { return {36, 36}; }
    QSize minimumSizeHint() const override { return {10, 36}; }

protected:
    void paintFace(QPainter& painter) override;

private:
    OrthodonticPanelRules::ToothChip m_chip;
};

/// One arch landmark row: set mark, label and, while active, the request for the point.
class LandmarkRowButton : public ui::QuorControl {
    Q_OBJECT
public:
    LandmarkRowButton(OrthodonticPanelRules::ArchLandmarkRow row, QWidget* parent = nullptr);
    const OrthodonticPanelRules::ArchLandmarkRow& row() const { return m_row; }
    QSize sizeHint() const override { return {200, 30}; }

protected:
    void paintFace(QPainter& painter) override;

private:
    OrthodonticPanelRules::ArchLandmarkRow m_row;
};

/// The background of a chip or row: accent while active, idle fill otherwise.
void paintSelectableBackground(QPainter& painter, const QRectF& rect, bool active);

} // namespace quor::orthoview
