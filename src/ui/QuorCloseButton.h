// SPDX-License-Identifier: LicenseRef-Quor
// The small round close button of panels, banners and sheets.
#pragma once

#include "ui/QuorControl.h"

namespace quor::ui {

/// An "xmark" on a 24 pt disc (brighter under the pointer) inside a 30 x 30 pt hit
/// square. Its help is its tooltip and accessible name.
class QuorCloseButton : public QuorControl {
    Q_OBJECT
public:
    explicit QuorCloseButton(const QString& help, QWidget* parent = nullptr);
    /// The disc's fill for a hover progress.
    static QColor discColour(bool enabled, double hover);

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override { return isEnabled() ? 1.0 : 0.45; }
};

} // namespace quor::ui
