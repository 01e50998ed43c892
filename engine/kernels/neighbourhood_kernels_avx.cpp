// 8-wide AVX forms of the neighbourhood kernels.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/neighbourhood_ops_p.h"
#include "engine/kernels/plane_ops_p.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>

namespace brelka::simd {
namespace {

void rowBoxMeanAvx(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMean<AvxStages>(src, dst, length, radius, edge);
}
void rowBoxMean2Avx(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge) {
    rowBoxMeanPair<AvxStages>(src, dst, src + length, dst + length, length, radius, edge);
}

void boxMean3x3x8(const float* src, float* dst, int64_t pitch, int64_t rows, EdgePolicy edge,
                  bool atLeft, bool atRight) {
    box3x3<F8, 1, false>(src, dst, pitch, rows, edge, atLeft, atRight, 1.0f);
}

void upsampleLinear8(const float* src, int64_t srcPitch, int64_t rows, float* dst, int64_t dstPitch,
                     bool atLeft, bool atRight) {
    upsample2x<F8, 1, false>(src, srcPitch, rows, nullptr, dst, dstPitch, atLeft, atRight);
}

// The eight lanes' sums in two registers of four doubles, in the reference's order of
// additions (so the same bits); the two halves are independent chains.
void laneBoxMean8(const float* values, float* means, int64_t steps, int radius) {
    if (steps <= 0 || radius < 0) return;
    const __m256d full = _mm256_set1_pd(1.0 / (2.0 * radius + 1.0));
    const int64_t window = 2 * static_cast<int64_t>(radius);
    __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
    for (int64_t t = 0; t < window; ++t) {
        const __m256 v = _mm256_loadu_ps(values + t * 8);
        low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
    }
    for (int64_t j = 0; j < steps; ++j) {
        const __m256 in = _mm256_loadu_ps(values + (j + window) * 8);
        low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(in)));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(in, 1)));
        const __m128 meanLow = _mm256_cvtpd_ps(_mm256_mul_pd(low, full));
        const __m128 meanHigh = _mm256_cvtpd_ps(_mm256_mul_pd(high, full));
        _mm256_storeu_ps(means + j * 8, _mm256_insertf128_ps(_mm256_castps128_ps256(meanLow), meanHigh, 1));
        const __m256 out = _mm256_loadu_ps(values + j * 8);
        low = _mm256_sub_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(out)));
        high = _mm256_sub_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(out, 1)));
    }
}

// Bit select: g++ turns a blend whose mask it can see come from a compare into lane-by-lane
// branches.
inline __m256 pick(__m256 mask, __m256 a, __m256 b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// In-register transpose of eight rows of eight floats.
inline void transpose8x8(__m256 r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// The block's shifts as floats, and the largest.
inline __m256 shiftsOf(const int32_t* shift, int& largest) {
    largest = 0;
    for (int q = 0; q < 8; ++q) largest = std::max(largest, shift[q]);
    return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(shift)));
}
// The columns whose shift is at least e.
inline __m256 movedBy(__m256 shifts, int e) {
    return _mm256_cmp_ps(shifts, _mm256_set1_ps(static_cast<float>(e)), _CMP_GE_OQ);
}

// The rows are first skewed (lane l's row of column q, l + shift[q], brought to row l by
// selects over the shifts), then transposed into one register per column. D, the largest
// shift, is a template argument so that every loop unrolls and the rows stay in registers.
template <int D>
void gatherSkewed(const float* const* rows, __m256 shifts, float* values, int64_t pitch) {
    __m256 r[8];
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps(rows[l]);
#pragma GCC unroll 8
    for (int e = 1; e <= D; ++e) {
        const __m256 moved = movedBy(shifts, e);
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l) r[l] = pick(moved, _mm256_loadu_ps(rows[l + e]), r[l]);
    }
    transpose8x8(r);
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) _mm256_storeu_ps(values + q * pitch, r[q]);
}

void gatherSkewed8x8(const float* const* rows, const int32_t* shift, float* values, int64_t pitch) {
    int largest = 0;
    const __m256 shifts = shiftsOf(shift, largest);
    switch (largest) {
    case 0: return gatherSkewed<0>(rows, shifts, values, pitch);
    case 1: return gatherSkewed<1>(rows, shifts, values, pitch);
    case 2: return gatherSkewed<2>(rows, shifts, values, pitch);
    case 3: return gatherSkewed<3>(rows, shifts, values, pitch);
    case 4: return gatherSkewed<4>(rows, shifts, values, pitch);
    case 5: return gatherSkewed<5>(rows, shifts, values, pitch);
    case 6: return gatherSkewed<6>(rows, shifts, values, pitch);
    default: return gatherSkewed<7>(rows, shifts, values, pitch);
    }
}

// The columns are transposed into one register per lane; row t of the block takes, in
// column q, lane t - shift[q], where that lane lies in 0 ... 7 (t - 7 <= shift[q] <= t).
// Rows the block covers in part keep their other columns (a masked store is slow on some
// processors, so they are read, merged and written back).
template <int D>
void scatterSkewed(const float* values, int64_t pitch, __m256 shifts, float* const* rows) {
    __m256 lane[8];
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) lane[q] = _mm256_loadu_ps(values + q * pitch);
    transpose8x8(lane);
#pragma GCC unroll 15
    for (int t = 0; t < 8 + D; ++t) {
        float* row = rows[t];
        if (row == nullptr) continue;
        __m256 out = t < 8 ? lane[t] : _mm256_loadu_ps(row);
#pragma GCC unroll 8
        for (int e = 1; e <= D; ++e)
            if (e >= t - 7 && e <= t) out = pick(movedBy(shifts, e), lane[t - e], out);
        // Columns whose shift exceeds t belong to the lines above the block.
        if (t < D) out = pick(movedBy(shifts, t + 1), _mm256_loadu_ps(row), out);
        _mm256_storeu_ps(row, out);
    }
}

void scatterSkewed8x8(const float* values, int64_t pitch, const int32_t* shift, float* const* rows) {
    int largest = 0;
    const __m256 shifts = shiftsOf(shift, largest);
    switch (largest) {
    case 0: return scatterSkewed<0>(values, pitch, shifts, rows);
    case 1: return scatterSkewed<1>(values, pitch, shifts, rows);
    case 2: return scatterSkewed<2>(values, pitch, shifts, rows);
    case 3: return scatterSkewed<3>(values, pitch, shifts, rows);
    case 4: return scatterSkewed<4>(values, pitch, shifts, rows);
    case 5: return scatterSkewed<5>(values, pitch, shifts, rows);
    case 6: return scatterSkewed<6>(values, pitch, shifts, rows);
    default: return scatterSkewed<7>(values, pitch, shifts, rows);
    }
}

// One line's part of a step, for the ends of the row where not all three rows cover it.
inline void lineSumStep(double* sums, int64_t k, const float* enter, int64_t enterAt, float* out, int64_t outAt,
                        const float* leave, int64_t leaveAt, int64_t width, double scale) {
    if (enter != nullptr && k >= enterAt && k < enterAt + width) sums[k] += enter[k - enterAt];
    if (out != nullptr && k >= outAt && k < outAt + width) out[k - outAt] = static_cast<float>(sums[k] * scale);
    if (leave != nullptr && k >= leaveAt && k < leaveAt + width) sums[k] -= leave[k - leaveAt];
}

// Sums k0 ... k1 - 1, which every present row covers: eight at a time, each sum loaded and
// stored once for the three rows.
template <bool Enter, bool Out, bool Leave>
void lineSumsRun(double* sums, int64_t k0, int64_t k1, const float* enter, int64_t enterAt, float* out,
                 int64_t outAt, const float* leave, int64_t leaveAt, double scale) {
    const __m256d factor = _mm256_set1_pd(scale);
    int64_t k = k0;
    for (; k + 8 <= k1; k += 8) {
        __m256d low = _mm256_loadu_pd(sums + k), high = _mm256_loadu_pd(sums + k + 4);
        if constexpr (Enter) {
            const __m256 in = _mm256_loadu_ps(enter + (k - enterAt));
            low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(in)));
            high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(in, 1)));
        }
        if constexpr (Out) {
            const __m128 meanLow = _mm256_cvtpd_ps(_mm256_mul_pd(low, factor));
            const __m128 meanHigh = _mm256_cvtpd_ps(_mm256_mul_pd(high, factor));
            _mm256_storeu_ps(out + (k - outAt), _mm256_insertf128_ps(_mm256_castps128_ps256(meanLow), meanHigh, 1));
        }
        if constexpr (Leave) {
            const __m256 gone = _mm256_loadu_ps(leave + (k - leaveAt));
            low = _mm256_sub_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(gone)));
            high = _mm256_sub_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(gone, 1)));
        }
        if constexpr (Enter || Leave) {
            _mm256_storeu_pd(sums + k, low);
            _mm256_storeu_pd(sums + k + 4, high);
        }
    }
    for (; k < k1; ++k) {
        if constexpr (Enter) sums[k] += enter[k - enterAt];
        if constexpr (Out) out[k - outAt] = static_cast<float>(sums[k] * scale);
        if constexpr (Leave) sums[k] -= leave[k - leaveAt];
    }
}

void lineSumsStep(double* sums, const float* enter, int64_t enterAt, float* out, int64_t outAt,
                  const float* leave, int64_t leaveAt, int64_t width, double scale) {
    if (width <= 0 || (enter == nullptr && out == nullptr && leave == nullptr)) return;
    // The usual step: all three rows, each starting at or after the one before (the lines
    // drift one way) and overlapping. The ends take each row's part without range checks.
    if (enter != nullptr && out != nullptr && leave != nullptr && enterAt <= outAt && outAt <= leaveAt &&
        leaveAt < enterAt + width) {
        for (int64_t k = enterAt; k < outAt; ++k) sums[k] += enter[k - enterAt];
        for (int64_t k = outAt; k < leaveAt; ++k) {
            sums[k] += enter[k - enterAt];
            out[k - outAt] = static_cast<float>(sums[k] * scale);
        }
        lineSumsRun<true, true, true>(sums, leaveAt, enterAt + width, enter, enterAt, out, outAt, leave, leaveAt, scale);
        for (int64_t k = enterAt + width; k < outAt + width; ++k) {
            out[k - outAt] = static_cast<float>(sums[k] * scale);
            sums[k] -= leave[k - leaveAt];
        }
        for (int64_t k = outAt + width; k < leaveAt + width; ++k) sums[k] -= leave[k - leaveAt];
        return;
    }
    // The sums that every present row covers, and those that only some cover.
    int64_t lo = INT64_MAX, hi = INT64_MIN, common0 = INT64_MIN, common1 = INT64_MAX;
    for (const auto& [row, at] : {std::pair<const void*, int64_t>{enter, enterAt}, {out, outAt}, {leave, leaveAt}}) {
        if (row == nullptr) continue;
        lo = std::min(lo, at);
        hi = std::max(hi, at + width);
        common0 = std::max(common0, at);
        common1 = std::min(common1, at + width);
    }
    if (common1 < common0) common1 = common0;
    for (int64_t k = lo; k < common0; ++k) lineSumStep(sums, k, enter, enterAt, out, outAt, leave, leaveAt, width, scale);
    const int kind = (enter != nullptr ? 4 : 0) | (out != nullptr ? 2 : 0) | (leave != nullptr ? 1 : 0);
    auto run = [&](auto e, auto o, auto l) {
        lineSumsRun<decltype(e)::value, decltype(o)::value, decltype(l)::value>(sums, common0, common1, enter, enterAt,
                                                                                out, outAt, leave, leaveAt, scale);
    };
    using Y = std::true_type;
    using N = std::false_type;
    switch (kind) {
    case 7: run(Y{}, Y{}, Y{}); break;
    case 6: run(Y{}, Y{}, N{}); break;
    case 5: run(Y{}, N{}, Y{}); break;
    case 4: run(Y{}, N{}, N{}); break;
    case 3: run(N{}, Y{}, Y{}); break;
    case 2: run(N{}, Y{}, N{}); break;
    default: run(N{}, N{}, Y{}); break;
    }
    for (int64_t k = std::max(common1, common0); k < hi; ++k)
        lineSumStep(sums, k, enter, enterAt, out, outAt, leave, leaveAt, width, scale);
}

// 4 x 4 transposes within each 128-bit half of four registers.
inline void transpose4x4Halves(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xEE);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Eight rows of the strip are loaded as halves, row j beside row j + 4, so that the 4 x 4
// transposes within the halves finish the 8 x 8 one (no shuffles across the halves).
void stripToRows8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows) {
    int64_t y = 0;
    for (; y + 8 <= rows; y += 8) {
        __m256 r[8];
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const float* upper = src + (y + j) * srcPitch;
            const float* lower = src + (y + j + 4) * srcPitch;
            r[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(upper)), _mm_loadu_ps(lower), 1);
            r[j + 4] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(upper + 4)), _mm_loadu_ps(lower + 4), 1);
        }
        transpose4x4Halves(r[0], r[1], r[2], r[3]);
        transpose4x4Halves(r[4], r[5], r[6], r[7]);
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) _mm256_storeu_ps(dst + q * dstPitch + y, r[q]);
    }
    for (; y < rows; ++y)
        for (int q = 0; q < 8; ++q) dst[q * dstPitch + y] = src[y * srcPitch + q];
}

// The inverse: after the transposes within the halves, the low half of register i is
// columns 0 ... 3 (or 4 ... 7) of row i, the high half those of row i + 4.
void rowsToStrip8(const float* src, int64_t srcPitch, float* dst, int64_t dstPitch, int64_t rows) {
    int64_t y = 0;
    for (; y + 8 <= rows; y += 8) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q) r[q] = _mm256_loadu_ps(src + q * srcPitch + y);
        transpose4x4Halves(r[0], r[1], r[2], r[3]);
        transpose4x4Halves(r[4], r[5], r[6], r[7]);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            float* upper = dst + (y + j) * dstPitch;
            float* lower = dst + (y + j + 4) * dstPitch;
            _mm_storeu_ps(upper, _mm256_castps256_ps128(r[j]));
            _mm_storeu_ps(upper + 4, _mm256_castps256_ps128(r[j + 4]));
            _mm_storeu_ps(lower, _mm256_extractf128_ps(r[j], 1));
            _mm_storeu_ps(lower + 4, _mm256_extractf128_ps(r[j + 4], 1));
        }
    }
    for (; y < rows; ++y)
        for (int q = 0; q < 8; ++q) dst[y * dstPitch + q] = src[q * srcPitch + y];
}

}  // namespace

void installNeighbourhoodAvx(KernelTable& t) {
    t.ColumnBoxMean16 = &columnBoxMean<F8, 2>;
    t.RowBoxMean = &rowBoxMeanAvx;
    t.RowBoxMean2 = &rowBoxMean2Avx;
    t.RowMean3x8 = &rowMean3<AvxStages>;
    t.BoxMean3x3x8 = &boxMean3x3x8;
    t.LocalRms3x3x8 = &box3x3<F8, 1, true>;
    t.DoubleBoxRms = &doubleBoxRms<AvxStages>;
    t.AttenuateByResidualRms = &attenuateByResidualRms<AvxStages>;
    t.Downsample2x2 = &downsample2x2<AvxStages>;
    t.LaneBoxMean8 = &laneBoxMean8;
    t.GatherSkewed8x8 = &gatherSkewed8x8;
    t.ScatterSkewed8x8 = &scatterSkewed8x8;
    t.LineSumsStep = &lineSumsStep;
    t.StripToRows8 = &stripToRows8;
    t.RowsToStrip8 = &rowsToStrip8;
    t.Upsample2xLinear8 = &upsampleLinear8;
    t.UpsampleResidual8 = &upsample2x<F8, 1, true>;
}

}  // namespace brelka::simd
