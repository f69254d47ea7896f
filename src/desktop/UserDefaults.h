// SPDX-License-Identifier: LicenseRef-Quor
// User defaults: persistent settings with a registration domain of defaults.
#pragma once

#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>

namespace quor::desktop {

/// Settings under the keys the rest of the program names ("showPanoMode",
/// "quor.inbox.senderName", ...), stored through QSettings. Registered defaults
/// live for the process only and answer when a key was never written.
/// Main-thread object; QSettings itself is re-entrant.
class UserDefaults {
public:
    /// The application's defaults (~/.config/Marbelquist2/quor.ini).
    static UserDefaults& standard();
    /// Another object on the same settings as `standard()`, for another thread
    /// (QSettings objects are re-entrant; each thread uses its own).
    static std::unique_ptr<UserDefaults> openStandard();

    /// Defaults kept in the given INI file; for tests.
    explicit UserDefaults(const QString& iniFilePath);

    void registerDefaults(const QVariantMap& defaults);

    /// The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    QStringList stringListValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    int intValue(const QString& key) const;

    /// True when the key was written (registered defaults do not count).
    bool hasStoredValue(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    /// Writes pending changes to disk.
    void sync();

private:
    UserDefaults();
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

} // namespace quor::desktop
