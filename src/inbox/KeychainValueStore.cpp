// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/KeychainValueStore.h"

#include <qt6keychain/keychain.h>

#include <QtCore/QObject>
#include <QtCore/QStringDecoder>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace quor::inbox {

namespace {

// Whether a keychain service is on the session bus or can be started there: the
// Secret Service, or KDE's wallet, which QtKeychain also speaks.
bool keychainServiceOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    const QStringList services{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    const QStringList startable = names->activatableServiceNames().value();
    for (const QString& service : services)
        if (names->isServiceRegistered(service).value() || startable.contains(service))
            return true;
    return false;
}

CredentialError errorOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return CredentialError::unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return CredentialError::refused;
    default:
        // QtKeychain names no error of its own when there is no session bus or no
        // keychain service on it ("OtherError"): the bus tells.
        return keychainServiceOnBus() ? CredentialError::failed : CredentialError::unavailable;
    }
}

template <typename Job>
Job* makeJob(const std::string& service, const std::string& key)
{
    auto* job = new Job(QString::fromStdString(service));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    return job;
}

} // namespace

KeychainValueStore::KeychainValueStore(std::string service) : m_service(std::move(service)) {}

void KeychainValueStore::read(const std::string& key, ReadDone done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        if (job->error() == QKeychain::EntryNotFound)
            return done(std::optional<std::string>());
        if (job->error() != QKeychain::NoError)
            return done(std::unexpected(errorOf(job->error())));
        const QByteArray data = job->binaryData();
        // Bytes that are not UTF-8 read as no value.
        QStringDecoder utf8(QStringConverter::Utf8);
        (void)QString(utf8.decode(data));
        if (utf8.hasError())
            return done(std::optional<std::string>());
        done(std::string(data.constData(), static_cast<std::size_t>(data.size())));
    });
    job->start();
}

void KeychainValueStore::write(const std::string& key, const std::string& value, WriteDone done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setBinaryData(QByteArray::fromStdString(value));
    QObject::connect(job, &QKeychain::Job::finished, job, [this, job, key, value, done = std::move(done)] {
        if (job->error() != QKeychain::NoError)
            return done(false);
        // Stored only when the keychain gives the same text back.
        read(key, [value, done](std::expected<std::optional<std::string>, CredentialError> back) {
            done(back && *back && **back == value);
        });
    });
    job->start();
}

void KeychainValueStore::remove(const std::string& key, std::function<void()> done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)] {
        if (done)
            done();
    });
    job->start();
}

} // namespace quor::inbox
