// Reference loops of the motion kernels: the plain arithmetic that every vector form must
// reproduce exactly. The float block kernels are the templates of motion_ops_p.h run on one
// lane.
#include "engine/kernels/motion_install_p.h"
#include "engine/kernels/motion_ops_p.h"

#include <cmath>

namespace brelka::simd {
namespace {

// Clamp to [0, 255] the way the vector max/min instructions do (NaN becomes 0), then round
// to nearest with ties to even.
inline int32_t clampRound255(float v) {
    // NaN fails this comparison and takes the constant, so the integer conversion below gets a
    // value in range.
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4, as _mm_cvtps_epi32 does in the
    // vector forms.
    return static_cast<int32_t>(std::nearbyint(v));
}

// The weights 1, 2, 1 add up to 4 and the shift truncates: 10, 11, 13 give 45 >> 2 = 11. The
// largest sum, 1020, gives 255, so the cast loses nothing.
void lumaRow8(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + 2 * b[i] + c[i]) >> 2);
}

void lumaRow16(const uint16_t* a, const uint16_t* b, const uint16_t* c, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // Two bits of the shift divide by the weight total and eight bring 16-bit samples down to
        // a byte: 4 x 65535 = 262140 gives 255.
        const uint32_t v = (uint32_t{a[i]} + 2 * uint32_t{b[i]} + c[i]) >> 10;
        out[i] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
}

// Both blocks are walked with the same stride. A 32 x 32 block totals at most 1024 x 255 = 261120.
template <int N>
uint32_t sad(const uint8_t* block, const uint8_t* candidate, int64_t stride) {
    uint32_t sum = 0;
    for (int y = 0; y < N; ++y) {
        const uint8_t* p = block + y * stride;
        const uint8_t* q = candidate + y * stride;
        for (int x = 0; x < N; ++x) sum += static_cast<uint32_t>(p[x] > q[x] ? p[x] - q[x] : q[x] - p[x]);
    }
    return sum;
}

// Absolute differences are symmetric, so only the argument order changes, not the cost.
template <int N>
uint32_t sadSwapped(const uint8_t* candidate, const uint8_t* block, int64_t stride) {
    return sad<N>(block, candidate, stride);
}

template <int N>
int pairSad(const uint8_t* block, const uint8_t* first, const uint8_t* second, int64_t stride, uint32_t* out) {
    out[0] = sad<N>(block, first, stride);
    out[1] = sad<N>(block, second, stride);
    // A tie answers 0, so the second candidate must be strictly cheaper to win.
    return out[1] < out[0] ? 1 : 0;
}

uint32_t blockSum8(const uint8_t* block, int64_t stride) {
    uint32_t sum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) sum += block[y * stride + x];
    return sum;
}

uint32_t blockSum16(const uint16_t* block, int64_t stride) {
    uint32_t sum = 0;
    for (int y = 0; y < 16; ++y) {
        // The stride counts bytes, also for 16-bit samples, so the row is found through rowAt and
        // not by indexing.
        const uint16_t* p = rowAt(block, stride, y);
        for (int x = 0; x < 16; ++x) sum += p[x];
    }
    return sum;
}

// Reads src[-1] to src[n], so one valid sample is needed on either side. The factor 21845 is 65536
// / 3 rounded down, which puts an exact multiple of three one lower: 30 + 30 + 30 = 90 gives 29.
// The row cannot be filtered in place, because src[i - 1] is read after dst[i - 1] is written.
void boxRow3(const uint8_t* src, uint8_t* dst, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(((src[i - 1] + src[i] + src[i + 1]) * 21845u) >> 16);
}

void accumulateWindow8(const uint8_t* block, int64_t stride, const uint16_t* table, uint16_t* const* ring,
                       int64_t column) {
    for (int y = 0; y < 32; ++y) {
        const uint8_t* p = block + y * stride;
        uint16_t* r = ring[y] + column;
        // Adds to what the ring row already holds and keeps the low 16 bits. normaliseRow8 reads
        // these sums as signed words, so a total above 32767 would come out as 0 under a positive
        // reciprocal.
        for (int x = 0; x < 32; ++x) r[x] = static_cast<uint16_t>(r[x] + p[x] * table[y * 32 + x]);
    }
}

void accumulateWindow16(const uint16_t* block, int64_t stride, const uint32_t* table, uint32_t* const* ring,
                        int64_t column) {
    for (int y = 0; y < 32; ++y) {
        const uint16_t* p = rowAt(block, stride, y);
        uint32_t* r = ring[y] + column;
        for (int x = 0; x < 32; ++x) r[x] += p[x] * table[y * 32 + x];
    }
}

void normaliseRow8(const uint16_t* sums, const uint16_t* reciprocals, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // Both factors are taken as signed words, as _mm_mulhi_epi16 takes them: 20000 x 512 >> 16
        // = 156, while a sum of 40000 counts as -25536.
        const int32_t product = int32_t{static_cast<int16_t>(sums[i])} * static_cast<int16_t>(reciprocals[i]);
        const int32_t v = product >> 16;
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void normaliseRow16(const uint32_t* sums, const uint32_t* reciprocals, uint16_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // The reciprocal is a fraction of 2^32, so the product needs 64 bits: a sum of 1000000
        // with reciprocal 2^28 gives 1000000 / 16 = 62500.
        const uint64_t v = (uint64_t{sums[i]} * reciprocals[i]) >> 32;
        out[i] = static_cast<uint16_t>(v < 65535 ? v : 65535);
    }
}

// Each channel must already lie in 0..255, since a larger or negative value would spill into its
// neighbours.
uint32_t packPixel(int32_t r, int32_t g, int32_t b) {
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Works in whole groups of four: a count of 10 writes 8 pixels and moves the dither position by 8.
// The position is handed back through ditherIndex, so the next call continues the 256-entry
// pattern. The mask may be null.
void displayPixels(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                   int64_t count, const float* gains, const float* offsets, float maskColour, const float* dither,
                   int* ditherIndex) {
    int index = *ditherIndex & 255;
    const float* planes[3] = {p0, p1, p2};
    for (int64_t i = 0; i + 4 <= count; i += 4) {
        for (int k = 0; k < 4; ++k) {
            int32_t value[3];
            for (int p = 0; p < 3; ++p) {
                // Dither goes in before the mask blend and therefore fades with the picture. The
                // order of the additions decides the float rounding, so the vector form has to
                // keep it.
                float v = planes[p][i + k] * gains[p] + offsets[p] + dither[(index + k) & 255];
                if (mask) {
                    const float w = mask[i + k] / 255.0f;
                    // Mask 255 gives w = 1 and keeps the picture, mask 0 shows maskColour alone.
                    v = v * w + maskColour * (1.0f - w);
                }
                value[p] = clampRound255(v);
            }
            out[i + k] = packPixel(value[0], value[1], value[2]);
        }
        index = (index + 4) & 255;
    }
    *ditherIndex = index;
}

}  // namespace

namespace reference {

void lumaRowF(const float* a, const float* b, const float* c, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float v = ((a[i] + (b[i] + b[i])) + c[i]) * 0.25f;
        out[i] = static_cast<uint8_t>(clampRound255(v));
    }
}

// Keeps a running window sum, so the cost per output does not depend on the radius. Reads
// src[-radius] to src[n - 1 + radius].
void boxRowMean8(const uint8_t* src, uint8_t* dst, int64_t n, int radius) {
    if (n <= 0) return;
    const uint32_t reciprocal = windowReciprocal(radius);
    uint32_t sum = 0;
    for (int j = -radius; j <= radius; ++j) sum += src[j];
    for (int64_t i = 0;; ++i) {
        dst[i] = static_cast<uint8_t>((sum * reciprocal) >> 16);
        // Leaving before the window slides avoids reading src[n + radius], one past the last
        // window.
        if (i + 1 == n) break;
        sum += src[i + radius + 1];
        sum -= src[i - radius];
    }
}

// Replaces dst by 128 + window mean of src - dst, column by column. The source must not overlap
// dst, because rows leaving the window are read again after dst rows have been written.
void verticalDetail(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius, int columns) {
    if (rows <= 0) return;
    const uint32_t reciprocal = windowReciprocal(radius);
    for (int x = 0; x < columns; ++x) {
        uint32_t sum = 0;
        for (int j = -radius; j <= radius; ++j) sum += src[j * stride + x];
        for (int64_t y = 0;; ++y) {
            const int32_t m = static_cast<int32_t>((sum * reciprocal) >> 16);
            uint8_t& d = dst[y * stride + x];
            // Equal values give the neutral 128; a mean of 100 over a destination of 90 gives 138.
            const int32_t v = 128 + m - d;
            d = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            if (y + 1 == rows) break;
            sum += src[(y + radius + 1) * stride + x];
            sum -= src[(y - radius) * stride + x];
        }
    }
}

void displayTint(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                 int64_t count, float gain, float offset) {
    for (int64_t i = 0; i < count; ++i) {
        float v = ((p0[i] + p1[i]) + p2[i]) * gain / 3.0f + offset;
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        const float w = mask[i] / 255.0f;
        // With v = 200, mask 0 gives (200, 180, 150) and mask 255 gives (60, 90, 227), a shift
        // towards blue.
        const float red = (1.0f - 0.7f * w) * v;
        const float green = (0.9f - 0.45f * w) * v;
        const float blue = 127.0f * w + (0.75f - 0.25f * w) * v;
        out[i] = packPixel(clampRound255(red), clampRound255(green), clampRound255(blue));
    }
}

}  // namespace reference

// Overwrites the entries it names, so it has to run before the vector installers or it would undo
// their choices.
void installMotionReference(MotionKernelTable& t) {
    t.lumaRow8 = &lumaRow8;
    t.lumaRow16 = &lumaRow16;
    t.lumaRowF = &reference::lumaRowF;
    t.sad16 = &sad<16>;
    t.sad16Swapped = &sadSwapped<16>;
    t.sad32 = &sad<32>;
    t.sad32Swapped = &sadSwapped<32>;
    t.pairSad16 = &pairSad<16>;
    t.pairSad32 = &pairSad<32>;
    t.blockSum8 = &blockSum8;
    t.blockSum16 = &blockSum16;
    t.boxRow3 = &boxRow3;
    t.boxRowMean8 = &reference::boxRowMean8;
    // A lambda without captures converts to a plain function pointer, which lets it fix the column
    // count.
    t.verticalDetail32 = [](const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius) {
        reference::verticalDetail(src, dst, stride, rows, radius, 32);
    };
    t.verticalDetail16 = [](const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius) {
        reference::verticalDetail(src, dst, stride, rows, radius, 16);
    };
    t.accumulateWindow8 = &accumulateWindow8;
    t.accumulateWindow16 = &accumulateWindow16;
    t.normaliseRow8 = &normaliseRow8;
    t.normaliseRow16 = &normaliseRow16;
    t.displayPixels = &displayPixels;
    t.displayTint = &reference::displayTint;
    installFloatBlockKernels<F1>(t);
}

}  // namespace brelka::simd
