// SPDX-License-Identifier: LicenseRef-Quor
// The control column of the 3-D pane: effects bar, clip bar and toolbar row on glass.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

namespace quor::view3d {

class Volume3DModel;

/// Builds the bars from the model and writes the user's choices back to it. The column is
/// rebuilt when the set of shown controls changes and otherwise only restyled, so drags of
/// its sliders are not interrupted. Main thread only.
class Volume3DControls : public QWidget {
    Q_OBJECT
public:
    explicit Volume3DControls(Volume3DModel& model, QWidget* parent = nullptr);

    /// Follows the model; the owner calls it on every model change.
    void refresh();
    /// Height the column takes for its current content in a pane this wide.
    int columnHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeToolbarRow();
    QWidget* makeClipBar();
    QWidget* makeEffectsBar();
    QWidget* centred(QWidget* bar);
    void rebuild();
    void layoutRows();
    /// The toolbar row cannot keep its leading space in a pane this wide and stands a row up.
    bool toolbarLiftedIn(int width) const;
    /// The room a lifted toolbar leaves under it for the pane's corner.
    int cornerLane() const;
    std::vector<int> signature() const;

    Volume3DModel& m_model;
    std::vector<QWidget*> m_rows;
    std::vector<int> m_signature;
    std::vector<std::function<void()>> m_restyle;
};

} // namespace quor::view3d
