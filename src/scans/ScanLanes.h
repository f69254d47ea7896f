// SPDX-License-Identifier: LicenseRef-Quor
// Four floats worked on together (SSE2 where there is one, a plain loop otherwise), each lane
// with exactly the rounding of the same operation on one float: the wide tree's tests give the
// values one triangle or one box at a time would. Qt-free; internal to the scan geometry.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::scans::lanes {

#if defined(__SSE2__)

struct Lanes {
    __m128 v;
};
/// Per lane all bits set where a comparison holds.
struct Mask {
    __m128 v;
};

inline Lanes load(const float* p) { return {_mm_load_ps(p)}; }
inline Lanes loadUnaligned(const float* p) { return {_mm_loadu_ps(p)}; }
inline Lanes splat(float x) { return {_mm_set1_ps(x)}; }
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Lanes operator/(Lanes a, Lanes b) { return {_mm_div_ps(a.v, b.v)}; }
/// std::min(a, b) and std::max(a, b) per lane (the second operand when either is NaN, as SSE does).
inline Lanes minOf(Lanes a, Lanes b) { return {_mm_min_ps(b.v, a.v)}; }
inline Lanes maxOf(Lanes a, Lanes b) { return {_mm_max_ps(b.v, a.v)}; }
inline Lanes abs(Lanes a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline Mask operator<(Lanes a, Lanes b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask operator<=(Lanes a, Lanes b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline Mask operator>(Lanes a, Lanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask operator>=(Lanes a, Lanes b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask operator&(Mask a, Mask b) { return {_mm_and_ps(a.v, b.v)}; }
inline Mask operator|(Mask a, Mask b) { return {_mm_or_ps(a.v, b.v)}; }
/// Bit i set when lane i holds.
inline int bits(Mask m) { return _mm_movemask_ps(m.v); }
inline void store(float* p, Lanes a) { _mm_store_ps(p, a.v); }

#else

struct Lanes {
    std::array<float, 4> v;
};
struct Mask {
    std::array<bool, 4> v;
};

template <class F>
inline Lanes each(Lanes a, Lanes b, F f)
{
    return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
}
template <class F>
inline Mask test(Lanes a, Lanes b, F f)
{
    return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
}

inline Lanes load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline Lanes loadUnaligned(const float* p) { return load(p); }
inline Lanes splat(float x) { return {{x, x, x, x}}; }
inline Lanes operator+(Lanes a, Lanes b) { return each(a, b, [](float x, float y) { return x + y; }); }
inline Lanes operator-(Lanes a, Lanes b) { return each(a, b, [](float x, float y) { return x - y; }); }
inline Lanes operator*(Lanes a, Lanes b) { return each(a, b, [](float x, float y) { return x * y; }); }
inline Lanes operator/(Lanes a, Lanes b) { return each(a, b, [](float x, float y) { return x / y; }); }
inline Lanes minOf(Lanes a, Lanes b) { return each(a, b, [](float x, float y) { return y < x ? y : x; }); }
inline Lanes maxOf(Lanes a, Lanes b) { return each(a, b, [](float x, float y) { return x < y ? y : x; }); }
inline Lanes abs(Lanes a) { return each(a, a, [](float x, float) { return std::abs(x); }); }
inline Mask operator<(Lanes a, Lanes b) { return test(a, b, [](float x, float y) { return x < y; }); }
inline Mask operator<=(Lanes a, Lanes b) { return test(a, b, [](float x, float y) { return x <= y; }); }
inline Mask operator>(Lanes a, Lanes b) { return test(a, b, [](float x, float y) { return x > y; }); }
inline Mask operator>=(Lanes a, Lanes b) { return test(a, b, [](float x, float y) { return x >= y; }); }
inline Mask operator&(Mask a, Mask b) { return {{a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3]}}; }
inline Mask operator|(Mask a, Mask b) { return {{a.v[0] || b.v[0], a.v[1] || b.v[1], a.v[2] || b.v[2], a.v[3] || b.v[3]}}; }
inline int bits(Mask m) { return (m.v[0] ? 1 : 0) | (m.v[1] ? 2 : 0) | (m.v[2] ? 4 : 0) | (m.v[3] ? 8 : 0); }
inline void store(float* p, Lanes a) { std::copy(a.v.begin(), a.v.end(), p); }

#endif

/// Three coordinates of four points or vectors.
struct Lanes3 {
    Lanes x, y, z;
};
inline Lanes3 operator-(Lanes3 a, Lanes3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
/// Float3::dot's sum, in its order.
inline Lanes dot(Lanes3 a, Lanes3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
/// Float3::cross, term by term.
inline Lanes3 cross(Lanes3 a, Lanes3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

} // namespace quor::scans::lanes
