// SPDX-License-Identifier: LicenseRef-Quor
#include "library/InboxSwitch.h"

#include "desktop/UserDefaults.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

namespace quor::library {
namespace {

// These bytes are part of the stored digest format: changing them makes every digest stored so far
// stop matching. The closing NUL is not hashed, because QByteArray takes the literal as a C
// string.
constexpr char saltPrefix[] = "quor.inbox.v1:";

/// Equal lengths and bytes, in time that depends only on the lengths.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

InboxSwitch& InboxSwitch::shared()
{
    // Created on first use and never deleted, so the reference stays valid while other static
    // objects are being destroyed at exit.
    static InboxSwitch* instance = new InboxSwitch(desktop::UserDefaults::standard());
    return *instance;
}

InboxSwitch::InboxSwitch(desktop::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_isOn(defaults.boolValue(QString::fromLatin1(enabledKey)))
{
}

QString InboxSwitch::passwordDigest(const QString& password)
{
    QByteArray salted(saltPrefix);
    salted += password.trimmed().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex());
}

QByteArray InboxSwitch::storedDigest() const
{
    // Trimmed and lower-cased to line up with the lower-case hex of `passwordDigest`, so a stored
    // digest with capitals or a trailing newline still matches.
    return m_defaults.stringValue(QString::fromLatin1(passwordDigestKey)).trimmed().toLower().toLatin1();
}

bool InboxSwitch::hasPasswordDigest() const
{
    return !storedDigest().isEmpty();
}

bool InboxSwitch::enableWithPassword(const QString& entry)
{
    const QByteArray stored = storedDigest();
    if (stored.isEmpty())
        return false;
    if (!sameBytes(passwordDigest(entry).toLatin1(), stored))
        return false;
    setOn(true);
    return true;
}

void InboxSwitch::turnOff()
{
    setOn(false);
}

void InboxSwitch::setOn(bool on)
{
    // The value is written even when the state does not change; only the signal is limited to real
    // changes. `m_isOn` is set before the signal, so a slot that calls `isOn()` sees the new
    // state.
    m_defaults.setValue(QString::fromLatin1(enabledKey), on);
    if (m_isOn == on)
        return;
    m_isOn = on;
    emit isOnChanged(on);
}

} // namespace quor::library
