// Image conversions: crop with sample conversion, box-filter resize, field layouts, gamma
// and float planes.
#include "engine/core/image.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/kernels/plane_kernels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace brelka {
namespace {

constexpr uint64_t kCropOutsideId = 0xCE0B991Au;
constexpr uint64_t kResizeRefusedId = 0xCE0B991Bu;
constexpr uint32_t kFieldScratchId = 0xCE0B991Cu;

// ---- box filter --------------------------------------------------------------------------

// Block starts of a box filter from `source` to `target` samples: trunc(k * s) with
// s = source / target in single precision, and source at the end. Starts are kept below
// `source` so that every block holds its start sample.
std::vector<int64_t> blockStarts(int64_t source, int64_t target) {
    // For 10 samples to 4 the step is 2.5 and the starts are 0, 2, 5, 7, 10, giving blocks of 2,
    // 3, 2 and 3 samples. Both counts must be positive: the target divides, and the clamp needs
    // source - 1 to be at least 0.
    std::vector<int64_t> starts(static_cast<size_t>(target) + 1);
    const float step = static_cast<float>(source) / static_cast<float>(target);
    for (int64_t k = 0; k < target; ++k) {
        const auto start = static_cast<int64_t>(static_cast<float>(k) * step);
        starts[k] = std::clamp<int64_t>(start, 0, source - 1);
    }
    // The extra last entry closes the final block, so block k can be read as starts[k] up to
    // starts[k + 1].
    starts[target] = source;
    return starts;
}

// Averages each block in two steps: the rows of a block are added into one sum per source column,
// then the column sums are added per output sample. Each source row is therefore read in memory
// order and added once per block row. The source and destination must not overlap.
template <class Sample>
void boxFilterPlane(const Sample* source, int64_t sourceWidth, Sample* destination,
                    int64_t width, int64_t height, const std::vector<int64_t>& columns,
                    const std::vector<int64_t>& rows) {
    // Sums in double for float samples, exact integers otherwise.
    using Sum = std::conditional_t<std::is_same_v<Sample, float>, double, uint64_t>;
    std::vector<Sum> columnSums(static_cast<size_t>(sourceWidth));
    for (int64_t j = 0; j < height; ++j) {
        const int64_t r0 = rows[j];
        const int64_t r1 = std::max(rows[j + 1], r0 + 1);  // an empty block takes its start
        std::fill(columnSums.begin(), columnSums.end(), Sum(0));
        for (int64_t r = r0; r < r1; ++r) {
            const Sample* row = source + r * sourceWidth;
            for (int64_t x = 0; x < sourceWidth; ++x) columnSums[x] += row[x];
        }
        Sample* out = destination + j * width;
        for (int64_t k = 0; k < width; ++k) {
            const int64_t c0 = columns[k];
            // When enlarging, neighbouring starts can be equal: 3 samples to 6 give 0, 0, 1, 1, 2,
            // 2, 3. The block then still takes one sample, so `count` is never 0.
            const int64_t c1 = std::max(columns[k + 1], c0 + 1);
            Sum sum = 0;
            for (int64_t c = c0; c < c1; ++c) sum += columnSums[c];
            const auto count = static_cast<uint64_t>((r1 - r0) * (c1 - c0));
            if constexpr (std::is_same_v<Sample, float>) {
                out[k] = static_cast<float>(sum / static_cast<double>(count));
            } else {
                // Integer means are cut, not rounded: samples 1 and 2 average to 1.
                out[k] = static_cast<Sample>(sum / count);
            }
        }
    }
}

// Chooses the sample type for the template above; source and destination share one bit depth, so
// no conversion happens here.
void boxFilterPlane(const void* source, int64_t sourceWidth, void* destination, int64_t width,
                    int64_t height, const std::vector<int64_t>& columns,
                    const std::vector<int64_t>& rows, ImageBitDepth bitDepth) {
    switch (bitDepth) {
        case ImageBitDepth::UInt8:
            boxFilterPlane(static_cast<const uint8_t*>(source), sourceWidth,
                           static_cast<uint8_t*>(destination), width, height, columns, rows);
            return;
        case ImageBitDepth::UInt16:
            boxFilterPlane(static_cast<const uint16_t*>(source), sourceWidth,
                           static_cast<uint16_t*>(destination), width, height, columns, rows);
            return;
        case ImageBitDepth::Float:
            boxFilterPlane(static_cast<const float*>(source), sourceWidth,
                           static_cast<float*>(destination), width, height, columns, rows);
            return;
    }
}

// ---- field layouts -------------------------------------------------------------------------

// Rows 0, 2, 4, ... to the upper half and 1, 3, 5, ... to the lower half; an odd last row
// stays. `scratch` holds rows / 2 rows.
void separateFields(uint8_t* plane, int64_t rows, int64_t rowBytes, uint8_t* scratch) {
    const int64_t half = rows / 2;
    // The odd rows are saved first because the moves below overwrite them. Five rows 0 1 2 3 4 end
    // as 0 2 1 3 4.
    for (int64_t k = 0; k < half; ++k) {
        CopyBytes(scratch + k * rowBytes, plane + (2 * k + 1) * rowBytes, rowBytes);
    }
    // The order must be ascending: row 2k is read before a later step writes to it. Row 0 is
    // already in place.
    for (int64_t k = 1; k < half; ++k) {
        CopyBytes(plane + k * rowBytes, plane + 2 * k * rowBytes, rowBytes);
    }
    CopyBytes(plane + half * rowBytes, scratch, half * rowBytes);
}

// The inverse of separateFields.
void interleaveFields(uint8_t* plane, int64_t rows, int64_t rowBytes, uint8_t* scratch) {
    const int64_t half = rows / 2;
    CopyBytes(scratch, plane + half * rowBytes, half * rowBytes);
    // The lower half is in `scratch` by now. The upper half must spread from its last row down, or
    // a write to row 2k would destroy an upper row that has not moved yet.
    for (int64_t k = half - 1; k >= 1; --k) {
        CopyBytes(plane + 2 * k * rowBytes, plane + k * rowBytes, rowBytes);
    }
    for (int64_t k = 0; k < half; ++k) {
        CopyBytes(plane + (2 * k + 1) * rowBytes, scratch + k * rowBytes, rowBytes);
    }
}

bool holdsOneField(ImageField field) {
    return field == ImageField::Upper || field == ImageField::Lower;
}

// ---- gamma -----------------------------------------------------------------------------------

void toSquareRoot(float* samples, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float v = samples[i];
        // Keeps 0 and 255 fixed and raises what lies between: 63.75 becomes 127.5. Negative
        // samples are mirrored, so they keep their sign and sqrt never gets a negative argument.
        samples[i] = v >= 0.0f ? std::sqrt(255.0f * v) : -std::sqrt(-255.0f * v);
    }
}

void toLinear(float* samples, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float v = samples[i];
        // The inverse of toSquareRoot: 127.5 * 127.5 / 255 gives 63.75 again, and fabs preserves
        // the sign.
        samples[i] = v * std::fabs(v) / 255.0f;
    }
}

}  // namespace

bool Image::CropConvert(int64_t x, int64_t y, int64_t width, int64_t height, Image& destination,
                        ImageBitDepth destinationBitDepth) const {
    if (!allocated_) return false;
    // Written as x <= width_ - width because x + width could overflow for very large arguments. An
    // empty rectangle is accepted, even at the right or lower edge.
    const bool inside = x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= width_ - width &&
                        y <= height_ - height;
    // The image cannot be its own destination, since Allocate would act on the buffers that are
    // about to be read.
    if (!inside || &destination == this || !isValidBitDepth(destinationBitDepth)) {
        reportFatal(kTitleAssertion, "Image crop refused: rectangle outside the image", __func__, __LINE__,
                    kCropOutsideId, static_cast<uint64_t>(x));
        return false;
    }
    if (!destination.Allocate(width, height, destinationBitDepth, mono_, hasFourthPlane())) {
        return false;
    }
    const int64_t sourceStride = rowBytes();
    const int64_t destinationStride = destination.rowBytes();
    // Byte position of the first sample: in a 16-bit image 100 wide, x 5 and y 2 give (200 + 5) *
    // 2 = 410. Rows then advance by the full source stride, while the destination is filled from
    // its start.
    const int64_t offset = (y * width_ + x) * bytesPerSample_;
    auto convert = [&](const void* from, void* to) {
        ConvertSampleRows(static_cast<const uint8_t*>(from) + offset, bitDepth_, sourceStride, to,
                          destinationBitDepth, destinationStride, width, height);
    };
    for (int p = 0; p < colourPlaneCount(); ++p) convert(plane_[p], destination.plane_[p]);
    if (fourthPlane_) convert(fourthPlane_, destination.fourthPlane_);
    // The destination may have kept its buffers, and with them hashes of other content.
    destination.InvalidateHashes();
    return true;
}

bool Image::DownscaleTo(Image& destination, int64_t width, int64_t height) const {
    if (!allocated_) return false;
    const bool sourceEmpty = width_ <= 0 || height_ <= 0;
    // An empty source can produce only an empty target, as there would be no sample to average.
    if (&destination == this || width < 0 || height < 0 ||
        (sourceEmpty && width > 0 && height > 0)) {
        reportFatal(kTitleAssertion, "Image resize refused", __func__, __LINE__, kResizeRefusedId,
                    static_cast<uint64_t>(width));
        return false;
    }
    // The old content goes before the new buffers are requested, so a failed allocation does not
    // leave the earlier picture in the destination.
    if (!destination.Release()) return false;
    if (!destination.Allocate(width, height, bitDepth_, mono_, hasFourthPlane())) return false;
    // Must come before blockStarts, which divides by the target size.
    if (width == 0 || height == 0) return true;

    // The block limits depend on the sizes alone, so one pair of tables serves all planes.
    const std::vector<int64_t> columns = blockStarts(width_, width);
    const std::vector<int64_t> rows = blockStarts(height_, height);
    for (int p = 0; p < colourPlaneCount(); ++p) {
        boxFilterPlane(plane_[p], width_, destination.plane_[p], width, height, columns, rows,
                       bitDepth_);
    }
    if (fourthPlane_) {
        boxFilterPlane(fourthPlane_, width_, destination.fourthPlane_, width, height, columns,
                       rows, bitDepth_);
    }
    return true;
}

// Changes the row layout in place. Only a switch between full-frame layouts moves rows; without
// buffers just the label changes, and a request that mixes one field with a full frame is ignored.
void Image::SetField(ImageField target, GrowingMemoryStack& stack) {
    const auto code = static_cast<int32_t>(target);
    // The range test catches numbers cast to ImageField that are no valid code.
    if (code < 0 || code > 3 || target == field_) return;
    if (!allocated_) {
        field_ = target;
        return;
    }
    if (holdsOneField(field_) || holdsOneField(target)) {
        // One field is only relabelled as the other; it has no full-frame layout.
        if (holdsOneField(field_) && holdsOneField(target)) field_ = target;
        return;
    }

    const int64_t half = height_ / 2;
    const int64_t lineBytes = rowBytes();
    // With fewer than two rows there is nothing to reorder, and no scratch memory is taken.
    if (half > 0 && lineBytes > 0) {
        MemoryStackScope scope(stack);
        auto* scratch = static_cast<uint8_t*>(
            scope.push(static_cast<size_t>(half * lineBytes), StackMemory::Engine, kFieldScratchId));
        // The distinct colour planes and the fourth plane.
        void* planes[kColourPlanes + 1] = {};
        int count = 0;
        // Each distinct plane must be handled exactly once, because a second pass over the same
        // memory would shuffle its rows again.
        for (int p = 0; p < colourPlaneCount(); ++p) planes[count++] = plane_[p];
        if (fourthPlane_) planes[count++] = fourthPlane_;
        for (int p = 0; p < count; ++p) {
            auto* samples = static_cast<uint8_t*>(planes[p]);
            if (target == ImageField::Separated) {
                separateFields(samples, height_, lineBytes, scratch);
            } else {
                interleaveFields(samples, height_, lineBytes, scratch);
            }
        }
    }
    field_ = target;
    InvalidateHashes();
}

// Converts float colour planes between the linear and square-root curves. Integer images and other
// targets are ignored, and the fourth plane is not converted.
void Image::SetGamma(ImageGamma target) {
    if (bitDepth_ != ImageBitDepth::Float) return;
    if (target != ImageGamma::Linear && target != ImageGamma::SquareRoot) return;
    // Samples marked AsDelivered are taken as square-root coded, so asking for SquareRoot then
    // returns early and leaves the mark as it is.
    const ImageGamma present = gamma_ == ImageGamma::AsDelivered ? ImageGamma::SquareRoot : gamma_;
    if (present == target) return;
    if (allocated_) {
        const int64_t n = width_ * height_;
        // Counting the distinct planes matters here as well: applying the curve twice to one
        // buffer would give wrong levels.
        for (int p = 0; p < colourPlaneCount(); ++p) {
            float* samples = planeAs<float>(p);
            if (target == ImageGamma::SquareRoot) {
                toSquareRoot(samples, n);
            } else {
                toLinear(samples, n);
            }
        }
    }
    gamma_ = target;
    InvalidateHashes();
}

// Each destination given must have room for width * height floats; a null one is skipped, so a
// caller can ask for single planes.
void Image::ToFloatPlanes(float* destination0, float* destination1, float* destination2) const {
    if (!allocated_) return;
    const int64_t n = width_ * height_;
    float* destinations[kColourPlanes] = {destination0, destination1, destination2};
    for (int p = 0; p < kColourPlanes; ++p) {
        if (!destinations[p]) continue;
        // The rows lie without gaps, so the plane is passed as one row of n samples, with 4 bytes
        // per float in the output stride.
        ConvertSampleRows(plane_[p], bitDepth_, n * bytesPerSample_, destinations[p],
                          ImageBitDepth::Float, n * 4, n, 1);
    }
}

}  // namespace brelka
