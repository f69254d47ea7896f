// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ThirdPartyNotice.h"

#include <QtCore/QStringList>

namespace quor::shell {
namespace {

QString unbroken(QString text)
{
    return text.replace(u' ', QChar(0x00A0));
}

} // namespace

QString ThirdPartyNotice::attributionLine() const
{
    QStringList names = authors.split(QStringLiteral(", "));
    for (QString& name : names)
        name = unbroken(name);
    return title + QStringLiteral(" — ") + names.join(QStringLiteral(", ")) + QStringLiteral(" (") +
           QString::number(year) + QStringLiteral("). Лицензия ") + unbroken(licenseName) + u'.';
}

const std::vector<ThirdPartyNotice>& ThirdPartyNotice::all()
{
    // Empty while the program ships no model trained on outside data: the
    // cephalometric landmark model whose training set would be credited here
    // is not part of it yet.
    static const std::vector<ThirdPartyNotice> notices;
    return notices;
}

} // namespace quor::shell
