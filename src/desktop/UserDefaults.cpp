// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/UserDefaults.h"

#include "desktop/SettingsFileWriter.h"
#include "desktop/UserDefaultsNotifier.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quor::desktop {

namespace {

// Keeps settings in an INI file through QSettings, or in a map in memory when the file is refused.
// A read asks the values handed to the background writer first, then the store, then the
// registered defaults. A direct change to a key with a background value waits for the writer
// before it touches the store, and changes are announced through the notifier once this object
// answers with them.
const platform::Logger& log()
{
    static const platform::Logger logger("settings");
    return logger;
}

/// The settings of `path`, or nothing (with a line in the log) when the file there
/// must not be touched.
std::unique_ptr<QSettings> openSettings(const QString& path)
{
    // The check runs before a QSettings exists for the path, so a refused file is not opened by
    // one. The null returned here is what later switches each method to `m_volatile`.
    if (const auto reason = UserDefaults::unusableReason(path)) {
        log().error("settings file " + platform::privateValue(path.toStdString()) + " not used (" + *reason +
                    "); this run keeps its settings in memory, starting from the defaults");
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    // Built on the first call, so the file is checked and the path worked out then, and once only.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

std::unique_ptr<UserDefaults> UserDefaults::openStandard()
{
    return std::make_unique<UserDefaults>(standardFilePath());
}

QString UserDefaults::standardFilePath()
{
    // Where QSettings keeps the user-scope INI file of this organisation and application.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QString::fromUtf8(platform::kAppIdentifier) + QStringLiteral("/quor.ini");
}

UserDefaults::UserDefaults(const QString& iniFilePath) : m_settings(openSettings(iniFilePath)) {}

// Defined here, where SettingsFileWriter is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
UserDefaults::~UserDefaults() = default;

std::optional<std::string> UserDefaults::unusableReason(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    // lstat looks at a link itself, so ENOENT here means that nothing is at the path and a file
    // may be made. ENOENT from the open further down is another case: the name exists but leads
    // nowhere.
    if (::lstat(name.constData(), &link) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
    // O_NONBLOCK: a named pipe must not wait for a writer; the type test refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? std::string("a link to nothing") : std::string(std::strerror(errno));
    struct stat info {};
    // Asks the open descriptor, not the path again, so type and size belong to the very file that
    // was opened.
    const bool known = ::fstat(fd, &info) == 0;
    // Saved before the close, which may overwrite errno.
    const int statErrno = errno;
    ::close(fd);
    if (!known)
        return std::string(std::strerror(statErrno));
    if (!S_ISREG(info.st_mode))
        return std::string("not a regular file");
    // The limit itself is allowed: 2097152 bytes pass, 2097153 do not.
    if (info.st_size > maxFileBytes)
        return "larger than " + std::to_string(maxFileBytes) + " bytes";
    return std::nullopt;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    // A key registered again takes the newer default; keys from earlier calls that are not in this
    // map stay.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString& key) const
{
    // Must come before the store: `m_settings` may not have this value yet and would answer with
    // an older one.
    if (const auto behind = m_writtenBehind.constFind(key); behind != m_writtenBehind.cend())
        return *behind;
    if (hasStoredValue(key))
        return m_settings ? m_settings->value(key) : m_volatile.value(key);
    return m_registered.value(key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    // Values read from an INI file come back as text; toBool takes "false", "0" and empty text as
    // false and other text as true.
    return value(key).toBool();
}

QString UserDefaults::stringValue(const QString& key) const
{
    return value(key).toString();
}

QStringList UserDefaults::stringListValue(const QString& key) const
{
    // QSettings can give a list of one back as a plain string, which toStringList turns into a
    // list of one again.
    return value(key).toStringList();
}

double UserDefaults::doubleValue(const QString& key) const
{
    return value(key).toDouble();
}

int UserDefaults::intValue(const QString& key) const
{
    // Text that is not an integer gives 0, and so does a key with neither a stored nor a
    // registered value.
    return value(key).toInt();
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    if (m_writtenBehind.contains(key))
        return true;
    return m_settings ? m_settings->contains(key) : m_volatile.contains(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    settleBackgroundWrite(key);
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_volatile.insert(key, value);
    // Sent after the store has changed, so a receiver called directly reads the new value.
    emit UserDefaultsNotifier::instance().changed(key);
}

void UserDefaults::remove(const QString& key)
{
    settleBackgroundWrite(key);
    if (m_settings)
        m_settings->remove(key);
    else
        m_volatile.remove(key);
    // From here on `value` answers with the registered default, if there is one.
    emit UserDefaultsNotifier::instance().changed(key);
}

void UserDefaults::sync()
{
    if (m_settings)
        m_settings->sync();
}

void UserDefaults::setValueInBackground(const QString& key, const QVariant& value)
{
    // With no file there is no disk to wait for. `setValue` sends the signal itself, hence the
    // return.
    if (!m_settings) {
        setValue(key, value);
        return;
    }
    if (!m_writer)
        m_writer = std::make_unique<SettingsFileWriter>(m_settings->fileName());
    // Recorded before the signal goes out, so a receiver that reads the key at once gets this
    // value and not the file's.
    m_writtenBehind.insert(key, value);
    m_writer->write(key, value);
    emit UserDefaultsNotifier::instance().changed(key);
}

void UserDefaults::waitForBackgroundWrites()
{
    // No writer means that no value was ever handed over, so there is nothing to wait for.
    if (m_writer)
        m_writer->waitUntilWritten();
}

void UserDefaults::settleBackgroundWrite(const QString& key)
{
    // A change through the file's own QSettings must not be overtaken by an older value
    // the writer still holds; once written, the file answers for the key again.
    if (!m_writtenBehind.contains(key))
        return;
    // Waits for the writer's whole queue, not for this key alone. The entry goes only afterwards,
    // because until then it is the one sure source of the value.
    waitForBackgroundWrites();
    m_writtenBehind.remove(key);
}

} // namespace quor::desktop
