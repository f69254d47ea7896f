// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/GuideHint.h"

#include "desktop/UserDefaults.h"

namespace quor::shell {

// Compares the build last marked as seen with the running one at construction, then tracks the
// result in memory; `markSeen` is the step that also writes the build back to the defaults.
QString GuideHint::runningBuild()
{
    return QStringLiteral(QUOR_BUILD_NUMBER);
}

GuideHint& GuideHint::shared()
{
    // Created on first use and never deleted, so no destructor runs during static teardown.
    static GuideHint* hint = new GuideHint(desktop::UserDefaults::standard(), runningBuild());
    return *hint;
}

GuideHint::GuideHint(desktop::UserDefaults& defaults, QString build, QObject* parent)
    : QObject(parent), m_build(std::move(build))
{
    const QString key = QString::fromLatin1(seenBuildKey);
    const QVariant seen = defaults.value(key);
    m_isPending = !seen.isValid() || seen.toString() != m_build;
    // The defaults are captured by reference and must outlive the hint.
    m_remember = [&defaults, key](const QString& seenBuild) { defaults.setValue(key, seenBuild); };
}

void GuideHint::setPending(bool pending)
{
    if (m_isPending == pending)
        return;
    m_isPending = pending;
    emit isPendingChanged(pending);
}

void GuideHint::markSeen()
{
    if (!m_isPending)
        return;
    // Stored before the signal, so a listener that reads the defaults finds the new build.
    m_remember(m_build);
    setPending(false);
}

} // namespace quor::shell
