// SPDX-License-Identifier: LicenseRef-Quor
// User defaults: persistent settings with a registration domain of defaults.
#pragma once

#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <string>

namespace quor::desktop {

class SettingsFileWriter;

/// Settings under the keys the rest of the program names ("showPanoMode",
/// "quor.inbox.senderName", ...), stored through QSettings. Registered defaults
/// live for the process only and answer when a key was never written.
///
/// The settings file is used only when it is a regular file (or a link to one) of at
/// most `maxFileBytes`, or does not exist yet. Anything else at its path (a named
/// pipe that would block the start, a link to a device that a write would go
/// through, a huge file, a file that cannot be read) is left alone: the run keeps
/// its settings in memory, starting from the defaults, and the log says why.
/// Main-thread object; QSettings itself is re-entrant.
class UserDefaults {
public:
    /// Far above any settings this program writes.
    static constexpr long long maxFileBytes = 2LL << 20;

    /// The application's defaults (~/.config/Marbelquist2/quor.ini).
    static UserDefaults& standard();
    /// Another object on the same settings as `standard()`, for another thread
    /// (QSettings objects are re-entrant; each thread uses its own).
    static std::unique_ptr<UserDefaults> openStandard();
    /// The path of the application's settings file.
    static QString standardFilePath();

    /// Defaults kept in the given INI file; for tests.
    explicit UserDefaults(const QString& iniFilePath);
    /// Waits for the values still being written in the background.
    ~UserDefaults();

    /// Why the settings file at `path` must not be read or written; nothing when it
    /// may (a regular file within the size limit, or no file yet). Never blocks.
    static std::optional<std::string> unusableReason(const QString& path);

    /// True when the settings file was refused and changes last only for this run.
    bool isVolatile() const { return !m_settings; }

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
    /// Stores `value` under `key` as `setValue` does (this object answers with it at
    /// once) but leaves the file to a writer thread, so the caller never waits for the
    /// disk; such values reach the file in order, and `sync` does not wait for them.
    /// Change such a key through this object only: its `setValue` and `remove` first
    /// wait for the writes.
    void setValueInBackground(const QString& key, const QVariant& value);
    /// Returns once every value handed to `setValueInBackground` is in the file.
    void waitForBackgroundWrites();

private:
    void settleBackgroundWrite(const QString& key);

    /// No QSettings (null) when the file is refused: values then live in m_volatile.
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_volatile;
    QVariantMap m_registered;
    /// The values handed to the writer; they answer before the file has them.
    QVariantMap m_writtenBehind;
    /// Made on the first background write; ends before `m_settings`.
    std::unique_ptr<SettingsFileWriter> m_writer;
};

} // namespace quor::desktop
