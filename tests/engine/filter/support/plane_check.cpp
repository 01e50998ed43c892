/*
 * Fills test planes with random values, keeps the largest scaled error of a comparison, and
 * switches the kernel width for a scope. Random draws advance one engine, so the same seed and the
 * same order of calls are needed to repeat a plane.
 */
#include "engine/filter/support/plane_check.h"

#include "engine/runtime/system_info.h"
#include "engine/kernels/kernel_table.h"

#include <cmath>

namespace brelka::test {

std::vector<float> Random::floats(int64_t n, float lo, float hi) {
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = d(engine_);
    return v;
}

std::vector<uint8_t> Random::bytes(int64_t n) {
    std::uniform_int_distribution<int> d(0, 255);
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (uint8_t& x : v) x = static_cast<uint8_t>(d(engine_));
    return v;
}

// A NaN on one side only counts as an infinite error. NaN on both sides makes the error NaN, which
// fails each comparison below and so passes as agreement.
void WorstError::add(double got, double expected, double scale, const std::string& where) {
    const double error = std::isnan(got) != std::isnan(expected) ? INFINITY : std::fabs(got - expected) / scale;
    if (error > worst_ || (std::isinf(error) && !std::isinf(worst_))) {
        worst_ = error;
        where_ = where + " got " + std::to_string(got) + " expected " + std::to_string(expected);
    }
}

KernelWidthScope::KernelWidthScope(bool wide) {
    // The features are set before the kernels are selected again, so that the new selection sees
    // them.
    restrictSystemFeatures(wide, wide, wide, true);
    reselectKernels();
}

KernelWidthScope::~KernelWidthScope() {
    restrictSystemFeatures(true, true, true, true);
    reselectKernels();
}

}  // namespace brelka::test
