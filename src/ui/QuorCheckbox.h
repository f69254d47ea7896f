// SPDX-License-Identifier: LicenseRef-Quor
// The kit's checkbox: a full-width row with a square check glyph and a caption.
#pragma once

#include "ui/QuorControl.h"

namespace quor::ui {

/// A full-width toggle row at least 30 pt tall: the check glyph ("checkmark.square.fill"
/// in the accent when on, "square" in `quorTextTertiary` when off) and the caller's
/// caption widget; a press anywhere on the row, the empty space included, toggles it.
/// The value is the caller's: `toggled` on each press, `setOn` from outside.
class QuorCheckbox : public QuorControl {
    Q_OBJECT
public:
    QuorCheckbox(bool on, QWidget* label, QWidget* parent = nullptr);
    /// With a plain text caption at 13 pt in `quorText`.
    QuorCheckbox(bool on, const QString& caption, QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);

signals:
    void toggled(bool on);

protected:
    void paintFace(QPainter& painter) override;

private:
    bool m_on;
};

} // namespace quor::ui
