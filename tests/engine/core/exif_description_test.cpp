// The device line and shooting details built from an EXIF record.
#include "engine/core/exif_description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace brelka {
namespace {

// Only the flag and the two names are set. The numbers stay zero with their valid flags off, so a
// test sees just the lines it asks for.
ExifRecord camera() {
    ExifRecord r;
    r.hasData = 1;
    std::strcpy(r.make, "Canon");
    std::strcpy(r.model, "Canon EOS 5D");
    return r;
}

TEST(ExifDescription, DeviceLine) {
    struct Case {
        const char* make;
        const char* model;
        const char* device;  // part 1
        const char* all;     // part 0 (no shooting details)
    };
    // The one-line form drops a missing name together with its space, while the full form keeps
    // both labels as soon as one name is present. The maker is not removed from a model that
    // repeats it, hence "Canon Canon EOS 5D".
    const Case cases[] = {
        {"Canon", "Canon EOS 5D", "Device maker: Canon Canon EOS 5D",
         "Device maker: Canon\nDevice model: Canon EOS 5D"},
        {"Canon", "", "Device maker: Canon", "Device maker: Canon\nDevice model: "},
        {"", "K5", "Device maker: K5", "Device maker: \nDevice model: K5"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        ExifRecord r;
        r.hasData = 1;
        std::strcpy(r.make, c.make);
        std::strcpy(r.model, c.model);
        EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::Device), c.device) << c.make << "/" << c.model;
        EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::All), c.all) << c.make << "/" << c.model;
    }
}

TEST(ExifDescription, EveryStoredNoiseReductionHasItsName) {
    // The maker notes store 0, 1, 2, 4 and 6; any other value shows its code.
    const std::pair<int32_t, const char*> cases[] = {{0, "Off"},      {1, "Minimal"}, {2, "Low"},
                                                     {4, "Normal"},   {6, "High"},    {3, "code(3)"},
                                                     {-1, "code(-1)"}};
    for (const auto& [code, name] : cases) {
        ExifRecord r;
        // hasData stays 0 here, so the shooting text has to depend on the value's own valid flag
        // and not on that one.
        r.noiseReduction = code;
        r.noiseReductionValid = 1;
        EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::Shooting), std::string("High ISO NR: ") + name) << code;
    }
}

TEST(ExifDescription, ShootingDetailsInOrder) {
    ExifRecord r = camera();
    std::strcpy(r.software, "Firmware 1.1");
    r.setIso(400);
    r.exposureIndex = 320;
    r.exposureIndexValid = 1;
    // 255 is a code for uncompressed data, not a number of bits, so it prints as a word.
    r.compressedBitsPerPixel = 255;
    r.compressedBitsPerPixelValid = 1;
    r.sharpness = 2;
    r.sharpnessValid = 1;
    r.noiseReduction = 4;
    r.noiseReductionValid = 1;
    // 1 / 0.05 is 20, which gives "1/20 sec"; the 0.5 of the next test stays a decimal.
    r.exposureTime = 0.05f;
    r.exposureTimeValid = 1;
    // 9 has no name in the white balance list and falls back to its code, whereas 21 prints as
    // D65.
    r.lightSource = 9;
    r.lightSourceValid = 1;
    // Equal resolutions share one line; unequal ones get an X and a Y line.
    r.xResolution = r.yResolution = 300.0f;
    EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::Shooting),
              "Software: Firmware 1.1\nISO level: 400\nExposure Index: 320\nCompression: Uncompressed\n"
              "Sharpness: Hard\nHigh ISO NR: Normal\nExposure time: 1/20 sec\nWhite balance: code(9)\n"
              "Resolution: 300 dpi");
    // rfind from position 0 can match only at the very start, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::All).rfind("Device maker: Canon\nDevice model: Canon EOS 5D\n"
                                                                "Software: ",
                                                                0),
              0u);
}

TEST(ExifDescription, ValueForms) {
    ExifRecord r;
    r.exposureTime = 0.5f;
    r.exposureTimeValid = 1;
    r.compressedBitsPerPixel = 1;
    r.compressedBitsPerPixelValid = 1;
    r.lightSource = 21;
    r.lightSourceValid = 1;
    r.xResolution = 300.0f;
    r.yResolution = 150.0f;
    EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::Shooting),
              "Compression: 1 bit/pixel\nExposure time: 0.5 sec\nWhite balance: D65\n"
              "Resolution X: 300 dpi\nResolution Y: 150 dpi");
    // The record is reused. Clearing a flag must hide a value that is still stored, and one zero
    // resolution drops both resolution lines although Y is still 150.
    r.compressedBitsPerPixel = 4;
    r.exposureTimeValid = 0;
    r.lightSourceValid = 0;
    r.xResolution = 0.0f;
    EXPECT_EQ(deviceDescriptionText(r, ExifTextPart::Shooting), "Compression: 4 bits/pixel");
}

}  // namespace
}  // namespace brelka
