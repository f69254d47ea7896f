// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/KeychainValueStore.h"

#include <qt6keychain/keychain.h>

#include <QtCore/QObject>
#include <QtCore/QStringDecoder>

namespace quor::inbox {

namespace {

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
        return CredentialError::failed;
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
