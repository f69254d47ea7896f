// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/UserDefaults.h"

#include "platform/AppPaths.h"

namespace quor::desktop {

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

std::unique_ptr<UserDefaults> UserDefaults::openStandard()
{
    return std::unique_ptr<UserDefaults>(new UserDefaults);
}

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QString::fromUtf8(platform::kAppIdentifier), QStringLiteral("quor")))
{
}

UserDefaults::UserDefaults(const QString& iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString& key) const
{
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    return value(key).toBool();
}

QString UserDefaults::stringValue(const QString& key) const
{
    return value(key).toString();
}

QStringList UserDefaults::stringListValue(const QString& key) const
{
    return value(key).toStringList();
}

double UserDefaults::doubleValue(const QString& key) const
{
    return value(key).toDouble();
}

int UserDefaults::intValue(const QString& key) const
{
    return value(key).toInt();
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    return m_settings->contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
}

void UserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
}

void UserDefaults::sync()
{
    m_settings->sync();
}

} // namespace quor::desktop
