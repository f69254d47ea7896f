// SPDX-License-Identifier: LicenseRef-Quor
// The window-wide highlight while files are dragged over the window.
#pragma once

#include <QtWidgets/QWidget>

class QVariantAnimation;

namespace quor::shell {

/// An accent wash (opacity 0.1) and a dashed accent frame inset 8 points (radius
/// 14, 2 points wide, dashes of 10) that fade in and out over 0.15 s. Never takes
/// clicks.
class DropHighlight : public QWidget {
    Q_OBJECT
public:
    explicit DropHighlight(QWidget* parent = nullptr);
    void setTargeted(bool targeted);
    double level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_fade = nullptr;
    double m_level = 0;
};

} // namespace quor::shell
