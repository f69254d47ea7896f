// SPDX-License-Identifier: LicenseRef-Quor
// The sheet that reviews one miniscrew's trajectory in three oblique sections.
#pragma once

#include "planning/DentalPlaneGeometry.h"
#include "planning/OrthodonticMiniscrew.h"
#include "volume/SliceRenderer.h"
#include "workspace/screen/MiniscrewReviewState.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <memory>

class QLabel;

namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}
namespace quor::ui {
class QuorButton;
class QuorIconButton;
class QuorSlider;
} // namespace quor::ui

namespace quor::workspace {

class CapsuleToggle;
class MiniscrewReviewPane;

/// "Траектория минивинта": the screw under review in one section across it (at a depth
/// below the entry set by the slider, the wheel or a click along the axis) and two
/// along it, side by side. The entry circle moves the screw, the tip diamond tilts it;
/// a two-point ruler and a zoom of all three sections help judge it. "Готово" (Return)
/// hands the edited screw to `apply` and closes; "Отмена" (Escape) closes without it.
/// A window-modal dialog over the workspace; everything here is lost when it closes.
/// Main thread.
class MiniscrewReview : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        planning::OrthodonticMiniscrew screw;
        std::shared_ptr<const volume::Volume> volume;
        std::shared_ptr<const render::VolumeTexture> texture;
        volume::SliceRenderer::Window window{400, 1500};
        /// The workspace's axis switch.
        bool showsAxis = false;
        planning::MiniscrewReviewOrientation alignedOrientation;
        std::function<void(const planning::OrthodonticMiniscrew&)> apply;
    };

    explicit MiniscrewReview(Inputs inputs, QWidget* parent = nullptr);

    const MiniscrewReviewState& state() const { return m_state; }
    MiniscrewReviewPane* pane(planning::DentalPlane plane) const;
    ui::QuorButton* doneButton() const { return m_done; }
    ui::QuorButton* cancelButton() const { return m_cancel; }
    CapsuleToggle* rulerToggle() const { return m_ruler; }
    ui::QuorIconButton* zoomInButton() const { return m_zoomIn; }
    ui::QuorIconButton* zoomOutButton() const { return m_zoomOut; }
    ui::QuorSlider* depthSlider() const { return m_depthSlider; }
    QLabel* orientationWarning() const { return m_orientationWarning; }
    QLabel* outsideWarning() const { return m_outsideWarning; }
    /// The axis switch changed in the workspace.
    void setShowsAxis(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void finish();

    Inputs m_in;
    MiniscrewReviewState m_state;
    std::array<MiniscrewReviewPane*, 3> m_panes{};
    ui::QuorButton* m_cancel;
    ui::QuorButton* m_done;
    CapsuleToggle* m_ruler;
    QLabel* m_rulerHint;
    ui::QuorIconButton* m_zoomOut;
    ui::QuorIconButton* m_zoomIn;
    ui::QuorSlider* m_depthSlider;
    QLabel* m_depthValue;
    QLabel* m_handlesCaption;
    QLabel* m_axisCaption;
    QLabel* m_orientationWarning;
    QWidget* m_outsideRow;
    QLabel* m_outsideWarning;
};

} // namespace quor::workspace
