// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/AtomicFileWrite.h"

#include "archive/FileErrorText.h"

#include <QtCore/QSaveFile>

#include <cerrno>
#include <system_error>

namespace quor::ui {

namespace {

/// The failure sentence for the error number the failed call left; the call that fails
/// sets it, and nothing between the call and this reads another file.
QString failure(int errorNumber)
{
    const std::string reason = errorNumber != 0 ? archive::describeFileError(std::error_code(errorNumber, std::generic_category()))
                                                : std::string("ошибка файловой системы");
    return QStringLiteral("Не удалось сохранить файл: ") + QString::fromStdString(reason);
}

} // namespace

QString writeFileAtomically(const QByteArray& bytes, const QString& path)
{
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a buffered write of a small file fails only at the flush inside commit,
    // and QSaveFile then renames the cut file over the target as if all went well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(errno);
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int errorNumber = errno;
        file.cancelWriting();
        return failure(errorNumber);
    }
    errno = 0;
    if (!file.commit())
        return failure(errno);
    return {};
}

} // namespace quor::ui
