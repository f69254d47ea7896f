// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's display settings: style, projection area, tone, tilt, reset.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;

namespace quor::ui {
class QuorMenuButton;
class QuorSlider;
class QuorToolButton;
} // namespace quor::ui

namespace quor::cephview {

class CephView;

/// How the panel is arranged.
enum class CephDisplayLayout { rowWithInfo, row, stacked };
/// Stacked when the screen is narrower than 1000 points; otherwise the first row that
/// fits `available` (with the image info and 110-point sliders, then without the info
/// and with 72-point sliders), else stacked.
CephDisplayLayout cephDisplayLayout(double screenWidth, double available, double rowWithInfoWidth, double rowWidth);

/// The slider value label of turn and tilt: whole degrees towards zero and "°".
QString cephTiltLabel(double degrees);
/// The line about the open image: its original name (or "ТРГ") for an imported
/// picture, the volume's voxel counts joined by "×" for a projection, else nothing.
QString cephImageInfo(const CephView& view);
/// The projection-area menu's title.
QString cephSlabTitle(double slabMM);

/// The panel inside its glass bar; the screen tells it its width.
class CephViewDisplayPanel : public QWidget {
    Q_OBJECT
public:
    explicit CephViewDisplayPanel(CephView& view, QWidget* parent = nullptr);

    void refresh();
    /// Arranges the panel for a screen `screenWidth` wide with `available` points for it.
    void arrange(double screenWidth, double available);
    CephDisplayLayout layoutKind() const { return m_layout; }

private:
    void relayout(CephDisplayLayout layout);
    QWidget* group(const QString& title, ui::QuorSlider* slider, QLabel* value);

    CephView& m_view;
    CephDisplayLayout m_layout = CephDisplayLayout::stacked;
    bool m_arranged = false;
    ui::QuorMenuButton* m_style = nullptr;
    ui::QuorMenuButton* m_slab = nullptr;
    ui::QuorSlider* m_brightness = nullptr;
    ui::QuorSlider* m_contrast = nullptr;
    ui::QuorSlider* m_yaw = nullptr;
    ui::QuorSlider* m_roll = nullptr;
    QLabel* m_yawValue = nullptr;
    QLabel* m_rollValue = nullptr;
    QWidget* m_brightnessGroup = nullptr;
    QWidget* m_contrastGroup = nullptr;
    QWidget* m_yawGroup = nullptr;
    QWidget* m_rollGroup = nullptr;
    ui::QuorToolButton* m_reset = nullptr;
    QLabel* m_info = nullptr;
};

} // namespace quor::cephview
