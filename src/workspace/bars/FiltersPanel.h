// SPDX-License-Identifier: LicenseRef-Quor
// The filters panel of the toolbar's filters popover.
#pragma once

#include <QtWidgets/QWidget>

#include <vector>

class QLabel;

namespace quor::ui {
class QuorControl;
class QuorSegmented;
class QuorSlider;
} // namespace quor::ui

namespace quor::workspace {

class ToolbarHost;
struct ToolbarState;

/// The card with the live window readout, the four window/level chips, the slab
/// thickness slider, the projection picker and the image filter with its strength.
/// Every movement is written to the workspace at once; a chip press applies its window
/// and closes the popover. Updated in place from the host's state.
class FiltersPanel : public QWidget {
    Q_OBJECT
public:
    explicit FiltersPanel(ToolbarHost& host, QWidget* parent = nullptr);
    void refresh(const ToolbarState& state);

    QLabel* header() const { return m_readout; }
    QLabel* slabReadout() const { return m_slabReadout; }
    QLabel* strengthReadout() const { return m_strengthReadout; }
    ui::QuorSegmented* projectionPicker() const { return m_projection; }
    QWidget* strengthRow() const { return m_strengthRow; }
    ui::QuorSlider* slabSlider() const { return m_slab; }
    const std::vector<ui::QuorControl*>& chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolbarHost& m_host;
    QLabel* m_readout;
    std::vector<ui::QuorControl*> m_chips;
    ui::QuorSlider* m_slab;
    QLabel* m_slabReadout;
    ui::QuorSegmented* m_projection;
    ui::QuorSegmented* m_filter;
    QWidget* m_strengthRow;
    ui::QuorSlider* m_strength;
    QLabel* m_strengthReadout;
};

} // namespace quor::workspace
