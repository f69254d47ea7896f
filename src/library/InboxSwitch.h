// SPDX-License-Identifier: LicenseRef-Quor
// The feature flag of receiving and sending CT studies between workstations.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace quor::desktop {
class UserDefaults;
}

namespace quor::library {

/// Whether the cloud inbox is switched on, kept as a Bool under "inboxEnabled".
/// Turning it on takes the access password: the entry, trimmed of white space
/// and line breaks, is salted with a fixed prefix and its SHA-256 digest is
/// compared in constant time with the digest stored under
/// "quor.inbox.passwordDigest" (lower-case hex), so the password itself is kept
/// nowhere. Without a stored digest no password is accepted. The typed text is
/// never stored or logged. This is a convenience gate, not access control: the
/// inbox's server decides who may use it. Main thread.
class InboxSwitch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* enabledKey = "inboxEnabled";
    static constexpr const char* passwordDigestKey = "quor.inbox.passwordDigest";

    /// The switch over the standard user defaults.
    static InboxSwitch& shared();
    explicit InboxSwitch(desktop::UserDefaults& defaults, QObject* parent = nullptr);

    bool isOn() const { return m_isOn; }
    /// Whether `entry` is the access password; if so the switch is turned on
    /// and stored. A wrong entry changes nothing.
    bool enableWithPassword(const QString& entry);
    /// Turns the switch off (no password needed) and stores false.
    void turnOff();
    /// Whether an administrator has stored a password digest; without one no
    /// entry can turn the switch on.
    bool hasPasswordDigest() const;

    /// The lower-case hex digest stored for a password (for whoever sets the
    /// digest key).
    static QString passwordDigest(const QString& password);

signals:
    void isOnChanged(bool on);

private:
    void setOn(bool on);
    QByteArray storedDigest() const;

    desktop::UserDefaults& m_defaults;
    bool m_isOn = false;
};

} // namespace quor::library
