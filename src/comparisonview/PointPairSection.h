// SPDX-License-Identifier: LicenseRef-Quor
// The point-pair section of the superimposition panel.
#pragma once

#include "core/Uuid.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quor::ui {
class QuorButton;
class QuorPanelButton;
class QuorStatusNote;
} // namespace quor::ui

namespace quor::comparisonview {

class ComparisonView;
class PanelDot;

/// Landmark pairs: switching placement on and off with its prompts, the number of pairs, the
/// pairs with their distances under the current transform, the last fit or failure, and
/// solving, removing one pair and clearing, each one undo step. It keeps no state: it steers
/// the workspace's `SuperimpositionState` and follows it on `refresh`. Main thread only.
class PointPairSection : public QWidget {
    Q_OBJECT
public:
    explicit PointPairSection(ComparisonView& view, QWidget* parent = nullptr);
    void refresh();

    /// The placement button: flips placing and nothing else (a pending point stays).
    void togglePlacing();
    /// "Отменить точку": drops the pending first point, no undo step.
    void cancelPendingPoint();
    /// "Совместить по точкам": fits the transform to the pairs; on success one undo step,
    /// placing ends and the superimposition is written; on failure a note and no fit.
    void solve();
    /// A row's remove button; a fit present before is solved again from three pairs on.
    void removePair(const core::Uuid& id);
    /// "Очистить": all pairs, the pending point, the fit and the failure go as one undo step.
    void clearPairs();

    ui::QuorPanelButton* placementButton() const { return m_placement; }
    QLabel* prompt() const { return m_prompt; }
    PanelDot* promptSquare() const { return m_square; }
    QWidget* placingBlock() const { return m_placing; }
    ui::QuorButton* cancelPointButton() const { return m_cancelPoint; }
    QLabel* countLabel() const { return m_count; }
    ui::QuorButton* clearButton() const { return m_clear; }
    QWidget* pairList() const { return m_list; }
    QLabel* pairListHeader() const { return m_listHeader; }
    /// The distance cell texts of the rows shown ("—" or "1.25 мм").
    std::vector<QString> distanceTexts() const;
    ui::QuorStatusNote* failureNote() const { return m_failure; }
    ui::QuorStatusNote* fitNote() const { return m_fitNote; }
    QWidget* fitColumn() const { return m_fit; }
    ui::QuorButton* solveButton() const { return m_solve; }

private:
    void rebuildRows();

    ComparisonView& m_view;
    ui::QuorPanelButton* m_placement = nullptr;
    QWidget* m_placing = nullptr;
    PanelDot* m_square = nullptr;
    QLabel* m_prompt = nullptr;
    ui::QuorButton* m_cancelPoint = nullptr;
    QLabel* m_count = nullptr;
    ui::QuorButton* m_clear = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_listHeader = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<QLabel*> m_distanceLabels;
    std::string m_rowsKey;
    ui::QuorStatusNote* m_failure = nullptr;
    QWidget* m_fit = nullptr;
    ui::QuorStatusNote* m_fitNote = nullptr;
    ui::QuorButton* m_solve = nullptr;
};

} // namespace quor::comparisonview
