// SPDX-License-Identifier: LicenseRef-Quor
// The oblique rows of the windowed slice, four pixels at a time. Only the functions below
// are built for AVX2 (by their target attribute, not the file's options: inline functions of
// the headers stay the build's own, so no copy of them that needs AVX2 can reach other files),
// and they run only where the processor has it. Built outside the unity batches.
//
// A pixel is the sampler's trilinear sample, lane by lane the same operations in the same
// order: truncation to the lower neighbour, the fractions, then the seven lerps in doubles
// (no fused multiply-add: AVX2 alone does not bring it), so every byte equals the scalar
// path's. One 32-bit gather reads a neighbour and the one after it along x, which is why
// only pixels whose eight neighbours all lie inside take the wide path; the others, at the
// volume's faces, take the sampler's own.
#include "volume/WindowedSliceWide.h"

#include "volume/Volume.h"
#include "volume/VoxelSampler.h"

#include <array>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define QUOR_WIDE_TARGET [[gnu::target("avx2")]]

namespace quor::volume::detail {
namespace {

bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

[[gnu::always_inline]] QUOR_WIDE_TARGET inline __m256d lerp(__m256d a, __m256d b, __m256d f)
{
    return _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), f));
}

/// Four pixels' values of one neighbour along x and of the one after it.
struct Pair {
    __m256d lower;
    __m256d upper;
};

/// The stored values of elements `index` and `index + 1` of four pixels, as doubles.
template <bool Signed>
[[gnu::always_inline]] QUOR_WIDE_TARGET inline Pair pairAt(const std::uint16_t* voxels, __m256i index)
{
    // Little-endian: the element at `index` is the low half of the 32 bits read there.
    const __m128i both = _mm256_i64gather_epi32(reinterpret_cast<const int*>(voxels), index, 2);
    __m128i first;
    __m128i second;
    if constexpr (Signed) {
        first = _mm_srai_epi32(_mm_slli_epi32(both, 16), 16);
        second = _mm_srai_epi32(both, 16);
    } else {
        first = _mm_and_si128(both, _mm_set1_epi32(0xFFFF));
        second = _mm_srli_epi32(both, 16);
    }
    return {_mm256_cvtepi32_pd(first), _mm256_cvtepi32_pd(second)};
}

/// Lanes where lower <= value <= upper (`Strict`: value < upper), false for NaN.
template <bool Strict>
[[gnu::always_inline]] QUOR_WIDE_TARGET inline __m256d within(__m256d value, __m256d upper)
{
    const __m256d above = _mm256_cmp_pd(value, _mm256_setzero_pd(), _CMP_GE_OQ);
    return _mm256_and_pd(above, _mm256_cmp_pd(value, upper, Strict ? _CMP_LT_OQ : _CMP_LE_OQ));
}

constexpr double kAhead = 16.0;

/// One row from `position` on, `step` per pixel, as the general path walks it.
template <bool Signed>
QUOR_WIDE_TARGET void windowRow(const VoxelSampler<Signed, false>& sampler, core::Vec3 position,
                                const core::Vec3& step, std::size_t width, const WindowTable::Lookup& table,
                                std::uint8_t* out)
{
    const __m256d maxX = _mm256_set1_pd(sampler.maxX);
    const __m256d maxY = _mm256_set1_pd(sampler.maxY);
    const __m256d maxZ = _mm256_set1_pd(sampler.maxZ);
    const __m256i cols = _mm256_set1_epi64x(static_cast<long long>(sampler.cols));
    const __m256i sliceSize = _mm256_set1_epi64x(static_cast<long long>(sampler.sliceSize));
    const std::uint8_t outside = table(0);
    std::size_t c = 0;
    for (; c + 4 <= width; c += 4) {
        {
            const core::Vec3 ahead = position + step * kAhead;
            if (sampler.inside(ahead.x, ahead.y, ahead.z)) {
                const std::size_t index = static_cast<std::size_t>(ahead.z) * sampler.sliceSize +
                                          static_cast<std::size_t>(ahead.y) * sampler.cols +
                                          static_cast<std::size_t>(ahead.x);
                const std::uint16_t* at = sampler.voxels + index;
                __builtin_prefetch(at);
                __builtin_prefetch(at + sampler.cols);
                __builtin_prefetch(at + sampler.sliceSize);
                __builtin_prefetch(at + sampler.sliceSize + sampler.cols);
            }
        }
        // The four positions one step after another, as the general path adds them.
        const core::Vec3 p0 = position;
        const core::Vec3 p1 = p0 + step;
        const core::Vec3 p2 = p1 + step;
        const core::Vec3 p3 = p2 + step;
        position = p3 + step;
        const __m256d x = _mm256_set_pd(p3.x, p2.x, p1.x, p0.x);
        const __m256d y = _mm256_set_pd(p3.y, p2.y, p1.y, p0.y);
        const __m256d z = _mm256_set_pd(p3.z, p2.z, p1.z, p0.z);
        const __m256d inside = _mm256_and_pd(_mm256_and_pd(within<false>(x, maxX), within<false>(y, maxY)),
                                             within<false>(z, maxZ));
        if (_mm256_movemask_pd(inside) == 0) {
            std::memset(out + c, outside, 4);
            continue;
        }
        // The upper neighbours of a pixel on the last index are the lower ones: the sampler's.
        const __m256d interior = _mm256_and_pd(_mm256_and_pd(within<true>(x, maxX), within<true>(y, maxY)),
                                               within<true>(z, maxZ));
        if (_mm256_movemask_pd(interior) != 0xF) {
            const std::array<core::Vec3, 4> lanes{p0, p1, p2, p3};
            for (std::size_t k = 0; k < 4; ++k)
                out[c + k] = table(sampler.sample(lanes[k].x, lanes[k].y, lanes[k].z));
            continue;
        }
        const __m128i x0 = _mm256_cvttpd_epi32(x);
        const __m128i y0 = _mm256_cvttpd_epi32(y);
        const __m128i z0 = _mm256_cvttpd_epi32(z);
        const __m256d fx = _mm256_sub_pd(x, _mm256_cvtepi32_pd(x0));
        const __m256d fy = _mm256_sub_pd(y, _mm256_cvtepi32_pd(y0));
        const __m256d fz = _mm256_sub_pd(z, _mm256_cvtepi32_pd(z0));
        const __m256i base = _mm256_add_epi64(
            _mm256_add_epi64(_mm256_mul_epu32(_mm256_cvtepu32_epi64(z0), sliceSize),
                             _mm256_mul_epu32(_mm256_cvtepu32_epi64(y0), cols)),
            _mm256_cvtepu32_epi64(x0));
        const __m256i nextSlice = _mm256_add_epi64(base, sliceSize);
        const auto [v000, v100] = pairAt<Signed>(sampler.voxels, base);
        const auto [v010, v110] = pairAt<Signed>(sampler.voxels, _mm256_add_epi64(base, cols));
        const auto [v001, v101] = pairAt<Signed>(sampler.voxels, nextSlice);
        const auto [v011, v111] = pairAt<Signed>(sampler.voxels, _mm256_add_epi64(nextSlice, cols));
        const __m256d c00 = lerp(v000, v100, fx);
        const __m256d c10 = lerp(v010, v110, fx);
        const __m256d c01 = lerp(v001, v101, fx);
        const __m256d c11 = lerp(v011, v111, fx);
        const __m256d value = lerp(lerp(c00, c10, fy), lerp(c01, c11, fy), fz);
        // Lerps of 16-bit values lie far inside the 32-bit range: truncation is the clamp's.
        alignas(16) std::array<std::int32_t, 4> samples{};
        _mm_store_si128(reinterpret_cast<__m128i*>(samples.data()), _mm256_cvttpd_epi32(value));
        for (std::size_t k = 0; k < 4; ++k)
            out[c + k] = table(samples[k]);
    }
    for (; c < width; ++c, position += step)
        out[c] = table(sampler.sample(position.x, position.y, position.z));
}

template <bool Signed>
void windowRows(const Volume& volume, const SliceGrid& grid, const WindowTable::Lookup& table, std::uint8_t* out,
                std::size_t bytesPerRow, std::size_t first, std::size_t last)
{
    const VoxelSampler<Signed, false> sampler = makeSampler<Signed, false>(volume, volume.data.data());
    const auto width = static_cast<std::size_t>(grid.width);
    for (std::size_t row = first; row < last; ++row) {
        // The row's own start, as the general path takes it.
        const core::Vec3 start = grid.origin + grid.rowStep * static_cast<double>(row);
        windowRow<Signed>(sampler, start, grid.columnStep, width, table, out + row * bytesPerRow);
    }
}

} // namespace

bool windowsObliqueRowsWide(const Volume& volume)
{
    constexpr auto kLimit = std::size_t{std::numeric_limits<std::uint32_t>::max()};
    const auto sliceSize = static_cast<std::size_t>(volume.cols) * static_cast<std::size_t>(volume.rows);
    return processorHasAvx2() && !volume.usesCalibratedVoxelDomain && sliceSize < kLimit;
}

void windowObliqueRowsWide(const Volume& volume, const SliceGrid& grid, const WindowTable& table, std::uint8_t* out,
                           std::size_t bytesPerRow, std::size_t first, std::size_t last)
{
    const WindowTable::Lookup lookup = table.lookup();
    if (volume.pixelIsSigned)
        windowRows<true>(volume, grid, lookup, out, bytesPerRow, first, last);
    else
        windowRows<false>(volume, grid, lookup, out, bytesPerRow, first, last);
}

} // namespace quor::volume::detail

#else

namespace quor::volume::detail {

bool windowsObliqueRowsWide(const Volume&) { return false; }

void windowObliqueRowsWide(const Volume&, const SliceGrid&, const WindowTable&, std::uint8_t*, std::size_t,
                           std::size_t, std::size_t)
{
}

} // namespace quor::volume::detail

#endif
