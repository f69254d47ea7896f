// SPDX-License-Identifier: LicenseRef-Quor
// The path of a dropped or handed-over file URL, byte for byte.
#pragma once

#include <QtCore/QUrl>

#include <filesystem>
#include <optional>

namespace quor::library {

/// The path a local file URL names. A file manager percent-encodes the bytes of the
/// name; QUrl::toLocalFile decodes them as UTF-8, so a name that is not UTF-8 comes
/// back with U+FFFD in it and names no file. Here the encoded bytes are decoded as
/// they are. A URL with a host other than "localhost" keeps QUrl's own reading (a
/// network path). Nothing for a URL that is not a local file or names no path.
std::optional<std::filesystem::path> localFilePath(const QUrl& url);

} // namespace quor::library
