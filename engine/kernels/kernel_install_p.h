// Private: the per-instruction-set installers of the kernel table and the reference
// routines that vector forms fall back to for arguments they do not serve.
#pragma once

#include "engine/kernels/kernel_table.h"

#include <cstdint>

namespace brelka::simd {

// Each installer fills the entries its instruction set serves (the reference installers
// fill every entry). They are called widest last, see makeKernelTable.
void installPlaneReference(KernelTable& t);
void installPlaneSse2(KernelTable& t);
void installPlaneSse41(KernelTable& t);
void installPlaneAvx(KernelTable& t);
void installPlaneFma(KernelTable& t);
void installPlaneAvx2(KernelTable& t);

void installNeighbourhoodReference(KernelTable& t);
void installNeighbourhoodSse2(KernelTable& t);
void installNeighbourhoodAvx(KernelTable& t);
void installNeighbourhoodFma(KernelTable& t);

void installPixelFormatReference(KernelTable& t);
void installPixelFormatSse2(KernelTable& t);
void installPixelFormatAvx2(KernelTable& t);
void installPixelFormatAvx2Fma(KernelTable& t);

void installColourReference(KernelTable& t);
void installColourSse2(KernelTable& t);
void installColourAvx(KernelTable& t);
void installColourFma(KernelTable& t);
void installColourAvx2Fma(KernelTable& t);

namespace reference {

void runningMaxUpdate(const float* value, const float* payload, float* maxValue, float* maxPayload,
                      uint8_t* maxIndex, uint8_t index, int64_t i, int64_t n);
void runningMaxUpdateSum(const float* value, const float* a, const float* b, float* maxValue, float* maxPayload,
                         int64_t i, int64_t n);
void selectByIndex(const uint8_t* indices, uint8_t index, const float* a, const float* b, float* outA,
                   float* outB, int64_t i, int64_t n);

void bestCandidateUpdate(const float* a, float* b, float* best, const uint8_t* u, uint8_t* v,
                         float* o, const float* w, const float* t, int64_t rowLength, bool update,
                         int64_t n);

// Column and row box means of any length by direct window sums (the running forms need at
// least 2r + 1 rows or elements); `columns` adjacent columns of a strip.
void columnBoxMean(const float* src, float* dst, int64_t pitch, int64_t rows, int radius,
                   EdgePolicy edge, int columns);
void rowBoxMean(const float* src, float* dst, int64_t length, int radius, EdgePolicy edge);
bool columnBoxMeanRuns(int64_t rows, int radius);  // the running form applies
bool rowBoxMeanRuns(int64_t length, int radius);

void signedPower(const float* src, float* dst, int64_t count, float a, float b, float c);

}  // namespace reference
}  // namespace brelka::simd
