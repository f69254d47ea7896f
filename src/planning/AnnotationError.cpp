// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/AnnotationError.h"

namespace quor::planning {

// Maps the failure kind to a Russian sentence for the user; encoding and disk failures share one
// text, and `detail` is left out.
std::string AnnotationError::message() const
{
    switch (kind) {
    case Kind::decodeFailed: return "Файл измерений повреждён и не может быть прочитан.";
    case Kind::notFinite:
    case Kind::ioFailed:
        return "Измерения не сохранены. Проверьте свободное место и доступ к диску, затем повторите действие.";
    }
    return {};
}

} // namespace quor::planning
