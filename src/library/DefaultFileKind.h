// SPDX-License-Identifier: LicenseRef-Quor
// The file kinds Quor can be made the default opener of.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace quor::library {

/// The file kinds offered in the settings, in the order they are shown.
enum class DefaultFileKind { dicom, rar, zip };

inline constexpr std::array<DefaultFileKind, 3> allDefaultFileKinds{DefaultFileKind::dicom, DefaultFileKind::rar,
                                                                    DefaultFileKind::zip};

/// The stable identifier ("dicom", "rar", "zip").
std::string_view rawValue(DefaultFileKind kind);
/// The title shown in the settings ("Файлы DICOM (.dcm)", ...).
std::string_view title(DefaultFileKind kind);
/// The freedesktop MIME type whose default opener is read ("application/dicom", ...).
std::string_view mimeType(DefaultFileKind kind);
/// Every MIME type of the kind (the main one first, then aliases that file
/// managers still use); all of them are set when Quor becomes the default.
std::vector<std::string_view> mimeTypes(DefaultFileKind kind);

} // namespace quor::library
