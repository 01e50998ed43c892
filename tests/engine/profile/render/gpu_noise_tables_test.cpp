// The tile pass's noise-table scrambling: both variants undone by the kernels' routine give
// the tables back, on the host and in a kernel on the OpenCL device, every word is changed,
// and the variants and seeds differ. The tile pass's guide kernel reads the tables of every
// plane and band as they were before scrambling; its colour transform is the CPU's.
#include "engine/profile/render/gpu_noise_tables.h"

#include "engine/filter/planes/colour_transforms.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_buffer_launchers.h"

#include "engine/gpu/opencl/gpu_opencl_api.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "platform/opencl/opencl_functions.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace brelka {
namespace {

using Table = std::array<uint32_t, kNoiseTableWords>;

// Fills a table with the bit patterns of random float variances between 0 and 40. The tests handle
// them as plain words, so an undone table is compared bit for bit and no float rounding enters.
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
        // The flag handed to the undo routine. It has to match the function that scrambled the
        // table, just as the seed does.
        int twin;
    };
    const Variant variants[] = {{"A", BRELKA_NOISE_SEED_A, &scrambleNoiseTable, 0},
                                {"B", BRELKA_NOISE_SEED_B, &scrambleNoiseTableTwin, 1}};
    for (const uint32_t tableSeed : {1u, 2u, 3u}) {
        Table plain = noiseTable(tableSeed);
        plain[0] = 0;  // a zero word and a run of equal words are scrambled too
        // The assignment runs from right to left, so all three words take the value of word 102.
        plain[100] = plain[101] = plain[102];
        std::array<Table, 2> scrambled{};
        for (size_t v = 0; v < 2; ++v) {
            const Variant& variant = variants[v];
            SCOPED_TRACE(variant.name);
            variant.scramble(variant.seed, plain, scrambled[v]);
            // Counts the words that scrambling left at their old value, and not even one is
            // accepted. The zero word and the equal run set above are held to this too.
            int unchanged = 0;
            for (size_t i = 0; i < kNoiseTableWords; ++i) unchanged += scrambled[v][i] == plain[i] ? 1 : 0;
            EXPECT_EQ(unchanged, 0);
            Table undone = scrambled[v];
            // The undo works in place, so it gets a copy and the scrambled table stays available
            // for the comparisons below.
            brelka_unscramble_noise_table(undone.data(), variant.seed, variant.twin);
            EXPECT_EQ(undone, plain);
            // In place gives the same words.
            Table inPlace = plain;
            // Input and output are the same storage here, so a scrambler that read a plain word
            // after overwriting it would give other words than the separate output did.
            variant.scramble(variant.seed, inPlace, inPlace);
            EXPECT_EQ(inPlace, scrambled[v]);
        }
        // The variants differ in the chained words only; another seed changes the rest.
        for (size_t i = 0; i < BRELKA_NOISE_CHAINED; ++i) EXPECT_NE(scrambled[0][i], scrambled[1][i]) << i;
        Table otherSeed{};
        // The function stays that of variant A and only the seed changes. The chained words at the
        // front are left out of this comparison.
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
    // The header's text has to come first, because the kernel after it uses its word count and its
    // undo routine. The kernel copies each table to private words, since the routine takes a
    // private pointer and not a global one.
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
    // The first two cases pair each variant with its own seed, the next two swap the seeds, and
    // the last two take the smallest and largest seed. The positions matter: the loop below makes
    // table 4 all zero and table 5 all equal.
    const Case cases[] = {{BRELKA_NOISE_SEED_A, 0}, {BRELKA_NOISE_SEED_B, 1}, {BRELKA_NOISE_SEED_B, 0},
                          {BRELKA_NOISE_SEED_A, 1}, {0u, 0},                  {0xFFFFFFFFu, 1}};
    const uint32_t count = static_cast<uint32_t>(std::size(cases));
    std::vector<Table> plain(count);
    // The tables lie end to end, table t starting at word t * kNoiseTableWords, which is the
    // layout the kernel steps through.
    std::vector<uint32_t> scrambled(size_t{count} * kNoiseTableWords), seeds(count);
    std::vector<int32_t> twins(count);
    for (uint32_t t = 0; t < count; ++t) {
        plain[t] = noiseTable(10 + t);
        if (t == 4) plain[t].fill(0);
        // Table 0 was filled in the first pass of the loop, so its word 7 is ready to be used
        // here.
        if (t == 5) plain[t].fill(plain[0][7]);
        const std::span<uint32_t, kNoiseTableWords> out(scrambled.data() + size_t{t} * kNoiseTableWords, kNoiseTableWords);
        (cases[t].twin != 0 ? scrambleNoiseTableTwin : scrambleNoiseTable)(cases[t].seed, plain[t], out);
        seeds[t] = cases[t].seed;
        twins[t] = cases[t].twin;
    }

    GPUApi& api = session.api();
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    // The test kernel is not one of the engine's own, so it is built and launched through OpenCL
    // directly, on the context and queue the session's api already uses. Both are borrowed and are
    // not released here.
    const cl_context context = getCurrentOpenCLContext(api);
    const cl_command_queue queue = getCurrentOpenCLQueue(api);
    cl_device_id device = nullptr;
    // The device is asked of the queue, so that the program is built for the device that will run
    // it.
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
    // Waits for the uploads, since the kernel is then enqueued directly and not through the api.
    api.synchronize();
    // The casts hold only on the OpenCL road, where a buffer handle is a cl_mem. The road check at
    // the start of the test is what allows them.
    cl_mem memories[3] = {static_cast<cl_mem>(tables), static_cast<cl_mem>(seedBuffer), static_cast<cl_mem>(twinBuffer)};
    for (cl_uint a = 0; a < 3; ++a) ASSERT_EQ(cl.clSetKernelArg(kernel, a, sizeof(cl_mem), &memories[a]), CL_SUCCESS);
    ASSERT_EQ(cl.clSetKernelArg(kernel, 3, sizeof count, &count), CL_SUCCESS);
    // One work item per table, six in all. The local size is left to the OpenCL runtime.
    const size_t global = count;
    ASSERT_EQ(cl.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    std::vector<uint32_t> undone(scrambled.size());
    api.memcpyDtoH(tables, 0, undone.data(), undone.size() * sizeof(uint32_t));
    // The words in undone may be read only after this wait.
    api.synchronize();
    for (uint32_t t = 0; t < count; ++t) {
        SCOPED_TRACE(t);
        // Cuts table t out of the flat result, so that it can be compared as a whole with its
        // plain table.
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

// Device float planes of a test, freed at its end.
class DevicePlanes {
public:
    // Keeps a reference to the api, which the destructor uses to free the buffers. An object of
    // this class must therefore be declared after the session, so that it is destroyed before it.
    explicit DevicePlanes(GPUApi& api) : api_(api) {}
    ~DevicePlanes() {
        for (GPUBufferHandle b : buffers_) api_.freeGPU(b);
    }
    // The buffer is 64 bytes longer than the data, and those extra bytes are not written here. The
    // returned GPUBuffer does not own the memory: it lasts as long as this object.
    GPUBuffer upload(const void* data, size_t bytes) {
        const GPUBufferHandle buffer = api_.mallocGPU(bytes + 64);
        buffers_.push_back(buffer);
        api_.memcpyHtoD(data, buffer, 0, bytes);
        return GPUBuffer{buffer, 0, 2};
    }
    GPUBuffer plane(const std::vector<float>& values) { return upload(values.data(), values.size() * 4); }
    // Here n counts floats, not bytes. The first wait lets pending launches finish writing the
    // plane, the second completes the copy before the vector is returned.
    std::vector<float> read(const GPUBuffer& buffer, size_t n) {
        std::vector<float> out(n);
        api_.synchronize();
        api_.memcpyDtoH(buffer.buffer, buffer.byteOffset(), out.data(), n * 4);
        api_.synchronize();
        return out;
    }

private:
    GPUApi& api_;
    std::vector<GPUBufferHandle> buffers_;
};

TEST(GPUNoiseTables, TheGuideKernelReadsEveryPlanesAndBandsTable) {
    test::PoCLSession session;
    if (!session.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    // Distinct variances per plane, band and entry.
    std::array<std::vector<float>, 3> variance;
    // Plane 2, band 3, entry 10 holds 1 + 2.5 + 300 + 2000 = 2303.5. The samples reach entries up
    // to 256, which add at most 64. That is less than the 100 between bands, and the bands add at
    // most 400, less than the 1000 between planes, so a read from the wrong plane, band or entry
    // gives another value.
    for (size_t p = 0; p < 3; ++p) {
        variance[p].resize(5 * kNoiseTableWords);
        for (size_t b = 0; b < 5; ++b)
            for (size_t k = 0; k < kNoiseTableWords; ++k)
                variance[p][b * kNoiseTableWords + k] = 1.0f + 0.25f * static_cast<float>(k) + 100.0f * b + 1000.0f * p;
    }
    const std::array<float, 9> matrix = kWeightedForwardVariance;
    std::array<uint32_t, BRELKA_GUIDE_WORDS> tables{};
    // The matrix is packed into the same block as the fifteen tables. The launches below pass no
    // matrix, only this block.
    buildTileNoiseTables({variance[0], variance[1], variance[2]}, matrix, tables);

    // Every level 0..256, then the clamped and not-a-number samples, on three planes that
    // read different entries.
    std::vector<float> level;
    for (int k = 0; k < 257; ++k) level.push_back(static_cast<float>(k));
    for (float v : {-3.0f, 256.6f, 1000.0f, 2.5f, 3.5f, std::numeric_limits<float>::quiet_NaN()}) level.push_back(v);
    const size_t n = level.size();
    std::array<std::vector<float>, 3> x{level, level, level};
    // The planes get the same levels in different places, so mixing up their indices shows. Plane
    // 1 runs backwards and plane 2 is shifted by 77 with a wrap at 257: level 200 becomes 277 and
    // then 20, and -3 becomes 74.
    std::reverse(x[1].begin(), x[1].end());
    for (float& v : x[2]) v = std::isfinite(v) ? std::fmod(v + 77.0f, 257.0f) : v;
    // The host's version of the table index: round to nearest with halves to even, then clamp. So
    // 2.5 gives 2, 3.5 gives 4, 256.6 and 1000 give 256, and -3 gives 0. Not-a-number is sorted
    // out first and reads entry 0, as lrint has no defined result for it.
    const auto index = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<int>(std::lrint(v)), 0, 256) : 0; };

    GPUApi& api = session.api();
    DevicePlanes planes(api);
    const GPUBuffer table = planes.upload(tables.data(), tables.size() * 4);
    std::array<GPUBuffer, 3> in{}, out{};
    for (size_t p = 0; p < 3; ++p) {
        in[p] = planes.plane(x[p]);
        // No square root is -1, so a sample that the first launches leave unwritten cannot pass
        // for a result.
        out[p] = planes.plane(std::vector<float>(n, -1.0f));
    }
    for (uint32_t band = 0; band < 5; ++band) {
        SCOPED_TRACE(band);
        // One plane: the root of plane 0's own table.
        launchFilterKernel34({out[0], out[0], out[0]}, {in[0], in[0], in[0]}, table, n, band, 1);
        const std::vector<float> mono = planes.read(out[0], n);
        // One table entry and one root are compared exactly. The weighted sum of three planes
        // further down gets a tolerance instead.
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(mono[i], std::sqrt(variance[0][band * kNoiseTableWords + static_cast<size_t>(index(x[0][i]))]))
                << i;
        // Three planes through the variance matrix.
        launchFilterKernel34(out, in, table, n, band, 3);
        for (size_t c = 0; c < 3; ++c) {
            const std::vector<float> guide = planes.read(out[c], n);
            for (size_t i = 0; i < n; ++i) {
                // Row c of the matrix weights the three planes' variances, each read at that
                // plane's own level, and the guide is the root of the sum. It is summed in double
                // to keep the reference's own rounding small.
                double sum = 0.0;
                for (size_t p = 0; p < 3; ++p)
                    sum += double(matrix[3 * c + p]) * variance[p][band * kNoiseTableWords + static_cast<size_t>(index(x[p][i]))];
                // The tolerance is relative, because the variances run from about one to
                // thousands: a root of 48 may be off by 0.00048.
                ASSERT_NEAR(guide[i], std::sqrt(sum), 1e-5 * std::sqrt(sum)) << c << " " << i;
            }
        }
    }
}

TEST(GPUNoiseTables, TheTileColourTransformIsTheCpus) {
    test::PoCLSession session;
    if (!session.ready()) GTEST_SKIP() << "no OpenCL device on this machine";
    // An odd count leaves a remainder for every even vector width, so the ends of the planes are
    // tested too.
    constexpr size_t n = 999;
    std::mt19937 engine(5);
    // The range goes past 0 to 255 on both sides, so a clamp made on the device or the CPU alone
    // would show.
    std::uniform_real_distribution<float> sample(-20.0f, 275.0f);
    std::array<std::vector<float>, 3> rgb;
    for (auto& plane : rgb) {
        plane.resize(n);
        for (float& v : plane) v = sample(engine);
    }
    GPUApi& api = session.api();
    DevicePlanes planes(api);
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(model);
        std::array<std::vector<float>, 3> forward{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
        ForwardColourTransforms[static_cast<size_t>(model)](rgb[0].data(), rgb[1].data(), rgb[2].data(),
                                                            forward[0].data(), forward[1].data(), forward[2].data(), n);
        std::array<GPUBuffer, 3> device{planes.plane(rgb[0]), planes.plane(rgb[1]), planes.plane(rgb[2])};
        const uint32_t mode = model == 1 ? 1u : model == 2 ? 2u : 0u;
        // The same buffers are input and output, so the kernel has to read all three samples of a
        // position before it writes any of them.
        launchFilterKernel56(device, device, n, mode);  // in place
        for (size_t c = 0; c < 3; ++c) {
            const std::vector<float> got = planes.read(device[c], n);
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(got[i], forward[c][i], 1e-4f) << c << " " << i;
        }
        std::array<std::vector<float>, 3> back{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
        InverseColourTransforms[static_cast<size_t>(model)](forward[0].data(), forward[1].data(), forward[2].data(),
                                                            back[0].data(), back[1].data(), back[2].data(), n);
        // The inverses of models 1 and 2 are modes 5 and 6. Model 0 uses mode 0 in both
        // directions, so that one mode has to match both of its CPU functions.
        launchFilterKernel56(device, device, n, mode == 0 ? 0u : mode + 4u);
        for (size_t c = 0; c < 3; ++c) {
            const std::vector<float> got = planes.read(device[c], n);
            // The device inverts its own forward result, which may already be 1e-4 away from the
            // CPU's. The errors of both steps add up, and the bound is ten times wider than for
            // the forward step.
            for (size_t i = 0; i < n; ++i) ASSERT_NEAR(got[i], back[c][i], 1e-3f) << c << " " << i;
        }
    }
}

}  // namespace
}  // namespace brelka
