// SPDX-License-Identifier: LicenseRef-Quor
#include "library/DefaultFileKind.h"

namespace quor::library {

// Maps each file kind to its identifier, settings title and MIME types with switches that name
// each enumerator and have no default branch. mimeType takes its answer from mimeTypes, so the two
// cannot disagree.
std::string_view rawValue(DefaultFileKind kind)
{
    switch (kind) {
    case DefaultFileKind::dicom:
        return "dicom";
    case DefaultFileKind::rar:
        return "rar";
    case DefaultFileKind::zip:
        return "zip";
    }
    return {};
}

std::string_view title(DefaultFileKind kind)
{
    switch (kind) {
    case DefaultFileKind::dicom:
        return "Файлы DICOM (.dcm)";
    case DefaultFileKind::rar:
        return "Архивы RAR";
    case DefaultFileKind::zip:
        return "Архивы ZIP";
    }
    return {};
}

std::string_view mimeType(DefaultFileKind kind)
{
    // The view points at a string literal, so it outlives the temporary vector; for rar it is
    // "application/vnd.rar".
    return mimeTypes(kind).front();
}

std::vector<std::string_view> mimeTypes(DefaultFileKind kind)
{
    switch (kind) {
    case DefaultFileKind::dicom:
        return {"application/dicom"};
    case DefaultFileKind::rar:
        return {"application/vnd.rar", "application/x-rar"};
    case DefaultFileKind::zip:
        return {"application/zip"};
    }
    // The list must hold an element even here, because mimeType calls front() on it.
    return {""};
}

} // namespace quor::library
