// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMeshError.h"

namespace quor::scans {

// Builds the user's sentence from the kind, adding `text` or `count` only for the kinds that carry
// one.
std::string ScanMeshError::message() const
{
    switch (kind) {
    case Kind::unsupportedFormat: return "Формат ." + text + " пока не поддерживается.";
    case Kind::malformed: return "Повреждённая 3D-модель: " + text;
    case Kind::tooLarge:
        return "Модель слишком велика для безопасного открытия (" + std::to_string(count) + " треугольников).";
    case Kind::unsupportedPLY: return "Этот вариант PLY пока не поддерживается: " + text;
    case Kind::empty: return "3D-модель не содержит треугольников.";
    case Kind::invalidIndices: return "3D-модель содержит неправильные индексы вершин.";
    case Kind::nonFiniteCoordinate: return "3D-модель содержит повреждённые координаты.";
    // The text is already a full sentence, so it passes through unchanged.
    case Kind::fileSystem: return text;
    }
    // Reached only by a value outside the enumeration; each listed kind returns above.
    return {};
}

} // namespace quor::scans
