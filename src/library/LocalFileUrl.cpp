// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LocalFileUrl.h"

#include "library/FileUrl.h"

#include <QtCore/QFile>

namespace quor::library {

// Decodes a file URL in one of two ways: through QUrl for a remote host, otherwise from its raw
// escapes.
std::optional<std::filesystem::path> localFilePath(const QUrl& url)
{
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString());
    // FullyEncoded leaves an escape such as %E9 as written, so pathFromFileUrl receives the
    // original byte.
    return pathFromFileUrl("file://" + url.path(QUrl::FullyEncoded).toStdString());
}

} // namespace quor::library
