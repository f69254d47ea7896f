// SPDX-License-Identifier: LicenseRef-Quor
// Small widgets the ceph screen's parts share.
#pragma once

#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace quor::cephview {

/// An indeterminate spinner `side` points square in `colour`, turning while shown.
class CephSpinner final : public QWidget {
    Q_OBJECT
public:
    CephSpinner(double side, QColor colour, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    QColor m_colour;
    double m_phase = 0.0;
};

/// A label in the kit's font at `size` and `weight`, in `colour`.
QLabel* cephLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour,
                  QWidget* parent = nullptr, bool monospaced = false);

} // namespace quor::cephview
