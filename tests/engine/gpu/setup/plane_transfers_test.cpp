// Plane transfers on the machine's OpenCL device: uploads, the device conversions and
// downloads give the CPU's conversions bit for bit, on the direct, staged and pitched routes;
// device crops equal host crops.
#include "engine/gpu/gpu_plane_transfers.h"

#include "engine/core/image.h"
#include "engine/core/sample_convert.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/setup/support/pocl_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace brelka {
namespace {

// Fills host images with known samples, moves them to device buffers and compares what comes back
// with ConvertSampleRows run on the same samples. The tests share one OpenCL session, made once
// for the suite, and take their device buffers from its memory stack, so each push needs its pop.
// The round trip goes from frame to raw planes to float planes and back again; the other tests
// look at the output conversion alone, and at mono uploads with device crops. The host compares
// results only after a synchronize.
constexpr int64_t kWidth = 37, kHeight = 23;

// Samples that cover the ends of each scale, the rounding ties and (for floats) values out of
// range and NaN.
std::unique_ptr<Image> testImage(ImageBitDepth depth, bool mono, int64_t width = kWidth, int64_t height = kHeight) {
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Allocate(width, height, depth, mono));
    // One index runs over the whole plane as a single block, which needs rows without padding
    // between them.
    const int64_t n = width * height;
    for (int p = 0; p < image->colourPlaneCount(); ++p) {
        for (int64_t i = 0; i < n; ++i) {
            // The ramp climbs by 7 per sample and wraps at 977; planes are 31 apart, so swapped
            // planes show up. Sample 140 of plane 1 gives 980 + 31 = 1011, which wraps to 34.
            const int64_t v = (i * 7 + p * 31) % 977;
            switch (depth) {
                case ImageBitDepth::UInt8: static_cast<uint8_t*>(image->plane(p))[i] = static_cast<uint8_t>(v % 256); break;
                case ImageBitDepth::UInt16:
                    static_cast<uint16_t*>(image->plane(p))[i] =
                        static_cast<uint16_t>(i % 5 == 0 ? 65535 : i % 5 == 1 ? 0 : (v * 67) % 65536);
                    break;
                case ImageBitDepth::Float: {
                    static const float special[] = {-3.0f, 0.0f, 0.5f, 1.5f, 2.5f, 254.5f, 255.0f, 255.49f,
                                                    300.0f, std::numeric_limits<float>::quiet_NaN(), 1e-3f};
                    // Each third sample takes the next of the 11 special values, so the list
                    // repeats after 33 samples; sample 27 is the first NaN. The other samples stay
                    // between 0 and 976 * 0.261, about 254.7.
                    static_cast<float*>(image->plane(p))[i] =
                        i % 3 == 0 ? special[(i / 3) % 11] : static_cast<float>(v) * 0.261f;
                    break;
                }
            }
        }
    }
    image->InvalidateHashes();
    return image;
}

std::vector<float> cpuFloats(const Image& image, int plane) {
    std::vector<float> out(static_cast<size_t>(image.width() * image.height()));
    ConvertSampleRows(image.plane(plane), image.bitDepth(), image.rowBytes(), out.data(), ImageBitDepth::Float,
                      image.width() * 4, image.width(), image.height());
    return out;
}

// Compares bytes, not floats: a NaN matches a NaN with the same bits, which == would refuse, and
// -0 differs from +0.
bool sameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// The session is static, so it is built once for the suite. Without a device SetUp skips, and no
// test body gets to use api() or stack().
class PlaneTransfersOnPoCL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new test::PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    }
    GPUApi& api() { return session_->api(); }
    GrowingMemoryStackGPU& stack() { return *session_->manager().currentMemoryStack(); }

    // Waits for the copy before returning, because the vector must hold the device's bytes when
    // the caller compares them.
    std::vector<uint8_t> read(const GPUBuffer& buffer, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        api().memcpyDtoH(buffer, out.data(), bytes);
        api().synchronize();
        return out;
    }

    static test::PoCLSession* session_;
};
test::PoCLSession* PlaneTransfersOnPoCL::session_ = nullptr;

enum class Route { Direct, Staged, Pitched };

TEST_F(PlaneTransfersOnPoCL, RoundTripsEqualTheCPUConversionsBitForBit) {
    for (ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        for (Route route : {Route::Direct, Route::Staged, Route::Pitched}) {
            SCOPED_TRACE(testing::Message() << "depth " << int(depth) << " route " << int(route));
            // The pitched route moves a rectangle of a larger frame.
            auto frame = testImage(depth, false, route == Route::Pitched ? kWidth + 9 : kWidth,
                                   route == Route::Pitched ? kHeight + 4 : kHeight);
            // The pitched frame is 46 by 27, and the rectangle covers columns 5 to 41 and rows 3
            // to 25, which leaves a margin on all four sides. The empty rectangle of the other
            // routes stands for the whole frame.
            const GPUPlaneRect rect = route == Route::Pitched ? GPUPlaneRect{5, 3, kWidth, kHeight} : GPUPlaneRect{};
            const uint64_t n = kWidth * kHeight;
            const uint64_t bps = static_cast<uint64_t>(frame->bytesPerSample());
            std::array<GPUBuffer, 3> raw{}, floats{};
            // Raw planes take bps bytes per sample and float planes 4: 851 samples of 16 bits need
            // 1702 and 3404 bytes. The handles are used until the pop at the end of the loop body.
            stack().push(0x4801, {{&raw[0], n * bps}, {&raw[1], n * bps}, {&raw[2], n * bps},
                                  {&floats[0], n * 4}, {&floats[1], n * 4}, {&floats[2], n * 4}});
            std::vector<uint8_t> staging(n * bps);
            if (route == Route::Staged) {
                uploadImagePlanesStaged(api(), *frame, raw, staging, rect);
            } else {
                uploadImagePlanes(api(), *frame, raw, rect);
            }
            convertInputPlanes(raw, floats, depth, n);

            // The CPU's conversion of the same rectangle.
            Image crop;
            ASSERT_TRUE(crop.Allocate(kWidth, kHeight, depth, false));
            // Copied row by row, as the frame's rows can be longer than the rectangle's. With
            // 16-bit samples on the pitched route, row 0 starts at byte 3 * 92 + 5 * 2 = 286 of
            // the plane.
            for (int p = 0; p < 3; ++p)
                for (int64_t y = 0; y < kHeight; ++y)
                    std::memcpy(static_cast<uint8_t*>(crop.plane(p)) + y * crop.rowBytes(),
                                static_cast<const uint8_t*>(frame->plane(p)) + (y + rect.y) * frame->rowBytes() +
                                    rect.x * static_cast<int64_t>(bps),
                                static_cast<size_t>(crop.rowBytes()));
            for (int p = 0; p < 3; ++p) {
                const std::vector<float> expected = cpuFloats(crop, p);
                EXPECT_TRUE(sameBits(read(floats[p], n * 4).data(), expected.data(), n * 4)) << "plane " << p;
            }

            // Back to the frame's samples, into a copy of the frame that starts cleared.
            auto back = testImage(depth, false, frame->width(), frame->height());
            // testImage is called for its allocation here. Without the clearing, a download that
            // wrote nothing could pass, since the frame's samples would already be there.
            for (int p = 0; p < 3; ++p) std::memset(back->plane(p), 0, static_cast<size_t>(back->planeBytes()));
            // The staged route converts and downloads in two calls; the other routes give
            // downloadImage the float planes, with raw as the buffers for converted samples.
            if (route == Route::Staged) {
                convertOutputPlanes(floats, raw, depth, n);
                downloadImagePlanes(api(), raw, *back, rect, staging);
            } else {
                downloadImage(api(), floats, raw, *back, rect);
            }
            // The host must not read back, nor may the staging memory go away, before pending
            // copies are done.
            api().synchronize();
            for (int p = 0; p < 3; ++p) {
                // The expected samples go through both CPU conversions, so the test asks for the
                // CPU's result, not for a lossless round trip.
                const std::vector<float> cpu = cpuFloats(crop, p);
                std::vector<uint8_t> expected(n * bps);
                ConvertSampleRows(cpu.data(), ImageBitDepth::Float, kWidth * 4, expected.data(), depth,
                                  kWidth * static_cast<int64_t>(bps), kWidth, kHeight);
                for (int64_t y = 0; y < kHeight; ++y) {
                    const uint8_t* row = static_cast<const uint8_t*>(back->plane(p)) + (y + rect.y) * back->rowBytes() +
                                         rect.x * static_cast<int64_t>(bps);
                    ASSERT_TRUE(sameBits(row, expected.data() + y * kWidth * bps, kWidth * bps)) << "row " << y;
                }
            }
            stack().pop();
        }
    }
}

// Float planes with values past both ends, ties and NaN give the CPU's 8-bit and 16-bit
// samples.
TEST_F(PlaneTransfersOnPoCL, OutputConversionsClampRoundAndZeroNaN) {
    std::vector<float> values;
    for (float v : {-1e9f, -1.0f, -0.5f, 0.0f, 0.49f, 0.5f, 1.5f, 2.5f, 127.5f, 128.5f, 254.5f, 255.0f, 255.5f, 256.0f,
                    1e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 100.0f / 257.0f, 65535.0f / 257.0f, 254.99805f})
        values.push_back(v);
    // The ramp runs from -10 to about 251.06, with its first 12 values below zero. Together with
    // the 21 listed values it makes 321.
    for (int i = 0; i < 300; ++i) values.push_back(static_cast<float>(i) * 0.8731f - 10.0f);
    const uint64_t n = values.size();
    GPUBuffer floats, bytes, words, copy;
    stack().push(0x4802, {{&floats, n * 4}, {&bytes, n}, {&words, n * 2}, {&copy, n * 4}});
    api().memcpyHtoD(values.data(), floats, n * 4);
    // The same float plane feeds three conversions in a row, so a conversion must leave its source
    // unchanged.
    convertOutputPlanes(std::span<const GPUBuffer>(&floats, 1), std::span<const GPUBuffer>(&bytes, 1),
                        ImageBitDepth::UInt8, n);
    convertOutputPlanes(std::span<const GPUBuffer>(&floats, 1), std::span<const GPUBuffer>(&words, 1),
                        ImageBitDepth::UInt16, n);
    convertOutputPlanes(std::span<const GPUBuffer>(&floats, 1), std::span<const GPUBuffer>(&copy, 1),
                        ImageBitDepth::Float, n);
    std::vector<uint8_t> expected8(n);
    std::vector<uint16_t> expected16(n);
    ConvertSampleRows(values.data(), ImageBitDepth::Float, static_cast<int64_t>(n * 4), expected8.data(), ImageBitDepth::UInt8, static_cast<int64_t>(n),
                      static_cast<int64_t>(n), 1);
    ConvertSampleRows(values.data(), ImageBitDepth::Float, static_cast<int64_t>(n * 4), expected16.data(), ImageBitDepth::UInt16, static_cast<int64_t>(n * 2),
                      static_cast<int64_t>(n), 1);
    EXPECT_EQ(read(bytes, n), expected8);
    const std::vector<uint8_t> got16 = read(words, n * 2);
    EXPECT_TRUE(sameBits(got16.data(), expected16.data(), n * 2));
    // Float output is compared with the input itself: out-of-range values, infinities and NaN must
    // keep their bits, unlike in the integer depths.
    EXPECT_TRUE(sameBits(read(copy, n * 4).data(), values.data(), n * 4));
    stack().pop();
}

TEST_F(PlaneTransfersOnPoCL, MonoImagesFillTheOtherPlanesAndCropsEqualHostCrops) {
    for (ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        SCOPED_TRACE(int(depth));
        auto mono = testImage(depth, true);
        const uint64_t bps = static_cast<uint64_t>(mono->bytesPerSample());
        const uint64_t bytes = kWidth * kHeight * bps;
        std::array<GPUBuffer, 3> raw{}, crop{};
        // Positions and sizes count samples, not bytes. The crop covers columns 20 to 30 and rows
        // 9 to 15; its first sample is 9 * 37 + 20 = 353, which is byte 1412 for floats.
        constexpr uint64_t cw = 11, ch = 7, cx = 20, cy = 9;
        stack().push(0x4803, {{&raw[0], bytes}, {&raw[1], bytes}, {&raw[2], bytes},
                              {&crop[0], cw * ch * bps}, {&crop[1], cw * ch * bps}, {&crop[2], cw * ch * bps}});
        uploadImagePlanes(api(), *mono, raw);
        for (int p = 0; p < 3; ++p) EXPECT_TRUE(sameBits(read(raw[p], bytes).data(), mono->plane(0), bytes)) << p;

        copyDevicePlanes(raw, kWidth, cx, cy, crop, cw, ch, bps);
        std::vector<uint8_t> expected(cw * ch * bps);
        for (uint64_t y = 0; y < ch; ++y)
            std::memcpy(expected.data() + y * cw * bps,
                        static_cast<const uint8_t*>(mono->plane(0)) + ((cy + y) * kWidth + cx) * bps, cw * bps);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(read(crop[p], cw * ch * bps), expected) << p;
        stack().pop();
    }
}

}  // namespace
}  // namespace brelka
