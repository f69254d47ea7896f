// SPDX-License-Identifier: LicenseRef-Quor
// Outside material that the program's own functions rest on, credited in the settings.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <vector>

namespace quor::shell {

/// One credited item: what it is used for, its publication and its licence.
struct ThirdPartyNotice {
    QString id;
    QString usage;
    QString title;
    /// The authors' names, separated by ", ".
    QString authors;
    int year = 0;
    QUrl source;
    QString licenseName;
    QUrl license;

    /// "<title> — <authors> (<year>). Лицензия <licence>." with no-break spaces
    /// inside each author's name and inside the licence name, so neither is
    /// broken across lines.
    QString attributionLine() const;

    /// The compiled-in list. It credits only material that a shipped model or
    /// resource was actually made from.
    static const std::vector<ThirdPartyNotice>& all();
};

} // namespace quor::shell
