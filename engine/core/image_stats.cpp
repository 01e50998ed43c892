// Image statistics: plane means, minimum and maximum, the blank test and dominant levels.
#include "engine/core/image.h"

#include "engine/kernels/plane_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace brelka {
namespace {

// Float samples are added in double to limit rounding loss; integer samples are added in 64 bits,
// so the order of the samples cannot change the result.
template <class Sample>
double planeSum(const Sample* samples, int64_t n) {
    if constexpr (std::is_same_v<Sample, float>) {
        double sum = 0.0;
        for (int64_t i = 0; i < n; ++i) sum += samples[i];
        return sum;
    } else {
        uint64_t sum = 0;  // exact: at most 65535 per sample
        for (int64_t i = 0; i < n; ++i) sum += samples[i];
        return static_cast<double>(sum);
    }
}

// Picks the typed sum by bit depth. The result is in the plane's own units; PlaneMeans does the
// scaling to bytes.
double planeSum(const void* plane, ImageBitDepth bitDepth, int64_t n) {
    switch (bitDepth) {
        case ImageBitDepth::UInt8:
            return planeSum(static_cast<const uint8_t*>(plane), n);
        case ImageBitDepth::UInt16:
            return planeSum(static_cast<const uint16_t*>(plane), n);
        case ImageBitDepth::Float:
            return planeSum(static_cast<const float*>(plane), n);
    }
    return 0.0;
}

// `start` has to be the largest value of the sample type, so that the first sample can replace it.
// With n of 0 the outputs are `start` and 0, a minimum above the maximum.
template <class Sample>
void integerMinMax(const Sample* samples, int64_t n, Sample start, float& minimum, float& maximum) {
    Sample lo = start;
    Sample hi = 0;
    for (int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, samples[i]);
        hi = std::max(hi, samples[i]);
    }
    minimum = lo;
    maximum = hi;
}

void planeMinMax(const void* plane, ImageBitDepth bitDepth, int64_t n, float& minimum,
                 float& maximum) {
    switch (bitDepth) {
        case ImageBitDepth::UInt8:
            integerMinMax(static_cast<const uint8_t*>(plane), n, uint8_t(255), minimum, maximum);
            return;
        case ImageBitDepth::UInt16:
            integerMinMax(static_cast<const uint16_t*>(plane), n, uint16_t(65535), minimum, maximum);
            return;
        case ImageBitDepth::Float:
            // The scan of a float plane starts from 255 and 0 like the byte scale's ends.
            MinMaxPlane(static_cast<const float*>(plane), n, &minimum, &maximum);
            // Widening to these ends means a plane with samples from 300 to 400 reports 255 and
            // 400, and one from -5 to -1 reports -5 and 0.
            minimum = std::min(minimum, 255.0f);
            maximum = std::max(maximum, 0.0f);
            return;
    }
}

// The blank test of one plane: true when it has content.
template <class Sample>
bool planeHasContent(const Sample* samples, int64_t width, int64_t height, Sample blankLevel) {
    // A plane without samples counts as blank; the test also keeps samples[width - 1] inside the
    // plane.
    if (width <= 0 || height <= 0) return false;
    const Sample last = samples[width - 1];
    // Blank means one uniform level at or above blankLevel. With a byte level of 250, a plane full
    // of 252 is blank and a plane full of 240 has content. The negated comparison makes a NaN
    // count as content.
    if (!(last >= blankLevel)) return true;
    for (int64_t x = 0; x < width; ++x) {
        if (!(samples[x] == last)) return true;
    }
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(Sample);
    // The first row is known to be uniform here, so comparing the other rows with it byte by byte
    // proves the whole plane uniform. Float values this high have one bit pattern each, so memcmp
    // agrees with ==.
    for (int64_t y = 1; y < height; ++y) {
        if (std::memcmp(samples + y * width, samples, rowBytes) != 0) return true;
    }
    return false;
}

using Histogram = std::array<int64_t, 256>;

// Sorts the samples of a plane into 256 levels. `minimum` and `maximum` matter for float planes
// alone; the integer cases ignore them.
void levelHistogram(const void* plane, ImageBitDepth bitDepth, int64_t n, float minimum,
                    float maximum, Histogram& histogram) {
    histogram.fill(0);
    switch (bitDepth) {
        case ImageBitDepth::UInt8: {
            const auto* s = static_cast<const uint8_t*>(plane);
            for (int64_t i = 0; i < n; ++i) ++histogram[s[i]];
            return;
        }
        case ImageBitDepth::UInt16: {
            const auto* s = static_cast<const uint16_t*>(plane);
            // The high byte is the bin: 25700 >> 8 is 100.
            for (int64_t i = 0; i < n; ++i) ++histogram[s[i] >> 8];
            return;
        }
        case ImageBitDepth::Float: {
            const auto* s = static_cast<const float*>(plane);
            const float lo = std::min(minimum, 0.0f);
            const float hi = std::max(maximum, 255.0f);
            // The span is at least 255, so the division is never by zero. A plane from 0 to 510
            // gets scale 0.5 and its sample 100 lands in bin 50; a plane within 0 to 255 keeps
            // scale 1.
            const float scale = 255.0f / (hi - lo);
            for (int64_t i = 0; i < n; ++i) {
                const float level = std::rint((s[i] - lo) * scale);
                // Inside [0, 255] by the plane's own range; a NaN goes to bin 0.
                const int bin = level > 0.0f ? (level < 255.0f ? static_cast<int>(level) : 255) : 0;
                ++histogram[bin];
            }
            return;
        }
    }
}

// Answers the share of the fullest bin when that level dominates, otherwise 0. `n` must be
// positive and equal the histogram's total.
float dominantShare(const Histogram& histogram, int64_t n) {
    int peak = 0;
    for (int bin = 1; bin < 256; ++bin) {
        if (histogram[bin] > histogram[peak]) peak = bin;  // ties: the lowest bin
    }
    int64_t below = 0;
    int64_t above = 0;
    for (int bin = 0; bin < peak; ++bin) below += histogram[bin];
    for (int bin = peak + 1; bin < 256; ++bin) above += histogram[bin];
    const int64_t count = histogram[peak];
    // The peak dominates when it holds more than half of the samples or when one side has over ten
    // times the samples of the other. With n 1000 and a peak of 400, sides of 50 and 550 give 0.4,
    // while 100 and 500 give 0.
    if (n < 2 * count || 10 * below < above || 10 * above < below) {
        return static_cast<float>(static_cast<double>(count) / static_cast<double>(n));
    }
    return 0.0f;
}

}  // namespace

void Image::PlaneMeans(float& mean0, float& mean1, float& mean2) const {
    // The outputs are left untouched on these early returns, so callers should set them
    // beforehand.
    if (!allocated_ || discarded_) return;
    const int64_t n = width_ * height_;
    if (n <= 0) return;
    // Brings 16-bit means to the 0..255 scale: a mean of 25700 becomes 100.
    const double scale = bitDepth_ == ImageBitDepth::UInt16 ? kWordToByteScale : 1.0;
    float means[kColourPlanes];
    for (int p = 0; p < colourPlaneCount(); ++p) {
        means[p] = static_cast<float>(planeSum(plane_[p], bitDepth_, n) / static_cast<double>(n) * scale);
    }
    if (mono_) means[1] = means[2] = means[0];
    mean0 = means[0];
    mean1 = means[1];
    mean2 = means[2];
}

void Image::PlaneMinMax() {
    // The results are cached under the content hash, so code that changes samples must call
    // InvalidateHashes or old extremes are kept.
    if (allocated_ && statsKey_ == ContentHash()) return;
    std::fill(std::begin(minValue_), std::end(minValue_), 0.0f);
    std::fill(std::begin(maxValue_), std::end(maxValue_), 0.0f);
    statsKey_ = 0;
    if (!allocated_) return;
    const int64_t n = width_ * height_;
    for (int p = 0; p < colourPlaneCount(); ++p) {
        // The values stay in the plane's own units; a 16-bit plane reports up to 65535.
        planeMinMax(plane_[p], bitDepth_, n, minValue_[p], maxValue_[p]);
    }
    if (mono_) {
        minValue_[1] = minValue_[2] = minValue_[0];
        maxValue_[1] = maxValue_[2] = maxValue_[0];
    }
    statsKey_ = ContentHash();
}

void Image::MinMax(float& minimum, float& maximum) {
    PlaneMinMax();
    // Includes the entries copied for a mono image, which cannot change the result. Without
    // buffers both outputs are 0.
    minimum = *std::min_element(std::begin(minValue_), std::end(minValue_));
    maximum = *std::max_element(std::begin(maxValue_), std::end(maxValue_));
}

bool Image::HasContent() {
    const uint64_t key = ContentHash();
    if (key == hasContentKey_) return hasContent_;
    bool result = false;
    if (allocated_) {
        switch (bitDepth_) {
            case ImageBitDepth::UInt8:
                // Plane 0 alone decides, so content found just in another plane does not count.
                result = planeHasContent(planeAs<uint8_t>(0), width_, height_, uint8_t(250));
                break;
            case ImageBitDepth::UInt16:
                // 64000 is about 249 on the byte scale, close to the levels used for the other
                // depths.
                result = planeHasContent(planeAs<uint16_t>(0), width_, height_, uint16_t(64000));
                break;
            case ImageBitDepth::Float:
                result = planeHasContent(planeAs<float>(0), width_, height_, 250.0f);
                break;
        }
    }
    hasContent_ = result;
    hasContentKey_ = key;
    return result;
}

void Image::DominantLevelShares(float& share0, float& share1, float& share2) {
    if (!allocated_ || discarded_) return;
    const int64_t n = width_ * height_;
    if (n <= 0) return;
    // The float bins are laid out from the plane's extremes, so these must be current before
    // levelHistogram runs.
    if (bitDepth_ == ImageBitDepth::Float) PlaneMinMax();
    float shares[kColourPlanes];
    Histogram histogram;
    for (int p = 0; p < colourPlaneCount(); ++p) {
        // A constant float plane has all samples in one bin, so its share is 1 without building
        // the histogram.
        if (bitDepth_ == ImageBitDepth::Float && minValue_[p] == maxValue_[p]) {
            shares[p] = 1.0f;
            continue;
        }
        levelHistogram(plane_[p], bitDepth_, n, minValue_[p], maxValue_[p], histogram);
        shares[p] = dominantShare(histogram, n);
    }
    if (mono_) shares[1] = shares[2] = shares[0];
    share0 = shares[0];
    share1 = shares[1];
    share2 = shares[2];
}

}  // namespace brelka
