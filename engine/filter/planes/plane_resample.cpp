/*
 * Builds the steps between a plane and its half-size version. Going down, a 3 x 3 mean is followed
 * by averaging 2 x 2 blocks; going up, coarse samples are interpolated with weights 3 and 1 in
 * each direction. A band is the fine plane minus that expansion, so adding the expansion back
 * restores the fine plane up to float rounding. Halving drops an odd last column or row, and the
 * extra flags bring it back on the way up. Masks are doubled by repetition instead, and a region
 * can be set into an otherwise zero plane.
 */
#include "engine/filter/planes/plane_resample.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/filter/planes/box_filters_p.h"
#include "engine/kernels/neighbourhood_kernels.h"
#include "engine/kernels/plane_kernels.h"

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

constexpr float kSixteenth = 0.0625f;

// Zero sizes pass, so callers deal with empty planes themselves. The smaller dimension is
// reported, which is a negative one whenever the check fails.
void checkSize(const char* function, int64_t width, int64_t height) {
    if (width < 0 || height < 0)
        reportAndThrow(kTitleAssertion, "Negative plane size", function, __LINE__, 0x2E5A0001,
                       static_cast<uint64_t>(std::min(width, height)));
}

// The expansion of one coarse row pair into the output row: V = 3 row + other, then the
// horizontal weights 1:3 and 3:1 between neighbouring sums, over 16.
void expandRowScalar(const float* row, const float* other, float* out, int64_t coarseWidth) {
    // The first and last outputs have no neighbour on their outer side, so the edge sum counts
    // four times. For row = other = {0, 16} the sums are 0 and 64, and the output is 0, 4, 12, 16.
    // At least one coarse sample is required.
    auto vertical = [&](int64_t c) { return 3.0f * row[c] + other[c]; };
    float current = vertical(0);
    out[0] = (4.0f * current) * kSixteenth;
    for (int64_t c = 0; c + 1 < coarseWidth; ++c) {
        const float next = vertical(c + 1);
        out[2 * c + 1] = (3.0f * current + next) * kSixteenth;
        out[2 * c + 2] = (current + 3.0f * next) * kSixteenth;
        current = next;
    }
    out[2 * coarseWidth - 1] = (4.0f * current) * kSixteenth;
}

void expandScalar(const float* coarse, float* fine, int64_t coarseWidth, int64_t coarseHeight,
                  int64_t fineWidth) {
    for (int64_t r = 0; r < coarseHeight; ++r) {
        const float* row = coarse + r * coarseWidth;
        // Clamping makes an edge row its own neighbour, so its vertical sum is simply four times
        // the row. The upper output row of each pair leans towards the row above, the lower one
        // towards the row below.
        const float* above = coarse + std::max<int64_t>(r - 1, 0) * coarseWidth;
        const float* below = coarse + std::min<int64_t>(r + 1, coarseHeight - 1) * coarseWidth;
        expandRowScalar(row, above, fine + 2 * r * fineWidth, coarseWidth);
        expandRowScalar(row, below, fine + (2 * r + 1) * fineWidth, coarseWidth);
    }
}

// Planes of at least 4 x 2 coarse samples take the vector kernels.
bool vectorSized(int64_t coarseWidth, int64_t coarseHeight) { return coarseWidth >= 4 && coarseHeight >= 2; }

// The extra column and row of an odd-sized expansion: copies of the column and row before.
void repeatLastColumnAndRow(float* fine, int64_t coarseWidth, int64_t coarseHeight, bool extraColumn,
                            bool extraRow) {
    const int64_t fineWidth = 2 * coarseWidth + (extraColumn ? 1 : 0);
    if (extraColumn) {
        for (int64_t y = 0; y < 2 * coarseHeight; ++y) {
            float* row = fine + y * fineWidth;
            row[2 * coarseWidth] = row[2 * coarseWidth - 1];
        }
    }
    // Runs after the column step because the copied row is fineWidth long and takes its corner
    // sample from the extra column.
    if (extraRow) {
        const float* last = fine + (2 * coarseHeight - 1) * fineWidth;
        std::memcpy(fine + 2 * coarseHeight * fineWidth, last, static_cast<size_t>(fineWidth) * sizeof(float));
    }
}

}  // namespace

// An odd last column or row is left out: a 5 x 5 plane gives 2 x 2. Source rows are still stepped
// by the full width, so the unused column is skipped properly.
void decimateRows(const float* src, float* dst, int64_t width, int64_t height) {
    checkSize(__func__, width, height);
    const int64_t halfWidth = width / 2, halfHeight = height / 2;
    for (int64_t y = 0; y < halfHeight; ++y) {
        const float* top = src + 2 * y * width;
        const float* bottom = top + width;
        float* out = dst + y * halfWidth;
        for (int64_t x = 0; x < halfWidth; ++x)
            out[x] = (((top[2 * x] + top[2 * x + 1]) + bottom[2 * x]) + bottom[2 * x + 1]) * 0.25f;
    }
}

// Only the size of the set is used, not its lines. The scratch plane has the fine size, since the
// smoothed picture is stored there in full before it is halved.
void reducePlane(const LineSet& set, const float* fine, float* coarse, float* scratch) {
    checkSize(__func__, set.width, set.height);
    detail::boxMean3x3(fine, scratch, set.width, set.height, EdgePolicy::Replicate);
    decimateRows(scratch, coarse, set.width, set.height);
}

void expandPlane(const float* coarse, float* fine, int64_t coarseWidth, int64_t coarseHeight,
                 bool extraColumn, bool extraRow) {
    checkSize(__func__, coarseWidth, coarseHeight);
    const int64_t fineWidth = 2 * coarseWidth + (extraColumn ? 1 : 0);
    const int64_t fineHeight = 2 * coarseHeight + (extraRow ? 1 : 0);
    // The fine plane can have samples even when the coarse one has none: coarse 0 x 3 with an
    // extra column is a fine plane of 1 x 6, which is filled with zeros.
    if (coarseWidth == 0 || coarseHeight == 0) {
        std::fill_n(fine, fineWidth * fineHeight, 0.0f);
        return;
    }
    if (!vectorSized(coarseWidth, coarseHeight)) {
        expandScalar(coarse, fine, coarseWidth, coarseHeight, fineWidth);
    } else {
        detail::coverWithStrips(
            coarseWidth,
            [&](int64_t x, bool atLeft, bool atRight) {
                // Strips start at coarse column x and write from fine column 2x, while both
                // pitches stay those of the whole planes.
                Upsample2xLinear8(coarse + x, coarseWidth, coarseHeight, fine + 2 * x, fineWidth, atLeft, atRight);
            },
            [&](int64_t x, bool atLeft, bool atRight) {
                Upsample2xLinear4(coarse + x, coarseWidth, coarseHeight, fine + 2 * x, fineWidth, atLeft, atRight);
            });
    }
    repeatLastColumnAndRow(fine, coarseWidth, coarseHeight, extraColumn, extraRow);
}

void splitBand(const float* coarse, const float* fine, float* band, int64_t coarseWidth,
               int64_t coarseHeight, bool extraColumn, bool extraRow) {
    checkSize(__func__, coarseWidth, coarseHeight);
    // The fine plane is still read after parts of the band have been written, both in the
    // small-plane path and for the extra column and row, so sharing the array would destroy input.
    if (band == fine || band == coarse)
        reportAndThrow(kTitleAssertion, "Band written over its input", __func__, __LINE__, 0x2E5A0002, 0);
    const int64_t fineWidth = 2 * coarseWidth + (extraColumn ? 1 : 0);
    const int64_t fineHeight = 2 * coarseHeight + (extraRow ? 1 : 0);
    if (!vectorSized(coarseWidth, coarseHeight)) {
        // The band first holds the expansion and is then replaced by the difference. An empty
        // coarse plane also comes this way: its expansion is zero, so the band becomes a copy of
        // the fine plane.
        expandPlane(coarse, band, coarseWidth, coarseHeight, extraColumn, extraRow);
        SubtractPlanes(fine, band, band, fineWidth * fineHeight);
        return;
    }
    detail::coverWithStrips(
        coarseWidth,
        [&](int64_t x, bool atLeft, bool atRight) {
            UpsampleResidual8(coarse + x, coarseWidth, coarseHeight, fine + 2 * x, band + 2 * x, fineWidth,
                              atLeft, atRight);
        },
        [&](int64_t x, bool atLeft, bool atRight) {
            UpsampleResidual4(coarse + x, coarseWidth, coarseHeight, fine + 2 * x, band + 2 * x, fineWidth,
                              atLeft, atRight);
        });
    // The extra column and row take the expansion of the column and row before them, which
    // the band before them holds as fine - band.
    if (extraColumn) {
        for (int64_t y = 0; y < 2 * coarseHeight; ++y) {
            const int64_t i = y * fineWidth + 2 * coarseWidth;
            // With fine 10 and band 2 in the column before, the expansion there was 8; a fine
            // value of 11 here gives (2 - 10) + 11 = 3, which is 11 - 8.
            band[i] = (band[i - 1] - fine[i - 1]) + fine[i];
        }
    }
    // Follows the column step, because its last sample reads the band value of the extra column in
    // the row above.
    if (extraRow) {
        const int64_t last = 2 * coarseHeight * fineWidth;
        for (int64_t x = 0; x < fineWidth; ++x) {
            const int64_t above = last - fineWidth + x;
            band[last + x] = fine[last + x] - (fine[above] - band[above]);
        }
    }
}

// Repeats values without blending, so the output holds no value the mask did not have. A row {1,
// 0} with an extra column becomes 1, 1, 0, 0, 0 and is written twice.
void expandMask(const uint8_t* src, uint8_t* dst, int64_t width, int64_t height, bool extraColumn,
                bool extraRow) {
    checkSize(__func__, width, height);
    const int64_t outWidth = 2 * width + (extraColumn ? 1 : 0);
    const int64_t outHeight = 2 * height + (extraRow ? 1 : 0);
    if (width == 0 || height == 0) {
        std::fill_n(dst, outWidth * outHeight, uint8_t{0});
        return;
    }
    const size_t rowBytes = static_cast<size_t>(outWidth);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = src + y * width;
        uint8_t* out = dst + 2 * y * outWidth;
        for (int64_t x = 0; x < width; ++x) out[2 * x] = out[2 * x + 1] = in[x];
        if (extraColumn) out[2 * width] = out[2 * width - 1];
        std::memcpy(out + outWidth, out, rowBytes);
    }
    if (extraRow) std::memcpy(dst + 2 * height * outWidth, dst + (2 * height - 1) * outWidth, rowBytes);
}

void placeRegion(const void* src, void* dst, int64_t planeWidth, int64_t planeHeight,
                 const LevelRect& region, int64_t elementSize) {
    // The signs are tested first, and the bounds are then compared by subtraction, so a large left
    // or top cannot overflow in a sum with the region size.
    const bool inside = planeWidth >= 0 && planeHeight >= 0 && elementSize > 0 && region.top >= 0 &&
                        region.left >= 0 && region.width >= 0 && region.height >= 0 &&
                        region.left <= planeWidth - region.width && region.top <= planeHeight - region.height;
    if (!inside)
        reportAndThrow(kTitleAssertion, "Region outside its plane", __func__, __LINE__, 0x2E5A0003,
                       static_cast<uint64_t>(elementSize));

    if (planeWidth == 0 || planeHeight == 0) return;

    const auto* from = static_cast<const uint8_t*>(src);
    auto* to = static_cast<uint8_t*>(dst);
    const size_t pitch = static_cast<size_t>(planeWidth * elementSize);
    const size_t regionPitch = static_cast<size_t>(region.width * elementSize);
    const size_t leftBytes = static_cast<size_t>(region.left * elementSize);
    // Cannot wrap below zero, because the region was checked to end within the plane's width.
    const size_t rightBytes = pitch - leftBytes - regionPitch;
    // Bottom row first: when the region image starts at the plane's first byte, every row
    // moves to an address at or after its own, beyond the rows still to move.
    if (regionPitch > 0) {
        // In a 4 x 4 byte plane with a 2 x 2 region at row 1, column 1, region row 1 moves from
        // byte 2 to byte 9, then row 0 from byte 0 to byte 5. A row may overlap its own target,
        // hence memmove.
        for (int64_t y = region.height - 1; y >= 0; --y)
            std::memmove(to + (region.top + y) * pitch + leftBytes, from + y * regionPitch, regionPitch);
    }

    // Clearing waits until the rows have moved, since with a shared array the margins may still
    // hold region data before that. A region of zero width has left and right margins that add up
    // to the full row, so its rows are cleared whole.
    std::memset(to, 0, region.top * pitch);
    for (int64_t y = region.top; y < region.top + region.height; ++y) {
        uint8_t* row = to + y * pitch;
        std::memset(row, 0, leftBytes);
        std::memset(row + leftBytes + regionPitch, 0, rightBytes);
    }
    const int64_t below = region.top + region.height;
    std::memset(to + below * pitch, 0, (planeHeight - below) * pitch);
}

}  // namespace brelka
