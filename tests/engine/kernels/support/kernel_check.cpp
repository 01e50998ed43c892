/*
 * Supplies the shared pieces of kernel tests: kernel tables built for different CPU feature sets,
 * input data, and a record of the worst mismatch. A test would loop over the tables and element
 * counts, fill buffers from the random helpers, and pass each result with its reference value to
 * the error record. The record keeps one worst error and its location text, which the summary
 * prints.
 */
#include "engine/kernels/support/kernel_check.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace brelka::test {

std::string featureName(const KernelFeatures& f) {
    if (!f.vector) return "reference";
    std::string name = f.avx ? "avx" : (f.sse41 ? "sse4.1" : "sse2");
    // Suffixes apply only on top of avx, so sse41=false, avx=true, avx2=true gives
    // "avx+avx2-sse4.1".
    if (f.avx && f.avx2) name += "+avx2";
    if (f.avx && f.fma) name += "+fma";
    if (f.avx && !f.sse41) name += "-sse4.1";
    return name;
}

std::vector<NamedTable> vectorTables() {
    std::vector<KernelFeatures> sets;
    auto with = [](bool sse41, bool avx, bool fma, bool avx2) {
        KernelFeatures f;
        f.sse41 = sse41;
        f.avx = avx;
        f.fma = fma;
        f.avx2 = avx2;
        return f;
    };
    sets.push_back(with(true, true, true, true));
    sets.push_back(with(true, true, false, true));
    sets.push_back(with(true, true, true, false));
    sets.push_back(with(true, true, false, false));
    sets.push_back(with(true, false, false, false));
    sets.push_back(with(false, false, false, false));
    std::vector<NamedTable> tables;
    for (const KernelFeatures& f : sets) tables.push_back({featureName(f), f, makeKernelTable(f)});
    return tables;
}

const std::vector<int64_t>& awkwardCounts() {
    // Values sit on and beside multiples of 8, 16 and 32 to exercise block loops and their tails;
    // 1037 leaves 5 after blocks of 8. Zero covers empty input.
    static const std::vector<int64_t> counts = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 100, 1037};
    return counts;
}

std::vector<float> Random::floats(size_t n, float lo, float hi) {
    std::vector<float> v(n);
    for (float& x : v) x = uniform(lo, hi);
    return v;
}

std::vector<int32_t> Random::ints(size_t n, int32_t lo, int32_t hi) {
    std::vector<int32_t> v(n);
    for (int32_t& x : v) x = integer(lo, hi);
    return v;
}

std::vector<uint8_t> Random::bytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& x : v) x = static_cast<uint8_t>(integer(0, 255));
    return v;
}

std::vector<uint16_t> Random::words(size_t n) {
    std::vector<uint16_t> v(n);
    for (uint16_t& x : v) x = static_cast<uint16_t>(integer(0, 65535));
    return v;
}

float markerFloat() {
    const uint32_t bits = 0x7fa5a5a5u;  // a signalling NaN pattern
    float f;
    // Copying the bytes sets the exact bits without a numeric conversion. addExact accepts any NaN
    // pair as equal, so it cannot tell this marker from another NaN.
    std::memcpy(&f, &bits, 4);
    return f;
}

void ErrorRecord::add(double got, double expected, double floor, const std::string& at) {
    double error;
    if (std::isnan(got) || std::isnan(expected))
        error = (std::isnan(got) && std::isnan(expected)) ? 0.0 : INFINITY;
    else if (got == expected)
        error = 0.0;
    else
        error = std::fabs(got - expected) / std::max(std::fabs(expected), floor);
    // The strict comparison keeps the earliest location when errors tie.
    if (error > worst_ || (worstAt_.empty() && error > 0.0)) {
        worst_ = error;
        std::ostringstream s;
        s << at << ": got " << got << ", expected " << expected;
        worstAt_ = s.str();
    }
}

void ErrorRecord::addExact(float got, float expected, const std::string& at) {
    uint32_t a, b;
    std::memcpy(&a, &got, 4);
    std::memcpy(&b, &expected, 4);
    // Comparing bits makes +0 and -0 differ, while NaNs match whatever their payload.
    const bool same = a == b || (std::isnan(got) && std::isnan(expected));
    // A mismatch counts as infinite error, so the first one recorded stays.
    if (!same && worst_ != INFINITY) {
        worst_ = INFINITY;
        std::ostringstream s;
        // Nine significant digits are enough to tell any two distinct finite floats apart.
        s.precision(9);
        s << at << ": got " << got << ", expected " << expected << " (bits differ)";
        worstAt_ = s.str();
    }
}

std::string ErrorRecord::summary() const {
    std::ostringstream s;
    s << "worst error " << worst_;
    if (!worstAt_.empty()) s << " at " << worstAt_;
    return s.str();
}

std::string where(const std::string& table, const std::string& kernel, int64_t n, size_t offset) {
    std::ostringstream s;
    s << table << " " << kernel << " n=" << n << " offset=" << offset;
    return s.str();
}

}  // namespace brelka::test
