// SSE4.1 forms of the motion kernels: the 16-bit window accumulation (32-bit products)
// and the 16-bit normalisation.
#include "engine/kernels/motion_install_p.h"
#include "engine/kernels/motion_ops_p.h"

namespace brelka::simd {
namespace {

void accumulateWindow16(const uint16_t* block, int64_t stride, const uint32_t* table, uint32_t* const* ring,
                        int64_t column) {
    for (int y = 0; y < 32; ++y) {
        const uint16_t* p = rowAt(block, stride, y);
        const uint32_t* w = table + y * 32;
        uint32_t* r = ring[y] + column;
        for (int x = 0; x < 32; x += 4) {
            // Loads just the eight bytes of four samples, so the last step does not read past the
            // 32 columns.
            const __m128i v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x)));
            store128(r + x, _mm_add_epi32(load128(r + x), _mm_mullo_epi32(v, load128(w + x))));
        }
    }
}

void normaliseRow16(const uint32_t* sums, const uint32_t* reciprocals, uint16_t* out, int64_t n) {
    // The arguments run from the highest lane down, so the mask keeps lanes 3 and 1.
    const __m128i highWords = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i limit = _mm_set1_epi32(65535);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load128(sums + i), r = load128(reciprocals + i);
        // _mm_mul_epu32 multiplies only lanes 0 and 2; the shifts on the next line bring lanes 1
        // and 3 into those places.
        const __m128i even = _mm_mul_epu32(s, r);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), _mm_srli_epi64(r, 32));
        // The high halves of the odd products already sit in lanes 1 and 3, so they need masking
        // but no shift.
        __m128i v = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highWords));
        // Must precede the pack, which reads its input as signed and would turn 0x80000000 into 0
        // instead of 65535.
        v = _mm_min_epu32(v, limit);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi32(v, v));
    }
    for (; i < n; ++i) {
        const uint64_t v = (uint64_t{sums[i]} * reciprocals[i]) >> 32;
        out[i] = static_cast<uint16_t>(v < 65535 ? v : 65535);
    }
}

}  // namespace

void installMotionSse41(MotionKernelTable& t) {
    t.accumulateWindow16 = &accumulateWindow16;
    t.normaliseRow16 = &normaliseRow16;
}

}  // namespace brelka::simd
