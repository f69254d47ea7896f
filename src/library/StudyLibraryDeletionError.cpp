// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyLibraryDeletionError.h"

namespace quor::library {

// The sentence depends on `kind` alone, except that `someNotRemoved` also puts `count` into its
// text: a count of 3 ends in "(осталось: 3)". Whoever builds that kind must set `count`, since its
// default would report 0.
std::string StudyLibraryDeletionError::message() const
{
    switch (kind) {
    case Kind::unavailable:
        return "Папка библиотеки недоступна. Исследование не было удалено.";
    case Kind::outsideLibrary:
        return "Можно удалять только исследования из внутренней библиотеки Quor.";
    case Kind::libraryRoot:
        return "Нельзя удалить саму папку библиотеки.";
    case Kind::invalidStudyFolder:
        return "Папка исследования повреждена или больше не содержит study.json.";
    case Kind::removeFailed:
        return "Не удалось удалить папку исследования. Проверьте доступ к диску и повторите попытку.";
    case Kind::someNotRemoved:
        return "Не все исследования удалось удалить из библиотеки (осталось: " + std::to_string(count) +
               "). Проверьте доступ к диску и повторите попытку.";
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new kind lacks a sentence.
    return {};
}

} // namespace quor::library
