// Truncated, bit-flipped and random profile data: every read ends with a result code, leaves
// the destination as it was unless it loaded, and keeps no memory.
#include "engine/core/device_noise_profile.h"
#include "engine/runtime/allocator.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/dnp_file_p.h"
#include "engine/profile/support/profile_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace brelka {
namespace {

using testing::plainBytes;
using testing::richProfile;
using testing::SpanStorage;

// Writes with a fixed key other than zero, so reading has to unscramble and the same bytes are
// available on each run. The bytes are copied out because the MemFile ends with the function.
std::vector<uint8_t> keyed(const DeviceNoiseProfile& profile, bool includeSample) {
    MemFile file;
    EXPECT_TRUE(writeDeviceNoiseProfileWithKey(profile, file, includeSample, 0x6B));
    return {file.bytes().begin(), file.bytes().end()};
}

// After these two codes the destination holds new content; after any other code it must be exactly
// as before.
bool assigned(ProfileReadResult r) { return r == ProfileReadResult::Loaded || r == ProfileReadResult::NotRebuildable; }

// The offsets at which the items of a written profile end, in file order.
std::vector<size_t> itemEnds(const DeviceNoiseProfile& p, bool includeSample) {
    // The texts count their NUL, and the last 1 is the channel mode. With the device text
    // "Unspecified device" and an empty description the first ends are 12, 31, 32 and 33. The list
    // must follow the writer item by item, or the cuts miss the boundaries.
    std::vector<size_t> sizes = {kProfileHeaderSize, std::strlen(p.deviceText()) + 1, std::strlen(p.description()) + 1, 1};
    for (int i = 0; i < kNoiseTableCount; ++i) sizes.push_back(sizeof(NoiseParameters));
    for (int i = 0; i < 3; ++i) sizes.push_back(sizeof(AFT_NoiseParams));
    sizes.insert(sizes.end(), {128, 4, 1, 1, 1, 4, 4, 4, 288, 288, 288, 1});
    // A sample is stored as two four-byte dimensions, then for each plane a four-byte count and
    // its bytes. When it is absent or left out, nothing at all takes its place.
    if (includeSample && p.hasSample()) {
        sizes.insert(sizes.end(), {4, 4});
        for (int i = 0; i < 3; ++i) sizes.insert(sizes.end(), {4, p.samplePlane(i).size()});
    }
    // An empty embedded image has no count field either, so both sizes are added together or not
    // at all.
    if (!p.embeddedImage().empty()) sizes.insert(sizes.end(), {4, p.embeddedImage().size()});
    sizes.insert(sizes.end(), {8, 24, 40, 4, kProfileUserDataSize});
    std::vector<size_t> ends;
    size_t at = 0;
    for (size_t size : sizes) ends.push_back(at += size);
    return ends;
}

// Cut points: every byte within three bytes of an item boundary, and every 29th byte
// elsewhere (the large items are read alike at every offset).
std::vector<size_t> cutPoints(const std::vector<size_t>& ends) {
    // One mark for each length below the full size, so the complete profile is not a cut point.
    // Marking instead of collecting also removes duplicates and keeps the points in rising order.
    std::vector<bool> cut(ends.back(), false);
    for (size_t i = 0; i < cut.size(); i += 29) cut[i] = true;
    size_t start = 0;
    for (size_t end : ends) {
        // The bound by the item's end matters for items of one byte. With a first item of 12 bytes
        // the marks are 0 to 2 here and 9 to 11 in the next loop.
        for (size_t i = start; i < end && i < start + 3; ++i) cut[i] = true;
        // The offsets are unsigned, so an end below 3 has to start at 0 instead of wrapping round
        // to a huge value.
        for (size_t i = end >= 3 ? end - 3 : 0; i < end; ++i) cut[i] = true;
        start = end;
    }
    std::vector<size_t> points;
    for (size_t i = 0; i < cut.size(); ++i) {
        if (cut[i]) points.push_back(i);
    }
    return points;
}

TEST(MalformedProfile, TruncationsAreFormatErrorsAndChangeNothing) {
    // The count is taken outside the inner scope, so all the profiles in it are destroyed before
    // the second count. A block lost in a failed read then shows as a difference.
    const int64_t blocksBefore = engineMemoryCounters().liveBlocks;
    {
        const DeviceNoiseProfile original = richProfile();
        const auto before = plainBytes(original);
        for (bool includeSample : {true, false}) {
            const auto bytes = keyed(original, includeSample);
            const auto ends = itemEnds(original, includeSample);
            // Ties the hand-written item list to the writer: a changed layout fails here, before
            // cuts at wrong places are tried.
            ASSERT_EQ(ends.back(), bytes.size());
            DeviceNoiseProfile destination = richProfile();
            for (size_t length : cutPoints(ends)) {
                // A successful read of the current version sets this to false, so starting with
                // true shows that a failed read leaves it alone.
                bool rebuild = true;
                SpanStorage storage({bytes.data(), length});
                ASSERT_EQ(readDeviceNoiseProfile(destination, storage, rebuild), ProfileReadResult::FormatError)
                    << length;
                ASSERT_TRUE(rebuild);
            }
            EXPECT_EQ(plainBytes(destination), before);
            bool rebuild = true;
            // After all the failed reads the same destination must still accept the complete data.
            SpanStorage whole(bytes);
            EXPECT_EQ(readDeviceNoiseProfile(destination, whole, rebuild), ProfileReadResult::Loaded);
        }
    }
    EXPECT_EQ(engineMemoryCounters().liveBlocks, blocksBefore);
}

TEST(MalformedProfile, BitFlipsGiveResultCodes) {
    const int64_t blocksBefore = engineMemoryCounters().liveBlocks;
    {
        const DeviceNoiseProfile original = richProfile();
        const auto bytes = keyed(original, true);
        const auto before = plainBytes(original);

        // Some flips hit plain content and still load, so no particular code is expected. What
        // must hold is that a refused read changes neither the destination nor the flag. An ASSERT
        // here leaves only the lambda, and the loops go on.
        auto check = [&](const std::vector<uint8_t>& broken, const char* what, size_t where) {
            DeviceNoiseProfile destination = richProfile();
            bool rebuild = true;
            SpanStorage storage(broken);
            const ProfileReadResult result = readDeviceNoiseProfile(destination, storage, rebuild);
            ASSERT_LE(static_cast<int>(result), 6) << what << " " << where;
            if (!assigned(result)) {
                ASSERT_EQ(plainBytes(destination), before) << what << " " << where;
                ASSERT_TRUE(rebuild);
            }
        };

        // Every bit of the header and of the fields up to the noise model, and of the size
        // fields of the sample and the embedded image.
        const size_t modelAt = kProfileHeaderSize + std::strlen(original.deviceText()) +
                               std::strlen(original.description()) + 3;
        const size_t sampleAt = modelAt + kNoiseTableCount * sizeof(NoiseParameters) + 3 * sizeof(AFT_NoiseParams) +
                                128 + 4 + 3 + 12 + 3 * sizeof(ProfileMatrix) + 1;
        std::vector<size_t> positions;
        // Covers the header, both texts, the channel mode and the first 16 bytes of the scrambled
        // model.
        for (size_t i = 0; i < modelAt + 16; ++i) positions.push_back(i);
        size_t at = sampleAt;
        for (int i = 0; i < 8; ++i) positions.push_back(at++);
        for (int plane = 0; plane < 3; ++plane) {
            for (int i = 0; i < 4; ++i) positions.push_back(at + i);
            // Steps over the count and the plane's bytes to the next count; after the third plane
            // this is the count of the embedded image.
            at += 4 + original.samplePlane(plane).size();
        }
        for (int i = 0; i < 4; ++i) positions.push_back(at + i);
        for (size_t position : positions) {
            for (int bit = 0; bit < 8; ++bit) {
                auto broken = bytes;
                broken[position] ^= static_cast<uint8_t>(1 << bit);
                // The reported number holds both parts: 803 means byte 100, bit 3.
                check(broken, "bit", position * 8 + bit);
            }
        }

        // Random flips anywhere, some with the data cut short as well.
        std::mt19937 random(1234);
        // The fixed seed repeats the same rounds on each run. A round flips one to five bits, and
        // two flips may cancel each other, which the check allows because a profile that loads is
        // accepted.
        for (int round = 0; round < 400; ++round) {
            auto broken = bytes;
            const int flips = 1 + round % 5;
            for (int f = 0; f < flips; ++f) {
                broken[random() % broken.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            if (round % 3 == 0) broken.resize(random() % broken.size());
            check(broken, "round", round);
        }

        // Random bytes behind a valid header of each readable version.
        for (int version = 5; version <= 13; ++version) {
            for (int round = 0; round < 20; ++round) {
                std::vector<uint8_t> junk(kProfileHeaderSize + random() % 70000);
                for (auto& b : junk) b = static_cast<uint8_t>(random());
                std::memcpy(junk.data(), kProfileFormatVersions[version].magic, 3);
                // The signature 0xA38C is stored low byte first. With magic and signature valid,
                // the reader gets past the header, while flags, key and all later bytes stay
                // random.
                junk[kProfileSignatureOffset] = 0x8C;
                junk[kProfileSignatureOffset + 1] = 0xA3;
                check(junk, "junk", version);
            }
        }
    }
    EXPECT_EQ(engineMemoryCounters().liveBlocks, blocksBefore);
}

}  // namespace
}  // namespace brelka
