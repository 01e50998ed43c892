/*
 * Checks that the compile-time text form of a kernel's argument list expands to the expected
 * entries. gpuArguments turns a string of tokens into a sequence of entries, and expectDescription
 * compares that sequence with a hand-written list, field by field. One index runs through buffers,
 * offsets and scalars alike, so a changed repeat count shifts the entries after it.
 */
#include "engine/gpu/gpu_kernel_arguments.h"

#include "engine/gpu/gpu_support_kernel_arguments.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace brelka {
namespace {

bool same(const GPUKernelArgument& a, const GPUKernelArgument& b) {
    return a.kind == b.kind && a.size == b.size && a.index == b.index && a.offsetIndex == b.offsetIndex;
}

void expectDescription(std::span<const GPUKernelArgument> got, const std::vector<GPUKernelArgument>& want) {
    // A failed ASSERT leaves this helper but not the calling test. It keeps the loop from reading
    // past a shorter result.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(same(got[i], want[i])) << "entry " << i << ": kind " << static_cast<int>(got[i].kind) << " size "
                                           << got[i].size << " index " << got[i].index << " offset entry "
                                           << got[i].offsetIndex;
    }
}

// Every token of the text form, with repeats, against the entries written out.
TEST(GPUArgumentText, TokensGiveTheEntriesWrittenOut) {
    constexpr GPUArgumentKind kRead = GPUArgumentKind::ReadBuffer;
    // w4 becomes a buffer at 0 with its offset at 1. r1x2 becomes two read buffers at 2 and 4,
    // each followed by its own offset, so the scalars start at 6.
    expectDescription(gpuArguments<"w4 r1x2 4x3 8">(),
                      {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(1, 2, 3, kRead),
                       gpuOffsetArgument(3), gpuBufferArgument(1, 4, 5, kRead), gpuOffsetArgument(5),
                       gpuScalarArgument(4, 6), gpuScalarArgument(4, 7), gpuScalarArgument(4, 8),
                       gpuScalarArgument(8, 9)});
    // Capital letters give buffers with no offset entry, so W4 and R2 take 0 and 1 and the first
    // w8 starts at 2. The double space adds no entry.
    expectDescription(gpuArguments<"W4  R2 w8x2 1 2">(),
                      {gpuBufferArgument(4, 0, kNoOffsetArgument), gpuBufferArgument(2, 1, kNoOffsetArgument, kRead),
                       gpuBufferArgument(8, 2, 3), gpuOffsetArgument(3), gpuBufferArgument(8, 4, 5),
                       gpuOffsetArgument(5), gpuScalarArgument(1, 6), gpuScalarArgument(2, 7)});
    EXPECT_TRUE(gpuArguments<"">().empty());
    // Evaluated at compile time: buffers may follow scalars, and a repeat count may have two
    // digits.
    static_assert(validKernelArguments(gpuArguments<"r1x2 4x5 w4 r4x2 8x2 4 8x10 4">()));
}

// A description of the support set as it was written out entry by entry: the buffer
// without an offset (the noise table) sits between the offsets and the scalars.
TEST(GPUArgumentText, LevelBlockNoiseKeepsItsLayout) {
    constexpr GPUArgumentKind kRead = GPUArgumentKind::ReadBuffer;
    expectDescription(support_arguments::kLevelBlockNoise,
                      {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3),
                       gpuOffsetArgument(3), gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5),
                       gpuBufferArgument(4, 6, 7), gpuOffsetArgument(7),
                       gpuBufferArgument(4, 8, kNoOffsetArgument, kRead), gpuScalarArgument(4, 9),
                       gpuScalarArgument(4, 10), gpuScalarArgument(8, 11), gpuScalarArgument(4, 12),
                       gpuScalarArgument(4, 13)});
}

}  // namespace
}  // namespace brelka
