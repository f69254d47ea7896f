// SPDX-License-Identifier: LicenseRef-Quor
// A transparent child widget that paints through a closure and lets the pointer through.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QPainter;
class QRectF;

namespace quor::workspace {

/// Fills the corners outside a rectangle rounded by `radius` with black (antialiased),
/// so the black of the grid shows through a pane's rounded corners.
void paintRoundedCorners(QPainter& painter, const QRectF& rect, double radius);

/// Paints `paint` over whatever lies beneath (a GL pane included); takes no input.
class PanePaintLayer final : public QWidget {
    Q_OBJECT
public:
    explicit PanePaintLayer(std::function<void(QPainter&)> paint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&)> m_paint;
};

} // namespace quor::workspace
