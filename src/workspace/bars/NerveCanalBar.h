// SPDX-License-Identifier: LicenseRef-Quor
// The option bar of the nerve canal tool.
#pragma once

#include <QtWidgets/QWidget>

class QLabel;

namespace quor::ui {
class QuorIconButton;
class QuorPanelButton;
class QuorSegmented;
class QuorSlider;
} // namespace quor::ui

namespace quor::workspace {

class ToolbarHost;
struct ToolbarState;

/// Side picker, take back the last point, delete the side's canal, AI tracing, the
/// point count and the tube diameter and threshold sliders. A slider drag sets the
/// workspace's dragging flag before the first value and clears it at the end, so a
/// drag updates the canals as it goes and the markup is saved once, on release.
/// Updated in place from the host's state, so a drag survives state changes.
class NerveCanalBar : public QWidget {
    Q_OBJECT
public:
    explicit NerveCanalBar(ToolbarHost& host, QWidget* parent = nullptr);
    void refresh(const ToolbarState& state);

    ui::QuorSlider* diameterSlider() const { return m_diameter; }
    ui::QuorSlider* thresholdSlider() const { return m_threshold; }
    ui::QuorSegmented* sidePicker() const { return m_side; }

private:
    QWidget* sliderGroup(const QString& label, ui::QuorSlider* slider, QLabel* readout, const QString& tooltip);
    void setDragging(bool dragging);

    ToolbarHost& m_host;
    ui::QuorSegmented* m_side;
    ui::QuorIconButton* m_undoPoint;
    ui::QuorIconButton* m_delete;
    ui::QuorPanelButton* m_trace;
    QLabel* m_count;
    ui::QuorSlider* m_diameter;
    ui::QuorSlider* m_threshold;
    QLabel* m_diameterReadout;
    QLabel* m_thresholdReadout;
    bool m_dragging = false;
};

} // namespace quor::workspace
