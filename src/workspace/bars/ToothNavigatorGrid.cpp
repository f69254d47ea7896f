// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ToothNavigatorGrid.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "workspace/bars/ToolbarLabel.h"
#include "workspace/bars/ToothNumberingRules.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {

namespace {

using ui::Palette;

/// One 30 x 30 pt tooth cell.
class ToothCell : public ui::QuorControl {
public:
    // Builds the grid of tooth cells and reports which number was picked. The constructor takes
    // each cell's look from ToothNumberingRules once, so a new found set or selection needs a new
    // grid. Presses go through pick, which checks the found set, closes the hosting menu and then
    // calls the callback.
    ToothCell(int fdi, ToothCellFace face, QWidget* parent) : ui::QuorControl(parent), m_fdi(fdi), m_face(face)
    {
        setFixedSize(30, 30);
        // A disabled cell takes no clicks; pick checks the found set again for callers that reach
        // it directly.
        setEnabled(face.found);
        setAccessibleName(face.accessibleName);
    }
    const ToothCellFace& face() const { return m_face; }

protected:
    void paintFace(QPainter& painter) override
    {
        // The half-unit inset puts the 1-wide outline, which is centred on its path, between 0 and
        // 30, so the cell's edge does not clip it.
        const auto path = ui::roundedRect(QRectF(0.5, 0.5, 29, 29), 9);
        // Selection wins over found. A number that is neither gets no background or outline, just
        // its digits.
        if (m_face.selected || m_face.found) {
            painter.fillPath(path, m_face.selected ? Palette::withOpacity(Palette::quorAccent(), 0.26) : Palette::white(0.09));
            painter.setPen(QPen(m_face.selected ? Palette::withOpacity(Palette::quorAccent(), 0.55) : Palette::white(0.12), 1));
            painter.drawPath(path);
        }
        painter.setFont(ui::uiFont(11, QFont::Normal, true));
        painter.setPen(Palette::quorText());
        painter.drawText(QRectF(0, 0, 30, 30), Qt::AlignCenter, QString::number(m_fdi));
    }
    double faceOpacity() const override { return m_face.opacity; }

private:
    int m_fdi;
    ToothCellFace m_face;
};

} // namespace

ToothNavigatorGrid::ToothNavigatorGrid(std::optional<QString> title, std::set<int> found, std::optional<int> selected,
                                       bool showsCount, std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent), m_found(std::move(found)), m_onPick(std::move(onPick))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (title)
        column->addWidget(toolbarLabel(*title, 13, Palette::quorText(), this, QFont::DemiBold));
    for (const auto& numbers : toothNavigatorRows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int fdi = numbers[i];
            // Reads m_found, since the found parameter was already moved from in the initialiser
            // list.
            auto* cell = new ToothCell(fdi, ToothNumberingRules::cell(fdi, m_found, selected), this);
            connect(cell, &ui::QuorControl::clicked, this, [this, fdi] { pick(fdi); });
            row->addWidget(cell);
            m_cells[fdi] = cell;
            // The gap between the patient's right and left quadrants.
            if (i == 7)
                row->addSpacing(8);
        }
        column->addLayout(row);
    }
    if (showsCount)
        column->addWidget(toolbarLabel(ToothNumberingRules::countText(m_found), 11, Palette::quorTextQuaternary(), this));
}

ui::QuorControl* ToothNavigatorGrid::cell(int fdi) const
{
    // find leaves the map as it is, where operator[] would add a null entry for an unknown number.
    const auto found = m_cells.find(fdi);
    return found == m_cells.end() ? nullptr : found->second;
}

void ToothNavigatorGrid::pick(int fdi)
{
    // With 11 and 21 found, pick(18) ends here: the menu stays open and nothing is reported.
    if (!m_found.contains(fdi))
        return;
    // Closing the menu may destroy this grid, so both callbacks are copied to locals first and no
    // member is read once dismiss has run.
    const auto onPick = m_onPick;
    if (const auto dismiss = m_dismissMenu)
        dismiss();
    if (onPick)
        onPick(fdi);
}

} // namespace quor::workspace
