#include "engine/core/device_noise_profile.h"

#include "engine/core/frame_description.h"
#include "engine/core/image.h"
#include "engine/runtime/allocator.h"
#include "engine/runtime/hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace brelka {
namespace {

using Profile = DeviceNoiseProfile;

std::unique_ptr<Profile> makeProfile() { return std::make_unique<Profile>(); }

ByteBlock block(std::initializer_list<uint8_t> bytes) {
    ByteBlock b;
    b.assign({bytes.begin(), bytes.size()});
    return b;
}

void giveSample(Profile& p, int32_t w = 4, int32_t h = 3) {
    ASSERT_TRUE(p.setSample(w, h, {block({1, 2, 3}), block({4, 5}), block({6})}));
}

// A profile with every field away from its default.
std::unique_ptr<Profile> makeRichProfile() {
    auto p = makeProfile();
    p->noiseModel.channelMode = 0;
    p->noiseModel.tables[3].levels[77] = 0.25f;
    p->noiseModel.channelParams[2].values[50] = 3.0f;
    p->noiseModel.auxBlock.floor32[15] = 1.5f;
    p->noiseModel.statistics[1] = 40.0f;
    p->noiseModel.built = 1;
    p->noiseModel.sizeClass = 4;
    p->noiseModel.warnings[2] = 1;
    p->matrices.matrices[1].rows[5].level = 2.0f;
    p->sourceImageHash = 0x1234567890ABCDEFull;
    p->frameFieldMode = 3;
    p->frameWidth = 720;
    p->frameHeight = 576;
    p->frameLinearGamma = 1;
    p->analysedWidth = 128;
    p->analysedHeight = 96;
    p->filterDefaults[0] = 30.0f;
    p->userValue = 7;
    p->userData[4095] = 9;
    giveSample(*p);
    const uint8_t tiff[] = {'I', 'I', 42, 0};
    EXPECT_TRUE(p->setEmbeddedImage(tiff));
    p->setDeviceText("Maker Model");
    p->setDescription("ISO level: 800");
    return p;
}

TEST(DeviceNoiseProfile, Defaults) {
    auto p = makeProfile();
    EXPECT_STREQ(p->deviceText(), "Unspecified device");
    EXPECT_STREQ(p->description(), "");
    EXPECT_EQ(p->noiseModel.channelMode, 1);
    EXPECT_EQ(p->noiseModel.built, 0);
    EXPECT_EQ(p->matrices.channelCount, 3);
    for (const ProfileMatrix& m : p->matrices.matrices) {
        for (const ProfileMatrixRow& r : m.rows) {
            EXPECT_EQ(r.level, 1.0f);
            for (float w : r.weights) EXPECT_EQ(w, 1.0f);
        }
    }
    EXPECT_EQ(0, std::memcmp(&p->noiseModel.tables[5], &defaultNoiseParameters(), sizeof(NoiseParameters)));
    EXPECT_FALSE(p->hasSample());
    EXPECT_TRUE(p->embeddedImage().empty());
    EXPECT_FALSE(p->hashValid());
    EXPECT_FALSE(p->filterDefaultsChanged());
    EXPECT_EQ(p->filterDefaults[0], 25.0f);
    EXPECT_EQ(p->filterDefaults[9], 1.0f);
    for (uint8_t b : p->userData) ASSERT_EQ(b, 0);
    EXPECT_EQ(p->sourceImageHash, 0u);
    EXPECT_EQ(p->frameWidth + p->frameHeight + p->frameFieldMode + p->frameLinearGamma, 0);
}

TEST(DeviceNoiseProfile, AssignCopiesEveryFieldAndTheHash) {
    auto source = makeRichProfile();
    auto target = makeProfile();
    target->assign(*source);

    EXPECT_EQ(0, std::memcmp(&target->noiseModel, &source->noiseModel, sizeof(NoiseModel)));
    EXPECT_EQ(0, std::memcmp(&target->matrices, &source->matrices, sizeof(ProfileMatrixSet)));
    EXPECT_EQ(target->noiseModel.warnings[2], 1);  // the model's last bytes come along
    EXPECT_EQ(target->sourceImageHash, source->sourceImageHash);
    EXPECT_EQ(target->frameFieldMode, 3);
    EXPECT_EQ(target->frameHeight, 576);
    EXPECT_EQ(target->analysedWidth, 128);
    EXPECT_EQ(target->filterDefaults[0], 30.0f);
    EXPECT_TRUE(target->filterDefaultsChanged());
    EXPECT_EQ(target->userValue, 7);
    EXPECT_EQ(target->userData[4095], 9);
    EXPECT_STREQ(target->deviceText(), "Maker Model");
    EXPECT_STREQ(target->description(), "ISO level: 800");
    ASSERT_TRUE(target->hasSample());
    EXPECT_EQ(target->sampleWidth(), 4);
    EXPECT_EQ(target->sampleHeight(), 3);
    EXPECT_EQ(target->samplePlaneBytes(0), 3);
    EXPECT_EQ(target->samplePlaneBytes(2), 1);
    EXPECT_EQ(target->samplePlane(1)[1], 5);
    EXPECT_NE(target->samplePlane(1).data(), source->samplePlane(1).data());  // own copies
    ASSERT_EQ(target->embeddedImage().size(), 4u);
    EXPECT_NE(target->embeddedImage().data(), source->embeddedImage().data());

    EXPECT_TRUE(target->hashValid());
    const uint64_t hash = target->contentHash();
    source->invalidateHash();
    EXPECT_EQ(hash, source->contentHash());

    // Copy construction and copy assignment go through assign.
    Profile copy(*source);
    EXPECT_TRUE(copy.hashValid());
    EXPECT_EQ(copy.contentHash(), hash);
    auto other = makeProfile();
    *other = copy;
    EXPECT_EQ(other->contentHash(), hash);
    other->assign(*other);
    EXPECT_TRUE(other->hasSample());
}

TEST(DeviceNoiseProfile, AssigningAProfileWithoutSampleFreesTheTargetsSample) {
    const int64_t liveBefore = engineMemoryCounters().liveBlocks;
    auto target = makeRichProfile();
    ASSERT_TRUE(target->hasSample());
    auto empty = makeProfile();
    target->assign(*empty);
    EXPECT_FALSE(target->hasSample());
    EXPECT_EQ(target->sampleWidth(), 0);
    EXPECT_TRUE(target->samplePlane(0).empty());
    EXPECT_TRUE(target->embeddedImage().empty());
    target.reset();
    empty.reset();
    EXPECT_EQ(engineMemoryCounters().liveBlocks, liveBefore);
}

TEST(DeviceNoiseProfile, AssignRepairsFieldsThatIndexTables) {
    auto source = makeRichProfile();
    source->noiseModel.channelMode = 7;
    source->noiseModel.sizeClass = -2;
    source->matrices.channelCount = 5;
    auto target = makeProfile();
    target->assign(*source);
    EXPECT_EQ(target->noiseModel.channelMode, kDefaultChannelMode);
    EXPECT_EQ(target->noiseModel.sizeClass, 0);
    EXPECT_EQ(target->matrices.channelCount, 3);
    // The cached hash is that of the repaired copy.
    const uint64_t cached = target->contentHash();
    target->invalidateHash();
    EXPECT_EQ(target->contentHash(), cached);
}

TEST(DeviceNoiseProfile, ContentHashIsTheByteHashOfTheListedFieldsInOrder) {
    auto p = makeRichProfile();
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    put(&p->noiseModel, sizeof(NoiseModel));
    put(p->matrices.matrices, sizeof p->matrices.matrices);
    const int32_t six[6] = {p->frameFieldMode,   p->frameWidth,    p->frameHeight,
                            p->frameLinearGamma, p->analysedWidth, p->analysedHeight};
    put(six, sizeof six);
    put(p->filterDefaults, sizeof p->filterDefaults);
    put(p->deviceText(), std::strlen(p->deviceText()) + 1);
    put(p->description(), std::strlen(p->description()) + 1);
    EXPECT_EQ(p->contentHash(), hashBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(p->hashValid());
}

TEST(DeviceNoiseProfile, ContentHashFollowsWhatTheFilterUses) {
    struct Case {
        const char* name;
        std::function<void(Profile&)> edit;
        bool changesHash;
    };
    const Case cases[] = {
        {"noise table", [](Profile& p) { p.noiseModel.tables[0].levels[0] = 1.0f; }, true},
        {"built flag", [](Profile& p) { p.noiseModel.built = 0; }, true},
        {"warnings", [](Profile& p) { p.noiseModel.warnings[0] = 1; }, true},
        {"matrix row", [](Profile& p) { p.matrices.matrices[2].rows[0].count = 3; }, true},
        {"frame height", [](Profile& p) { p.frameHeight = 288; }, true},
        {"analysed size", [](Profile& p) { p.analysedHeight = 1; }, true},
        {"filter defaults", [](Profile& p) { p.filterDefaults[4] = 1.25f; }, true},
        {"device text", [](Profile& p) { p.setDeviceText("Other"); }, true},
        {"description", [](Profile& p) { p.setDescription(""); }, true},
        {"user value", [](Profile& p) { p.userValue = 99; }, false},
        {"user data", [](Profile& p) { p.userData[0] = 1; }, false},
        {"source hash", [](Profile& p) { p.sourceImageHash = 5; }, false},
        {"sample", [](Profile& p) { p.clearSample(); }, false},
        {"embedded image", [](Profile& p) { p.clearEmbeddedImage(); }, false},
    };
    auto base = makeRichProfile();
    const uint64_t baseHash = base->contentHash();
    for (const Case& c : cases) {
        Profile p(*base);
        c.edit(p);
        p.invalidateHash();
        EXPECT_EQ(p.contentHash() != baseHash, c.changesHash) << c.name;
    }
}

TEST(DeviceNoiseProfile, EditsThroughTheRecordInvalidateTheHash) {
    auto p = makeRichProfile();
    Profile copy(*p);
    ASSERT_TRUE(copy.hashValid());
    copy.clearSample();
    EXPECT_FALSE(copy.hashValid());
    EXPECT_EQ(copy.contentHash(), p->contentHash());  // recomputed, same content
    EXPECT_TRUE(copy.hashValid());

    const std::function<void(Profile&)> edits[] = {
        [](Profile& q) { q.clearAnalysis(); },
        [](Profile& q) { q.reset(); },
        [](Profile& q) { q.setDeviceText("x"); },
        [](Profile& q) { q.setSourceFrame({}, false); },
        [](Profile& q) { q.setEmbeddedImage({}); },
        [](Profile& q) { giveSample(q); },
    };
    for (const auto& edit : edits) {
        Profile q(*p);
        edit(q);
        EXPECT_FALSE(q.hashValid());
    }
}

TEST(DeviceNoiseProfile, ClearAnalysisAndReset) {
    auto p = makeRichProfile();
    const NoiseParameters table3 = p->noiseModel.tables[3];
    p->clearAnalysis();
    EXPECT_EQ(p->noiseModel.built, 0);
    EXPECT_EQ(p->matrices.matrices[1].rows[5].level, 1.0f);
    EXPECT_FALSE(p->hasSample());
    EXPECT_TRUE(p->embeddedImage().empty());
    EXPECT_EQ(p->sourceImageHash, 0u);
    EXPECT_EQ(p->frameFieldMode + p->frameWidth + p->frameHeight + p->frameLinearGamma, 0);
    EXPECT_FALSE(p->filterDefaultsChanged());
    // Kept: the tables, the rest of the model, the analysed size, the user fields and texts.
    EXPECT_EQ(0, std::memcmp(&p->noiseModel.tables[3], &table3, sizeof table3));
    EXPECT_EQ(p->noiseModel.sizeClass, 4);
    EXPECT_EQ(p->analysedWidth, 128);
    EXPECT_EQ(p->analysedHeight, 96);
    EXPECT_EQ(p->userValue, 7);
    EXPECT_EQ(p->userData[4095], 9);
    EXPECT_STREQ(p->deviceText(), "Maker Model");

    auto q = makeRichProfile();
    q->reset();
    EXPECT_STREQ(q->deviceText(), "");
    EXPECT_STREQ(q->description(), "");
    EXPECT_EQ(q->userValue, 0);
    EXPECT_EQ(q->userData[4095], 9);
    EXPECT_EQ(0, std::memcmp(&q->noiseModel.tables[3], &table3, sizeof table3));
    EXPECT_EQ(q->analysedWidth, 128);
    EXPECT_EQ(q->analysedHeight, 96);
}

TEST(DeviceNoiseProfile, SetSourceFrame) {
    auto p = makeRichProfile();
    const SourceFrameInfo frame{0xFEEDull, 1, 1920, 540, false};
    p->setSourceFrame(frame, false);
    // No camera data: both texts stay.
    EXPECT_STREQ(p->deviceText(), "Maker Model");
    EXPECT_STREQ(p->description(), "ISO level: 800");
    EXPECT_EQ(p->sourceImageHash, 0xFEEDull);
    EXPECT_EQ(p->frameFieldMode, 1);
    EXPECT_EQ(p->frameWidth, 1920);
    EXPECT_EQ(p->frameHeight, 540);
    EXPECT_EQ(p->frameLinearGamma, 0);
    EXPECT_TRUE(p->embeddedImage().empty());

    p->setSourceFrame({1, 0, 640, 480, true}, true);
    EXPECT_STREQ(p->deviceText(), "Unspecified device");
    EXPECT_EQ(std::string(p->description()), frameDescriptionText(640, 480, 0, true));
    EXPECT_EQ(p->frameLinearGamma, 1);
}

TEST(DeviceNoiseProfile, SetSourceImageTakesTheImagesAttributes) {
    Image image;
    ASSERT_TRUE(image.Allocate(64, 24, ImageBitDepth::Float, false, false, false));
    image.FillZero();
    image.LabelField(ImageField::Lower);
    image.LabelGamma(ImageGamma::Linear);
    auto p = makeRichProfile();
    p->setSourceImage(image, true);
    EXPECT_EQ(p->sourceImageHash, image.ContentHash());
    EXPECT_EQ(p->frameFieldMode, 2);
    EXPECT_EQ(p->frameWidth, 64);
    EXPECT_EQ(p->frameHeight, 24);
    EXPECT_EQ(p->frameLinearGamma, 1);
    EXPECT_TRUE(p->embeddedImage().empty());
    EXPECT_STREQ(p->deviceText(), "Unspecified device");
    EXPECT_EQ(std::string(p->description()), frameDescriptionText(64, 24, 2, true));
    EXPECT_FALSE(p->hashValid());
}

TEST(DeviceNoiseProfile, TextsStayTerminatedAndWhole) {
    auto p = makeProfile();
    p->setDeviceText(std::string(80, 'a'));
    EXPECT_EQ(std::strlen(p->deviceText()), kDeviceTextSize - 1);

    // A two-byte character across the cut is left out whole.
    std::string text(49, 'b');
    text += "\xC3\xA9";  // U+00E9 at bytes 49 and 50
    p->setDeviceText(text);
    EXPECT_EQ(std::string(p->deviceText()), std::string(49, 'b'));

    p->setDescription(std::string_view("left\0right", 10));
    EXPECT_STREQ(p->description(), "left");
    p->setDescription(std::string(600, 'c'));
    EXPECT_EQ(std::strlen(p->description()), kDescriptionSize - 1);
}

TEST(DeviceNoiseProfile, SampleAndEmbeddedImageLimits) {
    auto p = makeProfile();
    EXPECT_FALSE(p->setSample(0, 4, {block({1}), block({2}), block({3})}));
    EXPECT_FALSE(p->setSample(4, 4, {block({1}), ByteBlock(), block({3})}));
    EXPECT_FALSE(p->hasSample());
    EXPECT_TRUE(p->samplePlane(3).empty());

    std::vector<uint8_t> big(kMaxEmbeddedImageBytes + 1, 0x11);
    EXPECT_FALSE(p->setEmbeddedImage(big));
    EXPECT_TRUE(p->embeddedImage().empty());
    big.pop_back();
    EXPECT_TRUE(p->setEmbeddedImage(big));
    EXPECT_EQ(p->embeddedImage().size(), kMaxEmbeddedImageBytes);
}

TEST(DeviceNoiseProfile, WritesTheEmbeddedImageToAFile) {
    const std::string path = "/tmp/brelka_profile_sample_" + std::to_string(getpid()) + ".tif";
    auto p = makeProfile();
    EXPECT_FALSE(p->writeSampleToFile(path.c_str()));
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);

    const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    ASSERT_TRUE(p->setEmbeddedImage(tiff));
    ASSERT_TRUE(p->writeSampleToFile(path.c_str()));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t back[16] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, file), sizeof tiff);
    std::fclose(file);
    EXPECT_EQ(0, std::memcmp(back, tiff, sizeof tiff));
    std::remove(path.c_str());

    EXPECT_FALSE(p->writeSampleToFile("/nonexistent-folder/sample.tif"));
}

TEST(FrameDescription, DescribesEachFieldMode) {
    struct Case {
        int64_t width, height;
        int32_t field;
        bool linear;
        const char* text;
    };
    const Case cases[] = {
        {1920, 1080, 0, false,
         "Frame size:\t1920x1080 p\nScan type:\tProgressive\nGamma:\tGamma corrected\n"
         "Profiled with:\tFull frame (1920x1080)"},
        {720, 288, 1, true,
         "Frame size:\t720x576 i\nScan type:\tInterlaced\nGamma:\tLinear\nProfiled with:\tOne field (720x288)"},
        {720, 288, 2, false,
         "Frame size:\t720x576 i\nScan type:\tInterlaced\nGamma:\tGamma corrected\n"
         "Profiled with:\tOne field (720x288)"},
        {720, 576, 3, false,
         "Frame size:\t720x576 i\nScan type:\tInterlaced\nGamma:\tGamma corrected\n"
         "Profiled with:\tTwo fields (720x288x2)"},
        {64, 48, 9, false,
         "Frame size:\t64x48 p\nScan type:\tProgressive\nGamma:\tGamma corrected\nProfiled with:\tFull frame (64x48)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameDescriptionText(c.width, c.height, c.field, c.linear), c.text) << c.field;
    }
}

}  // namespace
}  // namespace brelka
