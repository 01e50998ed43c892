// Private: the per-instruction-set installers of the motion kernel table and the reference
// routines that vector forms fall back to for arguments they do not serve.
#pragma once

#include "engine/kernels/motion_kernels.h"

#include <cstdint>

namespace brelka::simd {

// Each installer fills the entries its instruction set serves (the reference installer
// fills every entry); they are called widest last, see makeMotionKernelTable.
void installMotionReference(MotionKernelTable& t);
void installMotionSse2(MotionKernelTable& t);
void installMotionSse41(MotionKernelTable& t);
void installMotionAvx(MotionKernelTable& t);
void installMotionAvx2(MotionKernelTable& t);

namespace reference {

void boxRowMean8(const uint8_t* src, uint8_t* dst, int64_t n, int radius);
// The vertical detail pass over `columns` adjacent columns.
void verticalDetail(const uint8_t* src, uint8_t* dst, int64_t stride, int64_t rows, int radius, int columns);
void lumaRowF(const float* a, const float* b, const float* c, uint8_t* out, int64_t n);
void displayTint(const float* p0, const float* p1, const float* p2, const float* mask, uint32_t* out,
                 int64_t count, float gain, float offset);

}  // namespace reference

namespace {  // internal linkage: every translation unit has its own copy, for its instruction set

// The integer reciprocal of a running-mean window: 65536 / (2r + 1).
constexpr uint32_t windowReciprocal(int radius) { return 65536u / static_cast<uint32_t>(2 * radius + 1); }

}  // namespace

}  // namespace brelka::simd
