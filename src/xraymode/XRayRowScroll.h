// SPDX-License-Identifier: LicenseRef-Quor
// A row of controls that shows at its natural width while the space allows and
// scrolls sideways, with its scroll bar, when the window is narrower.
#pragma once

#include <QtWidgets/QScrollArea>

namespace quor::xraymode {

/// Holds `row` (taking ownership) at its natural size, at the leading edge. While the
/// row is wider than the area, a horizontal scroll bar appears under it and the area
/// grows by the bar's height, so the row is never clipped nor squeezed. It never asks
/// for more than no width at all, so the row beside it keeps its place.
class XRayRowScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit XRayRowScroll(QWidget* row, QWidget* parent = nullptr);
    /// True while the row is wider than the area (the scroll bar shows).
    bool scrolls() const { return m_scrolls; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitRow();

    QWidget* m_row;
    bool m_scrolls = false;
};

} // namespace quor::xraymode
