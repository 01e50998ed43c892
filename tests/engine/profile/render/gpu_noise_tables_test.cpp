// The tile pass's noise-table scrambling: both variants undone by the kernels' routine give
// the tables back, on the host and in a kernel on the OpenCL device, every word is changed,
// and the variants and seeds differ.
#include "engine/profile/render/gpu_noise_tables.h"

#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "platform/opencl/opencl_functions.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace brelka {
namespace {

using Table = std::array<uint32_t, kNoiseTableWords>;

Table noiseTable(uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> variance(0.0f, 40.0f);
    Table t{};
    for (uint32_t& w : t) w = std::bit_cast<uint32_t>(variance(engine));
    return t;
}

TEST(GPUNoiseTables, TheKernelsRoutineUndoesBothVariants) {
    struct Variant {
        const char* name;
        uint32_t seed;
        void (*scramble)(uint32_t, std::span<const uint32_t, kNoiseTableWords>, std::span<uint32_t, kNoiseTableWords>);
        int twin;
    };
    const Variant variants[] = {{"A", BRELKA_NOISE_SEED_A, &scrambleNoiseTable, 0},
                                {"B", BRELKA_NOISE_SEED_B, &scrambleNoiseTableTwin, 1}};
    for (const uint32_t tableSeed : {1u, 2u, 3u}) {
        Table plain = noiseTable(tableSeed);
        plain[0] = 0;  // a zero word and a run of equal words are scrambled too
        plain[100] = plain[101] = plain[102];
        std::array<Table, 2> scrambled{};
        for (size_t v = 0; v < 2; ++v) {
            const Variant& variant = variants[v];
            SCOPED_TRACE(variant.name);
            variant.scramble(variant.seed, plain, scrambled[v]);
            int unchanged = 0;
            for (size_t i = 0; i < kNoiseTableWords; ++i) unchanged += scrambled[v][i] == plain[i] ? 1 : 0;
            EXPECT_EQ(unchanged, 0);
            Table undone = scrambled[v];
            brelka_unscramble_noise_table(undone.data(), variant.seed, variant.twin);
            EXPECT_EQ(undone, plain);
            // In place gives the same words.
            Table inPlace = plain;
            variant.scramble(variant.seed, inPlace, inPlace);
            EXPECT_EQ(inPlace, scrambled[v]);
        }
        // The variants differ in the chained words only; another seed changes the rest.
        for (size_t i = 0; i < BRELKA_NOISE_CHAINED; ++i) EXPECT_NE(scrambled[0][i], scrambled[1][i]) << i;
        Table otherSeed{};
        scrambleNoiseTable(BRELKA_NOISE_SEED_B, plain, otherSeed);
        for (size_t i = BRELKA_NOISE_CHAINED; i < kNoiseTableWords; ++i) EXPECT_NE(otherSeed[i], scrambled[0][i]) << i;
    }
}

// The kernels read the tables from device memory into private words and undo them there with
// the shared routine. A test kernel does just that for a run of tables, each with its own seed
// and variant, compiled from the same header the kernel programs are packed with.
TEST(GPUNoiseTables, AKernelUndoesTheScrambledTablesOnTheDevice) {
    test::PoCLSession session;
    if (!session.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    if (session.road() != test::GPURoad::OpenCL) GTEST_SKIP() << "the test kernel is OpenCL C";
    std::ifstream header(BRELKA_TABLE_MASKS_HEADER);
    ASSERT_TRUE(header.good()) << BRELKA_TABLE_MASKS_HEADER;
    std::ostringstream text;
    text << header.rdbuf() << R"(
        __kernel void unscramble_tables(__global uint* tables, __global const uint* seeds,
                                        __global const int* twins, uint count) {
            const uint t = get_global_id(0);
            if (t >= count) return;
            __global uint* table = tables + (size_t)t * BRELKA_NOISE_WORDS;
            unsigned int words[BRELKA_NOISE_WORDS];
            for (int i = 0; i < BRELKA_NOISE_WORDS; ++i) words[i] = table[i];
            brelka_unscramble_noise_table(words, seeds[t], twins[t]);
            for (int i = 0; i < BRELKA_NOISE_WORDS; ++i) table[i] = words[i];
        })";
    const std::string source = text.str();

    // Tables of both variants with their own seeds and with each other's, a zero table and one
    // of equal words among them.
    struct Case {
        uint32_t seed;
        int twin;
    };
    const Case cases[] = {{BRELKA_NOISE_SEED_A, 0}, {BRELKA_NOISE_SEED_B, 1}, {BRELKA_NOISE_SEED_B, 0},
                          {BRELKA_NOISE_SEED_A, 1}, {0u, 0},                  {0xFFFFFFFFu, 1}};
    const uint32_t count = static_cast<uint32_t>(std::size(cases));
    std::vector<Table> plain(count);
    std::vector<uint32_t> scrambled(size_t{count} * kNoiseTableWords), seeds(count);
    std::vector<int32_t> twins(count);
    for (uint32_t t = 0; t < count; ++t) {
        plain[t] = noiseTable(10 + t);
        if (t == 4) plain[t].fill(0);
        if (t == 5) plain[t].fill(plain[0][7]);
        const std::span<uint32_t, kNoiseTableWords> out(scrambled.data() + size_t{t} * kNoiseTableWords, kNoiseTableWords);
        (cases[t].twin != 0 ? scrambleNoiseTableTwin : scrambleNoiseTable)(cases[t].seed, plain[t], out);
        seeds[t] = cases[t].seed;
        twins[t] = cases[t].twin;
    }

    GPUApi& api = session.api();
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    const cl_context context = getCurrentOpenCLContext(api);
    const cl_command_queue queue = getCurrentOpenCLQueue(api);
    cl_device_id device = nullptr;
    ASSERT_EQ(cl.clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr), CL_SUCCESS);
    const char* sourceText = source.c_str();
    const size_t length = source.size();
    cl_int status = CL_SUCCESS;
    cl_program program = cl.clCreateProgramWithSource(context, 1, &sourceText, &length, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    ASSERT_EQ(cl.clBuildProgram(program, 1, &device, "-cl-std=CL1.2", nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = cl.clCreateKernel(program, "unscramble_tables", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const auto upload = [&](const void* data, size_t bytes) {
        const GPUBufferHandle buffer = api.mallocGPU(bytes);
        api.memcpyHtoD(data, buffer, 0, bytes);
        return buffer;
    };
    const GPUBufferHandle tables = upload(scrambled.data(), scrambled.size() * sizeof(uint32_t));
    const GPUBufferHandle seedBuffer = upload(seeds.data(), seeds.size() * sizeof(uint32_t));
    const GPUBufferHandle twinBuffer = upload(twins.data(), twins.size() * sizeof(int32_t));
    api.synchronize();
    cl_mem memories[3] = {static_cast<cl_mem>(tables), static_cast<cl_mem>(seedBuffer), static_cast<cl_mem>(twinBuffer)};
    for (cl_uint a = 0; a < 3; ++a) ASSERT_EQ(cl.clSetKernelArg(kernel, a, sizeof(cl_mem), &memories[a]), CL_SUCCESS);
    ASSERT_EQ(cl.clSetKernelArg(kernel, 3, sizeof count, &count), CL_SUCCESS);
    const size_t global = count;
    ASSERT_EQ(cl.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    std::vector<uint32_t> undone(scrambled.size());
    api.memcpyDtoH(tables, 0, undone.data(), undone.size() * sizeof(uint32_t));
    api.synchronize();
    for (uint32_t t = 0; t < count; ++t) {
        SCOPED_TRACE(t);
        const Table back = [&] {
            Table w{};
            std::copy_n(undone.begin() + static_cast<std::ptrdiff_t>(size_t{t} * kNoiseTableWords), kNoiseTableWords, w.begin());
            return w;
        }();
        EXPECT_EQ(back, plain[t]);
    }
    for (GPUBufferHandle buffer : {tables, seedBuffer, twinBuffer}) api.freeGPU(buffer);
    cl.clReleaseKernel(kernel);
    cl.clReleaseProgram(program);
}

}  // namespace
}  // namespace brelka
