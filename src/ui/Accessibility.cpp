// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Accessibility.h"

#include "ui/Palette.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <functional>

namespace quor::ui {

namespace {

/// Asks `gsettings get schema key` without waiting for it; `apply` runs on the main
/// thread with the answer when one comes (never when gsettings is missing or fails).
/// The desktop may be slow to answer, and start-up must not wait for it.
void readGSettingsBool(QObject* owner, const QString& schema, const QString& key,
                       const std::function<void(bool)>& apply)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return;
    auto* process = new QProcess(owner);
    QObject::connect(process, &QProcess::finished, owner, [process, apply](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            return;
        if (const auto value = parseGSettingsBool(QString::fromUtf8(process->readAllStandardOutput())))
            apply(*value);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->start(program, {QStringLiteral("get"), schema, key});
    // A desktop that never answers must not leave the process running.
    QTimer::singleShot(2000, process, [process] { process->kill(); });
}

} // namespace

std::optional<bool> parseGSettingsBool(const QString& printed)
{
    const QString value = printed.trimmed();
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

Accessibility& Accessibility::instance()
{
    static Accessibility* settings = [] {
        auto* created = new Accessibility;
        // Asked from the event loop, not from the first paint that asks for the settings:
        // starting the two desktop queries (two processes) would hold up that paint.
        QTimer::singleShot(0, created, [created] { created->readDesktopSettings(); });
        return created;
    }();
    return *settings;
}

Accessibility::Accessibility() = default;

void Accessibility::readDesktopSettings()
{
    readGSettingsBool(this, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                      [this](bool animations) { setReduceMotion(!animations); });
    readGSettingsBool(this, QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"),
                      [this](bool contrast) { setIncreasedContrast(contrast); });
}

void Accessibility::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    emit changed();
}

void Accessibility::setReduceTransparency(bool on)
{
    if (m_reduceTransparency == on)
        return;
    m_reduceTransparency = on;
    emit changed();
}

void Accessibility::setIncreasedContrast(bool on)
{
    if (m_increasedContrast == on)
        return;
    m_increasedContrast = on;
    Palette::setHighContrast(on);
    emit changed();
}

} // namespace quor::ui
