// Vector stages of the integer statistics, the arg-max over planes, copy and fill, shared
// by the SSE2, SSE4.1, AVX and AVX2 translation units. Internal linkage (see simd_p.h).
#pragma once

#include "engine/kernels/simd_p.h"
#include "engine/kernels/kernel_types.h"

namespace brelka::simd {
namespace {

// ---------------------------------------------------------------------------------------
// Integer counts: v <= t is counted as "not v > t", v >= t as "not t > v".

template <bool AtMost>
inline __m128i exceedsSse(__m128i x, __m128i t) {
    // A lane becomes -1 where the value fails the condition and 0 where it holds. SSE2 compares
    // 32-bit integers for greater or less but not for at-most or at-least, so the failures are
    // what gets marked.
    return AtMost ? _mm_cmpgt_epi32(x, t) : _mm_cmpgt_epi32(t, x);
}

// Rounds of 8 and then 4 elements; answers the number of qualifying values and advances i.
// The exceeding masks (-1 per lane) are summed in integer lanes, emptied before overflow.
template <bool AtMost>
int64_t countIntRoundsSse(const int32_t* v, int64_t& i, int64_t n, int32_t t) {
    const __m128i vt = _mm_set1_epi32(t);
    const int64_t start = i;
    int64_t exceeding = 0;
    while (n - i >= 4) {
        // Caps a block at 2^28 elements, rounded down to a multiple of 4. A lane then takes at
        // most 2^26 masks of -1, far from the 32-bit limit; the outer loop starts a new block with
        // cleared lanes for the rest.
        const int64_t end = i + minI64((n - i) & ~int64_t(3), int64_t(1) << 28);
        __m128i lanes = _mm_setzero_si128();
        for (; end - i >= 8; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 4));
            lanes = _mm_add_epi32(lanes, _mm_add_epi32(exceedsSse<AtMost>(a, vt), exceedsSse<AtMost>(b, vt)));
        }
        // The block length is a multiple of 4, so this runs at most once after the rounds of 8.
        for (; end - i >= 4; i += 4)
            lanes = _mm_add_epi32(lanes, exceedsSse<AtMost>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)), vt));
        alignas(16) int32_t lane[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
        // The lane sums are zero or negative, so subtracting them raises the count. The first cast
        // makes the whole addition 64-bit.
        exceeding -= int64_t(lane[0]) + lane[1] + lane[2] + lane[3];
    }
    // Qualifying values are those visited minus those exceeding. For 1, 5, 3, 9 with t = 4 and
    // AtMost, the masks are 0, -1, 0, -1, exceeding is 2 and the answer is 4 - 2 = 2.
    return (i - start) - exceeding;
}

// Counts from i onward by direct comparison. The vector rounds leave i at the first element they
// did not visit, so their count and this one add up without overlap.
template <bool AtMost>
int64_t countIntTail(const int32_t* v, int64_t i, int64_t n, int32_t t) {
    int64_t count = 0;
    for (; i < n; ++i) count += (AtMost ? v[i] <= t : v[i] >= t) ? 1 : 0;
    return count;
}

// Running best of the nearest-value searches: `found` says whether any value qualified.
struct NearestState {
    bool found = false;
    // Meaningful only once `found` is true; 0 can also be a genuine result, so it cannot serve as
    // the empty marker.
    int32_t best = 0;
};

// Keeps the largest value for AtMost and the smallest otherwise. It does not test the threshold,
// so callers must pass qualifying values only.
template <bool AtMost>
void nearestMerge(NearestState& s, int32_t value) {
    if (!s.found || (AtMost ? value > s.best : value < s.best)) {
        s.best = value;
        s.found = true;
    }
}

template <bool AtMost>
void nearestTail(NearestState& s, const int32_t* v, int64_t i, int64_t n, int32_t t) {
    for (; i < n; ++i)
        if (AtMost ? v[i] <= t : v[i] >= t) nearestMerge<AtMost>(s, v[i]);
}

inline int32_t nearestResult(const NearestState& s, int32_t t, bool atMost) {
    if (s.found) return s.best;
    // With no match the answer lies just outside the condition: t = 10 gives 11 for at-most and 9
    // for at-least. Unsigned arithmetic makes the step wrap at the ends of the range, where signed
    // overflow would be undefined; INT32_MAX + 1 becomes INT32_MIN.
    const uint32_t d = atMost ? 1u : 0xffffffffu;  // t + 1 or t - 1, modulo 2^32
    return static_cast<int32_t>(static_cast<uint32_t>(t) + d);
}

#ifdef __SSE4_1__
// 4-wide rounds with the SSE4.1 signed minimum and maximum.
template <bool AtMost>
void nearestRoundsSse41(NearestState& s, const int32_t* v, int64_t& i, int64_t n, int32_t t) {
    const __m128i vt = _mm_set1_epi32(t);
    // The neutral value loses or ties against any candidate. Since the data may contain that same
    // value, matches are tracked separately in `found`.
    const __m128i none = _mm_set1_epi32(AtMost ? INT32_MIN : INT32_MAX);
    __m128i best = none, found = _mm_setzero_si128();
    for (; n - i >= 4; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        const __m128i ok = _mm_xor_si128(exceedsSse<AtMost>(x, vt), _mm_set1_epi32(-1));
        // The blend chooses byte by byte on the top bit; `ok` is all ones or all zeros across a
        // lane, so whole integers are taken.
        const __m128i candidate = _mm_blendv_epi8(none, x, ok);
        best = AtMost ? _mm_max_epi32(best, candidate) : _mm_min_epi32(best, candidate);
        found = _mm_or_si128(found, ok);
    }
    if (_mm_movemask_epi8(found) == 0) return;
    // Lanes that found nothing hold the neutral value, which never beats a found one.
    alignas(16) int32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), best);
    // One bit per lane. Merging through the state keeps a better value that an earlier stage may
    // have left in it.
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(found));
    for (int k = 0; k < 4; ++k)
        if (mask & (1 << k)) nearestMerge<AtMost>(s, lane[k]);
}
#endif

#ifdef __AVX2__
template <bool AtMost>
inline __m256i exceedsAvx2(__m256i x, __m256i t) {
    return AtMost ? _mm256_cmpgt_epi32(x, t) : _mm256_cmpgt_epi32(t, x);
}

// Same scheme as the SSE rounds, but in steps of 16 only: up to 15 elements remain, and i tells a
// following stage where to resume.
template <bool AtMost>
int64_t countIntRoundsAvx2(const int32_t* v, int64_t& i, int64_t n, int32_t t) {
    const __m256i vt = _mm256_set1_epi32(t);
    const int64_t start = i;
    int64_t exceeding = 0;
    while (n - i >= 16) {
        // A multiple of 16, as the loop below relies on to end exactly at `end`. With 8 lanes, a
        // lane receives at most 2^25 masks per block.
        const int64_t end = i + minI64((n - i) & ~int64_t(15), int64_t(1) << 28);
        __m256i lanes = _mm256_setzero_si256();
        for (; i < end; i += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + 8));
            lanes = _mm256_add_epi32(lanes, _mm256_add_epi32(exceedsAvx2<AtMost>(a, vt), exceedsAvx2<AtMost>(b, vt)));
        }
        alignas(32) int32_t lane[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane), lanes);
        for (int k = 0; k < 8; ++k) exceeding -= lane[k];
    }
    return (i - start) - exceeding;
}

template <bool AtMost>
void nearestRoundsAvx2(NearestState& s, const int32_t* v, int64_t& i, int64_t n, int32_t t) {
    const __m256i vt = _mm256_set1_epi32(t);
    const __m256i none = _mm256_set1_epi32(AtMost ? INT32_MIN : INT32_MAX);
    __m256i best = none, found = _mm256_setzero_si256();
    for (; n - i >= 8; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
        const __m256i ok = _mm256_xor_si256(exceedsAvx2<AtMost>(x, vt), _mm256_set1_epi32(-1));
        const __m256i candidate = _mm256_blendv_epi8(none, x, ok);
        best = AtMost ? _mm256_max_epi32(best, candidate) : _mm256_min_epi32(best, candidate);
        found = _mm256_or_si256(found, ok);
    }
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(found));
    // Without a match the state stays as it was, so the neutral value never leaks into it.
    if (mask == 0) return;
    alignas(32) int32_t lane[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), best);
    for (int k = 0; k < 8; ++k)
        if (mask & (1 << k)) nearestMerge<AtMost>(s, lane[k]);
}
#endif

// ---------------------------------------------------------------------------------------
// Arg-max over planes: the index is carried as a float lane (exact for any byte value).

inline void storeIndexBytes(F4 index, uint8_t* out) {
    const __m128i i32 = _mm_cvttps_epi32(index.v);
    // Narrows 32 to 16 to 8 bits with saturation, which leaves indices 0 to 255 unchanged. The
    // first pack duplicates the four lanes, and the low four bytes are the result.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(i32, i32), _mm_setzero_si128());
    const int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &word, 4);
}
#ifdef __AVX__
inline void storeIndexBytes(F8 index, uint8_t* out) {
    const __m256i i32 = _mm256_cvttps_epi32(index.v);
    // Plain AVX has no 256-bit integer packing, so the two halves are packed with the 128-bit
    // instructions.
    const __m128i lo = _mm256_castsi256_si128(i32), hi = _mm256_extractf128_si256(i32, 1);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
}
#endif

// Handles a block of PerRound vectors across all planes before moving on, so the running best is
// stored once per block. Plane k starts at k * planeStride floats. Returns the first unprocessed
// element, from which argMaxTail can continue.
template <class V, int PerRound>
int64_t argMaxRounds(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                     uint8_t* maxIndex, int64_t i, int64_t n) {
    constexpr int64_t step = int64_t(V::kWidth) * PerRound;
    for (; n - i >= step; i += step) {
        V best[PerRound], index[PerRound];
        for (int r = 0; r < PerRound; ++r) {
            // Plane 0 seeds the result and is read whatever planeCount says. A NaN there stays
            // with index 0, because no later comparison against it succeeds.
            best[r] = V::load(planes + i + r * V::kWidth);
            index[r] = V::zero();
        }
        for (int k = 1; k < planeCount; ++k) {
            const float* plane = planes + k * planeStride + i;
            const V kv = V::splat(static_cast<float>(k));
            for (int r = 0; r < PerRound; ++r) {
                const V value = V::load(plane + r * V::kWidth);
                // Greater-or-equal lets the later plane win a tie: 0.5 in planes 0 and 1 yields
                // index 1.
                const V ge = greaterEqualMask(value, best[r]);  // false for NaN, as in the tail
                best[r] = select(ge, value, best[r]);
                index[r] = select(ge, kv, index[r]);
            }
        }
        for (int r = 0; r < PerRound; ++r) {
            best[r].store(maxValue + i + r * V::kWidth);
            storeIndexBytes(index[r], maxIndex + i + r * V::kWidth);
        }
    }
    return i;
}

inline void argMaxTail(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                       uint8_t* maxIndex, int64_t i, int64_t n) {
    for (; i < n; ++i) {
        float best = planes[i];
        int index = 0;
        for (int k = 1; k < planeCount; ++k) {
            const float value = planes[k * planeStride + i];
            // Must stay >= as in the vector rounds; otherwise the index chosen for a tie would
            // depend on whether an element fell in a round or in the tail.
            if (value >= best) {
                best = value;
                index = k;
            }
        }
        maxValue[i] = best;
        maxIndex[i] = static_cast<uint8_t>(index);
    }
}

// ---------------------------------------------------------------------------------------
// Copy and fill.

inline bool aligned(const void* p, uintptr_t bytes) {
    // `bytes` must be a power of two, so that bytes - 1 masks the low address bits: for 16, an
    // address ending in 0x28 leaves 8 and is not aligned.
    return (reinterpret_cast<uintptr_t>(p) & (bytes - 1)) == 0;
}

inline void prefetchOnce(const uint8_t* base, int64_t offset) {
    // Prefetches never fault, so the address may lie past the source.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(base) + offset),
                 _MM_HINT_NTA);
}

// Finishes a copy from offset i; 7 remaining bytes go as one word and three single bytes. memcpy
// keeps the word moves valid at any alignment.
inline void copyWordsAndBytes(uint8_t* d, const uint8_t* s, int64_t i, int64_t bytes) {
    for (; bytes - i >= 4; i += 4) std::memcpy(d + i, s + i, 4);
    for (; i < bytes; ++i) d[i] = s[i];
}

inline void copy32Unaligned(uint8_t* d, const uint8_t* s) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
}

inline void copyBytesVector(void* destination, const void* source, int64_t bytes, CopyMode mode) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    int64_t i = 0;
    // Streaming stores need an aligned destination. If it is not, the mode test below fails too
    // and the plain copy in the last branch does the work.
    if (mode == CopyMode::Streaming && aligned(d, 16)) {
#ifdef __AVX__
        // The 256-bit streaming store faults unless its address is a multiple of 32; a destination
        // aligned to 16 alone uses the loop below for everything.
        if (aligned(d, 32)) {
            for (; bytes - i >= 64; i += 64) {
                const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(s + i));
                const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(s + i + 32));
                _mm256_stream_ps(reinterpret_cast<float*>(d + i), a);
                _mm256_stream_ps(reinterpret_cast<float*>(d + i + 32), b);
            }
        }
#endif
        for (; bytes - i >= 32; i += 32) {
            const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s + i));
            const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s + i + 16));
            _mm_stream_ps(reinterpret_cast<float*>(d + i), a);
            _mm_stream_ps(reinterpret_cast<float*>(d + i + 16), b);
        }
        _mm_sfence();  // streaming stores are weakly ordered
    } else if (mode == CopyMode::Prefetch) {
        // Requests the first 256 bytes up front; the loop then asks 256 bytes ahead of its
        // position, so the two sequences join without a gap.
        for (int64_t ahead = 0; ahead < 256; ahead += 64) prefetchOnce(s, ahead);
        for (; bytes - i >= 64; i += 64) {
            prefetchOnce(s, i + 256);
            copy32Unaligned(d + i, s + i);
            copy32Unaligned(d + i + 32, s + i + 32);
        }
        for (; bytes - i >= 32; i += 32) copy32Unaligned(d + i, s + i);
    } else {
#ifdef __AVX__
        for (; bytes - i >= 64; i += 64) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
        }
#endif
        // Aligned loads and stores fault on other addresses, so both pointers must qualify. After
        // the AVX loop i is a multiple of 64 and does not change the alignment.
        if (aligned(d + i, 16) && aligned(s + i, 16)) {
            for (; bytes - i >= 32; i += 32) {
                const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(s + i));
                const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(s + i + 16));
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i), a);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
            }
        } else {
            for (; bytes - i >= 32; i += 32) copy32Unaligned(d + i, s + i);
        }
    }
    // Whichever branch ran, fewer than 32 bytes are left here.
    copyWordsAndBytes(d, s, i, bytes);
}

inline void fillWordsVector(void* destination, const uint32_t* pattern, int64_t bytes) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    // The pattern is copied out before the first write, so later stores cannot alter it. The byte
    // array also serves the tail, in memory order.
    uint8_t word[4];
    std::memcpy(word, pattern, 4);
    int32_t value;
    std::memcpy(&value, word, 4);
    int64_t i = 0;
#ifdef __AVX__
    const __m256i wide = _mm256_set1_epi32(value);
    for (; bytes - i >= 64; i += 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), wide);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 32), wide);
    }
#endif
    const __m128i narrow = _mm_set1_epi32(value);
    for (; bytes - i >= 32; i += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), narrow);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), narrow);
    }
    for (; bytes - i >= 4; i += 4) std::memcpy(d + i, word, 4);
    // The earlier steps advance by multiples of 4, so the leftover starts at the pattern's first
    // byte: with 10 bytes, two words are written and then word[0] and word[1].
    for (int k = 0; i < bytes; ++i, ++k) d[i] = word[k];
}

}  // namespace
}  // namespace brelka::simd
