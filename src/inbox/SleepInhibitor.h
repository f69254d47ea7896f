// SPDX-License-Identifier: LicenseRef-Quor
// Keeps the machine from idle sleep while a shipment is sending.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace quor::inbox {

/// Holds a systemd-logind inhibitor lock ("sleep:idle", mode "block") with a reason
/// while `setHeld(true)`; the lock is a file descriptor that logind watches, so it
/// ends with the program too. Asked for asynchronously: the window never waits for
/// the system bus. Without logind nothing happens. Main thread.
class SleepInhibitor : public QObject {
public:
    explicit SleepInhibitor(QString reason, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    void setHeld(bool held);
    bool isHeld() const { return m_held; }

private:
    void release();

    QString m_reason;
    bool m_held = false;
    int m_fd = -1;
    unsigned m_request = 0; ///< numbers the asks, so a late answer to an old one is let go
};

} // namespace quor::inbox
