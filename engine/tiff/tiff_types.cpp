#include "engine/tiff/tiff_types.h"

#include "engine/tiff/tiff_error.h"

#include <cmath>
#include <utility>

namespace brelka {

void SwapBytes16(uint16_t* p) { *p = static_cast<uint16_t>((*p >> 8) | (*p << 8)); }

void SwapBytes32(uint32_t* p) { *p = __builtin_bswap32(*p); }

void SwapArray16(uint16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) SwapBytes16(p + i);
}

void SwapArray32(uint32_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = __builtin_bswap32(p[i]);
}

void SwapArray64(uint64_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = __builtin_bswap64(p[i]);
}

namespace {

// Truncation of a continued-fraction step to the 64-bit multiplier, defined for every
// double (huge, negative and non-finite quotients included).
uint64_t truncateToUnsigned64(double q) {
    if (!(q == q)) return 0;
    if (q >= 18446744073709551615.0) return UINT64_MAX;
    if (q >= 0) return static_cast<uint64_t>(q);
    if (q > -9223372036854775808.0) return static_cast<uint64_t>(static_cast<int64_t>(q));
    return 0;
}

}  // namespace

void RationalFromDouble(double v, uint32_t& numerator, uint32_t& denominator, double t) {
    if (v != 0.0 && (v < 0 || v < 3e-10 || v > 4e10 || t < 0))
        throwTiffError(TiffError::kDirectory, "Cannot convert floating point number to rational: %e",
                       v);
    if (std::isnan(v)) {
        numerator = 0;
        denominator = 1;
        return;
    }
    if (v >= 4294967295.0) {
        numerator = 4294967295u;
        denominator = 1;
        return;
    }
    uint32_t d = 1;
    uint32_t n = static_cast<uint32_t>(v);
    uint32_t pn = n + 1;
    uint32_t pd = 1;
    // The search converges in a few dozen steps for 32-bit terms; the bound only guards
    // against a quotient sequence that the wrap-around of the terms keeps from ending.
    for (int step = 0; step < 256; ++step) {
        const double vd = v * d;
        if (vd == static_cast<double>(n)) break;
        double q = (static_cast<double>(pn) - v * pd) / (vd - static_cast<double>(n));
        if (q <= 1) {
            std::swap(n, pn);
            std::swap(d, pd);
        }
        double e = std::fabs(1.0 - static_cast<double>(n) / (v * d));
        if (e <= t) break;
        double s = 10;
        while (s * e < 1) s *= 10;
        e = (1 / s) * std::trunc(0.5 + s * e);
        if (e <= t) break;
        if (q < 1) q = 1 / q;
        const uint64_t k = truncateToUnsigned64(q);
        pn = static_cast<uint32_t>(pn + k * n);
        pd = static_cast<uint32_t>(pd + k * d);
        n += pn;
        d += pd;
    }
    numerator = n;
    denominator = d;
}

}  // namespace brelka
