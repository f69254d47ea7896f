// SPDX-License-Identifier: LicenseRef-Quor
// The app-wide announcement that something could not be written to disk.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <string_view>

namespace quor::library {

/// Carries the app-wide notification "QuorPersistenceFailure": stores that fail
/// to write post a Russian sentence here, and the interface shows it. Lives on
/// the main thread for the whole run; the signal is emitted there.
class PersistenceFailureCenter : public QObject {
    Q_OBJECT
public:
    /// The notification's name, kept for the interface that listens.
    static constexpr const char* notificationName = "QuorPersistenceFailure";

    static PersistenceFailureCenter& shared();

signals:
    /// `message` is the sentence the user reads (the notification's "message").
    void persistenceFailure(const QString& message);

private:
    PersistenceFailureCenter() = default;
};

/// Posts `message` (UTF-8) as "QuorPersistenceFailure". Callable from any thread:
/// the signal is always emitted on the main thread, later when called elsewhere.
void postPersistenceFailure(std::string_view message);

} // namespace quor::library
