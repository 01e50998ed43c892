// AVX2 forms of the float-to-byte narrowing and the signed power.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/pixel_format_ops_p.h"

namespace brelka::simd {
namespace {

// Counts step down from 16 to 8 to single elements: n = 29 takes one round of 16, one SSE round of
// 8 and a tail of 5.
void floatToBytes(const float* x, uint8_t* out, int64_t n) {
    int64_t i = 0;
    for (; n - i >= 16; i += 16) storeBytes16(F8::load(x + i), F8::load(x + i + 8), out + i);
    floatToBytesTail(x, out, floatToBytesSse(x, out, i, n), n);
}

void signedPower(const float* src, float* dst, int64_t count, float a, float b, float c) {
    // Each stage resumes where the last stopped; the final count % 4 elements use exact pow, not
    // the approximation.
    int64_t i = signedPowerRounds<F8>(src, dst, 0, count, a, b, c);
    i = signedPowerRounds<F4>(src, dst, i, count, a, b, c);
    reference::signedPower(src + i, dst + i, count - i, a, b, c);
}

}  // namespace

void installPixelFormatAvx2(KernelTable& t) {
    t.FloatToBytes = &floatToBytes;
    t.SignedPower = &signedPower;
}

}  // namespace brelka::simd
