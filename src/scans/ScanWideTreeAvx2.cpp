// SPDX-License-Identifier: LicenseRef-Quor
// The wide tree's queries with eight lanes in one AVX2 register. Only the functions below are
// built for AVX2 (by their target attribute, not the file's options: inline functions of the
// headers stay the build's own, so no copy of them that needs AVX2 can reach other files), and
// they run only where the processor has it. Built outside the unity batches.
#include "scans/ScanWideTree.h"

#include "scans/ScanMeasurementEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define QUOR_WIDE_TARGET [[gnu::target("avx2")]]
#include "scans/ScanWideSearch.h"

namespace quor::scans {
namespace {

/// Eight floats of one AVX register. No fused multiply-add: each lane rounds as one float would.
struct Avx2Lanes {
    struct M {
        __m256 v;
    };
    struct V {
        __m256 v;
    };
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V load(const float* p) { return {_mm256_load_ps(p)}; }
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V splat(float x) { return {_mm256_set1_ps(x)}; }
    /// std::min(a, b) and std::max(a, b) per lane (the second operand when either is NaN), as
    /// the four-lane halves give them.
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V minOf(V a, V b) { return {_mm256_min_ps(b.v, a.v)}; }
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V maxOf(V a, V b) { return {_mm256_max_ps(b.v, a.v)}; }
    [[gnu::always_inline]] QUOR_WIDE_TARGET static V abs(V a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
    [[gnu::always_inline]] QUOR_WIDE_TARGET static int bits(M m) { return _mm256_movemask_ps(m.v); }
    [[gnu::always_inline]] QUOR_WIDE_TARGET static void store(float* p, V a) { _mm256_store_ps(p, a.v); }
};

using V = Avx2Lanes::V;
using M = Avx2Lanes::M;

// The comparisons are the ordered, quiet ones of SSE's cmpltps and its kin: false for NaN.
[[gnu::always_inline]] QUOR_WIDE_TARGET inline V operator+(V a, V b) { return {_mm256_add_ps(a.v, b.v)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline V operator-(V a, V b) { return {_mm256_sub_ps(a.v, b.v)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline V operator*(V a, V b) { return {_mm256_mul_ps(a.v, b.v)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline V operator/(V a, V b) { return {_mm256_div_ps(a.v, b.v)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline M operator<(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline M operator<=(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline M operator>(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline M operator>=(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
[[gnu::always_inline]] QUOR_WIDE_TARGET inline M operator&(M a, M b) { return {_mm256_and_ps(a.v, b.v)}; }

} // namespace

float ScanWideTree::firstCrossingWide(Float3 o, Float3 r, float limit) const
{
    return ScanWideSearch<Avx2Lanes>::firstCrossing(*this, o, r, limit);
}

bool ScanWideTree::nearestSquaredWide(Float3 p, float& best) const
{
    return ScanWideSearch<Avx2Lanes>::nearestSquared(*this, p, best);
}

} // namespace quor::scans

#else

namespace quor::scans {

// Without AVX2 the queries never come here (ScanWideTree::wideInstructionsInUse is false).
float ScanWideTree::firstCrossingWide(Float3, Float3, float limit) const
{
    return limit;
}

bool ScanWideTree::nearestSquaredWide(Float3, float&) const
{
    return false;
}

} // namespace quor::scans

#endif
