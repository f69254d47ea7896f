// SPDX-License-Identifier: LicenseRef-Quor
// The superimposition panel: blend, display, manual alignment and the user's confirmation.
#pragma once

#include "comparisonview/SuperimpositionState.h"

#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace quor::comparisonview {

class ComparisonView;

/// "%+.1f" and the unit ("+75.0 мм", "-40.0°").
std::string manualSliderText(double value, bool degrees);
/// The slider range that keeps a value set elsewhere reachable: min(v, -R) ... max(v, R).
std::pair<double, double> manualSliderRange(double value, double reach);

/// The panel of the superimposed layout. It keeps no state: it steers the workspace's
/// `SuperimpositionState` (every slider drag, reset and confirmation one undo step) and
/// follows it on `refresh`. Main thread only.
class SuperimpositionPanel : public QWidget {
    Q_OBJECT
public:
    explicit SuperimpositionPanel(ComparisonView& view, QWidget* parent = nullptr);
    void refresh();

    /// One manual row's value written as a drag would: translations directly, rotations about
    /// the first study's crosshair.
    void setManualValue(int row, double value);
    void beginSliderEdit();
    void endSliderEdit();
    void resetSuperimposition();
    void toggleConfirmation();

private:
    ComparisonView& m_view;
    std::optional<SuperimpositionState::Snapshot> m_sliderSnapshot;
    struct Row;
    std::vector<Row*> m_rows;
    QLabel* m_blendValue = nullptr;
    QWidget* m_blend = nullptr;
    QWidget* m_display = nullptr;
    QLabel* m_displayHint = nullptr;
    QWidget* m_confirmedNote = nullptr;
    QWidget* m_reset = nullptr;
    QWidget* m_confirm = nullptr;
};

} // namespace quor::comparisonview
