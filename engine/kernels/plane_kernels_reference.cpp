// Reference loops of the element-wise kernels, statistics, copy and fill.
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/plane_ops_p.h"

#include <cstring>

namespace brelka::simd {
namespace {

// The stride is in bytes, so rows are stepped through a char pointer. Squares are summed in
// double, while the vector form sums in float, so the last bits may differ.
float blockRmsDeviation32Reference(const float* block, int64_t strideBytes, float m) {
    double sum = 0.0;
    const char* row = reinterpret_cast<const char*>(block);
    for (int y = 0; y < 32; ++y, row += strideBytes) {
        const float* p = reinterpret_cast<const float*>(row);
        for (int c = 0; c < 32; ++c) sum += (double(p[c]) - m) * (double(p[c]) - m);
    }
    // 1024 is 32 * 32 samples: if each lies 2 away from m, the sum is 4096, the mean 4 and the
    // result 2.
    return static_cast<float>(sqrtd(sum / 1024.0));
}

int64_t countIntAtMost(const int32_t* v, int64_t n, int32_t t) {
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) count += v[i] <= t ? 1 : 0;
    return count;
}

int64_t countIntAtLeast(const int32_t* v, int64_t n, int32_t t) {
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) count += v[i] >= t ? 1 : 0;
    return count;
}

// The "nothing qualifies" answers wrap modulo 2^32 like the processor's integer adds.
int32_t wrapAdd(int32_t t, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(d));
}

// Largest value not above t. A flag marks the first hit because every int32 value, 0 included, can
// be a real answer. For {3, 9, 5}, t = 6 gives 5, while t = 2 finds nothing and gives 3, a value
// above t.
int32_t nearestIntAtMost(const int32_t* v, int64_t n, int32_t t) {
    bool found = false;
    int32_t best = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (v[i] <= t && (!found || v[i] > best)) {
            best = v[i];
            found = true;
        }
    }
    return found ? best : wrapAdd(t, 1);
}

// Mirror of nearestIntAtMost: for {3, 9, 5}, t = 4 gives 5, and t = 10 finds nothing and gives 9.
int32_t nearestIntAtLeast(const int32_t* v, int64_t n, int32_t t) {
    bool found = false;
    int32_t best = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (v[i] >= t && (!found || v[i] < best)) {
            best = v[i];
            found = true;
        }
    }
    return found ? best : wrapAdd(t, -1);
}

// Plane k starts at k * planeStride floats, and plane 0 seeds the search. A NaN in a later plane
// fails the compare and is skipped, but one in plane 0 stays as the maximum with index 0. The
// index is stored in a byte, so planeCount must not exceed 256.
void argMaxOverPlanes(const float* planes, int64_t planeStride, int planeCount, float* maxValue,
                      uint8_t* maxIndex, int64_t n) {
    if (planeCount < 1) return;
    for (int64_t i = 0; i < n; ++i) {
        float best = planes[i];
        int index = 0;
        for (int k = 1; k < planeCount; ++k) {
            const float value = planes[k * planeStride + i];
            if (value >= best) {  // ties go to the later plane
                best = value;
                index = k;
            }
        }
        maxValue[i] = best;
        maxIndex[i] = static_cast<uint8_t>(index);
    }
}

// The shared loops take a start element so that vector forms can hand over their tails; this
// wrapper and the next two start at 0 to fit the table's signatures.
void runningMaxUpdateAll(const float* value, const float* payload, float* maxValue, float* maxPayload,
                         uint8_t* maxIndex, uint8_t index, int64_t n) {
    reference::runningMaxUpdate(value, payload, maxValue, maxPayload, maxIndex, index, 0, n);
}

void runningMaxUpdateSumAll(const float* value, const float* a, const float* b, float* maxValue, float* maxPayload,
                            int64_t n) {
    reference::runningMaxUpdateSum(value, a, b, maxValue, maxPayload, 0, n);
}

void selectByIndexAll(const uint8_t* indices, uint8_t index, const float* a, const float* b, float* outA,
                      float* outB, int64_t n) {
    reference::selectByIndex(indices, index, a, b, outA, outB, 0, n);
}

void copyBytes(void* destination, const void* source, int64_t bytes, CopyMode) {
    // The test also stops a negative count, which would turn into a huge size_t. The ranges must
    // not overlap, as memcpy requires.
    if (bytes > 0) std::memcpy(destination, source, static_cast<size_t>(bytes));
}

// The pattern's phase follows the offset from destination, not the address, and a length that is
// no multiple of 4 ends mid-word: 6 bytes receive pattern bytes 0, 1, 2, 3, 0, 1.
void fillWords(void* destination, const uint32_t* pattern, int64_t bytes) {
    uint8_t word[4];
    std::memcpy(word, pattern, 4);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int64_t i = 0; i < bytes; ++i) d[i] = word[i & 3];
}

}  // namespace

namespace reference {

void bestCandidateUpdate(const float* a, float* b, float* best, const uint8_t* u, uint8_t* v,
                         float* o, const float* w, const float* t, int64_t rowLength, bool update,
                         int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // Offsets are 64-bit here, which is why the AVX2 form falls back to this loop for large
        // tables.
        const int64_t current = int64_t(v[i]) * rowLength + i;
        const float q = (a[i] * b[i] + 1.0f) * w[current];
        // This must read best before the next line raises it. With a = 0.5, b = 2 and a weight of
        // 3, q is 6: a best of 4 selects the entry for v and becomes 6, while a best of 6 or 7
        // selects the entry for u.
        o[i] = best[i] < q ? t[current] : t[int64_t(u[i]) * rowLength + i];
        best[i] = maxLikeVector(best[i], q);
        // b and v are replaced last, since q and current depend on their old values.
        if (update) {
            b[i] = a[i];
            v[i] = u[i];
        }
    }
}

}  // namespace reference

// ReferenceStages runs no vector widths, so the element-wise and statistics entries go wholly
// through their scalar tails. This belongs before the vector installers, which overwrite only the
// entries they serve.
void installPlaneReference(KernelTable& t) {
    ElementwiseKernels<ReferenceStages>::install(t);
    installStatistics<ReferenceStages>(t);
    t.BlockRmsDeviation32 = &blockRmsDeviation32Reference;
    t.CountIntAtMost = &countIntAtMost;
    t.CountIntAtLeast = &countIntAtLeast;
    t.NearestIntAtMost = &nearestIntAtMost;
    t.NearestIntAtLeast = &nearestIntAtLeast;
    t.ArgMaxOverPlanes = &argMaxOverPlanes;
    t.BestCandidateUpdate = &reference::bestCandidateUpdate;
    t.RunningMaxUpdate = &runningMaxUpdateAll;
    t.RunningMaxUpdateSum = &runningMaxUpdateSumAll;
    t.SelectByIndex = &selectByIndexAll;
    t.CopyBytes = &copyBytes;
    t.FillWords = &fillWords;
}

namespace reference {

// Elements i .. n - 1; the vector forms finish their tails here.
void runningMaxUpdate(const float* value, const float* payload, float* maxValue, float* maxPayload,
                      uint8_t* maxIndex, uint8_t index, int64_t i, int64_t n) {
    for (; i < n; ++i) {
        // Ties take the new value, payload and index; a NaN on either side leaves the element
        // unchanged.
        if (value[i] >= maxValue[i]) {
            maxValue[i] = value[i];
            maxPayload[i] = payload[i];
            if (maxIndex != nullptr) maxIndex[i] = index;
        }
    }
}

void runningMaxUpdateSum(const float* value, const float* a, const float* b, float* maxValue, float* maxPayload,
                         int64_t i, int64_t n) {
    for (; i < n; ++i) {
        if (value[i] >= maxValue[i]) {
            maxValue[i] = value[i];
            maxPayload[i] = a[i] + b[i];
        }
    }
}

// Elements whose index differs keep their old output, so calls with different index values can
// build up one result in outA and outB.
void selectByIndex(const uint8_t* indices, uint8_t index, const float* a, const float* b, float* outA,
                   float* outB, int64_t i, int64_t n) {
    for (; i < n; ++i) {
        if (indices[i] == index) {
            outA[i] = a[i];
            outB[i] = b[i];
        }
    }
}

}  // namespace reference
}  // namespace brelka::simd
