// Helpers for checking kernel tables against the reference loops: the feature sets to
// try, random data in buffers sized exactly (so the sanitizer sees any read past the
// count), guarded outputs, and a record of the worst error.
#pragma once

#include "engine/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace brelka::test {

struct NamedTable {
    std::string name;
    KernelFeatures features;
    KernelTable table;
};

// Vector tables for every feature set worth telling apart (narrowed to the processor, so
// on a machine without AVX several are the same SSE table).
std::vector<NamedTable> vectorTables();
std::string featureName(const KernelFeatures& f);

// Element counts that walk every stage boundary: empty, tail only, one round, round plus
// tail, several rounds.
const std::vector<int64_t>& awkwardCounts();

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    int32_t integer(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(engine_); }
    std::vector<float> floats(size_t n, float lo, float hi);
    std::vector<int32_t> ints(size_t n, int32_t lo, int32_t hi);
    std::vector<uint8_t> bytes(size_t n);
    std::vector<uint16_t> words(size_t n);

private:
    std::mt19937 engine_;
};

// A buffer of exactly offset + n elements; data() points at the offset, so a kernel that
// starts unaligned and reads past n runs off the allocation.
template <class T>
class Exact {
public:
    Exact(const std::vector<T>& values, size_t offset) : storage_(offset + values.size()), offset_(offset) {
        std::copy(values.begin(), values.end(), storage_.begin() + offset);
    }
    T* data() { return storage_.data() + offset_; }
    const T* data() const { return storage_.data() + offset_; }

private:
    std::vector<T> storage_;
    size_t offset_;
};

// An output of n elements with guard zones before and after, filled with a marker; check()
// reports writes outside [0, n).
template <class T>
class Guarded {
public:
    static constexpr size_t kGuard = 16;
    Guarded(size_t n, size_t offset, T marker) : storage_(kGuard + offset + n + kGuard, marker),
                                                 n_(n), offset_(offset), marker_(marker) {}
    T* data() { return storage_.data() + kGuard + offset_; }
    const T* data() const { return storage_.data() + kGuard + offset_; }
    std::vector<T> values() const { return std::vector<T>(data(), data() + n_); }
    bool untouchedOutside() const;

private:
    std::vector<T> storage_;
    size_t n_, offset_;
    T marker_;
};

template <class T>
bool Guarded<T>::untouchedOutside() const {
    auto same = [&](const T& v) { return std::memcmp(&v, &marker_, sizeof(T)) == 0; };
    for (size_t i = 0; i < kGuard + offset_; ++i)
        if (!same(storage_[i])) return false;
    for (size_t i = kGuard + offset_ + n_; i < storage_.size(); ++i)
        if (!same(storage_[i])) return false;
    return true;
}

// Float marker that no kernel produces from the test data.
float markerFloat();

// Worst error of a comparison, reported in the failure message.
class ErrorRecord {
public:
    // Relative error against max(|expected|, floor); NaN matches NaN.
    void add(double got, double expected, double floor, const std::string& where);
    // Requires identical bits (floats compared as bit patterns, NaNs of any payload equal).
    void addExact(float got, float expected, const std::string& where);
    double worst() const { return worst_; }
    const std::string& worstAt() const { return worstAt_; }
    std::string summary() const;

private:
    double worst_ = 0.0;
    std::string worstAt_;
};

std::string where(const std::string& table, const std::string& kernel, int64_t n, size_t offset);

}  // namespace brelka::test
