// SPDX-License-Identifier: LicenseRef-Quor
// Notices changes of the settings switches that gate viewer modes.
#pragma once

#include "shell/ViewerModes.h"

#include <QtCore/QObject>

class QTimer;

namespace quor::shell {

/// Re-reads the four mode switches from the user defaults four times a second and
/// emits `changed` only when one of them changed, so a switch turned in the
/// Settings window reaches the main window at once without a notice of its own.
class ModeSwitchWatcher : public QObject {
    Q_OBJECT
public:
    explicit ModeSwitchWatcher(const desktop::UserDefaults& defaults, QObject* parent = nullptr);
    const ModeSwitches& current() const { return m_current; }
    /// Reads now; emits `changed` when something changed.
    void poll();

signals:
    void changed(const quor::shell::ModeSwitches& switches);

private:
    const desktop::UserDefaults& m_defaults;
    ModeSwitches m_current;
    QTimer* m_timer = nullptr;
};

} // namespace quor::shell
