// The argument descriptions of kernel set B's kernels (gpu_kernel_arguments.h), by slot.
// Both implementations of the set bind by them.
#pragma once

#include "engine/gpu/gpu_kernel_arguments.h"

#include <array>
#include <span>

namespace brelka::filter_arguments {

// (buffer, element offset, count): slots 22 (16-byte words) and 28 (4-byte words).
inline constexpr GPUKernelArgument kZeroWords16[] = {gpuBufferArgument(16, 0, 1), gpuOffsetArgument(1),
                                                     gpuScalarArgument(4, 2)};
inline constexpr GPUKernelArgument kZeroWords4[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                    gpuScalarArgument(4, 2)};
// (buffer, element offset, value, count): slots 24 (floats) and 43 (groups of four floats).
inline constexpr GPUKernelArgument kFillFloats[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                    gpuScalarArgument(4, 2), gpuScalarArgument(4, 3)};
inline constexpr GPUKernelArgument kFillFloat4[] = {gpuBufferArgument(16, 0, 1), gpuOffsetArgument(1),
                                                    gpuScalarArgument(4, 2), gpuScalarArgument(4, 3)};

// (source, offset, destination, offset, count): the sample conversions, slots 61, 59, 35
// (raw samples to floats) and 10, 29, 57 (floats to raw samples).
constexpr std::array<GPUKernelArgument, 5> convertArguments(uint64_t sourceSize, uint64_t destinationSize) {
    return {gpuBufferArgument(sourceSize, 0, 1, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(1),
            gpuBufferArgument(destinationSize, 2, 3), gpuOffsetArgument(3), gpuScalarArgument(4, 4)};
}
inline constexpr auto kBytesToFloats = convertArguments(1, 4);
inline constexpr auto kWordsToFloats = convertArguments(2, 4);
inline constexpr auto kCopyFloatsIn = convertArguments(4, 4);
inline constexpr auto kFloatsToBytes = convertArguments(4, 1);
inline constexpr auto kFloatsToWords = convertArguments(4, 2);
inline constexpr auto kCopyFloatsOut = convertArguments(4, 4);
// (source, offset, pitch, destination, offset, pitch, width, height): the rectangle copies,
// slots 18 (4-byte elements) and 30 (bytes).
constexpr std::array<GPUKernelArgument, 8> rectArguments(uint64_t elementSize) {
    return {gpuBufferArgument(elementSize, 0, 1, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(1),
            gpuScalarArgument(4, 2), gpuBufferArgument(elementSize, 3, 4), gpuOffsetArgument(4),
            gpuScalarArgument(4, 5), gpuScalarArgument(4, 6), gpuScalarArgument(4, 7)};
}
inline constexpr auto kCopyRectWords = rectArguments(4);
inline constexpr auto kCopyRectBytes = rectArguments(1);

// (destination, offset, source, offset, count): slots 11 (clamped root) and 20 (square).
inline constexpr GPUKernelArgument kClampedRoot[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                     gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
                                                     gpuScalarArgument(4, 4)};
inline constexpr GPUKernelArgument kSquareValues[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                      gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
                                                      gpuScalarArgument(4, 4)};

// (plane0, offset, plane1, offset, plane2, offset, luma, offset, width, height, stride): the
// luma fills, slots 33 (bytes), 26 (16-bit words) and 62 (floats).
constexpr std::array<GPUKernelArgument, 11> lumaFillArguments(uint64_t sampleSize) {
    return {gpuBufferArgument(sampleSize, 0, 1, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(1),
            gpuBufferArgument(sampleSize, 2, 3, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(3),
            gpuBufferArgument(sampleSize, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
            gpuBufferArgument(1, 6, 7),  gpuOffsetArgument(7),
            gpuScalarArgument(4, 8),     gpuScalarArgument(4, 9),
            gpuScalarArgument(4, 10)};
}
inline constexpr auto kLumaFillBytes = lumaFillArguments(1);
inline constexpr auto kLumaFillWords = lumaFillArguments(2);
inline constexpr auto kLumaFillFloats = lumaFillArguments(4);

// (d, offset, a, offset, b, offset, spare, spare words, n): slot 2.
inline constexpr GPUKernelArgument kAddPlanes[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, kNoOffsetArgument), gpuScalarArgument(8, 7), gpuScalarArgument(4, 8)};
// (d, offset, a, offset, b, offset, n): slot 50.
inline constexpr GPUKernelArgument kSubtractPlanes[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
    gpuScalarArgument(4, 6)};
// (d, offset, a, offset, b, offset, p, q, n): slot 32.
inline constexpr GPUKernelArgument kBlendPlanes[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
    gpuScalarArgument(4, 6),    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8)};
// (d, offset, a, offset, b, offset, k, n): slot 48.
inline constexpr GPUKernelArgument kDivideOffsetPlanes[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
    gpuScalarArgument(4, 6),    gpuScalarArgument(4, 7)};
// (d, offset, v, offset, w, offset, x0, slope, lo, hi, n): slot 74.
inline constexpr GPUKernelArgument kRemapWeighted[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
    gpuScalarArgument(4, 6),    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9),
    gpuScalarArgument(4, 10)};
// (x, offset, partials, offset, n): slot 41.
inline constexpr GPUKernelArgument kMinMaxPartial[] = {
    gpuBufferArgument(4, 0, 1, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4)};
// (lows, offset, highs, offset, record, offset, n): slot 9.
inline constexpr GPUKernelArgument kMinMaxFinal[] = {
    gpuBufferArgument(4, 0, 1, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(1),
    gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5), gpuScalarArgument(4, 6)};
// (d, offset, x, offset, stride, record, offset, width, height, geometry): slot 65.
inline constexpr GPUKernelArgument kNormaliseBytes[] = {
    gpuBufferArgument(1, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuBufferArgument(4, 5, 6, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(6), gpuScalarArgument(4, 7), gpuScalarArgument(4, 8), gpuScalarArgument(4, 9)};

static_assert(validKernelArguments(kAddPlanes) && validKernelArguments(kSubtractPlanes) &&
              validKernelArguments(kBlendPlanes) && validKernelArguments(kDivideOffsetPlanes) &&
              validKernelArguments(kRemapWeighted) && validKernelArguments(kMinMaxPartial) &&
              validKernelArguments(kMinMaxFinal) && validKernelArguments(kNormaliseBytes));
// (fine, offset, coarse, offset, coarse width, coarse height, flags): slot 39.
inline constexpr GPUKernelArgument kExpandWeights[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuScalarArgument(4, 4), gpuScalarArgument(4, 5),
    gpuScalarArgument(4, 6)};
static_assert(validKernelArguments(kExpandWeights));
// (d, offset, x, offset, width, height, radius, kind, slope): slot 4.
inline constexpr GPUKernelArgument kBoxLines[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),    gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuScalarArgument(4, 4), gpuScalarArgument(4, 5),
    gpuScalarArgument(4, 6),    gpuScalarArgument(4, 7), gpuScalarArgument(4, 8)};
// (emax, index, e1, Ej, ej with offsets, E, e, direction with offsets, k, carried, n): slot 51.
inline constexpr GPUKernelArgument kDirectionMax[] = {
    gpuBufferArgument(4, 0, 1),  gpuOffsetArgument(1),  gpuBufferArgument(4, 2, 3),  gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5),  gpuOffsetArgument(5),  gpuBufferArgument(4, 6, 7),  gpuOffsetArgument(7),
    gpuBufferArgument(4, 8, 9),  gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, 11, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(13),
    gpuBufferArgument(4, 14, 15, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(15),
    gpuScalarArgument(4, 16),    gpuScalarArgument(4, 17), gpuScalarArgument(4, 18)};
// (emax, e1 with offsets, c, w, Ej, ej with offsets, n): slot 67.
inline constexpr GPUKernelArgument kMemorySelect[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(7),
    gpuBufferArgument(4, 8, 9, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, 11, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(11),
    gpuScalarArgument(4, 12)};
// (mask, offset, comp, offset, s, offset, flags, n): slot 64.
inline constexpr GPUKernelArgument kStructureMask[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
static_assert(validKernelArguments(kStructureMask));
static_assert(validKernelArguments(kBoxLines) && validKernelArguments(kDirectionMax) &&
              validKernelArguments(kMemorySelect));

// (o0, offset, o1, offset, o2, offset, i0, offset, i1, offset, i2, offset, mode, n): slot 56.
inline constexpr GPUKernelArgument kColourTransform[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(7),
    gpuBufferArgument(4, 8, 9, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, 11, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(11),
    gpuScalarArgument(4, 12), gpuScalarArgument(4, 13)};
// (g0, offset, g1, offset, g2, offset, x0, offset, x1, offset, x2, offset, tables, offset,
// band, planes, n): slot 34.
inline constexpr GPUKernelArgument kTileNoiseGuide[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5),
    gpuBufferArgument(4, 6, 7, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(7),
    gpuBufferArgument(4, 8, 9, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, 11, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(13),
    gpuScalarArgument(4, 14), gpuScalarArgument(4, 15), gpuScalarArgument(4, 16)};
static_assert(validKernelArguments(kColourTransform) && validKernelArguments(kTileNoiseGuide));

// (d, offset, x, offset, x0, slope, lo, hi, n): slot 21.
inline constexpr GPUKernelArgument kLinearRemap[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7),    gpuScalarArgument(4, 8)};
// (d, offset, x, offset, width, height, step, absolute): slot 6.
inline constexpr GPUKernelArgument kLevelMean[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3),       gpuScalarArgument(4, 4), gpuScalarArgument(4, 5), gpuScalarArgument(4, 6),
    gpuScalarArgument(4, 7)};
// (coarse, offset, fine, offset, fine width, fine height): slot 52.
inline constexpr GPUKernelArgument kReduceMean2[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
    gpuOffsetArgument(3), gpuScalarArgument(4, 4), gpuScalarArgument(4, 5)};
static_assert(validKernelArguments(kReduceMean2));
// (d, offset, x, offset, n): slot 5.
inline constexpr GPUKernelArgument kLevelFinish[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                     gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
                                                     gpuOffsetArgument(3), gpuScalarArgument(4, 4)};
// The difference kernels: six planes with offsets (0 to 11), the four motion values (12 to
// 15), then the outputs with their offsets, n and the eight floats.
constexpr std::array<GPUKernelArgument, 27> pairDifferenceArguments() {
    std::array<GPUKernelArgument, 27> a{};
    for (uint32_t k = 0; k < 6; ++k) {
        a[2 * k] = gpuBufferArgument(4, 2 * k, static_cast<int32_t>(2 * k + 1), GPUArgumentKind::ReadBuffer);
        a[2 * k + 1] = gpuOffsetArgument(2 * k + 1);
    }
    for (uint32_t k = 12; k < 16; ++k) a[k] = gpuScalarArgument(4, k);
    a[16] = gpuBufferArgument(4, 16, 17);
    a[17] = gpuOffsetArgument(17);
    a[18] = gpuScalarArgument(4, 18);
    for (uint32_t k = 19; k < 27; ++k) a[k] = gpuScalarArgument(4, k);
    return a;
}
constexpr std::array<GPUKernelArgument, 31> frameDifferenceArguments() {
    std::array<GPUKernelArgument, 31> a{};
    for (uint32_t k = 0; k < 6; ++k) {
        a[2 * k] = gpuBufferArgument(4, 2 * k, static_cast<int32_t>(2 * k + 1), GPUArgumentKind::ReadBuffer);
        a[2 * k + 1] = gpuOffsetArgument(2 * k + 1);
    }
    for (uint32_t k = 12; k < 16; ++k) a[k] = gpuScalarArgument(4, k);
    for (uint32_t k = 16; k < 22; k += 2) {
        a[k] = gpuBufferArgument(4, k, static_cast<int32_t>(k + 1));
        a[k + 1] = gpuOffsetArgument(k + 1);
    }
    a[22] = gpuScalarArgument(4, 22);
    for (uint32_t k = 23; k < 31; ++k) a[k] = gpuScalarArgument(4, k);
    return a;
}
inline constexpr auto kPairDifference = pairDifferenceArguments();
inline constexpr auto kFrameDifference = frameDifferenceArguments();

static_assert(validKernelArguments(kLinearRemap) && validKernelArguments(kLevelMean) &&
              validKernelArguments(kLevelFinish) && validKernelArguments(kPairDifference) &&
              validKernelArguments(kFrameDifference));
static_assert(validKernelArguments(kLumaFillBytes) && validKernelArguments(kLumaFillWords) &&
              validKernelArguments(kLumaFillFloats));
static_assert(validKernelArguments(kClampedRoot) && validKernelArguments(kSquareValues));
static_assert(validKernelArguments(kZeroWords16) && validKernelArguments(kZeroWords4) &&
              validKernelArguments(kFillFloats) && validKernelArguments(kFillFloat4));
static_assert(validKernelArguments(kBytesToFloats) && validKernelArguments(kWordsToFloats) &&
              validKernelArguments(kCopyFloatsIn) && validKernelArguments(kFloatsToBytes) &&
              validKernelArguments(kFloatsToWords) && validKernelArguments(kCopyFloatsOut) &&
              validKernelArguments(kCopyRectWords) && validKernelArguments(kCopyRectBytes));

// (d, offset, x, offset, e, n): slot 58.
inline constexpr GPUKernelArgument kPowerWeights[] = {gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1),
                                                      gpuBufferArgument(4, 2, 3, GPUArgumentKind::ReadBuffer),
                                                      gpuOffsetArgument(3), gpuScalarArgument(4, 4),
                                                      gpuScalarArgument(4, 5)};
// (acc0, acc1, acc2, sum, x0, x1, x2, w with offsets, k, n): slot 36.
inline constexpr GPUKernelArgument kAccumulateWeighted[] = {
    gpuBufferArgument(4, 0, 1), gpuOffsetArgument(1), gpuBufferArgument(4, 2, 3), gpuOffsetArgument(3),
    gpuBufferArgument(4, 4, 5), gpuOffsetArgument(5), gpuBufferArgument(4, 6, 7), gpuOffsetArgument(7),
    gpuBufferArgument(4, 8, 9, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(9),
    gpuBufferArgument(4, 10, 11, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(11),
    gpuBufferArgument(4, 12, 13, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(13),
    gpuBufferArgument(4, 14, 15, GPUArgumentKind::ReadBuffer), gpuOffsetArgument(15),
    gpuScalarArgument(4, 16), gpuScalarArgument(4, 17)};
static_assert(validKernelArguments(kPowerWeights) && validKernelArguments(kAccumulateWeighted));

// The description of a slot's kernel; empty for a slot without a kernel.
constexpr std::span<const GPUKernelArgument> ofSlot(int slot) {
    switch (slot) {
        case 11: return kClampedRoot;
        case 20: return kSquareValues;
        case 22: return kZeroWords16;
        case 24: return kFillFloats;
        case 28: return kZeroWords4;
        case 43: return kFillFloat4;
        case 61: return kBytesToFloats;
        case 59: return kWordsToFloats;
        case 35: return kCopyFloatsIn;
        case 10: return kFloatsToBytes;
        case 29: return kFloatsToWords;
        case 57: return kCopyFloatsOut;
        case 18: return kCopyRectWords;
        case 30: return kCopyRectBytes;
        case 33: return kLumaFillBytes;
        case 26: return kLumaFillWords;
        case 62: return kLumaFillFloats;
        case 2: return kAddPlanes;
        case 50: return kSubtractPlanes;
        case 32: return kBlendPlanes;
        case 48: return kDivideOffsetPlanes;
        case 74: return kRemapWeighted;
        case 41: return kMinMaxPartial;
        case 9: return kMinMaxFinal;
        case 65: return kNormaliseBytes;
        case 39: return kExpandWeights;
        case 21: return kLinearRemap;
        case 6: return kLevelMean;
        case 5: return kLevelFinish;
        case 52: return kReduceMean2;
        case 3: return kPairDifference;
        case 14: return kPairDifference;
        case 8: return kFrameDifference;
        case 16: return kFrameDifference;
        case 47: return kFrameDifference;
        case 4: return kBoxLines;
        case 51: return kDirectionMax;
        case 67: return kMemorySelect;
        case 64: return kStructureMask;
        case 58: return kPowerWeights;
        case 36: return kAccumulateWeighted;
        case 56: return kColourTransform;
        case 34: return kTileNoiseGuide;
        default: return {};
    }
}

}  // namespace brelka::filter_arguments
