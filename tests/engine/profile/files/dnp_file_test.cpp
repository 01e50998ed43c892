/*
 * Writes device noise profiles, reads them back and compares the stored bytes with fixed values,
 * down to single header fields and size limits. Most tests build a profile, turn it into bytes
 * with written() under a chosen key, patch bytes at offsets computed from the layout, and read the
 * result through readBytes(). The layout is a 12-byte header, two NUL-terminated texts, the
 * channel mode, the scrambled noise model, an optional sample, an optional embedded image and a
 * fixed tail. Several tests add up these sizes themselves, so a change of layout must be carried
 * into each of those sums.
 */
#include "engine/profile/files/dnp_file.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/noise_levels.h"
#include "engine/runtime/hash.h"
#include "engine/profile/files/dnp_file_p.h"
#include "engine/profile/support/profile_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace brelka {
namespace {

using testing::expectSameStoredContent;
using testing::plainBytes;
using testing::richProfile;
using testing::tempPath;

// The explicit key makes the output repeatable. With key 0 the scrambled items are stored as they
// are, which gives the tests a plain version to compare with.
std::vector<uint8_t> written(const DeviceNoiseProfile& profile, bool includeSample, uint8_t key) {
    MemFile file;
    EXPECT_TRUE(writeDeviceNoiseProfileWithKey(profile, file, includeSample, key));
    return {file.bytes().begin(), file.bytes().end()};
}

// The position after the read is not checked, so data that is refused or has extra bytes can go
// through here too.
ProfileReadResult readBytes(DeviceNoiseProfile& profile, const std::vector<uint8_t>& bytes, bool& needsRebuild) {
    testing::SpanStorage storage(bytes);
    return readDeviceNoiseProfile(profile, storage, needsRebuild);
}

// The byte ranges of the scrambled items of a written profile, from its layout.
std::vector<bool> scrambledMask(const DeviceNoiseProfile& p, size_t total) {
    // Only the noise model and the bytes of the embedded image are marked. Header, texts, channel
    // mode, sample and the image's count are stored plain. A profile with a sample must have been
    // written with it, or the image's range is wrong.
    std::vector<bool> mask(total, false);
    size_t at = kProfileHeaderSize + std::strlen(p.deviceText()) + 1 + std::strlen(p.description()) + 1 + 1;
    const size_t modelBytes = kNoiseTableCount * sizeof(NoiseParameters) + 3 * sizeof(AFT_NoiseParams) + 128 + 4 +
                              3 + 12 + 3 * sizeof(ProfileMatrix) + 1;
    for (size_t i = 0; i < modelBytes; ++i) mask[at + i] = true;
    at += modelBytes;
    if (p.hasSample()) {
        // The sample's width and height, four bytes each; the loop then passes each plane with its
        // count.
        at += 8;
        for (int i = 0; i < 3; ++i) at += 4 + p.samplePlane(i).size();
    }
    if (!p.embeddedImage().empty()) {
        at += 4;
        for (size_t i = 0; i < p.embeddedImage().size(); ++i) mask[at + i] = true;
    }
    return mask;
}

TEST(ProfileFormat, VersionTableMatchesTheMagics) {
    // The index in the table is itself the version number, so entries cannot be reordered or
    // removed without changing what a magic means.
    for (int v = 0; v < kProfileFormatVersionCount; ++v) {
        const auto* magic = reinterpret_cast<const uint8_t*>(kProfileFormatVersions[v].magic);
        EXPECT_EQ(formatVersionFromMagic({magic, 3}), v) << kProfileFormatVersions[v].text;
        EXPECT_LE(std::strlen(kProfileFormatVersions[v].text), 20u);
    }
    const uint8_t unknown[][3] = {{'8', '0', '3'}, {'8', '0', '4'}, {'5', '0', 'e'}, {0, 0, 0}};
    for (const auto& magic : unknown) EXPECT_EQ(formatVersionFromMagic(magic), -1);
    // Two matching characters are not enough: a span shorter than the magic gives -1 and is not
    // read beyond its end.
    const uint8_t shortMagic[2] = {'5', '0'};
    EXPECT_EQ(formatVersionFromMagic(shortMagic), -1);
    EXPECT_STREQ(kProfileFormatVersions[kCurrentProfileFormatVersion].magic, "50d");
}

TEST(ByteScrambler, FollowsThePairRule) {
    // A one-byte item is XORed with the key; key 0 stores the bytes as they are.
    for (int key = 1; key < 256; ++key) {
        uint8_t one[1] = {0x5C};
        scrambleItem(one, static_cast<uint8_t>(key));
        // For key 0x0F, for example, 0x5C becomes 0x53.
        EXPECT_EQ(one[0], 0x5C ^ key);
    }
    uint8_t plain[5] = {0, 1, 2, 3, 4};
    // Key 0 must leave the array unchanged for a second reason: the locked values for the default
    // key further down start from these same five bytes.
    scrambleItem(plain, 0);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 5), (std::vector<uint8_t>{0, 1, 2, 3, 4}));

    // Locked values: stored profiles depend on them.
    uint8_t text[6] = {'B', 'r', 'e', 'l', 'k', 'a'};
    // The first byte is simply XORed with the key: 0x42 ^ 0x5A is 0x18. The later bytes do not
    // follow that simple rule, so they are locked by value.
    scrambleItem(text, 0x5A);
    EXPECT_EQ(std::vector<uint8_t>(text, text + 6), (std::vector<uint8_t>{0x18, 0x7B, 0x8D, 0xD6, 0xF8, 0x0A}));
    scrambleItem(plain, kDefaultScrambleKey);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 5), (std::vector<uint8_t>{0xA7, 0x15, 0x80, 0xF2, 0x65}));
}

TEST(ByteScrambler, RestoresAnyItemAlsoInParts) {
    std::vector<uint8_t> original(1001);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    for (uint8_t key : {uint8_t{1}, uint8_t{0x80}, uint8_t{0xFF}}) {
        // The lengths cover an empty item, a single byte, one whole pair and two odd lengths whose
        // last byte has no partner.
        for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{1001}}) {
            std::vector<uint8_t> item(original.begin(), original.begin() + length);
            scrambleItem(item, key);
            // An empty item cannot differ from its original, and the single byte has its own check
            // in the pair rule test.
            if (length > 1) {
                EXPECT_NE(item, std::vector<uint8_t>(original.begin(), original.begin() + length));
            }
            // The same item restored in even parts.
            ByteScrambler scrambler(key);
            // One scrambler object carries its state from part to part. The parts have four bytes,
            // so no pair is split and just the last one may be odd: seven bytes go as four and
            // three.
            for (size_t at = 0; at < length; at += 4) {
                scrambler.unscramble({item.data() + at, std::min<size_t>(4, length - at)});
            }
            EXPECT_EQ(item, std::vector<uint8_t>(original.begin(), original.begin() + length));
        }
    }
}

// Covers profiles with and without sample and image, a sample that is present but left out of the
// file, and both values of the built mark.
TEST(ProfileFile, CurrentVersionRoundTrips) {
    struct Case {
        bool sample, embedded, includeSample;
        uint8_t built;
    };
    for (const Case c : {Case{true, true, true, 1}, Case{true, true, false, 0}, Case{false, false, true, 1},
                         Case{false, true, true, 0}}) {
        SCOPED_TRACE(::testing::Message() << "sample " << c.sample << " embedded " << c.embedded << " include "
                                          << c.includeSample << " built " << int(c.built));
        DeviceNoiseProfile source = richProfile(c.sample, c.embedded);
        source.noiseModel.built = c.built;
        MemFile file;
        ASSERT_TRUE(writeDeviceNoiseProfile(source, file, c.includeSample, true));
        // Writing leaves the position at the end of the file; without going back the reader would
        // find no data.
        ASSERT_TRUE(file.seek(0));

        DeviceNoiseProfile loaded;
        // Starts as true, so the false expected below must come from the reader.
        bool needsRebuild = true;
        ASSERT_EQ(readDeviceNoiseProfile(loaded, file, needsRebuild), ProfileReadResult::Loaded);
        EXPECT_FALSE(needsRebuild);
        EXPECT_EQ(file.position(), file.size());
        if (c.sample && !c.includeSample) {
            EXPECT_FALSE(loaded.hasSample());
            // The file has no sample in this case, so the source drops its own before the
            // comparison; otherwise the two would rightly differ.
            source.clearSample();
        }
        expectSameStoredContent(source, loaded);
        EXPECT_EQ(loaded.contentHash(), source.contentHash());
    }
}

// Writes the same profile with two keys and with key 0. Bytes outside the mask must agree in all
// three, which also shows that the sample and the size fields are never scrambled.
TEST(ProfileFile, TwoSavesDifferOnlyInTheKeyAndScrambledItems) {
    const DeviceNoiseProfile source = richProfile();
    const auto a = written(source, true, 0x11);
    const auto b = written(source, true, 0xEE);
    const auto plain = written(source, true, 0);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), plain.size());
    const auto mask = scrambledMask(source, a.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == kProfileKeyOffset || mask[i]) {
            // A scrambled byte may happen to be equal under both keys, so differences are counted
            // here and not demanded for each byte.
            differing += a[i] != b[i];
            continue;
        }
        ASSERT_EQ(a[i], b[i]) << "plain byte " << i;
        ASSERT_EQ(a[i], plain[i]) << "plain byte " << i;
    }
    // The six noise tables alone take 48120 bytes. The bound leaves room for chance matches but
    // fails if the key had no effect on a large part of the model.
    EXPECT_GT(differing, 40000u);

    // Files written with random keys read back to equal profiles.
    const std::string pathA = tempPath("a.dnp");
    const std::string pathB = tempPath("b.dnp");
    ASSERT_EQ(saveDeviceNoiseProfileFile(source, pathA.c_str(), true), StoreResult::Stored);
    ASSERT_EQ(saveDeviceNoiseProfileFile(source, pathB.c_str(), true), StoreResult::Stored);
    DeviceNoiseProfile loadedA;
    DeviceNoiseProfile loadedB;
    bool rebuild = true;
    EXPECT_EQ(loadDeviceNoiseProfileFile(loadedA, pathA.c_str(), rebuild), ProfileReadResult::Loaded);
    EXPECT_EQ(loadDeviceNoiseProfileFile(loadedB, pathB.c_str(), rebuild), ProfileReadResult::Loaded);
    // Loading does not keep a content hash; it is computed on demand.
    EXPECT_FALSE(loadedA.hashValid());
    EXPECT_EQ(plainBytes(loadedA), plainBytes(loadedB));
    expectSameStoredContent(source, loadedA);
    std::remove(pathA.c_str());
    std::remove(pathB.c_str());
}

// The key sequence starts anew at each item. If the writer carried its state from one item to the
// next, unscrambling the items separately would not give the plain write.
TEST(ProfileFile, EveryScrambledItemRestartsTheKey) {
    // Unscrambling each item of a keyed write on its own gives the unscrambled write.
    const DeviceNoiseProfile source = richProfile(false, true);
    auto keyed = written(source, false, 0x9D);
    const auto plain = written(source, false, 0);
    // The 3 stands for the two NULs and the channel mode, which are stored plain.
    size_t at = kProfileHeaderSize + std::strlen(source.deviceText()) + std::strlen(source.description()) + 3;
    std::vector<size_t> items;
    for (int i = 0; i < 6; ++i) items.push_back(sizeof(NoiseParameters));
    for (int i = 0; i < 3; ++i) items.push_back(sizeof(AFT_NoiseParams));
    // These sizes must match the writer's own division into items, not just add up to the same
    // total, because each boundary restarts the key.
    items.insert(items.end(), {128, 4, 1, 1, 1, 4, 4, 4, 288, 288, 288, 1});
    for (size_t size : items) {
        unscrambleItem({keyed.data() + at, size}, 0x9D);
        at += size;
    }
    at += 4;  // the embedded image's count
    unscrambleItem({keyed.data() + at, source.embeddedImage().size()}, 0x9D);
    // The key byte in the header is the one difference left after unscrambling, so it is set to
    // the value of the plain write.
    keyed[kProfileKeyOffset] = 0;
    EXPECT_EQ(keyed, plain);
}

TEST(ProfileFile, GoldenBytesOfTheWriter) {
    // A newly constructed profile has no sample, image or random content, so its bytes can be
    // locked. Asking for the sample below adds nothing, as there is none.
    const DeviceNoiseProfile fresh;
    const ByteBlock block = serializeDeviceNoiseProfile(fresh, true);
    const auto bytes = block.bytes();
    // Magic, signature 0xA38C with the low byte first, flags and key. The flags hold just 4,
    // because this model is not built and there is neither a sample nor an image.
    const uint8_t header[] = {'5', '0', 'd', 0, 0x8C, 0xA3, 0x04, kDefaultScrambleKey, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), sizeof header);
    EXPECT_EQ(0, std::memcmp(bytes.data(), header, sizeof header));
    const char texts[] = "Unspecified device\0\0\x01";  // device text, empty description, channel mode 1
    // The length leaves out the NUL that the compiler adds to the literal. The remaining 21 bytes
    // follow the 12 of the header, so the noise model begins at 33.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 12, texts, sizeof texts - 1));
    // The first level of table 0 (the unset marker) scrambled with the default key.
    const uint8_t firstLevel[] = {0xA7, 0x30, 0xD1, 0x4F};
    EXPECT_EQ(0, std::memcmp(bytes.data() + 33, firstLevel, sizeof firstLevel));
    // The terms stand in file order and add up to 53949 bytes. Naming them separately shows which
    // item has changed when the sum no longer fits.
    EXPECT_EQ(bytes.size(), 33u + 48120 + 612 + 128 + 4 + 3 + 12 + 864 + 1 + 8 + 24 + 40 + 4 + 4096);
    // The whole stream, locked by its hash.
    EXPECT_EQ(hashBytes(bytes.data(), bytes.size()), 0xAFCB927D596C4463ull);

    // A built profile with a sample sets flags 1, 4 and 8; one with an embedded image sets 2.
    DeviceNoiseProfile built = richProfile(true, false);
    EXPECT_EQ(serializeDeviceNoiseProfile(built, true).bytes()[6], 1 | 4 | 8);
    // The profile still has its sample, but flag 1 tells what the file contains, so leaving the
    // sample out clears it.
    EXPECT_EQ(serializeDeviceNoiseProfile(built, false).bytes()[6], 4 | 8);
    // Clearing the mark removes flag 8, while 4 is set in each of these writes.
    built.noiseModel.built = 0;
    ASSERT_TRUE(built.setEmbeddedImage(std::vector<uint8_t>(5, 1)));
    EXPECT_EQ(serializeDeviceNoiseProfile(built, false).bytes()[6], 2 | 4);
}

TEST(ProfileFile, SerialisedBlocksAndBufferCopies) {
    const DeviceNoiseProfile source = richProfile();
    const ByteBlock block = serializeDeviceNoiseProfile(source, true);
    // Serialising to memory uses the fixed default key, so two calls give equal bytes. The
    // comparison with the copied buffer below depends on that.
    EXPECT_EQ(block.bytes()[kProfileKeyOffset], kDefaultScrambleKey);

    size_t length = 0;
    std::vector<uint8_t> small(100, 0xCD);
    // A buffer that is too small still gets the required length reported, so a caller can allocate
    // that much and call again. Nothing is written to it, not even a part.
    EXPECT_EQ(copyDeviceNoiseProfileBytes(source, small, length, true), ProfileCopyResult::BufferTooSmall);
    EXPECT_EQ(length, block.size());
    EXPECT_EQ(small, std::vector<uint8_t>(100, 0xCD));

    std::vector<uint8_t> room(block.size() + 10, 0xCD);
    length = 0;
    EXPECT_EQ(copyDeviceNoiseProfileBytes(source, room, length, true), ProfileCopyResult::Copied);
    ASSERT_EQ(length, block.size());
    EXPECT_EQ(0, std::memcmp(room.data(), block.data(), length));
    // The buffer has ten spare bytes; the filler at its end shows that the copy did not fill the
    // whole buffer.
    EXPECT_EQ(room.back(), 0xCD);

    DeviceNoiseProfile loaded;
    bool rebuild = true;
    ASSERT_EQ(loadDeviceNoiseProfileMemory(loaded, block.bytes(), rebuild), ProfileReadResult::Loaded);
    EXPECT_FALSE(loaded.hashValid());
    expectSameStoredContent(source, loaded);
}

// The result codes of the header: the version from the magic against the signature.
TEST(ProfileFile, HeaderCases) {
    const std::vector<uint8_t> body = plainBytes(richProfile(false, false));
    struct Case {
        const char* magic;
        uint16_t signature;
        bool withBody;
        ProfileReadResult expected;
    };
    // 0xA38C is the valid signature. "@ ." and "10h" count as too old even with a wrong one, while
    // from "11h" on a wrong signature means no profile at all. An unknown magic is taken as a
    // newer format if the signature is right; 0x8CA3 has its bytes swapped and fails. "50d" and
    // "20q" with a bare header get past the version check and then run out of data.
    const Case cases[] = {
        {"@ .", 0xA38C, true, ProfileReadResult::TooOld},       {"@ ;", 0x0000, true, ProfileReadResult::TooOld},
        {"10h", 0xA38C, true, ProfileReadResult::TooOld},       {"10h", 0x0000, true, ProfileReadResult::TooOld},
        {"10h", 0x1234, true, ProfileReadResult::TooOld},       {"11h", 0xA38C, true, ProfileReadResult::TooOld},
        {"11h", 0x0000, true, ProfileReadResult::NotAProfile},  {"20p", 0xA38C, true, ProfileReadResult::TooOld},
        {"20q", 0x0000, true, ProfileReadResult::NotAProfile},  {"50d", 0x2DFA, true, ProfileReadResult::NotAProfile},
        {"803", 0xA38C, true, ProfileReadResult::TooNew},       {"803", 0x0000, true, ProfileReadResult::NotAProfile},
        {"804", 0xA38C, true, ProfileReadResult::TooNew},       {"xyz", 0xA38C, false, ProfileReadResult::TooNew},
        {"xyz", 0x8CA3, false, ProfileReadResult::NotAProfile}, {"50d", 0xA38C, true, ProfileReadResult::Loaded},
        {"50d", 0xA38C, false, ProfileReadResult::FormatError}, {"20q", 0xA38C, false, ProfileReadResult::FormatError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.magic << " " << std::hex << c.signature);
        // Twelve bytes are exactly the header, so the cases without a body end right behind it.
        std::vector<uint8_t> bytes = c.withBody ? body : std::vector<uint8_t>(body.begin(), body.begin() + 12);
        std::memcpy(bytes.data(), c.magic, 3);
        // Stored low byte first: 0xA38C becomes 8C A3.
        bytes[4] = c.signature & 0xFF;
        bytes[5] = c.signature >> 8;
        DeviceNoiseProfile profile;
        bool rebuild = true;
        EXPECT_EQ(readBytes(profile, bytes, rebuild), c.expected);
    }
    DeviceNoiseProfile profile;
    bool rebuild = false;
    // Eleven bytes still hold a valid magic and signature, but a header that is one byte short is
    // refused before either is judged.
    EXPECT_EQ(readBytes(profile, std::vector<uint8_t>(body.begin(), body.begin() + 11), rebuild),
              ProfileReadResult::FormatError);
}

TEST(ProfileFile, BuiltFlagAndNeedsRebuild) {
    const DeviceNoiseProfile source = richProfile(false, false);
    struct Case {
        uint8_t flags;
        uint8_t built;
    };
    // Flag 8 decides only if flag 4 is set too: 4 with 8 gives built, 4 alone gives not built.
    // Without flag 4 the model counts as built, whatever flag 8 says.
    for (const Case c : {Case{4 | 8, 1}, Case{4, 0}, Case{0, 1}, Case{8, 1}}) {
        auto bytes = written(source, false, 0x21);
        // Only the flags are changed after writing. The profile has neither sample nor image, so
        // dropping the other bits still matches the stored items.
        bytes[kProfileFlagsOffset] = c.flags;
        DeviceNoiseProfile loaded;
        bool rebuild = true;
        ASSERT_EQ(readBytes(loaded, bytes, rebuild), ProfileReadResult::Loaded);
        EXPECT_EQ(loaded.noiseModel.built, c.built) << int(c.flags);
        EXPECT_FALSE(rebuild);
        // The hash kept by the destination is always that of its content.
        EXPECT_EQ(loaded.contentHash(), DeviceNoiseProfile(loaded).contentHash());
    }
}

TEST(ProfileFile, TextsMustEndWithinTheirFields) {
    DeviceNoiseProfile source;
    // Both texts have the greatest length that fits: 50 characters and a NUL fill the 51 bytes,
    // and 500 with a NUL fill 501.
    source.setDeviceText(std::string(50, 'd'));
    source.setDescription(std::string(500, 'e'));
    auto bytes = written(source, false, 0);
    DeviceNoiseProfile loaded;
    bool rebuild = false;
    ASSERT_EQ(readBytes(loaded, bytes, rebuild), ProfileReadResult::Loaded);
    EXPECT_EQ(std::string(loaded.deviceText()), std::string(50, 'd'));
    EXPECT_EQ(std::string(loaded.description()), std::string(500, 'e'));

    // One more character without its NUL inside the 51 bytes.
    auto longDevice = bytes;
    // Inserted at the start of the device text, right behind the header. The text now has 51
    // characters, and its NUL lies in byte 52.
    longDevice.insert(longDevice.begin() + 12, 'd');
    EXPECT_EQ(readBytes(loaded, longDevice, rebuild), ProfileReadResult::FormatError);
    auto longDescription = bytes;
    // The description starts at 12 + 51 = 63. One more character pushes its NUL out of the 501
    // bytes in the same way.
    longDescription.insert(longDescription.begin() + 12 + 51, 'e');
    EXPECT_EQ(readBytes(loaded, longDescription, rebuild), ProfileReadResult::FormatError);
}

TEST(ProfileFile, SizeFieldsAreCheckedBeforeUse) {
    // Builds a sample whose first plane has a chosen size and whose other planes have one byte.
    // The plane sizes need not match width times height; neither setSample() nor the reader asks
    // for that.
    auto sampleProfile = [](int32_t width, int32_t height, size_t planeBytes) {
        DeviceNoiseProfile p;
        std::array<ByteBlock, 3> planes;
        planes[0].allocate(planeBytes);
        planes[1].allocate(1);
        planes[2].allocate(1);
        EXPECT_TRUE(p.setSample(width, height, std::move(planes)));
        return p;
    };
    // Where the sample's width is stored for a profile with default texts. The height follows at
    // +4, the first plane's count at +8 and that plane's bytes at +12.
    const size_t widthAt = kProfileHeaderSize + std::strlen(kUnspecifiedDevice) + 1 + 1 + 1 +
                           kNoiseTableCount * sizeof(NoiseParameters) + 3 * sizeof(AFT_NoiseParams) + 128 + 4 +
                           3 + 12 + 3 * sizeof(ProfileMatrix) + 1;
    struct Case {
        int32_t width, height;
        size_t planeBytes;
        ProfileReadResult expected;
    };
    // The first case sits exactly on the limits, 512 by 512 and 262144 bytes in a plane; each of
    // the others exceeds one limit by one.
    for (const Case c : {Case{512, 512, 262144, ProfileReadResult::Loaded},
                         Case{513, 4, 10, ProfileReadResult::FormatError},
                         Case{4, 513, 10, ProfileReadResult::FormatError},
                         Case{4, 4, 262145, ProfileReadResult::FormatError}}) {
        // Written within the limits, then given the sizes of the case.
        auto bytes = written(sampleProfile(4, 4, c.planeBytes > 262144 ? 262144 : c.planeBytes), true, 0x42);
        std::memcpy(bytes.data() + widthAt, &c.width, 4);
        std::memcpy(bytes.data() + widthAt + 4, &c.height, 4);
        if (c.planeBytes > 262144) {
            const uint32_t count = static_cast<uint32_t>(c.planeBytes);
            std::memcpy(bytes.data() + widthAt + 8, &count, 4);
            // Supplies the extra byte that the raised count promises. Without it the read could
            // fail for lack of data, and the limit itself would not be tested.
            bytes.insert(bytes.begin() + widthAt + 12, 0);
        }
        DeviceNoiseProfile loaded;
        bool rebuild = true;
        EXPECT_EQ(readBytes(loaded, bytes, rebuild), c.expected) << c.width << " " << c.planeBytes;
        if (c.expected == ProfileReadResult::Loaded) {
            EXPECT_EQ(loaded.samplePlaneBytes(0), 262144);
            // The profile was written with 4 by 4 and patched to 512, so the analysed size must
            // come from the dimensions in the file.
            EXPECT_EQ(loaded.analysedWidth, 512);
            EXPECT_EQ(loaded.analysedHeight, 512);
        }
    }

    // A sample that the reader would refuse is left out by the writer.
    for (const auto& big : {sampleProfile(513, 4, 10), sampleProfile(4, 4, 262145)}) {
        const auto bytes = written(big, true, 0x42);
        // The flag has to go together with the data; if it stayed set, the reader would take the
        // following bytes for a sample.
        EXPECT_EQ(bytes[kProfileFlagsOffset] & kProfileHasSample, 0);
        DeviceNoiseProfile loaded;
        bool rebuild = true;
        EXPECT_EQ(readBytes(loaded, bytes, rebuild), ProfileReadResult::Loaded);
        EXPECT_FALSE(loaded.hasSample());
    }

    // Zero, negative and huge counts of a hostile file.
    const auto bytes = written(sampleProfile(8, 8, 16), true, 0x42);
    for (uint32_t bad : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        // Tries each value as width, height and first plane count. As signed numbers 0x80000000 is
        // the lowest value and 0xFFFFFFFF is -1, so a check of the upper limit alone on signed
        // values would let both pass.
        for (size_t at : {widthAt, widthAt + 4, widthAt + 8}) {
            auto broken = bytes;
            std::memcpy(broken.data() + at, &bad, 4);
            DeviceNoiseProfile loaded;
            bool rebuild = true;
            EXPECT_EQ(readBytes(loaded, broken, rebuild), ProfileReadResult::FormatError) << at << " " << bad;
        }
    }
}

TEST(ProfileFile, EmbeddedImageLimit) {
    DeviceNoiseProfile atLimit;
    // Fills the image to the limit, which must still be written and read in full.
    ASSERT_TRUE(atLimit.setEmbeddedImage(std::vector<uint8_t>(kMaxStoredEmbeddedImageBytes, 0x33)));
    auto bytes = written(atLimit, false, 0x42);
    DeviceNoiseProfile loaded;
    bool rebuild = true;
    ASSERT_EQ(readBytes(loaded, bytes, rebuild), ProfileReadResult::Loaded);
    EXPECT_EQ(loaded.embeddedImage().size(), kMaxStoredEmbeddedImageBytes);

    // One byte more, present in the data, is refused.
    const size_t countAt = kProfileHeaderSize + std::strlen(kUnspecifiedDevice) + 3 +
                           kNoiseTableCount * sizeof(NoiseParameters) + 3 * sizeof(AFT_NoiseParams) + 128 + 4 + 3 +
                           12 + 3 * sizeof(ProfileMatrix) + 1;
    const uint32_t tooMany = kMaxStoredEmbeddedImageBytes + 1;
    std::memcpy(bytes.data() + countAt, &tooMany, 4);
    // The additional byte makes the data long enough for the raised count, so the refusal comes
    // from the limit and not from a short read.
    bytes.insert(bytes.begin() + countAt + 4, 0x33);
    EXPECT_EQ(readBytes(loaded, bytes, rebuild), ProfileReadResult::FormatError);
}

// Uses one profile for all the failing calls and for the load at the end, so a failure must not
// spoil it for later use.
TEST(ProfileFile, FileErrors) {
    DeviceNoiseProfile profile;
    bool rebuild = false;
    const std::string missing = tempPath("missing.dnp");
    EXPECT_EQ(loadDeviceNoiseProfileFile(profile, missing.c_str(), rebuild), ProfileReadResult::Unreadable);
    // A null path is an ordinary error result, the same as for a file that does not exist.
    EXPECT_EQ(loadDeviceNoiseProfileFile(profile, nullptr, rebuild), ProfileReadResult::Unreadable);
    const std::string dir = tempPath("dir");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // A directory exists but cannot be read as a file, so it reports the same code as a missing
    // one; saving onto it fails when opening.
    EXPECT_EQ(loadDeviceNoiseProfileFile(profile, dir.c_str(), rebuild), ProfileReadResult::Unreadable);
    EXPECT_EQ(saveDeviceNoiseProfileFile(profile, dir.c_str(), true), StoreResult::CannotOpen);
    EXPECT_EQ(saveDeviceNoiseProfileFile(profile, (dir + "/no/such.dnp").c_str(), true), StoreResult::CannotOpen);
    rmdir(dir.c_str());
    // A device is no file to replace: refused before anything is written.
    EXPECT_EQ(saveDeviceNoiseProfileFile(profile, "/dev/full", true), StoreResult::CannotOpen);

    // An empty file is a short read; trailing bytes after the profile are ignored.
    const std::string path = tempPath("tail.dnp");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The file can be opened but has no header, so this is a format error and not Unreadable.
    EXPECT_EQ(loadDeviceNoiseProfileFile(profile, path.c_str(), rebuild), ProfileReadResult::FormatError);
    auto bytes = plainBytes(richProfile());
    // The reader stops at the end of the profile and does not demand the end of the file.
    bytes.insert(bytes.end(), 5000, 0xEE);
    file = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    EXPECT_EQ(loadDeviceNoiseProfileFile(profile, path.c_str(), rebuild), ProfileReadResult::Loaded);
    expectSameStoredContent(profile, richProfile());
    std::remove(path.c_str());
}

}  // namespace
}  // namespace brelka
