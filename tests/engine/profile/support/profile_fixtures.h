// Test fixtures for the profile files: profiles with every field set, stored profiles of the
// older versions built byte by byte from their layout, and storages that cut data short.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/mem_file.h"
#include "engine/core/profile_matrix_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brelka::testing {

// A built profile in which every stored field has a distinct value; with a sample of
// 24 x 16 pixels and an embedded image of 1,001 bytes when asked.
DeviceNoiseProfile richProfile(bool withSample = true, bool withEmbeddedImage = true);

// Fails the test when two profiles differ in any field that a file stores.
void expectSameStoredContent(const DeviceNoiseProfile& a, const DeviceNoiseProfile& b);

// The bytes of a profile with key 0 and its sample, to compare whole profiles.
std::vector<uint8_t> plainBytes(const DeviceNoiseProfile& profile);

// A profile of one of the versions 5 to 12 (or any header), written from the layout of the
// older formats.
struct LegacyProfileShape {
    int version = 12;
    uint16_t signature = 0xA38C;
    uint8_t flags = 0;
    uint8_t key = 0x3C;
    std::string deviceText = "Old camera";
    std::string description = "Old description";
    uint8_t channelMode = 0;
    std::array<ProfileMatrix, 3> matrices{};  // written in the 28-byte row form up to version 8
    int32_t sampleWidth = 8;
    int32_t sampleHeight = 6;
    std::array<std::vector<uint8_t>, 3> planes;
    std::vector<uint8_t> embeddedImage;
    uint32_t embeddedImageLength = UINT32_MAX;  // the stored count; UINT32_MAX: the real length
    uint64_t sourceImageHash = 0x1122334455667788ull;
    std::array<int32_t, 6> frameValues = {3, 720, 288, 1, 40, 30};
};
// A shape with a sample (flag 1), an embedded image (flag 2) and distinct matrices.
LegacyProfileShape legacyShape(int version, bool withSample);
std::vector<uint8_t> writeLegacyProfile(const LegacyProfileShape& shape);

// Reads from a span without copying it.
class SpanStorage final : public BaseStorage {
public:
    explicit SpanStorage(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    explicit SpanStorage(std::vector<uint8_t>&&) = delete;  // would read a destroyed vector
    bool write(const void*, size_t) override { return false; }
    bool read(void* data, size_t size) override;
    bool seek(size_t position) override;
    size_t position() const override { return position_; }
    size_t size() const override { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// A unique temporary path for `name`.
std::string tempPath(const std::string& name);

}  // namespace brelka::testing
