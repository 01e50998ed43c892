// Helpers of the filter tests: random planes, the worst error of a comparison and the kernel
// width under test. (Fatal reports are recorded with support/fatal_report_recorder.h.)
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace brelka::test {

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    std::vector<float> floats(int64_t n, float lo, float hi);
    std::vector<uint8_t> bytes(int64_t n);

private:
    std::mt19937 engine_;
};

// The largest |got - expected| / scale of a comparison, with the place where it occurred.
class WorstError {
public:
    void add(double got, double expected, double scale, const std::string& where);
    double worst() const { return worst_; }
    const std::string& where() const { return where_; }
    std::string text() const { return "worst " + std::to_string(worst_) + " at " + where_; }

private:
    double worst_ = 0.0;
    std::string where_ = "nowhere";
};

// Restricts the kernels to 4-wide vectors (wide = false) or allows every instruction set
// the processor has, and restores everything when it leaves scope.
class KernelWidthScope {
public:
    explicit KernelWidthScope(bool wide);
    ~KernelWidthScope();
    KernelWidthScope(const KernelWidthScope&) = delete;
    KernelWidthScope& operator=(const KernelWidthScope&) = delete;
};

}  // namespace brelka::test
