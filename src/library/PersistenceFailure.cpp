// SPDX-License-Identifier: LicenseRef-Quor
#include "library/PersistenceFailure.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace quor::library {

// Carries failure messages from whichever thread reports them to the shared center's signal: posts
// on the application's thread emit at once, others are queued to it.
PersistenceFailureCenter& PersistenceFailureCenter::shared()
{
    // Never destroyed: posts may arrive while the program quits.
    static PersistenceFailureCenter* center = new PersistenceFailureCenter;
    return *center;
}

void postPersistenceFailure(std::string_view message)
{
    // Copied into a QString first, because the queued call runs after the caller's buffer may be
    // gone.
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    PersistenceFailureCenter& center = PersistenceFailureCenter::shared();
    auto* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        emit center.persistenceFailure(text);
        return;
    }
    // Without the hand-over, slots connected directly would run on the reporting worker.
    QMetaObject::invokeMethod(
        application, [text] { emit PersistenceFailureCenter::shared().persistenceFailure(text); },
        Qt::QueuedConnection);
}

} // namespace quor::library
