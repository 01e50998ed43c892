/*
 * Checks the unpacking of GPU programs from blobs that start with a small header giving the
 * unpacked and the packed size. Good fixtures must come back byte for byte, while damaged ones
 * must give a result that tests false. The damage is done both by hand, one header field or stream
 * fault at a time, and at random over the packed data. Header fields are read and written through
 * the gpu_program helpers.
 */
#include "engine/gpu/gpu_program.h"

#include "engine/gpu/gpu_program_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace brelka {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixtures were packed by brelka-gpu-pack from the .bin files beside them.
std::filesystem::path dataFile(const char* name) {
    return std::filesystem::path(BRELKA_TEST_DATA_DIR) / "engine/gpu" / name;
}

Bytes readFile(const char* name) {
    std::ifstream in(dataFile(name), std::ios::binary);
    // A missing file only records a failure here; the caller goes on with an empty vector, so
    // callers check the size themselves.
    EXPECT_TRUE(in) << dataFile(name);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes unpacked(const Bytes& blob) {
    const UnpackedGPUProgram program = unpackGPUProgram(blob);
    // A refused blob and an empty program both come out as an empty vector, so this helper suits
    // only programs known to have content.
    if (!program) return {};
    return Bytes(program.data.get(), program.data.get() + program.size);
}

TEST(UnpackGPUProgram, PackedByTheToolUnpacksToTheSameBytes) {
    const Bytes source = readFile("program.bin");
    const Bytes blob = readFile("program.lzp");
    ASSERT_GT(source.size(), 30000u);
    ASSERT_GE(blob.size(), gpu_program::kHeaderSize);
    EXPECT_EQ(gpu_program::readUint32(blob.data()), source.size());
    // The second header word counts the packed data alone, without the header in front of it.
    EXPECT_EQ(gpu_program::readUint32(blob.data() + 4), blob.size() - gpu_program::kHeaderSize);

    const UnpackedGPUProgram program = unpackGPUProgram(blob);
    ASSERT_TRUE(program);
    ASSERT_EQ(program.size, source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), program.data.get()));
}

TEST(UnpackGPUProgram, EmptyProgram) {
    const UnpackedGPUProgram program = unpackGPUProgram(readFile("empty.lzp"));
    // Zero bytes is a valid result: it tests true, unlike a refused blob.
    ASSERT_TRUE(program);
    EXPECT_EQ(program.size, 0u);
}

TEST(UnpackGPUProgram, DamagedBlobsGiveNothing) {
    const Bytes good = readFile("program.lzp");
    ASSERT_FALSE(unpacked(good).empty());
    struct Case {
        const char* what;
        Bytes blob;
    };
    // Works on a copy, so every case carries exactly one kind of damage to the good blob.
    auto edited = [&](auto edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 16)},
        {"truncated data", Bytes(good.begin(), good.end() - 40)},
        {"short header", Bytes(good.begin(), good.begin() + 12)},
        {"truncated stream", edited([](Bytes& b) {
             b.resize(b.size() - 40);
             // Restates the packed size after the cut, so the header agrees with the blob and the
             // fault can be found only while decoding the stream.
             gpu_program::writeUint32(b.data() + 4, static_cast<uint32_t>(b.size() - 16));
         })},
        {"packed size beyond the blob",
         edited([](Bytes& b) { gpu_program::writeUint32(b.data() + 4, 0xFFFFFFF0u); })},
        {"packed size too small", edited([](Bytes& b) { gpu_program::writeUint32(b.data() + 4, 100); })},
        {"unpacked size larger", edited([](Bytes& b) {
             // The stream now ends one byte before the promised size.
             gpu_program::writeUint32(b.data(), gpu_program::readUint32(b.data()) + 1);
         })},
        {"unpacked size smaller", edited([](Bytes& b) {
             // The stream holds one byte more than the promised size, which must not be written
             // past the buffer.
             gpu_program::writeUint32(b.data(), gpu_program::readUint32(b.data()) - 1);
         })},
        {"bad properties", edited([](Bytes& b) { b[8] = 225; })},
        {"flipped data byte", edited([](Bytes& b) { b[b.size() / 2] ^= 0x5A; })},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(unpackGPUProgram(c.blob)) << c.what;
    }
}

TEST(UnpackGPUProgram, RandomDamageNeverReadsOutside) {
    // Run under the address sanitizer: every damaged blob must be refused or decoded within
    // its buffers; a decoded one must keep the stated size.
    const Bytes good = readFile("program.lzp");
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        Bytes blob = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Only bytes behind the header are changed, so the stated sizes stay as packed and the
            // damage reaches the decoder.
            blob[gpu_program::kHeaderSize + random() % (blob.size() - gpu_program::kHeaderSize)] =
                static_cast<uint8_t>(random());
        }
        // Every third round also cuts off at least one byte, but never part of the header, which
        // the size check below still reads.
        if (round % 3 == 0) blob.resize(gpu_program::kHeaderSize + random() % (blob.size() - gpu_program::kHeaderSize));
        const UnpackedGPUProgram program = unpackGPUProgram(blob);
        if (program) {
            EXPECT_EQ(program.size, gpu_program::readUint32(blob.data()));
        }
    }
}

}  // namespace
}  // namespace brelka
