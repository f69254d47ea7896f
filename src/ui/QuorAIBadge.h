// SPDX-License-Identifier: LicenseRef-Quor
// The small outlined "AI" mark on values and functions produced by neural networks.
#pragma once

#include <QtWidgets/QWidget>

class QPainter;

namespace quor::ui {

/// "AI" at 11 pt semibold monospaced in `quorTextSecondary`, 5 pt side insets, 16 pt
/// tall, in a capsule outline at 60 %. Accessible as "Результат AI".
class QuorAIBadge : public QWidget {
    Q_OBJECT
public:
    explicit QuorAIBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override { return size(); }
    /// The badge's size.
    static QSizeF badgeSize();
    /// Draws the badge with its top-left corner at `topLeft`.
    static void paint(QPainter& painter, QPointF topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quor::ui
