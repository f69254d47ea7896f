// SPDX-License-Identifier: LicenseRef-Quor
// Tells open screens that a user default was written, whoever wrote it.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace quor::desktop {

/// Announces every write and removal made through any `UserDefaults` object of this
/// process, so that a screen follows a setting changed elsewhere (the Settings window)
/// while it is open. Receivers on another thread than the writer's get the signal queued.
class UserDefaultsNotifier final : public QObject {
    Q_OBJECT
public:
    static UserDefaultsNotifier& instance();

signals:
    void changed(const QString& key);

private:
    UserDefaultsNotifier() = default;
};

} // namespace quor::desktop
