// A noise profile takes the camera data of its source image file: the EXIF stream as the
// embedded image, the device text and the shooting details from it.
#include "engine/core/device_noise_profile.h"
#include "engine/core/exif.h"
#include "engine/core/frame_description.h"
#include "engine/core/image_io.h"
#include "engine/core/support/image_file_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brelka {
namespace {

using imagetest::TiffField;
using imagetest::TiffFields;
using imagetest::TiffLayout;

class ProfileSourceTest : public ::testing::Test {
protected:
    // A 4 x 3 RGB TIFF file with camera data.
    std::string cameraTiff(const std::string& make, const std::string& model, std::vector<TiffField> exif) {
        const TiffFields put(false);
        TiffLayout layout;
        layout.main = {put.ascii(271, make),      put.ascii(272, model),        put.ascii(305, "Firmware 2"),
                       put.longs(256, {4}),       put.longs(257, {3}),          put.shorts(258, {8, 8, 8}),
                       put.shorts(262, {2}),      put.shorts(277, {3}),         put.longs(278, {3}),
                       put.rationals(282, {{300, 1}}), put.rationals(283, {{300, 1}})};
        layout.exif = std::move(exif);
        layout.withExifDirectory = true;
        layout.strips.push_back(std::vector<uint8_t>(36, 100));
        const std::string path = dir_.file("source.tif");
        imagetest::writeFileBytes(path, imagetest::buildTiff(layout));
        return path;
    }

    static std::unique_ptr<DeviceNoiseProfile> profileWithTexts() {
        auto profile = std::make_unique<DeviceNoiseProfile>();
        profile->setDeviceText("Old device");
        profile->setDescription("Old description");
        return profile;
    }

    imagetest::TempDir dir_;
};

TEST_F(ProfileSourceTest, CameraDataBecomeTheEmbeddedStreamAndTheTexts) {
    const TiffFields put(false);
    ImageIO image;
    ASSERT_EQ(image.read(cameraTiff("Canon", "Canon EOS 5D", {put.shorts(34855, {400}), put.rationals(33434, {{1, 50}})})
                             .c_str(),
                         false, true),
              kImageReadOk);
    auto profile = profileWithTexts();
    profile->setSourceImage(image, false);

    EXPECT_EQ(profile->sourceImageHash, image.ContentHash());
    EXPECT_EQ(profile->frameWidth, 4);
    EXPECT_EQ(profile->frameHeight, 3);
    ASSERT_FALSE(profile->embeddedImage().empty());
    EXPECT_LE(profile->embeddedImage().size(), kMaxEmbeddedImageBytes);
    ExifRecord embedded;
    readExifStream(embedded, profile->embeddedImage().data(), profile->embeddedImage().size());
    EXPECT_EQ(embedded, image.exif());
    EXPECT_STREQ(profile->deviceText(), "Device maker: Canon Canon EOS 5D");
    EXPECT_EQ(std::string(profile->description()),
              "Software: Firmware 2\nISO level: 400\nCompression: Uncompressed\nExposure time: 1/50 sec\n"
              "Resolution: 300 dpi");
    EXPECT_FALSE(profile->hashValid());

    // Described as unspecified: the stream is kept, the texts describe the frame.
    profile->setSourceImage(image, true);
    EXPECT_FALSE(profile->embeddedImage().empty());
    EXPECT_STREQ(profile->deviceText(), "Unspecified device");
    EXPECT_EQ(std::string(profile->description()), frameDescriptionText(4, 3, 0, false));
}

TEST_F(ProfileSourceTest, LongNamesAreCutToTheDeviceField) {
    ImageIO image;
    ASSERT_EQ(image.read(cameraTiff(std::string(31, 'M'), std::string(39, 'm'), {}).c_str(), false, true),
              kImageReadOk);
    auto profile = profileWithTexts();
    profile->setSourceImage(image, false);
    EXPECT_EQ(std::string(profile->deviceText()), "Device maker: " + std::string(31, 'M') + " " + std::string(4, 'm'));
}

TEST_F(ProfileSourceTest, WithoutCameraDataTheTextsStay) {
    // A plain frame, and a JPEG file without an EXIF block.
    Image frame;
    ASSERT_TRUE(frame.Allocate(8, 8, ImageBitDepth::UInt8, false));
    frame.FillZero();
    auto profile = profileWithTexts();
    profile->setSourceImage(frame, false);
    EXPECT_TRUE(profile->embeddedImage().empty());
    EXPECT_STREQ(profile->deviceText(), "Old device");
    EXPECT_STREQ(profile->description(), "Old description");

    const std::string path = dir_.file("plain.jpg");
    imagetest::writeFileBytes(path, imagetest::encodeJpeg({}));
    ImageIO image;
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    profile->setSourceImage(image, false);
    EXPECT_TRUE(profile->embeddedImage().empty());
    EXPECT_STREQ(profile->deviceText(), "Old device");
    EXPECT_STREQ(profile->description(), "Old description");
}

// Camera data larger than the work buffer are left out; nothing is written past it.
TEST_F(ProfileSourceTest, CameraDataTooLargeForTheBufferAreLeftOut) {
    const TiffFields put(false);
    ImageIO image;
    ASSERT_EQ(image.read(cameraTiff("Canon", "EOS", {put.undefined(37510, std::vector<uint8_t>(kMaxEmbeddedImageBytes, 'c'))})
                             .c_str(),
                         false, true),
              kImageReadOk);
    auto profile = profileWithTexts();
    profile->setSourceImage(image, false);
    EXPECT_TRUE(profile->embeddedImage().empty());
    EXPECT_STREQ(profile->deviceText(), "Old device");

    // Just below the limit the stream fits.
    ASSERT_EQ(image.read(cameraTiff("Canon", "EOS", {put.undefined(37510, std::vector<uint8_t>(kMaxEmbeddedImageBytes - 1024, 'c'))})
                             .c_str(),
                         false, true),
              kImageReadOk);
    profile->setSourceImage(image, false);
    EXPECT_GT(profile->embeddedImage().size(), kMaxEmbeddedImageBytes - 1024);
    EXPECT_STREQ(profile->deviceText(), "Device maker: Canon EOS");
}

}  // namespace
}  // namespace brelka
