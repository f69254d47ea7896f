// SPDX-License-Identifier: LicenseRef-Quor
// The review screen's right column for the selected image: the original-view switch,
// the display adjustments, the markup tools with the scale, and teeth and comment.
#pragma once

#include "xraymode/PexamorFrameReview.h"

#include <QtWidgets/QScrollArea>

class QLabel;

namespace quor::ui {
class QuorCheckbox;
class QuorIconButton;
class QuorMenuButton;
class QuorPanelButton;
class QuorSlider;
}

namespace quor::xraymode {

/// A slider's value as stored: rounded to hundredths (halves away from zero) and
/// kept within the row's range.
double sliderStep(double value, double lower, double upper);
/// The caption of a display filter on the menu button ("Фильтр" for none).
QString filterCaption(const std::optional<xray::XRayDisplayFilter>& filter);
/// The scale line of the markup block.
QString scaleLine(const xray::XRayMarkup& markup, const XRayImage& image);

class XRayInspector : public QScrollArea {
    Q_OBJECT
public:
    XRayInspector(PexamorFrameReview& review, QWidget* parent = nullptr);
    /// Follows the selection and the edits without rebuilding the controls in use.
    void refresh();
    const std::optional<core::Uuid>& imageID() const { return m_image; }

private:
    struct SliderRow {
        QLabel* value = nullptr;
        ui::QuorSlider* slider = nullptr;
        double xray::XRayAdjustments::*field = nullptr;
        double lower = 0;
        double upper = 1;
    };
    void build();
    void writeAdjustments(const std::function<void(xray::XRayAdjustments&)>& change, bool save);
    void storeMarkup(xray::XRayMarkup markup);

    PexamorFrameReview& m_review;
    std::optional<core::Uuid> m_image;
    QWidget* m_content = nullptr;
    ui::QuorCheckbox* m_original = nullptr;
    QWidget* m_adjustments = nullptr;
    QWidget* m_markupBlock = nullptr;
    ui::QuorMenuButton* m_filter = nullptr;
    std::vector<SliderRow> m_sliders;
    ui::QuorCheckbox* m_inverted = nullptr;
    ui::QuorPanelButton* m_reset = nullptr;
    std::vector<std::pair<xray::XRayTool, ui::QuorIconButton*>> m_tools;
    QLabel* m_hint = nullptr;
    QLabel* m_scale = nullptr;
    QLabel* m_teeth = nullptr;
    QLabel* m_comment = nullptr;
};

} // namespace quor::xraymode
