// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Accessibility.h"

#include "ui/Palette.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace quor::ui {

namespace {

std::optional<bool> readGSettingsBool(const QString& schema, const QString& key)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("get"), schema, key});
    if (!process.waitForFinished(1000) || process.exitCode() != 0)
        return std::nullopt;
    return parseGSettingsBool(QString::fromUtf8(process.readAllStandardOutput()));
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
        created->readDesktopSettings();
        return created;
    }();
    return *settings;
}

Accessibility::Accessibility() = default;

void Accessibility::readDesktopSettings()
{
    const auto animations = readGSettingsBool(QStringLiteral("org.gnome.desktop.interface"),
                                              QStringLiteral("enable-animations"));
    setReduceMotion(animations.has_value() && !*animations);
    const auto contrast = readGSettingsBool(QStringLiteral("org.gnome.desktop.a11y.interface"),
                                            QStringLiteral("high-contrast"));
    setIncreasedContrast(contrast.value_or(false));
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
