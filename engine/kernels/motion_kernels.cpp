/*
 * Keeps one ready kernel table for each combination of five feature bits and answers table
 * requests by indexing with the bit mask. The whole registry is filled on first use and then only
 * read, so the lookups hand out entries without rebuilding. The two drivers check the radius
 * first, fetch the active table once, and then walk rows or column strips through its function
 * pointers.
 */
#include "engine/kernels/motion_kernels.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/system_info.h"
#include "engine/kernels/motion_install_p.h"

namespace brelka {
namespace {

constexpr int kVector = 1, kSse41 = 2, kAvx = 4, kFma = 8, kAvx2 = 16;
constexpr int kFeatureSets = 32;

// The same narrowing as the plane kernel table: what the processor lacks is dropped, and
// fma and avx2 count only together with avx.
KernelFeatures narrowed(KernelFeatures f) {
    const SystemInfo& info = systemInfo();
    // Order matters: clearing avx here, and again against the processor below, is what makes fma
    // and avx2 drop out, since both test the already narrowed f.avx. Without vector the mask
    // therefore ends as 0.
    if (!f.vector) f.sse41 = f.avx = false;
    f.sse41 = f.sse41 && info.sse41;
    f.avx = f.avx && info.avx;
    f.fma = f.fma && info.fma && f.avx;
    f.avx2 = f.avx2 && info.avx2 && f.avx;
    return f;
}

int maskOf(const KernelFeatures& f) {
    return (f.vector ? kVector : 0) | (f.sse41 ? kSse41 : 0) | (f.avx ? kAvx : 0) | (f.fma ? kFma : 0) |
           (f.avx2 ? kAvx2 : 0);
}

MotionKernelTable build(int mask) {
    using namespace simd;
    MotionKernelTable t{};
    installMotionReference(t);
    // Without the vector bit the other bits are ignored, so such masks all hold the reference
    // loops.
    if (!(mask & kVector)) return t;
    installMotionSse2(t);
    // Later installers overwrite earlier entries, so the order must run from narrow to wide; an
    // entry that a wider set does not fill keeps its narrower form.
    if (mask & kSse41) installMotionSse41(t);
    if (mask & kAvx) installMotionAvx(t);
    if (mask & kAvx2) installMotionAvx2(t);
    return t;
}

// Every table is built once (building one runs none of its code); the active one follows
// activeKernelFeatures().
struct Registry {
    MotionKernelTable tables[kFeatureSets];
    Registry() {
        for (int mask = 0; mask < kFeatureSets; ++mask) tables[mask] = build(mask);
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The 8-bit running means keep their window sums in 16 bits: 255 (2r + 1) must fit.
bool radiusServed(int radius, const char* function) {
    // At radius 127 the largest sum is 255 * 255 = 65025.
    if (radius >= 0 && radius <= kMaxDetailRadius) return true;
    reportFatal(kTitleAssertion, "Detail box mean: radius out of range", function, __LINE__, 0x4D4F544E00000001ull,
                static_cast<uint64_t>(radius));
    return false;
}

}  // namespace

MotionKernelTable makeMotionKernelTable(KernelFeatures wanted) { return registry().tables[maskOf(narrowed(wanted))]; }

const MotionKernelTable& referenceMotionKernels() { return registry().tables[0]; }

const MotionKernelTable& motionKernels() { return registry().tables[maskOf(activeKernelFeatures())]; }

void detailRowMeans(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t width,
                    int64_t rows, int radius) {
    if (!radiusServed(radius, __func__)) return;
    const MotionKernelTable& k = motionKernels();
    for (int64_t r = 0; r < rows; ++r) {
        if (radius == 1)
            k.boxRow3(src + r * srcStride, dst + r * dstStride, width);
        else
            k.boxRowMean8(src + r * srcStride, dst + r * dstStride, width, radius);
    }
}

void detailColumns(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t width, int64_t rows, int radius) {
    if (!radiusServed(radius, __func__)) return;
    const MotionKernelTable& k = motionKernels();
    int64_t x = 0;
    // Strips must not overlap, because the pass reads dst as input and replaces it; a column
    // handled twice would be subtracted from twice. With AVX2, width 57 splits into 32 + 16 + 9
    // columns.
    if (activeKernelFeatures().avx2 && width >= 32)
        for (; x + 32 <= width; x += 32) k.verticalDetail32(src + x, dst + x, stride, rows, radius);
    for (; x + 16 <= width; x += 16) k.verticalDetail16(src + x, dst + x, stride, rows, radius);
    if (x < width) simd::reference::verticalDetail(src + x, dst + x, stride, rows, radius, static_cast<int>(width - x));
}

}  // namespace brelka
