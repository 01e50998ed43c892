// Row conversion between sample types and the dithered float output.
#include "engine/core/sample_convert.h"

#include "engine/core/dither_data.h"
#include "engine/core/sample_convert_p.h"
#include "engine/core/word_generator.h"
#include "engine/kernels/pixel_format_kernels.h"
#include "engine/kernels/plane_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brelka {
namespace {

using detail::roundToEven;

// ---- one row of `count` samples --------------------------------------------------------

using RowConverter = void (*)(const void* source, void* destination, int64_t count);

void bytesToWords(const void* source, void* destination, int64_t count) {
    const auto* __restrict s = static_cast<const uint8_t*>(source);
    auto* __restrict d = static_cast<uint16_t*>(destination);
    for (int64_t i = 0; i < count; ++i) d[i] = static_cast<uint16_t>(s[i] << 8);
}

void bytesToFloats(const void* source, void* destination, int64_t count) {
    BytesToFloat(static_cast<const uint8_t*>(source), static_cast<float*>(destination), count);
}

void wordsToBytes(const void* source, void* destination, int64_t count) {
    const auto* __restrict s = static_cast<const uint16_t*>(source);
    auto* __restrict d = static_cast<uint8_t*>(destination);
    for (int64_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(s[i] >> 8);
}

void wordsToFloats(const void* source, void* destination, int64_t count) {
    const auto* __restrict s = static_cast<const uint16_t*>(source);
    auto* __restrict d = static_cast<float*>(destination);
    for (int64_t i = 0; i < count; ++i) d[i] = static_cast<float>(s[i]) * kWordToByteScaleF;
}

void floatsToBytes(const void* source, void* destination, int64_t count) {
    FloatToBytes(static_cast<const float*>(source), static_cast<uint8_t*>(destination), count);
}

// rint(v * 257) clamped to [0, 65535]; a NaN fails the first test and gives 0. Written
// with selects only, so that the loop over it vectorises.
inline uint16_t floatToWord(float v) {
    float x = v * 257.0f;
    x = x > 0.0f ? x : 0.0f;
    x = x < 65535.0f ? x : 65535.0f;
    return static_cast<uint16_t>(static_cast<int32_t>(roundToEven(x)));
}

void floatsToWords(const void* source, void* destination, int64_t count) {
    const auto* __restrict s = static_cast<const float*>(source);
    auto* __restrict d = static_cast<uint16_t*>(destination);
    for (int64_t i = 0; i < count; ++i) d[i] = floatToWord(s[i]);
}

// Indexed [source type][destination type]; the diagonal is the copy path.
constexpr RowConverter kConverters[kImageBitDepthCount][kImageBitDepthCount] = {
    {nullptr, &bytesToWords, &bytesToFloats},
    {&wordsToBytes, nullptr, &wordsToFloats},
    {&floatsToBytes, &floatsToWords, nullptr},
};

// The cache lines of the next source row, for one-time use.
inline void prefetchRow(const uint8_t* row, int64_t bytes) {
    for (int64_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(row + offset, 0, 0);
}

void copyRows(const uint8_t* source, int64_t sourceStride, uint8_t* destination,
              int64_t destinationStride, int64_t rowBytes, int64_t rows, CopyMode mode) {
    int64_t blockBytes = 0;
    if (sourceStride == rowBytes && destinationStride == rowBytes &&
        !__builtin_mul_overflow(rowBytes, rows, &blockBytes)) {
        CopyBytes(destination, source, blockBytes, mode);
        return;
    }
    for (int64_t r = 0; r < rows; ++r, source += sourceStride, destination += destinationStride) {
        CopyBytes(destination, source, rowBytes, mode);
    }
}

// ---- dithered output ------------------------------------------------------------------

// Start state of the row offsets and of the 16-bit dither pool.
constexpr uint32_t kDitherStart = 0x8C10FC91u;

void ditherRowsToBytes(const float* source, int64_t sourceStride, uint8_t* destination,
                       int64_t destinationStride, int64_t count, int64_t rows) {
    const float* table = plainDitherData().data();
    uint32_t state = kDitherStart;
    uint32_t start = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(source);
    for (int64_t r = 0; r < rows; ++r, s += sourceStride, destination += destinationStride) {
        FloatDitherToBytes(reinterpret_cast<const float*>(s), destination, count,
                           table + 256 * (r & 3), static_cast<int>(start));
        // The next row starts 8 to 135 entries on, at a multiple of 8.
        start = (start + (state & 0x7F) + 8) & 0xF8;
        state = WordGenerator::advance(state);
    }
}

// ((rint(v * 1028) + d - 1) >> 2) with d in 0..3, clamped to [0, 65535]; a NaN gives 0.
inline uint16_t ditheredWord(float v, int32_t d) {
    float x = v * 1028.0f;
    x = x > -4.0f ? x : -4.0f;
    x = x < 262144.0f ? x : 262144.0f;
    int32_t value = (static_cast<int32_t>(roundToEven(x)) + d - 1) >> 2;
    value = value > 0 ? value : 0;
    value = value < 65535 ? value : 65535;
    return static_cast<uint16_t>(value);
}

// The four 2-bit groups of a byte, highest first, one per byte of the entry.
constexpr std::array<uint32_t, 256> kGroupsOfByte = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        table[b] = ((b >> 6) & 3) | ((b >> 4) & 3) << 8 | ((b >> 2) & 3) << 16 | (b & 3) << 24;
    }
    return table;
}();

void ditherRowsToWords(const float* source, int64_t sourceStride, uint16_t* destination,
                       int64_t destinationStride, int64_t count, int64_t rows) {
    // Two bits of dither per sample from a pool: each sample takes the pool's lowest group
    // and shifts the pool down; a pool that holds only zeros is refilled from the
    // generator. The pool runs on across rows, each row from its last sample to its first.
    //
    // The draws of a stretch of samples are laid out first, a pool's 16 groups at once, so
    // that the arithmetic runs as one plain loop: going down from the stretch's last
    // sample, the groups of a pool sit at falling addresses, lowest group at the top.
    constexpr int64_t kStretch = 4096;  // a whole row of common widths
    uint8_t buffer[16 + kStretch];
    uint8_t* const drawOf = buffer + 16;  // drawOf[j]: the draw of sample begin + j
    uint32_t state = kDitherStart;
    uint32_t pool = kDitherStart;
    const auto* s = reinterpret_cast<const uint8_t*>(source);
    auto* d = reinterpret_cast<uint8_t*>(destination);
    for (int64_t r = 0; r < rows; ++r, s += sourceStride, d += destinationStride) {
        const float* __restrict in = reinterpret_cast<const float*>(s);
        uint16_t* __restrict out = reinterpret_cast<uint16_t*>(d);
        for (int64_t end = count; end > 0; end -= kStretch) {
            const int64_t begin = end > kStretch ? end - kStretch : 0;
            const int64_t n = end - begin;
            for (int64_t top = n - 1; top >= 0;) {
                // Groups the pool gives before only zeros remain (a zero pool gives one).
                const int64_t groups = pool == 0 ? 1 : (33 - __builtin_clz(pool)) / 2;
                const uint32_t spread[4] = {kGroupsOfByte[pool >> 24], kGroupsOfByte[(pool >> 16) & 0xFF],
                                            kGroupsOfByte[(pool >> 8) & 0xFF], kGroupsOfByte[pool & 0xFF]};
                // Group g lands at top - g; those past the pool's end are overwritten later.
                std::memcpy(drawOf + top - 15, spread, sizeof spread);
                const int64_t taken = std::min(groups, top + 1);
                top -= taken;
                if (taken == groups) {
                    state = WordGenerator::advance(state);
                    pool = state;
                } else {
                    pool >>= 2 * taken;
                }
            }
            for (int64_t j = 0; j < n; ++j) out[begin + j] = ditheredWord(in[begin + j], drawOf[j]);
        }
    }
}

}  // namespace

void ConvertSampleRows(const void* source, ImageBitDepth sourceType, int64_t sourceStride,
                       void* destination, ImageBitDepth destinationType,
                       int64_t destinationStride, int64_t count, int64_t rows,
                       CopyMode copyMode) {
    if (!isValidBitDepth(sourceType) || !isValidBitDepth(destinationType)) return;
    if (rows <= 0 || count <= 0) return;
    const int64_t sourceSample = bytesPerSample(sourceType);
    int64_t sourceRowBytes = 0;
    if (__builtin_mul_overflow(count, sourceSample, &sourceRowBytes)) return;

    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);

    if (sourceType == destinationType) {
        const CopyMode mode = sourceType == ImageBitDepth::Float ? copyMode : CopyMode::Plain;
        copyRows(s, sourceStride, d, destinationStride, sourceRowBytes, rows, mode);
        return;
    }

    const RowConverter convert =
        kConverters[static_cast<int>(sourceType)][static_cast<int>(destinationType)];
    const int64_t gapLimit = sourceType == ImageBitDepth::UInt8 ? 64 : 128;
    const bool prefetch = sourceStride - sourceRowBytes >= gapLimit;
    for (int64_t r = 0; r < rows; ++r, s += sourceStride, d += destinationStride) {
        if (prefetch && r + 1 < rows) prefetchRow(s + sourceStride, sourceRowBytes);
        convert(s, d, count);
    }
}

void WriteFloatRowsDithered(const float* source, int64_t sourceStride, void* destination,
                            ImageBitDepth destinationType, int64_t destinationStride,
                            int64_t count, int64_t rows) {
    if (rows <= 0 || count <= 0) return;
    switch (destinationType) {
        case ImageBitDepth::Float:
            ConvertSampleRows(source, ImageBitDepth::Float, sourceStride, destination,
                              ImageBitDepth::Float, destinationStride, count, rows);
            return;
        case ImageBitDepth::UInt8:
            ditherRowsToBytes(source, sourceStride, static_cast<uint8_t*>(destination),
                              destinationStride, count, rows);
            return;
        case ImageBitDepth::UInt16:
            ditherRowsToWords(source, sourceStride, static_cast<uint16_t*>(destination),
                              destinationStride, count, rows);
            return;
    }
}

}  // namespace brelka
