// SPDX-License-Identifier: LicenseRef-Quor
// The automatic alignment section of the superimposition panel.
#pragma once

#include <QWidget>

#include <utility>

class QLabel;

namespace quor::ui {
class QuorButton;
class QuorSlider;
class QuorStatusNote;
} // namespace quor::ui

namespace quor::comparisonview {

class ComparisonView;
class PanelDot;
class SuperimpositionPanel;

/// The region slider's range, keeping a size set elsewhere reachable: min(v, 20) ... max(v, 140) mm.
std::pair<double, double> autoRegionRange(double sizeMM);

/// The cube around the first study's crosshair, the start button (or the progress row with
/// "Отмена" while a search runs), the last failure and the similarity of the last result.
/// It keeps no state: it steers the workspace's `SuperimpositionState` and follows it on
/// `refresh`. Main thread only.
class AutoRegistrationSection : public QWidget {
    Q_OBJECT
public:
    AutoRegistrationSection(ComparisonView& view, SuperimpositionPanel& panel, QWidget* parent = nullptr);
    void refresh();

    /// The start button: searches from the current transform around the first study's
    /// crosshair; nothing while either side lacks its volume.
    void start();
    void cancel();

    ui::QuorSlider* regionSlider() const { return m_region; }
    QWidget* progressRow() const { return m_progress; }
    ui::QuorButton* startButton() const { return m_start; }
    ui::QuorStatusNote* failureNote() const { return m_failure; }
    QLabel* similarityLabel() const { return m_similarity; }
    QLabel* initialSimilarityLabel() const { return m_initial; }
    PanelDot* similarityDot() const { return m_dot; }
    QWidget* scoreColumn() const { return m_scores; }

private:
    ComparisonView& m_view;
    QLabel* m_regionValue = nullptr;
    ui::QuorSlider* m_region = nullptr;
    bool m_updating = false;
    QWidget* m_progress = nullptr;
    ui::QuorButton* m_start = nullptr;
    ui::QuorStatusNote* m_failure = nullptr;
    QWidget* m_scores = nullptr;
    PanelDot* m_dot = nullptr;
    QLabel* m_similarity = nullptr;
    QLabel* m_initial = nullptr;
};

} // namespace quor::comparisonview
