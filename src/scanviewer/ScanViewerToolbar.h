// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer's toolbar: the CT display switch, the controls of what the centre shows
// and the common tail, rebuilt whenever what it shows changes.
#pragma once

#include <QtWidgets/QWidget>

class QScrollArea;

namespace quor::ui {
class QuorGlassBar;
}

namespace quor::scanviewer {

class ScanViewerView;

class ScanViewerToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ScanViewerToolbar(ScanViewerView& window, QWidget* parent = nullptr);
    /// Rebuilds the bar when anything it shows changed; returns whether it did.
    bool sync();
    /// Fits the bar into `available` points of width (scrolling sideways when it does not fit).
    void fitWidth(int available);
    /// The width of the whole bar, unscrolled.
    int barWidth() const;
    /// The tooltips of the controls shown now, left to right (separators left out).
    QStringList controlHelps() const;

private:
    QString stateKey() const;
    void rebuild();
    QWidget* separator();

    ScanViewerView& m_window;
    QScrollArea* m_scroll;
    ui::QuorGlassBar* m_bar = nullptr;
    QString m_key;
};

} // namespace quor::scanviewer
