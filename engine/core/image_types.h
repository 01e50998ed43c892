// Sample types and frame labels shared by the image container and the row converters.
//
// Sample scales: 8-bit and float samples are on a 0..255 scale, 16-bit samples on 0..65535.
// Every conversion of 16-bit data to the 0..255 scale multiplies by 1/257.
#pragma once

#include <cstdint>

namespace brelka {

// Sample type of an image's planes. The numbers are the codes stored and passed around.
enum class ImageBitDepth : int32_t {
    UInt8 = 0,
    UInt16 = 1,
    Float = 2,
};

// Encoding of float samples. AsDelivered is the host's encoding and is treated like
// SquareRoot; only float images are ever converted between Linear and SquareRoot.
enum class ImageGamma : int32_t {
    AsDelivered = 0,
    Linear = 1,
    SquareRoot = 2,  // gamma 2.0
};

// How an image holds the fields of an interlaced frame.
enum class ImageField : int32_t {
    Whole = 0,      // a progressive frame, or both fields interleaved row by row
    Upper = 1,      // the image holds one field
    Lower = 2,      // the image holds the other field
    Separated = 3,  // even rows in the upper half of each plane, odd rows in the lower half
};

inline constexpr int kImageBitDepthCount = 3;
inline constexpr int64_t kBytesPerSampleTable[kImageBitDepthCount] = {1, 2, 4};

// 1/257 in double and single precision: 16-bit samples to the 0..255 scale.
inline constexpr double kWordToByteScale = 0.0038910505827516317;
inline constexpr float kWordToByteScaleF = 0.0038910506f;

constexpr bool isValidBitDepth(ImageBitDepth depth) {
    return static_cast<int32_t>(depth) >= 0 && static_cast<int32_t>(depth) < kImageBitDepthCount;
}

// Bytes per sample of a sample type; 0 for a code outside the three types.
constexpr int64_t bytesPerSample(ImageBitDepth depth) {
    return isValidBitDepth(depth) ? kBytesPerSampleTable[static_cast<int32_t>(depth)] : 0;
}

// A rectangle of a plane, in samples.
struct PlaneRect {
    int64_t x = 0, y = 0, width = 0, height = 0;
};

// A plane of float samples: its first sample, its size and its row stride (in samples).
struct FloatPlaneView {
    const float* data = nullptr;
    int64_t width = 0, height = 0, stride = 0;
};

// A plane of samples of `depth`: its first sample, its size and its row stride (in samples).
struct SamplePlaneView {
    void* data = nullptr;
    ImageBitDepth depth = ImageBitDepth::UInt8;
    int64_t width = 0, height = 0, stride = 0;
};

}  // namespace brelka
