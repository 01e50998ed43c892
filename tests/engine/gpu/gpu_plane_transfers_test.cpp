// Plane uploads and downloads through the back end's copies: a device without rectangle
// copies moves a job's rectangle row by row, and bad rectangles are refused.
#include "engine/gpu/gpu_plane_transfers.h"

#include "engine/core/image.h"
#include "engine/gpu/gpu_error.h"
#include "support/fake_gpu_api.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brelka {
namespace {

// The parameter switches the fake device's rectangle copies on or off, so both ways of moving a
// rectangle must give identical results.
class PlaneTransfersOnFake : public ::testing::TestWithParam<bool> {
protected:
    PlaneTransfersOnFake() : api_(kGPUBackEndOpenCL, {device()}) {
        api_.init(nullptr);
        api_.createContext(0, 0, "/tmp", false);
    }
    ~PlaneTransfersOnFake() override { api_.destroyContext(); }
    // Called while api_ is still being constructed, so it may use the test parameter but no
    // member.
    test::FakeDevice device() const {
        test::FakeDevice d;
        d.rectCopies = GetParam();
        return d;
    }
    test::FakeGPUApi api_;
};

TEST_P(PlaneTransfersOnFake, RectanglesOfAFrameGoPackedAndComeBackInPlace) {
    Image image;
    ASSERT_TRUE(image.Allocate(29, 17, ImageBitDepth::UInt16, false));
    for (int p = 0; p < 3; ++p) {
        auto* s = static_cast<uint16_t*>(image.plane(p));
        // The plane number shifts the values, so mixed-up planes show. The largest is 492 * 31 +
        // 2000 = 17252, which fits 16 bits without wrapping.
        for (int64_t i = 0; i < 29 * 17; ++i) s[i] = static_cast<uint16_t>(i * 31 + p * 1000);
    }
    // Left 4, top 3, 10 wide and 6 high: columns 4 to 13 and rows 3 to 8 of the frame.
    const GPUPlaneRect rect{4, 3, 10, 6};
    std::array<GPUBuffer, 3> raw{};
    std::vector<GPUBufferHandle> handles;
    for (GPUBuffer& b : raw) {
        // Room for the packed rectangle only, 120 bytes, with none of the frame's stride.
        b.buffer = api_.mallocGPU(10 * 6 * 2);
        b.log2ElementSize = 1;
    }
    uploadImagePlanes(api_, image, raw, rect);
    for (int p = 0; p < 3; ++p) {
        const auto* device = reinterpret_cast<const uint16_t*>(api_.bufferBytes(raw[p].buffer));
        // The device rows are 10 samples apart and the image rows 29, so device sample 0 must
        // equal image sample 3 * 29 + 4 = 91.
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 10; ++x)
                ASSERT_EQ(device[y * 10 + x], static_cast<const uint16_t*>(image.plane(p))[(y + 3) * 29 + x + 4]);
    }
    Image back;
    ASSERT_TRUE(back.Allocate(29, 17, ImageBitDepth::UInt16, false));
    // Zeroed so that a write outside the rectangle shows up in the comparison below.
    for (int p = 0; p < 3; ++p) std::memset(back.plane(p), 0, static_cast<size_t>(back.planeBytes()));
    downloadImagePlanes(api_, raw, back, rect);
    for (int p = 0; p < 3; ++p) {
        for (int64_t y = 0; y < 17; ++y) {
            for (int64_t x = 0; x < 29; ++x) {
                const bool inside = x >= 4 && x < 14 && y >= 3 && y < 9;
                const uint16_t expected = inside ? static_cast<const uint16_t*>(image.plane(p))[y * 29 + x] : 0;
                ASSERT_EQ(static_cast<const uint16_t*>(back.plane(p))[y * 29 + x], expected);
            }
        }
    }

    testing::FatalReportRecorder reports;
    // Columns 25 to 34 run past the width of 29.
    EXPECT_THROW(uploadImagePlane(api_, image, 0, raw[0], GPUPlaneRect{25, 0, 10, 6}), GPUError);
    Image mono;
    ASSERT_TRUE(mono.Allocate(8, 8, ImageBitDepth::UInt8, true));
    // A mono image has no plane 1 to upload.
    EXPECT_THROW(uploadImagePlane(api_, mono, 1, raw[0]), GPUError);
    // The staging memory holds 16 bytes where the rectangle needs 120.
    std::vector<uint8_t> small(16);
    EXPECT_THROW(uploadImagePlaneStaged(api_, image, 0, raw[0], small, rect), GPUError);
    // Each of the three refusals leaves one report besides its exception.
    EXPECT_EQ(reports.take().size(), 3u);
    for (GPUBuffer& b : raw) api_.freeGPU(b.buffer);
}

INSTANTIATE_TEST_SUITE_P(RectCopies, PlaneTransfersOnFake, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Rect" : "Rows"; });

TEST(GPUBytesPerSample, ByBitDepthCode) {
    EXPECT_EQ(gpuBytesPerSample(0), 1u);
    EXPECT_EQ(gpuBytesPerSample(1), 2u);
    EXPECT_EQ(gpuBytesPerSample(2), 4u);
    // Code 3 takes two bytes like code 1, so the size does not simply double with the code; a
    // negative code falls back to one byte.
    EXPECT_EQ(gpuBytesPerSample(3), 2u);
    EXPECT_EQ(gpuBytesPerSample(-1), 1u);
}

}  // namespace
}  // namespace brelka
