// SPDX-License-Identifier: LicenseRef-Quor
// Whether the pointer to the guide of controls is due for the running build.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace quor::desktop {
class UserDefaults;
}

namespace quor::shell {

/// The hint "Ознакомьтесь с управлением" is due once per build: pending while
/// the build last dismissed (a string under "quor.guideHint.seenBuild") is
/// missing or differs from the running one. Opening the guide by any route, or
/// closing the bubble, marks it seen; nothing makes it pending again during
/// the run. Main thread.
class GuideHint : public QObject {
    Q_OBJECT
public:
    static constexpr const char* seenBuildKey = "quor.guideHint.seenBuild";

    /// The running build, compiled in (empty when the build set none).
    static QString runningBuild();
    /// The hint over the standard user defaults and the running build.
    static GuideHint& shared();

    GuideHint(desktop::UserDefaults& defaults, QString build, QObject* parent = nullptr);

    const QString& build() const { return m_build; }
    bool isPending() const { return m_isPending; }
    void setPending(bool pending);
    /// Stores the build as seen and ends the hint; does nothing when it is not pending.
    void markSeen();

signals:
    void isPendingChanged(bool pending);

private:
    QString m_build;
    std::function<void(const QString&)> m_remember;
    bool m_isPending = false;
};

} // namespace quor::shell
