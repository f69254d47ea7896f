// SPDX-License-Identifier: LicenseRef-Quor
// A switch drawn as the kit's compact capsule button.
#pragma once

#include "ui/QuorButton.h"

namespace quor::workspace {

/// A compact capsule button that stays lit (the primary look) while on; a click flips it
/// and reports the new state. `setOn` from outside reports nothing. Main thread.
class CapsuleToggle : public ui::QuorButton {
    Q_OBJECT
public:
    explicit CapsuleToggle(const QString& title, QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);

signals:
    void toggled(bool on);

private:
    bool m_on = false;
};

} // namespace quor::workspace
