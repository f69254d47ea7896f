// SPDX-License-Identifier: LicenseRef-Quor
// Engine strings (UTF-8) as Qt strings.
#pragma once

#include <QtCore/QString>

#include <string_view>

namespace quor::desktop {

inline QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quor::desktop
