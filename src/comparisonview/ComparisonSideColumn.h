// SPDX-License-Identifier: LicenseRef-Quor
// One half of the side-by-side comparison: the side's grid or its empty slot, the library
// button, the side's picker and its request overlay.
#pragma once

#include "comparisonview/ComparisonTypes.h"

#include <QWidget>

#include <string>

namespace quor::comparisonview {

class ComparisonLibraryPicker;
class ComparisonMPRGrid;
class ComparisonView;

/// The column of one side. It starts the side's load whenever the side's series id names a
/// library series the side has not asked for yet; everything else it shows is read from the
/// screen and the workspace on each `refresh`. Main thread only.
class ComparisonSideColumn : public QWidget {
    Q_OBJECT
public:
    ComparisonSideColumn(ComparisonView& view, ComparisonSide side, QWidget* parent = nullptr);

    ComparisonSide side() const { return m_side; }
    void refresh();
    ComparisonMPRGrid* grid() const { return m_grid; }
    ComparisonLibraryPicker* picker() const { return m_picker; }
    /// The empty slot (none while the grid shows).
    QWidget* emptySlot() const { return m_empty; }
    QWidget* libraryButton() const { return m_libraryButton; }
    /// The loading label or failure card over the column (none while idle).
    QWidget* requestOverlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    ComparisonView& m_view;
    ComparisonSide m_side;
    std::string m_contentKey;
    std::string m_overlayKey;
    QWidget* m_content = nullptr;
    ComparisonMPRGrid* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_libraryButton = nullptr;
    ComparisonLibraryPicker* m_picker = nullptr;
    QWidget* m_overlay = nullptr;
};

} // namespace quor::comparisonview
