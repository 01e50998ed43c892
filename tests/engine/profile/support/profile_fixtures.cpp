/*
 * Builds noise profiles in memory and as stored bytes, and compares them field by field. All
 * filler comes from fixed seeds and formulas, so two calls with the same arguments give equal
 * content and a test can rebuild what it expects instead of keeping it. The older formats are
 * written here item by item, independent of the current writer, which plainBytes uses.
 */
#include "engine/profile/support/profile_fixtures.h"

#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/dnp_file_p.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brelka::testing {

namespace {

// A linear congruential generator whose unsigned arithmetic wraps by design. It takes bits 16 to
// 23 because the lowest bits of such a generator repeat after very few steps.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

ByteBlock block(const std::vector<uint8_t>& bytes) {
    ByteBlock b;
    b.assign(bytes);
    return b;
}

ProfileMatrix distinctMatrix(int channel) {
    ProfileMatrix m;
    for (int r = 0; r < kProfileBands; ++r) {
        ProfileMatrixRow& row = m.rows[r];
        row.level = 0.5f + channel + 0.125f * r;
        for (int w = 0; w < kProfileRowWeights; ++w) row.weights[w] = 1.0f + 0.01f * (channel * 50 + r * 5 + w);
        row.count = channel * 10 + r;
        row.estimated = static_cast<uint8_t>(r & 1);
        row.marked = static_cast<uint8_t>(r % 3 == 0);
        row.high = static_cast<uint8_t>(row.level > 3.0f);
    }
    return m;
}

// Copies the value's memory as it stands, in the host's byte order, so it suits only plain types
// without padding.
template <class T>
void append(std::vector<uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// The item is taken by value, so scrambling leaves the caller's data readable.
void appendScrambled(std::vector<uint8_t>& out, std::vector<uint8_t> item, uint8_t key) {
    scrambleItem(item, key);
    out.insert(out.end(), item.begin(), item.end());
}

template <class T>
std::vector<uint8_t> bytesOf(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return {p, p + sizeof value};
}

}  // namespace

DeviceNoiseProfile richProfile(bool withSample, bool withEmbeddedImage) {
    DeviceNoiseProfile p;
    NoiseModel& model = p.noiseModel;
    model.channelMode = 0;
    for (int t = 0; t < kNoiseTableCount; ++t) {
        // Only every seventh level is set here, and every fifth analysis entry below; the table
        // number shifts the levels by 0.25, so exchanged tables differ.
        for (int i = 0; i < kLevelTableSize; i += 7) model.tables[t].levels[i] = 0.25f * t + 0.001f * i;
        for (int i = 0; i < kNoiseAnalysisSize; i += 5) model.tables[t].analysis[i] = 3.0f - 0.002f * i;
    }
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < AFT_NoiseParams::kSize; ++i) model.channelParams[c].values[i] = 0.1f * c + 0.01f * i;
    }
    for (int i = 0; i < kMotionLevels; ++i) {
        model.auxBlock.floor16[i] = 0.5f * i;
        model.auxBlock.floor32[i] = 0.25f * i;
    }
    model.statistics[0] = 11.5f;
    model.statistics[1] = 22.25f;
    model.statistics[2] = 33.125f;
    model.built = 1;
    model.sizeClass = 3;
    model.warnings[0] = 1;
    model.warnings[2] = 1;
    for (int c = 0; c < kProfileChannels; ++c) p.matrices.matrices[c] = distinctMatrix(c);

    if (withSample) {
        // The three blocks have different lengths, one of them a single byte, so a plane read with
        // another plane's length is noticed.
        EXPECT_TRUE(p.setSample(24, 16, {block(pattern(300, 1)), block(pattern(157, 2)), block(pattern(1, 3))}));
        p.analysedWidth = 24;
        p.analysedHeight = 16;
    } else {
        p.analysedWidth = 40;
        p.analysedHeight = 30;
    }
    if (withEmbeddedImage) {
        EXPECT_TRUE(p.setEmbeddedImage(pattern(1001, 4)));
    }
    p.sourceImageHash = 0xF0E1D2C3B4A59687ull;
    p.frameFieldMode = 3;
    p.frameWidth = 1920;
    p.frameHeight = 540;
    p.frameLinearGamma = 1;
    for (int i = 0; i < kFilterDefaultCount; ++i) p.filterDefaults[i] = 2.0f + i;
    p.userValue = -77;
    const auto user = pattern(kProfileUserDataSize, 5);
    std::memcpy(p.userData, user.data(), user.size());
    // The two escaped bytes are one UTF-8 letter. The space after them also ends the hex escape,
    // which would otherwise swallow the digits.
    p.setDeviceText("Ostrand Kamera \xC3\x84 5000");
    p.setDescription("ISO level: 800\nExposure time: 1/50 sec");
    // Comes after the last assignment, since fields written directly would leave an earlier hash
    // out of date.
    p.invalidateHash();
    return p;
}

// Blocks are compared as raw memory, so padding counts and floats must match bit for bit. The
// checks are non-fatal, so one run reports all differing fields.
void expectSameStoredContent(const DeviceNoiseProfile& a, const DeviceNoiseProfile& b) {
    EXPECT_EQ(0, std::memcmp(&a.noiseModel, &b.noiseModel, sizeof a.noiseModel)) << "noise model";
    EXPECT_EQ(0, std::memcmp(&a.matrices, &b.matrices, sizeof a.matrices)) << "matrices";
    EXPECT_EQ(a.hasSample(), b.hasSample());
    EXPECT_EQ(a.sampleWidth(), b.sampleWidth());
    EXPECT_EQ(a.sampleHeight(), b.sampleHeight());
    for (int i = 0; i < 3; ++i) {
        const auto pa = a.samplePlane(i);
        const auto pb = b.samplePlane(i);
        // The form with both end iterators also fails when the lengths differ.
        EXPECT_TRUE(std::equal(pa.begin(), pa.end(), pb.begin(), pb.end())) << "sample plane " << i;
    }
    const auto ea = a.embeddedImage();
    const auto eb = b.embeddedImage();
    EXPECT_TRUE(std::equal(ea.begin(), ea.end(), eb.begin(), eb.end())) << "embedded image";
    EXPECT_EQ(a.sourceImageHash, b.sourceImageHash);
    EXPECT_EQ(a.frameFieldMode, b.frameFieldMode);
    EXPECT_EQ(a.frameWidth, b.frameWidth);
    EXPECT_EQ(a.frameHeight, b.frameHeight);
    EXPECT_EQ(a.frameLinearGamma, b.frameLinearGamma);
    EXPECT_EQ(a.analysedWidth, b.analysedWidth);
    EXPECT_EQ(a.analysedHeight, b.analysedHeight);
    EXPECT_EQ(0, std::memcmp(a.filterDefaults, b.filterDefaults, sizeof a.filterDefaults)) << "filter defaults";
    EXPECT_EQ(a.userValue, b.userValue);
    EXPECT_EQ(0, std::memcmp(a.userData, b.userData, sizeof a.userData)) << "user data";
    EXPECT_STREQ(a.deviceText(), b.deviceText());
    EXPECT_STREQ(a.description(), b.description());
}

std::vector<uint8_t> plainBytes(const DeviceNoiseProfile& profile) {
    MemFile file;
    EXPECT_TRUE(writeDeviceNoiseProfileWithKey(profile, file, true, 0));
    return {file.bytes().begin(), file.bytes().end()};
}

// Without a sample only the flag is cleared: the planes are still filled, and the writer skips
// them. The embedded image is there in either case.
LegacyProfileShape legacyShape(int version, bool withSample) {
    LegacyProfileShape shape;
    shape.version = version;
    shape.flags = static_cast<uint8_t>((withSample ? kProfileHasSample : 0) | kProfileHasEmbeddedImage);
    for (int c = 0; c < 3; ++c) shape.matrices[c] = distinctMatrix(c);
    if (version <= 8) {
        // The old rows have no sixth float; the reader gives it 1.0.
        for (auto& m : shape.matrices)
            for (auto& row : m.rows) row.weights[4] = 1.0f;
    }
    shape.planes = {pattern(48, 10), pattern(20, 11), pattern(7, 12)};
    shape.embeddedImage = pattern(333, 13);
    return shape;
}

// The version indexes the format table and must be a valid entry. Header, texts, channel mode,
// sample and lengths are stored in the clear; the noise model, matrices and embedded image are
// scrambled, each as an item of its own. Both texts end at a zero byte, so neither may contain
// one.
std::vector<uint8_t> writeLegacyProfile(const LegacyProfileShape& shape) {
    uint8_t header[kProfileHeaderSize] = {};
    std::memcpy(header, kProfileFormatVersions[shape.version].magic, 3);
    std::memcpy(header + kProfileSignatureOffset, &shape.signature, 2);
    header[kProfileFlagsOffset] = shape.flags;
    header[kProfileKeyOffset] = shape.key;
    std::vector<uint8_t> out(header, header + sizeof header);
    out.reserve(100000);
    out.insert(out.end(), shape.deviceText.begin(), shape.deviceText.end());
    out.push_back(0);
    out.insert(out.end(), shape.description.begin(), shape.description.end());
    out.push_back(0);
    out.push_back(shape.channelMode);

    appendScrambled(out, pattern(legacyNoiseModelBytes(shape.version), 20), shape.key);
    for (const ProfileMatrix& m : shape.matrices) {
        if (shape.version >= 9) {
            appendScrambled(out, bytesOf(m), shape.key);
            continue;
        }
        // The old row is written field by field because the struct has one weight more: five
        // floats, the count and four single bytes make 20 + 4 + 4 = 28 bytes.
        std::vector<uint8_t> item;
        for (const ProfileMatrixRow& row : m.rows) {
            append(item, row.level);
            for (int w = 0; w < 4; ++w) append(item, row.weights[w]);
            append(item, row.count);
            item.push_back(row.estimated);
            item.push_back(row.marked);
            item.push_back(row.high);
            item.push_back(0);
        }
        appendScrambled(out, item, shape.key);
    }
    appendScrambled(out, {1}, shape.key);

    if (shape.flags & kProfileHasSample) {
        append(out, shape.sampleWidth);
        append(out, shape.sampleHeight);
        for (const auto& plane : shape.planes) {
            append(out, static_cast<uint32_t>(plane.size()));
            out.insert(out.end(), plane.begin(), plane.end());
        }
    }
    if (shape.flags & kProfileHasEmbeddedImage) {
        // The stored count may differ from the real length on purpose: 500 with an image of 333
        // bytes claims 167 bytes that do not belong to it.
        append(out, shape.embeddedImageLength == UINT32_MAX ? static_cast<uint32_t>(shape.embeddedImage.size())
                                                           : shape.embeddedImageLength);
        appendScrambled(out, shape.embeddedImage, shape.key);
    }
    const auto hash = bytesOf(shape.sourceImageHash);
    // Keeps the leading bytes in memory order, which on a little-endian host are the low ones:
    // four bytes of 0x1122334455667788 would keep 0x55667788.
    out.insert(out.end(), hash.begin(), hash.begin() + storedSourceHashBytes(shape.version));
    if (shape.version >= 9) {
        for (int32_t v : shape.frameValues) append(out, v);
    }
    return out;
}

bool SpanStorage::read(void* data, size_t size) {
    // Subtracting cannot wrap, because the position never passes the end, whereas position plus a
    // huge size could. A read that does not fit fails whole, leaving the position and the buffer
    // untouched.
    if (size > bytes_.size() - position_) return false;
    if (size > 0) std::memcpy(data, bytes_.data() + position_, size);
    position_ += size;
    return true;
}

bool SpanStorage::seek(size_t position) {
    // The end itself is a valid position; only reads of zero bytes succeed there.
    if (position > bytes_.size()) return false;
    position_ = position;
    return true;
}

// The process id separates test programs running side by side, and the atomic counter separates
// calls within one. Only the name is made, not the file.
std::string tempPath(const std::string& name) {
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/brelka_profile_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++) + "_" + name;
}

}  // namespace brelka::testing
