/*
 * Pins the exact wording that the message builders return for load and save result codes, unnamed
 * devices, frame formats and Exif records. The result-code tests run a code through each builder
 * twice, with an empty path for the bare message and with a path for the message behind its
 * heading. The remaining tests feed small hand-made inputs and compare whole strings, so a changed
 * space, tab or line break fails.
 */
#include "engine/profile/files/profile_texts.h"

#include "engine/core/exif_record.h"
#include "engine/core/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace brelka {
namespace {

// The first two messages are shared by the profile and preset load tables, the third by both save
// builders, so a change of wording has to reach both kinds of file.
const std::string kMissing = "Specified file does not exist on the hard drive.";
const std::string kReadError = "File reading error or format error.";
const std::string kInUse = "Cannot write to specified file because it is used by another application.";

TEST(ProfileTexts, ProfileLoadTextsForEveryCode) {
    const std::string texts[] = {
        "",
        kMissing,
        kReadError,
        "Specified file is not valid device noise profile file.",
        "Specified file contains a device noise profile built with \nan older version of Brelka Video.\n"
        "It cannot be used with this version of the software.",
        "Specified file contains a device noise profile built with \na newer version of Brelka Video.\n"
        "It cannot be used with this version of the software.",
        "Brelka Video tried to load and automatically re-build a device noise profile\nbuilt with an older "
        "version of the software.\n\nRe-building this profile is impossible because it does not contain\na "
        "noise sample necessary for noise analysis.",
        "",
    };
    // The index into texts is the result code itself. Codes 0 and 7 have no message, yet with a
    // path the heading and its blank line are still expected.
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(profileLoadErrorText("", code), texts[code]) << code;
        EXPECT_EQ(profileLoadErrorText("/p/cam.dnp", code),
                  "Brelka Video tried to load device noise profile from file:\n /p/cam.dnp.\n\n" + texts[code])
            << code;
    }
    // Ties the named result to table entry 3, so renumbering the results cannot silently shift the
    // messages.
    EXPECT_EQ(profileLoadErrorText("", ProfileReadResult::NotAProfile), texts[3]);
    EXPECT_EQ(profileLoadErrorText("", -1), "");
}

TEST(ProfileTexts, PresetLoadTextsForEveryCode) {
    const std::string texts[] = {
        "",
        kMissing,
        kReadError,
        "Specified file is not valid preset file.",
        "Specified file contains a preset saved by an older version of Brelka Video.\n"
        "It cannot be used with this version of the software.",
        "Specified file contains a preset saved by a newer version of Brelka Video.\n"
        "It cannot be used with this version of the software.",
        "",
    };
    // The preset table is one entry shorter: code 6 is already empty, where the profile table has
    // the text about the absent noise sample.
    for (int code = 0; code < 7; ++code) {
        EXPECT_EQ(presetLoadErrorText("", code), texts[code]) << code;
        EXPECT_EQ(presetLoadErrorText("a.kfp", code),
                  "Brelka Video tried to load filter preset from file:\n a.kfp.\n\n" + texts[code])
            << code;
    }
    EXPECT_EQ(presetLoadErrorText("", PresetReadResult::TooNew), texts[5]);
}

TEST(ProfileTexts, SaveTexts) {
    const std::string profilePrefix = "Brelka Video tried to save device noise profile to file:\nx.dnp.\n\n";
    const std::string presetPrefix = "Brelka Video tried to save filter preset to file:\nx.kfp.\n\n";
    struct Case {
        int code;
        const char* profile;
        const char* preset;
    };
    // Codes outside 0 to 2 fall back to a fixed text when saving, while the load tests expect an
    // empty one; 3, 7 and -2 probe both sides of the range.
    const Case cases[] = {
        {0, "", ""},
        {1, kInUse.c_str(), kInUse.c_str()},
        {2, "Error during saving profile to the hard drive.", "Error during saving preset to the hard drive."},
        {3, "Unknown error.", "Unknown error."},
        {7, "Unknown error.", "Unknown error."},
        {-2, "Unknown error.", "Unknown error."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profileSaveErrorText("", c.code), c.profile) << c.code;
        EXPECT_EQ(presetSaveErrorText("", c.code), c.preset) << c.code;
        EXPECT_EQ(profileSaveErrorText("x.dnp", c.code), profilePrefix + c.profile) << c.code;
        EXPECT_EQ(presetSaveErrorText("x.kfp", c.code), presetPrefix + c.preset) << c.code;
    }
    EXPECT_EQ(profileSaveErrorText("", StoreResult::ShortWrite), "Error during saving profile to the hard drive.");
}

TEST(ProfileTexts, UnspecifiedDevice) {
    // The last argument decides how the height is read: 1 and 2 mean a single field, so 540
    // becomes 1080 and 288 becomes 576, while 3 is interlaced with the full height already given.
    EXPECT_EQ(unspecifiedDeviceText(1920, 1080, 0), "Unspecified device (1920x1080p)");
    EXPECT_EQ(unspecifiedDeviceText(1920, 540, 1), "Unspecified device (1920x1080i)");
    EXPECT_EQ(unspecifiedDeviceText(720, 288, 2), "Unspecified device (720x576i)");
    EXPECT_EQ(unspecifiedDeviceText(720, 576, 3), "Unspecified device (720x576i)");

    Image image;
    image.Allocate(64, 24, ImageBitDepth::UInt8, false);
    // The field label makes the 24 rows count as half a frame, giving 48 and the i suffix.
    image.LabelField(ImageField::Upper);
    EXPECT_EQ(unspecifiedDeviceText(image), "Unspecified device (64x48i)");
}

TEST(ProfileTexts, FrameDescription) {
    EXPECT_EQ(frameDescriptionText(1920, 1080, 0, false),
              "Frame size:\t1920x1080 p\nScan type:\tProgressive\nGamma:\tGamma corrected\n"
              "Profiled with:\tFull frame (1920x1080)");
    EXPECT_EQ(frameDescriptionText(720, 288, 1, true),
              "Frame size:\t720x576 i\nScan type:\tInterlaced\nGamma:\tLinear\nProfiled with:\tOne field (720x288)");
    // Here 576 rows hold both fields, so the size stays and the profiled area is split into 288x2;
    // the call above starts from one field of 288 and doubles it.
    EXPECT_EQ(frameDescriptionText(720, 576, 3, false),
              "Frame size:\t720x576 i\nScan type:\tInterlaced\nGamma:\tGamma corrected\n"
              "Profiled with:\tTwo fields (720x288x2)");
}

TEST(ProfileTexts, ShootingDetails) {
    ExifRecord exif;
    std::strcpy(exif.make, "Ostrand");
    std::strcpy(exif.model, "K5");
    exif.hasData = 1;
    // 1 / 0.05 is 20, printed as a fraction; the 0.5 further down stays decimal instead of
    // becoming 1/2.
    exif.exposureTime = 0.05f;
    exif.exposureTimeValid = 1;
    exif.lightSource = 9;
    exif.lightSourceValid = 1;
    EXPECT_EQ(deviceDescriptionText(exif, ExifTextPart::All),
              "Device maker: Ostrand\nDevice model: K5\nExposure time: 1/20 sec\nWhite balance: code(9)");
    // Maker and model are still set in the record, so their absence below comes from asking for
    // the shooting part alone. Light source 21 has a name, whereas 9 above falls back to its
    // number.
    exif.exposureTime = 0.5f;
    exif.lightSource = 21;
    EXPECT_EQ(deviceDescriptionText(exif, ExifTextPart::Shooting), "Exposure time: 0.5 sec\nWhite balance: D65");
}

}  // namespace
}  // namespace brelka
