// AVX2 form of the affine float-to-byte narrowing, s x + t as one fused multiply-add.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/pixel_format_ops_p.h"

namespace brelka::simd {
namespace {

void floatAffineToBytes(const float* x, uint8_t* out, int64_t n, float s, float t) {
    const F8 vs = F8::splat(s), vt = F8::splat(t);
    int64_t i = 0;
    for (; n - i >= 16; i += 16)
        storeBytes16(mulAdd(vs, F8::load(x + i), vt), mulAdd(vs, F8::load(x + i + 8), vt), out + i);
    floatAffineToBytesTail(x, out, floatAffineToBytesSse(x, out, i, n, s, t), n, s, t);
}

}  // namespace

void installPixelFormatAvx2Fma(KernelTable& t) { t.FloatAffineToBytes = &floatAffineToBytes; }

}  // namespace brelka::simd
