// Row conversion between sample types, the dithered float output, the interleave wrappers,
// the noise rows and the dither table.
#include "engine/core/sample_convert.h"

#include "engine/core/dither_data.h"
#include "engine/runtime/system_info.h"
#include "engine/core/word_generator.h"
#include "engine/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace brelka {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs `body` with the kernels chosen for all processor features and again with the
// 4-wide forms only, then restores the full choice.
template <class Body>
void onEveryKernelWidth(Body body) {
    // The features are restricted before the kernels are reselected, so the selection sees the
    // changed set. The wide round runs first, then the narrow one.
    for (const bool wide : {true, false}) {
        restrictSystemFeatures(wide, wide, wide, wide);
        reselectKernels();
        SCOPED_TRACE(wide ? "widest kernels" : "4-wide kernels");
        body();
    }
    // Runs even when a fatal assertion fails in `body`, because ASSERT_* only returns from the
    // lambda itself. Without it the tests that follow would stay on the 4-wide kernels.
    restrictSystemFeatures(true, true, true, true);
    reselectKernels();
}

// One sample of any type, held as its bytes.
struct Sample {
    ImageBitDepth type;
    double value;
};

// Packs the values without gaps in the machine's own byte order. Integer targets need values
// within their range, since the cast of an out-of-range double is undefined; NaN is passed for
// Float only.
std::vector<uint8_t> encode(ImageBitDepth type, const std::vector<double>& values) {
    std::vector<uint8_t> bytes(values.size() * size_t(bytesPerSample(type)));
    for (size_t i = 0; i < values.size(); ++i) {
        switch (type) {
            case ImageBitDepth::UInt8: bytes[i] = static_cast<uint8_t>(values[i]); break;
            case ImageBitDepth::UInt16: {
                const auto w = static_cast<uint16_t>(values[i]);
                std::memcpy(&bytes[2 * i], &w, 2);
                break;
            }
            case ImageBitDepth::Float: {
                const auto f = static_cast<float>(values[i]);
                std::memcpy(&bytes[4 * i], &f, 4);
                break;
            }
        }
    }
    return bytes;
}

// `i` counts samples, not bytes. A double holds each uint8, uint16 and float value exactly, so
// callers can compare the result with EXPECT_EQ.
double decode(ImageBitDepth type, const std::vector<uint8_t>& bytes, size_t i) {
    switch (type) {
        case ImageBitDepth::UInt8: return bytes[i];
        case ImageBitDepth::UInt16: {
            uint16_t w;
            std::memcpy(&w, &bytes[2 * i], 2);
            return w;
        }
        case ImageBitDepth::Float: {
            float f;
            std::memcpy(&f, &bytes[4 * i], 4);
            return f;
        }
    }
    return 0;
}

// Converts one row of one sample, so strides of 0 are enough. The destination has four bytes, the
// size of the widest type, and starts as 0xEE so that a missing write doesn't look like a zero
// result.
double convertOne(ImageBitDepth from, double value, ImageBitDepth to) {
    const std::vector<uint8_t> source = encode(from, {value});
    std::vector<uint8_t> destination(4, 0xEE);
    ConvertSampleRows(source.data(), from, 0, destination.data(), to, 0, 1, 1);
    return decode(to, destination, 0);
}

TEST(ConvertSampleRows, EveryPairAtTheEnds) {
    using T = ImageBitDepth;
    struct Case { T from; double value; T to; double expected; };
    // The scale depends on the pair. UInt8 to UInt16 multiplies by 256, so 255 gives 65280, while
    // Float to UInt16 multiplies by 257, so 255 gives 65535. UInt16 to UInt8 drops the low byte:
    // 0x80FF gives 0x80. Float rounds ties to even: 2.5 gives 2, 3.5 gives 4, and 128.5 * 257 =
    // 33024.5 gives 33024.
    const Case cases[] = {
        {T::UInt8, 0, T::UInt8, 0},          {T::UInt8, 255, T::UInt8, 255},
        {T::UInt8, 1, T::UInt16, 256},       {T::UInt8, 255, T::UInt16, 65280},
        {T::UInt8, 0, T::Float, 0},          {T::UInt8, 255, T::Float, 255},
        {T::UInt16, 65535, T::UInt8, 255},   {T::UInt16, 255, T::UInt8, 0},
        {T::UInt16, 256, T::UInt8, 1},       {T::UInt16, 0x80FF, T::UInt8, 0x80},
        {T::UInt16, 65535, T::UInt16, 65535},
        {T::UInt16, 257, T::Float, 1},       {T::UInt16, 0, T::Float, 0},
        {T::Float, -3, T::UInt8, 0},         {T::Float, 2.5, T::UInt8, 2},
        {T::Float, 3.5, T::UInt8, 4},        {T::Float, 254.5, T::UInt8, 254},
        {T::Float, 255.6, T::UInt8, 255},    {T::Float, 300, T::UInt8, 255},
        {T::Float, 255, T::UInt16, 65535},   {T::Float, 1000, T::UInt16, 65535},
        {T::Float, -1, T::UInt16, 0},        {T::Float, 128.5, T::UInt16, 33024},  // tie to even
        {T::Float, 1, T::UInt16, 257},       {T::Float, -7.25, T::Float, -7.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convertOne(c.from, c.value, c.to), c.expected)
            << int(c.from) << " " << c.value << " -> " << int(c.to);
    }
    // The factor 1/257 isn't exact in float, so the top value is compared with a tolerance.
    EXPECT_NEAR(convertOne(T::UInt16, 65535, T::Float), 255.0, 1e-4);
    // NaN has no integer value; both integer targets must give 0 for it.
    EXPECT_EQ(convertOne(T::Float, kNaN, T::UInt16), 0);
    EXPECT_EQ(convertOne(T::Float, kNaN, T::UInt8), 0);
}

// The reference rule per sample, for rows long enough to use the vector kernels.
double referenceRule(ImageBitDepth from, double v, ImageBitDepth to) {
    if (from == to) return v;
    if (from == ImageBitDepth::UInt8) return to == ImageBitDepth::UInt16 ? v * 256 : v;
    if (from == ImageBitDepth::UInt16) {
        // The product is taken in float, like the samples themselves; in double the last digits
        // would differ.
        return to == ImageBitDepth::UInt8 ? std::floor(v / 256) : double(float(v) * (1.0f / 257.0f));
    }
    const double scaled = to == ImageBitDepth::UInt8 ? v : double(float(v) * 257.0f);
    const double top = to == ImageBitDepth::UInt8 ? 255 : 65535;
    // `nearbyint` follows the current rounding mode, by default to nearest with ties to even. The
    // clamp comes after the rounding, so 255.6 becomes 256 and then 255.
    return std::fmin(std::fmax(std::nearbyint(scaled), 0.0), top);
}

TEST(ConvertSampleRows, LongRowsOfEveryPair) {
    onEveryKernelWidth([] {
        const ImageBitDepth types[] = {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float};
        for (const ImageBitDepth from : types) {
            for (const ImageBitDepth to : types) {
                // 77 samples: vector rounds and a tail, values over the whole range.
                std::vector<double> values;
                for (int i = 0; i < 77; ++i) {
                    switch (from) {
                        // 37 is odd and so shares no factor with 256: the 77 values are all
                        // different and spread over the range. The step 8831 does the same for
                        // 65536.
                        case ImageBitDepth::UInt8: values.push_back((i * 37) % 256); break;
                        case ImageBitDepth::UInt16: values.push_back((i * 8831) % 65536); break;
                        // Runs from -20 to 265, past both ends of the byte range, so both clamps
                        // are used. Each fourth sample ends in .5 and tests the ties, such as 2.5
                        // and 17.5.
                        case ImageBitDepth::Float: values.push_back(i * 3.75 - 20.0); break;
                    }
                }
                const std::vector<uint8_t> source = encode(from, values);
                std::vector<uint8_t> destination(values.size() * size_t(bytesPerSample(to)));
                ConvertSampleRows(source.data(), from, 0, destination.data(), to, 0, 77, 1);
                for (size_t i = 0; i < values.size(); ++i) {
                    // The tolerance matters for Float results only. Integer results differ by at
                    // least 1 when they differ at all, so for them this is an exact comparison.
                    ASSERT_NEAR(decode(to, destination, i), referenceRule(from, values[i], to), 1e-4)
                        << int(from) << " -> " << int(to) << " at " << i;
                }
            }
        }
    });
}

TEST(ConvertSampleRows, Strides) {
    // Source rows of 5 bytes with a gap of 3: the gaps stay out of the destination.
    const uint8_t source[3 * 8] = {1, 2, 3, 4, 5, 99, 99, 99, 6, 7, 8, 9, 10, 99, 99, 99,
                                   11, 12, 13, 14, 15, 99, 99, 99};
    std::vector<uint8_t> packed(15, 0);
    // Strides count bytes. Rows start at source bytes 0, 8 and 16 and land at 0, 5 and 10, which
    // gives 1 to 15 without a break.
    ConvertSampleRows(source, ImageBitDepth::UInt8, 8, packed.data(), ImageBitDepth::UInt8, 5, 5, 3);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(packed[i], i + 1);

    // Destination gaps are left alone, also by a copy.
    std::vector<uint16_t> wide(3 * 6, 0xBEEF);
    // A stride of 12 bytes is six words for five samples, so words 5, 11 and 17 are gaps and must
    // keep their fill. Word 6 starts the second row, whose first sample is 6.
    ConvertSampleRows(packed.data(), ImageBitDepth::UInt8, 5, wide.data(), ImageBitDepth::UInt16, 12, 5, 3);
    EXPECT_EQ(wide[0], 256);
    EXPECT_EQ(wide[5], 0xBEEF);
    EXPECT_EQ(wide[6], 6 * 256);
    EXPECT_EQ(wide[17], 0xBEEF);
    std::vector<uint8_t> block(24, 0);
    // Both strides are 8 here, yet a row is only 5 samples. Copying all rows as one block would
    // carry the 99s into bytes 5 and 21, which must stay 0.
    ConvertSampleRows(source, ImageBitDepth::UInt8, 8, block.data(), ImageBitDepth::UInt8, 8, 5, 3);
    EXPECT_EQ(block[5], 0);
    EXPECT_EQ(block[16], 11);
    EXPECT_EQ(block[21], 0);
    EXPECT_EQ(std::memcmp(block.data() + 8, source + 8, 5), 0);

    // A negative source stride reads the rows bottom-up.
    std::vector<float> flipped(15);
    // The pointer names the last row in memory and each step goes 5 bytes back. Output row 0 is
    // therefore 11 to 15, and the last output sample is 5, the end of the first source row.
    ConvertSampleRows(packed.data() + 10, ImageBitDepth::UInt8, -5, flipped.data(), ImageBitDepth::Float, 20, 5, 3);
    EXPECT_EQ(flipped[0], 11.0f);
    EXPECT_EQ(flipped[14], 5.0f);

    // Wide source gaps (prefetched rows) give the same results.
    std::vector<float> far(4 * 200, 1.5f);
    std::vector<uint16_t> out(4 * 10);
    // Only the first 10 of each 200 floats are converted; the other 760 bytes of the 800-byte
    // stride are skipped.
    ConvertSampleRows(far.data(), ImageBitDepth::Float, 800, out.data(), ImageBitDepth::UInt16, 20, 10, 4);
    for (uint16_t v : out) EXPECT_EQ(v, 386);  // rint(385.5) ties to even
}

TEST(ConvertSampleRows, FloatCopyModes) {
    // The array starts on a 64-byte boundary and a row is 256 bytes, so both rows begin aligned in
    // every mode.
    alignas(64) float source[2 * 64];
    for (int i = 0; i < 128; ++i) source[i] = i * 0.5f - 3.0f;
    for (const CopyMode mode : {CopyMode::Plain, CopyMode::Streaming, CopyMode::Prefetch}) {
        // Declared inside the loop so that each mode starts from zeros and can't pass on what the
        // mode before it wrote.
        alignas(64) float destination[2 * 64] = {};
        ConvertSampleRows(source, ImageBitDepth::Float, 256, destination, ImageBitDepth::Float, 256,
                          64, 2, mode);
        EXPECT_EQ(std::memcmp(source, destination, sizeof source), 0) << int(mode);
    }
}

TEST(ConvertSampleRows, NothingForInvalidArguments) {
    const uint8_t source[4] = {1, 2, 3, 4};
    uint8_t destination[16];
    struct Case { int from, to; int64_t count, rows; };
    // The first two cases carry a type number outside the three types, the other four a zero or
    // negative sample or row count.
    for (const Case c : {Case{3, 0, 4, 1}, Case{0, -1, 4, 1}, Case{0, 1, 0, 1}, Case{0, 1, 4, 0},
                         Case{2, 0, -4, 1}, Case{1, 2, 4, -2}}) {
        // Filled again for each case, so any stray byte belongs to the case that is running.
        std::memset(destination, 0xEE, sizeof destination);
        ConvertSampleRows(source, static_cast<ImageBitDepth>(c.from), 4, destination,
                          static_cast<ImageBitDepth>(c.to), 4, c.count, c.rows);
        for (uint8_t b : destination) ASSERT_EQ(b, 0xEE);
    }
}

// ---- dithered output ------------------------------------------------------------------------

TEST(WriteFloatRowsDithered, ConstantRowsStayFlat) {
    const int64_t count = 300;
    const int64_t rows = 6;
    std::vector<float> source(count * rows, 100.0f);

    std::vector<uint8_t> bytes(count * rows);
    WriteFloatRowsDithered(source.data(), count * 4, bytes.data(), ImageBitDepth::UInt8, count, count, rows);
    // Dither entries lie between -63/256 and 64/256, less than half a step, so a whole number such
    // as 100 always rounds back to itself.
    for (uint8_t v : bytes) ASSERT_EQ(v, 100);

    // 16-bit: (rint(v * 1028) + d - 1) >> 2 with d in 0..3 stays within one step of v * 257.
    std::vector<uint16_t> words(count * rows);
    WriteFloatRowsDithered(source.data(), count * 4, words.data(), ImageBitDepth::UInt16, count * 2, count, rows);
    int low = 0;
    for (uint16_t v : words) {
        // 100 * 1028 = 102800. With d = 0, 102799 >> 2 gives 25699; with d = 1, 2 or 3 the shift
        // gives 25700.
        ASSERT_TRUE(v == 25699 || v == 25700) << v;
        low += v == 25699;
    }
    // d = 0 (one draw in four) rounds down: the dither really varies.
    EXPECT_GT(low, int(words.size()) / 8);
    // Of 1800 words about 450 should be the low value; the limits are 225 and 675.
    EXPECT_LT(low, int(words.size()) * 3 / 8);

    std::vector<float> floats(count * rows);
    WriteFloatRowsDithered(source.data(), count * 4, floats.data(), ImageBitDepth::Float, count * 4, count, rows);
    // Float output takes no dither: the samples arrive unchanged.
    EXPECT_EQ(floats, source);
}

TEST(WriteFloatRowsDithered, RepeatableAndWithinOneStep) {
    const int64_t count = 123;
    const int64_t rows = 9;
    std::vector<float> source(count * rows);
    // Stays within 0 to 254.99, so clamping at the ends doesn't hide or add to the errors measured
    // below.
    for (size_t i = 0; i < source.size(); ++i) source[i] = float((i * 7919) % 25500) / 100.0f;  // 0..254.99

    std::vector<uint8_t> first(count * rows), second(count * rows);
    WriteFloatRowsDithered(source.data(), count * 4, first.data(), ImageBitDepth::UInt8, count, count, rows);
    WriteFloatRowsDithered(source.data(), count * 4, second.data(), ImageBitDepth::UInt8, count, count, rows);
    // Equal results show that no dither state is carried from one call to the next.
    EXPECT_EQ(first, second);
    // Rounding adds at most 0.5 and the dither at most 0.25, together 0.75; the rest is slack for
    // float arithmetic.
    for (size_t i = 0; i < source.size(); ++i) ASSERT_LT(std::fabs(first[i] - source[i]), 0.76f) << i;

    std::vector<uint16_t> words1(count * rows), words2(count * rows);
    WriteFloatRowsDithered(source.data(), count * 4, words1.data(), ImageBitDepth::UInt16, count * 2, count, rows);
    WriteFloatRowsDithered(source.data(), count * 4, words2.data(), ImageBitDepth::UInt16, count * 2, count, rows);
    EXPECT_EQ(words1, words2);
    for (size_t i = 0; i < source.size(); ++i) {
        // The shift result lies between 1 below and 0.5 above the quarter-step value, and the
        // first rounding adds up to 0.125, so the error is at most 1.125 steps.
        ASSERT_LT(std::fabs(words1[i] - source[i] * 257.0f), 1.2f) << i;
    }

    // Out-of-range and NaN samples clamp.
    const float extremes[4] = {-50.0f, 1e9f, kNaN, 255.0f};
    uint16_t clamped[4];
    WriteFloatRowsDithered(extremes, 16, clamped, ImageBitDepth::UInt16, 8, 4, 1);
    EXPECT_EQ(clamped[0], 0);
    EXPECT_EQ(clamped[1], 65535);
    EXPECT_EQ(clamped[2], 0);
    // 255 * 1028 = 262140. A draw of 0 gives 262139 >> 2 = 65534, the other draws 65535, so both
    // are right at the top of the range.
    EXPECT_GE(clamped[3], 65534);
    uint8_t bytes[4];
    WriteFloatRowsDithered(extremes, 16, bytes, ImageBitDepth::UInt8, 4, 4, 1);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[3], 255);
}

TEST(WriteFloatRowsDithered, RowsUseTheirTableWindowAndStart) {
    // At x.5 the rounding shows the sign of the dither entry used for each sample.
    const int64_t count = 40;
    const int64_t rows = 6;
    std::vector<float> source(count * rows, 100.5f);
    std::vector<uint8_t> out(count * rows);
    WriteFloatRowsDithered(source.data(), count * 4, out.data(), ImageBitDepth::UInt8, count, count, rows);

    const float* table = plainDitherData().data();
    // Recomputes the row starts next to the real output. The state must begin at the same constant
    // as the converter's, or every row after the first would be compared at the wrong place.
    uint32_t state = 0x8C10FC91u;
    int start = 0;
    for (int64_t r = 0; r < rows; ++r) {
        EXPECT_EQ(start % 8, 0);
        // Four windows of 256 entries take turns, so row 4 uses the first window again, though
        // usually from another start.
        const float* window = table + 256 * (r % 4);
        for (int64_t i = 0; i < count; ++i) {
            // The index wraps inside the window and doesn't run on into the next one.
            const float d = window[(start + i) % 256];
            const int expected = d > 0.0f ? 101 : 100;  // 100.5 + 0 rounds to even
            ASSERT_EQ(out[r * count + i], expected) << "row " << r << " sample " << i;
        }
        // The mask keeps the start a multiple of 8 and at most 248. After row 0 the low seven bits
        // of the state are 17, so 0 + 17 + 8 = 25 is cut to 24. The state is used before it
        // advances: row 1 depends on the seed itself.
        start = int((uint32_t(start) + (state & 0x7F) + 8) & 0xF8);
        state = WordGenerator::advance(state);
    }
}

// The 16-bit dither sample by sample: a pool of 2-bit draws, refilled from the generator
// when it runs empty, samples of each row from the last to the first.
std::vector<uint16_t> ditheredWordsModel(const std::vector<float>& source, int64_t count, int64_t rows) {
    std::vector<uint16_t> out(source.size());
    uint32_t state = 0x8C10FC91u;
    // The seed itself serves as the first pool; the generator is stepped only for the first
    // refill. The pool isn't reset between rows, so each row goes on with the draws its
    // predecessor left.
    uint32_t pool = 0x8C10FC91u;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t i = count - 1; i >= 0; --i) {
            const float v = source[r * count + i];
            // The value is limited to 1e7 either way before `llrint`, which needs a result that
            // fits. The limit doesn't affect valid samples, as 65535 * 4 is only 262140. A NaN
            // counts as 0 but still uses up a draw.
            const int64_t scaled = std::isnan(v) ? 0 : std::llrint(std::fmax(std::fmin(v * 1028.0f, 1e7f), -1e7f));
            // The shift rounds down for negative values as well: 0 with a draw of 0 gives -1 >> 2
            // = -1, which the clamp turns into 0.
            const int64_t value = (scaled + int64_t(pool & 3) - 1) >> 2;
            out[r * count + i] = uint16_t(std::clamp<int64_t>(value, 0, 65535));
            pool >>= 2;
            // The test is for zero, not for 16 draws taken, so a word with empty high bits runs
            // out early. A pool of 5 gives the draws 1 and 1 and is then refilled. A fixed count
            // would shift all later draws.
            if (pool == 0) {
                state = WordGenerator::advance(state);
                pool = state;
            }
        }
    }
    return out;
}

TEST(WriteFloatRowsDithered, WordDitherFollowsThePool) {
    for (const int64_t count : {int64_t(1), int64_t(17), int64_t(4096), int64_t(4100)}) {
        const int64_t rows = 3;
        std::vector<float> source(count * rows);
        // Spans -0.4 to 255.59, so long rows reach the clamps at both ends.
        for (size_t i = 0; i < source.size(); ++i) source[i] = float((i * 6007) % 25600) / 100.0f - 0.4f;
        std::vector<uint16_t> out(source.size());
        WriteFloatRowsDithered(source.data(), count * 4, out.data(), ImageBitDepth::UInt16, count * 2,
                               count, rows);
        const std::vector<uint16_t> expected = ditheredWordsModel(source, count, rows);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << count << " at " << i;
    }
}

// ---- interleave wrappers --------------------------------------------------------------------

TEST(InterleaveWrappers, BytePixels) {
    onEveryKernelWidth([] {
        // The counts lie on both sides of 16, and 40 leaves half a block of 16 after two full
        // ones.
        for (int64_t count : {1, 15, 16, 17, 40}) {
            std::vector<uint32_t> pixels(count);
            // The bytes step by 7, 5, 3 and 1 from lowest to highest, so planes in the wrong order
            // would show. Carries between bytes do no harm, because the expected values are taken
            // from the finished pixel.
            for (int64_t i = 0; i < count; ++i) pixels[i] = 0x44332211u + uint32_t(i) * 0x01030507u;
            std::vector<uint8_t> planes[4];
            for (auto& p : planes) p.assign(count + 1, 0xEE);
            SplitPixels4x8(pixels.data(), planes[0].data(), planes[1].data(), planes[2].data(),
                           planes[3].data(), count);
            for (int64_t i = 0; i < count; ++i) {
                // Plane 0 takes the lowest byte of the pixel and plane 3 the highest.
                for (int k = 0; k < 4; ++k) ASSERT_EQ(planes[k][i], uint8_t(pixels[i] >> (8 * k)));
            }
            for (auto& p : planes) EXPECT_EQ(p[count], 0xEE);  // nothing past the count

            std::vector<uint32_t> merged(count + 1, 0xDEADBEEF);
            // Merges the planes just split, so the result must be the original pixels, with the
            // extra word at the end untouched.
            MergePixels4x8(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                           merged.data(), count);
            for (int64_t i = 0; i < count; ++i) ASSERT_EQ(merged[i], pixels[i]);
            EXPECT_EQ(merged[count], 0xDEADBEEF);
        }
        const uint32_t pixel = 0x44332211u;
        uint8_t p[4];
        SplitPixels4x8(&pixel, &p[0], &p[1], &p[2], &p[3], 1);
        EXPECT_EQ(p[0], 0x11);
        EXPECT_EQ(p[3], 0x44);
    });
}

TEST(InterleaveWrappers, FloatPixels) {
    onEveryKernelWidth([] {
        const float specials[] = {-4.0f, 4.0f, kNaN, 1e12f, -1e12f, 0.0f, 2.25f, -0.0f, 100.0f};
        for (int64_t count : {1, 3, 4, 5, 13}) {
            std::vector<float> pixels(4 * count);
            // Nine values against four channels: the pairing shifts with each pixel, and from nine
            // pixels on, as in the count of 13, every value has been in every plane.
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = specials[i % 9];
            for (const bool root : {false, true}) {
                const float scale = root ? 1.0f : 0.5f;
                std::vector<float> planes[4];
                for (auto& p : planes) p.assign(count + 1, -99.0f);
                SplitPixels4xFloat(pixels.data(), planes[0].data(), planes[1].data(), planes[2].data(),
                                   planes[3].data(), root, scale, count);
                for (int64_t i = 0; i < count; ++i) {
                    for (int k = 0; k < 4; ++k) {
                        float v = pixels[4 * i + k];
                        // The order of these steps matters. NaN is replaced first, because `fmax`
                        // would turn it into the lower limit. The limit comes before the root, so
                        // 1e12 gives the root of 2.1260088e9, about 46109, and not 1e6. The root
                        // keeps the sign: -4 gives -2.
                        if (std::isnan(v)) v = 0.0f;
                        v = std::fmin(std::fmax(v, -2.1260088e9f), 2.1260088e9f);
                        if (root) v = std::copysign(std::sqrt(std::fabs(v)), v);
                        ASSERT_FLOAT_EQ(planes[k][i], v * scale) << count << " " << i << " " << k;
                    }
                }
                for (auto& p : planes) EXPECT_EQ(p[count], -99.0f);

                // Merging with the inverse settings restores the safe values.
                std::vector<float> merged(4 * count + 1, -99.0f);
                MergePixels4xFloat(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                                   merged.data(), root, 1.0f / scale, count);
                for (int64_t i = 0; i < 4 * count; ++i) {
                    float v = std::isnan(pixels[i]) ? 0.0f : pixels[i];
                    v = std::fmin(std::fmax(v, -2.1260088e9f), 2.1260088e9f);
                    // The tolerance is relative, so zeros must come back exactly. Limited values
                    // such as 1e12 come back as the limit, not as the original.
                    ASSERT_NEAR(merged[i], v, std::fabs(v) * 1e-6) << i;
                }
                EXPECT_EQ(merged[4 * count], -99.0f);
            }
        }
        const float pixel[4] = {-4.0f, 0, 0, 0};
        float p[4];
        SplitPixels4xFloat(pixel, &p[0], &p[1], &p[2], &p[3], true, 1.0f, 1);
        EXPECT_EQ(p[0], -2.0f);
        const float planes[4] = {-2.0f, 0, 0, 0};
        float merged[4];
        MergePixels4xFloat(&planes[0], &planes[1], &planes[2], &planes[3], merged, true, 1.0f, 1);
        EXPECT_EQ(merged[0], -4.0f);
    });
}

// ---- noise rows and the generator ------------------------------------------------------------

TEST(NoiseRows, ContinueOneSequence) {
    uint32_t whole = 0x12345678u;
    std::vector<float> sixteen(16);
    NoiseRowFloats(sixteen.data(), 16, whole);

    uint32_t split = 0x12345678u;
    std::vector<float> first(8), second(8);
    // The state is passed by reference and moves on with each call, so the second call continues
    // where the first one stopped.
    NoiseRowFloats(first.data(), 8, split);
    NoiseRowFloats(second.data(), 8, split);
    // Two calls of 8 must leave the same state as one call of 16, or the rows that follow would
    // differ.
    EXPECT_EQ(split, whole);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(sixteen[i], first[i]);
        EXPECT_EQ(sixteen[8 + i], second[i]);
    }

    // Sample 0 sums the low 5 bits of the newest word and the next seven.
    WordGenerator generator(0x12345678u);
    // `newest()` reads the word held in the seed without a step; only the other seven words are
    // generated.
    uint32_t sum = generator.newest() & 0x1F;
    for (int i = 0; i < 7; ++i) sum += generator.next() & 0x1F;
    EXPECT_EQ(sixteen[0], float(sum));

    // The three forms give the same sums.
    uint32_t a = 77, b = 77, c = 77;
    std::vector<uint8_t> bytes(1000);
    std::vector<uint16_t> words(1000);
    std::vector<float> floats(1000);
    NoiseRowBytes(bytes.data(), 1000, a);
    NoiseRowWords(words.data(), 1000, b);
    NoiseRowFloats(floats.data(), 1000, c);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    double mean = 0;
    for (int i = 0; i < 1000; ++i) {
        // A sample is the sum of eight 5-bit values, at most 8 * 31 = 248. The word form is the
        // same sum times 257, at most 63736.
        ASSERT_LE(bytes[i], 248);
        ASSERT_EQ(words[i], bytes[i] * 257);
        ASSERT_EQ(floats[i], float(bytes[i]));
        mean += bytes[i];
    }
    // A 5-bit value averages 15.5, so the sum of eight averages 124.
    EXPECT_NEAR(mean / 1000, 124.0, 6.0);
}

TEST(WordGenerator, Step) {
    // ((((a << 16) | b) + a) * 257 + (a >> 8)) mod 65536 from a = 0x93F0, b = 0x2C74.
    const uint32_t a = 0x93F0, b = 0x2C74;
    // Only the low 16 bits count, so the 32-bit wrap does no harm: b + a = 0xC064, times 257 gives
    // 0x2464, plus 0x93 gives 0x24F7.
    const uint16_t expected = uint16_t(((((a << 16) | b) + a) * 257u + (a >> 8)) & 0xFFFF);
    WordGenerator generator(0x93F02C74u);
    EXPECT_EQ(generator.next(), expected);
    // The new word goes into the upper half and the old upper half moves down, here 0x24F793F0.
    EXPECT_EQ(generator.state(), (uint32_t(expected) << 16) | a);
}

TEST(DitherData, TableEntries) {
    const PlainDitherData& table = plainDitherData();
    // Each call must return the same table object, not a new copy.
    EXPECT_EQ(&table, &plainDitherData());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % 16, 0u);

    WordGenerator generator(PlainDitherData::kSeed);
    bool negative = false, positive = false;
    for (int i = 0; i < PlainDitherData::kSize; ++i) {
        const uint16_t word = generator.next();
        // The low seven bits, 0 to 127, map to -63/256 to 64/256, and 63 maps to exactly 0. Entry
        // 0 comes from the first `next()`, not from the word in the seed.
        ASSERT_EQ(table[i], float(int(word & 0x7F) - 63) / 256.0f) << i;
        ASSERT_GE(table[i], -63.0f / 256.0f);
        ASSERT_LE(table[i], 64.0f / 256.0f);
        negative |= table[i] < 0;
        positive |= table[i] > 0;
    }
    EXPECT_TRUE(negative && positive);
}

}  // namespace
}  // namespace brelka
