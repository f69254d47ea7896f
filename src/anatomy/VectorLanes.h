// SPDX-License-Identifier: LicenseRef-Quor
// Short vectors of the compiler's generic vector types, for the anatomy engine's hot
// loops: the release build's -O2 leaves loops of unknown length scalar, and these
// map onto the processor's vector registers (SSE2 on x86-64) with GCC and clang.
#pragma once

#include <cstdint>
#include <cstring>

namespace quor::anatomy {

using Int32x4 = std::int32_t __attribute__((vector_size(16)));
using Uint32x4 = std::uint32_t __attribute__((vector_size(16)));
using Float32x4 = float __attribute__((vector_size(16)));
using Int16x8 = std::int16_t __attribute__((vector_size(16)));
using Uint16x8 = std::uint16_t __attribute__((vector_size(16)));
using Uint8x16 = std::uint8_t __attribute__((vector_size(16)));
using Uint8x4 = std::uint8_t __attribute__((vector_size(4)));

/// The vector of the values from `at` on (any alignment).
template <typename Vector, typename T>
Vector loadLanes(const T* at)
{
    Vector v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

/// Writes the vector's values from `at` on (any alignment).
template <typename Vector, typename T>
void storeLanes(T* at, Vector v)
{
    std::memcpy(at, &v, sizeof v);
}

} // namespace quor::anatomy
