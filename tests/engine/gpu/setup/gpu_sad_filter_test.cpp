// The SAD stage's pattern removal on the machine's OpenCL device against the CPU stage: the
// period-8 tiling, with and without noise, patterns of other records and channels, the
// local RMS, stops and failures with the GPU stack balanced.
#include "engine/filter/block_matching/gpu_sad_filter.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "engine/filter/block_matching/smoothing_object.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/gpu/setup/support/device_plane_test.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_transfers.h"
#include "engine/gpu/gpu_sad_kernels.h"
#include "engine/runtime/memory_stack.h"
#include "support/fatal_report_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace brelka {
namespace {

using Plane = std::vector<float>;

// Samples are drawn row by row from an engine seeded here, so equal arguments give an equal plane
// on each call. The tests rely on that when they rebuild the same picture from its seed instead of
// sharing one.
Plane noisePlane(int64_t width, int64_t height, float sigma, uint32_t seed, float mean) {
    std::mt19937 engine(seed);
    std::normal_distribution<float> normal(mean, sigma);
    Plane p(static_cast<size_t>(width * height));
    for (float& v : p) v = normal(engine);
    return p;
}

// Repeats one period x period tile over the picture and adds noise on top. The noise is drawn from
// seed + 1, so it does not follow the sequence that made the tile. With period 8, the pixel at x =
// 9, y = 17 reads tile element (17 % 8) * 8 + 9 % 8 = 9.
Plane tiledPlane(int64_t width, int64_t height, int64_t period, uint32_t seed, float noise) {
    const Plane tile = noisePlane(period, period, 30.0f, seed, 100.0f);
    const Plane extra = noisePlane(width, height, noise, seed + 1, 0.0f);
    Plane p(static_cast<size_t>(width * height));
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            p[static_cast<size_t>(y * width + x)] =
                tile[static_cast<size_t>((y % period) * period + x % period)] + extra[static_cast<size_t>(y * width + x)];
    return p;
}

// The difference is taken in double, so rounding of a float subtraction does not enter the
// measured error. b must hold at least as many samples as a, and a must not be empty, since the
// sum is divided by its size.
double meanAbsoluteDifference(const Plane& a, const Plane& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(double(a[i]) - b[i]);
    return sum / static_cast<double>(a.size());
}

// A cancellation source that lets a fixed number of polls pass and then asks for a stop. It makes
// the moment of a stop depend on the count of polls alone, not on time.
class StopAfter : public CancellationSource {
public:
    explicit StopAfter(int polls) : left_(polls) {}
    // The counter drops before it is tested: with 2 polls it goes 1, 0, -1 and the third call is
    // the first to return true. With 0 the very first call does. Later calls keep lowering it, so
    // the answer stays true.
    bool cancelRequested() override { return --left_ < 0; }

private:
    int left_;
};

// Adds nothing to its base; members such as stack_, buffers_, session_ and fatal_ are inherited.
// It exists to give the tests below a common name.
class GPUSADStageOnPoCL : public test::DevicePlaneTest {};

// Returns a fresh analysis by value, so a test may change its own without touching another's. The
// plane filter treats a channel in this state as one to copy, which
// FilterPlaneCopiesStopsAndFailsCleanly checks.
SADAnalysis unanalysed() {
    SADAnalysis analysis;
    analysis.reset();
    return analysis;
}

// The CPU stage analyses the plane once and both removals use that one analysis, so a difference
// can only come from the removal itself, not from a different choice of patterns.
TEST_F(GPUSADStageOnPoCL, RemovePatternsMatchesTheCPUStage) {
    struct Case {
        const char* name;
        int64_t width, height;
        float noise;
        int channel, record;
    };
    // The second case uses channel 3 of record 2 so that a wrong index into the pattern table
    // shows up. By the layout checked in PatternConstantsSitAtTheirEntries its first pattern
    // starts at ((2 * 5 + 3) * 8 + 0) * 32 = 3328, while channel 0 of record 0 starts at 0 and
    // would hide a missing factor.
    for (const Case c : {Case{"exact tiling", 128, 112, 0.0f, 0, 0}, Case{"noisy tiling", 160, 120, 6.0f, 3, 2}}) {
        SCOPED_TRACE(c.name);
        const int64_t w = c.width, h = c.height;
        const size_t n = static_cast<size_t>(w * h);
        const Plane plane = tiledPlane(w, h, 8, 41, c.noise);
        GrowingMemoryStack cpuStack;
        SADFilter stage(w, h, cpuStack);
        SADAnalysis analysis = unanalysed();
        stage.analysePatterns(plane.data(), plane.data(), w, h, c.channel, analysis);
        // Without an accepted first pattern the removal is a plain copy, and the comparison below
        // would pass without testing a kernel.
        ASSERT_GT(analysis.qualities[c.channel][0], 0.0f);
        Plane cleaned(n), scratch(n), removed(n);
        stage.removePatterns(plane.data(), cleaned.data(), c.channel, removed.data(), scratch.data(), analysis);

        std::array<const SADAnalysis*, kGPUSADRecords> records{};
        // Only the record under test is filled; the other entries stay null, which the upload has
        // to accept.
        records[static_cast<size_t>(c.record)] = &analysis;
        std::array<GPUSADSetTables, 2> tables{};
        // Pushes one group on stack_ that holds the tables. It must stay there while the device
        // filter works and is popped at the end of each round, so the next case starts from the
        // same depth.
        uploadSADFilterStatics(records, *stack_, tables);
        GPUSADFilter device(w, h, *stack_);
        // The accumulator starts at 5 rather than 0. If the device added to the old content
        // instead of replacing it, the mean error against the CPU's removed plane would be near 5,
        // far above the 0.02 allowed.
        const GPUBuffer input = upload(plane), output = upload(Plane(n)), work = upload(Plane(n)),
                        accumulator = upload(Plane(n, 5.0f));
        device.removePatterns(input, output, c.channel, c.record, &accumulator, work, analysis);
        EXPECT_FALSE(device.stopped());
        const double outputError = meanAbsoluteDifference(download(output, n), cleaned);
        const double removedError = meanAbsoluteDifference(download(accumulator, n), removed);
        RecordProperty(std::string(c.name) + " mean abs difference", std::to_string(outputError));
        // The bound is on the mean over the plane, so a few pixels may differ more. It is small
        // beside the tile, whose values spread with a sigma of 30.
        EXPECT_LE(outputError, 0.02);
        EXPECT_LE(removedError, 0.02);
        EXPECT_EQ(download(input, n), plane);  // the input is left as it was
        stack_->pop();  // the tables
    }
}

TEST_F(GPUSADStageOnPoCL, AChannelWithoutPatternsCopiesAndAnOtherChannelIsRefusedToCopy) {
    const int64_t w = 40, h = 30;
    const size_t n = static_cast<size_t>(w * h);
    const Plane plane = noisePlane(w, h, 5.0f, 51, 100.0f);
    SADAnalysis analysis = unanalysed();
    // Zero is the boundary value: a first quality of exactly 0 has to count as no pattern, so the
    // removal must fall back to a copy.
    analysis.qualities[2][0] = 0.0f;
    std::array<GPUSADSetTables, 2> tables{};
    uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
    GPUSADFilter device(w, h, *stack_);
    const GPUBuffer input = upload(plane), output = upload(Plane(n)), work = upload(Plane(n)),
                    accumulator = upload(Plane(n, 3.0f));
    device.removePatterns(input, output, 2, 0, &accumulator, work, analysis);
    // Exact equality is meant here, as a copy involves no arithmetic that could round.
    EXPECT_EQ(download(output, n), plane);
    // Nothing was removed, so the accumulator has to read 0 everywhere. It was uploaded filled
    // with 3, which shows that the copying path clears it too and does not just leave it alone.
    EXPECT_EQ(download(accumulator, n), Plane(n, 0.0f));
    const GPUBuffer other = upload(Plane(n));
    // Channel 7 lies past the five channels a record has in the pattern table, so it must be
    // copied without looking up a pattern. The null accumulator covers a caller that does not want
    // the removed part.
    device.removePatterns(input, other, 7, 0, nullptr, work, analysis);
    EXPECT_EQ(download(other, n), plane);
    stack_->pop();
}

TEST_F(GPUSADStageOnPoCL, TheLocalLevelMatchesTheCPUSmoothing) {
    const int64_t w = 61, h = 37;
    const size_t n = static_cast<size_t>(w * h);
    const Plane plane = noisePlane(w, h, 20.0f, 61, 50.0f);
    SmoothingObject smoothing(w, h);
    GPUSADFilter device(w, h, *stack_);
    const GPUBuffer input = upload(plane), output = upload(Plane(n));
    // Radius 16 on a height of 37 leaves only rows 16 to 20 with 16 rows on both sides; the other
    // 32 rows exercise the edge handling. Radius 2 covers the opposite case, where nearly the
    // whole picture is interior.
    for (const int radius : {2, 16}) {
        Plane expected(n), tmp(n);
        // The expected level also sets the tolerance below: a level of 50 may be off by 50 / 2048
        // + 0.0001, about 0.0245. The constant term keeps the bound above zero where the level
        // itself is close to zero.
        smoothing.localRms(plane.data(), expected.data(), tmp.data(), radius, 1.0f);
        device.smoothPlane(input, output, radius);
        const Plane got = download(output, n);
        // The CPU's root uses the approximate reciprocal square root of its vector paths
        // (relative error below 1/2048); the device takes the root exactly.
        for (size_t i = 0; i < n; ++i) ASSERT_NEAR(got[i], expected[i], expected[i] / 2048.0f + 1e-4f) << radius << " " << i;
    }
}

TEST_F(GPUSADStageOnPoCL, PatternConstantsSitAtTheirEntries) {
    // Each pattern slot gets its own number, r * 40 + c * 8 + k, which runs from 0 to 119 and so
    // fits a signed byte. The second component is -m, which marks the position within the pattern
    // and shows whether the sign survives the widening to 32 bits.
    SADAnalysis records[3] = {unanalysed(), unanalysed(), unanalysed()};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            for (int k = 0; k < 8; ++k)
                for (int m = 0; m < 24; ++m)
                    records[r].patterns[c][k][m] = {static_cast<int8_t>(r * 40 + c * 8 + k), static_cast<int8_t>(-m)};
    const std::vector<int32_t> constants = sadPatternConstants({&records[0], &records[1], &records[2]});
    // Two components times 3 records, 5 channels, 8 patterns and 32 positions make 7680 values,
    // and at 4 bytes each 30720 bytes. The kernels' view of the table depends on this exact size.
    ASSERT_EQ(constants.size() * 4, 30720u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            for (int k = 0; k < 8; ++k) {
                // Entries are 32 values apart although a pattern has 24. For r = 1, c = 2, k = 3
                // the slot number is (1 * 5 + 2) * 8 + 3 = 59, the entry starts at 1888, and the
                // stored value is 40 + 16 + 3 = 59 as well. The second components lie at the same
                // place, kGPUSADPatternHalf further on.
                const size_t entry = static_cast<size_t>(((r * 5 + c) * 8 + k) * 32);
                for (int m = 0; m < 24; ++m) {
                    EXPECT_EQ(constants[entry + m], r * 40 + c * 8 + k);
                    EXPECT_EQ(constants[kGPUSADPatternHalf + entry + m], -m);
                }
                // The 8 positions after a pattern's 24 values are padding and must be zero.
                for (int m = 24; m < 32; ++m) EXPECT_EQ(constants[entry + m], 0);
            }
    // One array serves both passes: pass 0 has 8 bin counts from index 0, pass 1 has 16 from index
    // 16. Indices 8 to 15 belong to neither and are not compared.
    const std::array<int32_t, 32> bins = sadBinConstants();
    const SADFilterStatics& statics = sadFilterStatics();
    for (int64_t b = 0; b < 8; ++b) EXPECT_EQ(bins[static_cast<size_t>(b)], statics.passSet[0]->binCounts[b]);
    for (int64_t b = 0; b < 16; ++b) EXPECT_EQ(bins[16 + static_cast<size_t>(b)], statics.passSet[1]->binCounts[b]);
}

// The device tables hold the statics, also when the stack already holds other groups.
TEST_F(GPUSADStageOnPoCL, UploadedTablesHoldTheSetsOfBothPasses) {
    GPUBuffer before;
    // This group lies below the tables on the stack, so they are not the first thing allocated. A
    // table read or written without regard to its own offset can then no longer pass by luck.
    stack_->allocate(0x7E570001, before, 1000);
    std::array<GPUSADSetTables, 2> tables{};
    const SADAnalysis analysis = unanalysed();
    uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
    const SADFilterStatics& statics = sadFilterStatics();
    for (size_t pass = 0; pass < 2; ++pass) {
        const SADDirectionalSet& set = *statics.passSet[pass];
        // Copies count 4-byte values out of a view, starting at the view's own byte offset. The
        // first synchronize() lets pending work finish before the copy, the second completes the
        // copy before the vector is returned.
        auto fetch = [&](const GPUBuffer& view, size_t count) {
            std::vector<int32_t> values(count);
            api().synchronize();
            api().memcpyDtoH(view.buffer, view.byteOffset(), values.data(), count * 4);
            api().synchronize();
            return values;
        };
        const std::vector<int32_t> near = fetch(tables[pass].nearTable, static_cast<size_t>(2 * set.capacity));
        EXPECT_TRUE(std::equal(near.begin(), near.end(), set.nearBuffer.get())) << pass;
        // The bins are stored as a flat table with kBinCapacity entries for each bin. The whole
        // capacity is compared, including places a bin does not use, so those must match the CPU
        // table too.
        const size_t binEntries = static_cast<size_t>(set.binCount * SADDirectionalSet::kBinCapacity);
        const std::vector<int32_t> bins = fetch(tables[pass].bins, binEntries);
        EXPECT_TRUE(std::equal(bins.begin(), bins.end(), set.bins.get())) << pass;
        const std::vector<int32_t> tent = fetch(tables[pass].tentWindow, static_cast<size_t>(set.windowSize * set.windowSize));
        // The window is fetched as raw 32-bit words and compared by its bytes, so it has to match
        // bit for bit, with no tolerance for rounding.
        EXPECT_EQ(std::memcmp(tent.data(), set.tentWindow.get(), tent.size() * 4), 0) << pass;
    }
    // The first pop drops the tables, the second the group allocated before them; groups leave in
    // the reverse of the order they came.
    stack_->pop();
    stack_->pop();
}

// The directional search of both passes against the CPU stage's: the same lists and
// directions, on a plane with a strong direction and on noise.
TEST_F(GPUSADStageOnPoCL, SearchDirectionalMatchesTheCPUStage) {
    const int64_t w = 96, h = 80;
    GrowingMemoryStack cpuStack;
    SADFilter stage(w, h, cpuStack);
    std::array<GPUSADSetTables, 2> tables{};
    const SADAnalysis analysis = unanalysed();
    uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
    GPUSADFilter device(w, h, *stack_);
    for (int pass = 0; pass < 2; ++pass) {
        for (const bool striped : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "pass " << pass << (striped ? " striped" : " noise"));
            const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
            PaddedPlane q;
            // The plane keeps 8 samples of border around the picture at 1 byte per sample. The
            // float planes further down pass 4 for the sample size instead.
            q.setGeometry(w, h, 8, 1, 32);
            std::vector<uint8_t> block(static_cast<size_t>(q.sizeBytes));
            // The plane only points into block, so block has to outlive its use. attach() also
            // settles origin and memory, and therefore has to come before row() and before the
            // offset handed to the device.
            q.attach(block.data());
            std::mt19937 engine(static_cast<uint32_t>(71 + pass));
            std::uniform_int_distribution<int> noise(0, striped ? 20 : 255);
            // The stripes depend on x + 2 * y alone, so the value repeats when moving 2 left and 1
            // down; that is the strong direction. Striped values end at 10 * 20 + 20 = 220 and
            // pure noise at 255, so both fit a byte.
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x)
                    q.row(y)[x] = static_cast<uint8_t>(std::min<int64_t>(255, (striped ? ((x + 2 * y) % 11) * 20 : 0) + noise(engine)));
            const SADBlockGrid grid(p, w, h);
            std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength));
            std::vector<int32_t> directions(static_cast<size_t>(grid.count()));
            // The order matters: this search fills the border of q in block, and the device search
            // gets block as it stands afterwards. Uploading first would give the two searches
            // different pixels outside the picture.
            stage.searchDirectional(q, lists.data(), directions.data(), p);

            const GPUBufferHandle plane = api().mallocGPU(block.size());
            buffers_.push_back(plane);
            api().memcpyHtoD(block.data(), plane, 0, block.size());  // mirrored by the CPU search
            // Two bytes per displacement, all preset to 0x55. The complete lists are compared
            // below, so an entry the device left out would read back as (85, 85) and show up.
            std::vector<uint8_t> sentinel(lists.size() * 2, 0x55);
            const GPUBufferHandle deviceLists = api().mallocGPU(sentinel.size());
            buffers_.push_back(deviceLists);
            api().memcpyHtoD(sentinel.data(), deviceLists, 0, sentinel.size());
            const GPUBuffer deviceDirections = upload(Plane(directions.size(), 0.0f));
            // The buffer's second field is the offset of pixel (0, 0) counted in elements, and the
            // third is the element size as a power of two: 0 for bytes here, 2 for the float
            // planes below. The stride is in bytes, which for this plane equals samples.
            device.searchDirectional(GPUSADPlane8{GPUBuffer{plane, q.origin - q.memory, 0}, q.stride},
                                     GPUBuffer{deviceLists, 0, 0}, deviceDirections, pass, tables);
            std::vector<SADDisplacement> gotLists(lists.size());
            std::vector<int32_t> gotDirections(directions.size());
            api().synchronize();
            api().memcpyDtoH(deviceLists, 0, gotLists.data(), gotLists.size() * 2);
            api().memcpyDtoH(deviceDirections.buffer, 0, gotDirections.data(), gotDirections.size() * 4);
            api().synchronize();
            // Directions and displacements are integers, so both must agree exactly, including the
            // choice among candidates of equal cost.
            EXPECT_EQ(gotDirections, directions);
            EXPECT_EQ(gotLists, lists);
            // A negative direction means that a block has none. Two searches that found nothing
            // anywhere would also agree, so at least one block must have a direction.
            EXPECT_GT(std::count_if(directions.begin(), directions.end(), [](int32_t d) { return d >= 0; }), 0);
        }
    }
    stack_->pop();
}

// The spread search of both passes against the CPU stage's: the same lists, the same
// weights within float rounding.
TEST_F(GPUSADStageOnPoCL, SearchSpreadMatchesTheCPUStage) {
    struct Size {
        int64_t width, height;
    };
    for (const Size size : {Size{64, 48}, Size{96, 80}}) {
        const int64_t w = size.width, h = size.height;
        GrowingMemoryStack cpuStack;
        SADFilter stage(w, h, cpuStack);
        std::array<GPUSADSetTables, 2> tables{};
        const SADAnalysis analysis = unanalysed();
        uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
        GPUSADFilter device(w, h, *stack_);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " pass " << pass);
            const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
            PaddedPlane q;
            q.setGeometry(w, h, 8, 1, 32);
            std::vector<uint8_t> block(static_cast<size_t>(q.sizeBytes));
            q.attach(block.data());
            std::mt19937 engine(static_cast<uint32_t>(91 + pass));
            std::uniform_int_distribution<int> noise(0, 50);
            // The base pattern repeats every 8 columns and every 4 rows, which gives a block
            // similar ones nearby. The largest value is 7 * 20 + 3 * 9 + 50 = 217, so the cast to
            // a byte does not wrap.
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x)
                    q.row(y)[x] = static_cast<uint8_t>((x % 8) * 20 + (y % 4) * 9 + noise(engine));
            const SADBlockGrid grid(p, w, h);
            std::vector<int32_t> directions(static_cast<size_t>(grid.count()));
            // The directions are drawn at random from -1 (none) to 7 instead of taken from a
            // directional search. Each kind of input is thus likely to occur, and an error in the
            // other search cannot disturb this test.
            std::uniform_int_distribution<int> direction(-1, 7);
            for (int32_t& d : directions) d = direction(engine);
            std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength));
            std::vector<float> weights(static_cast<size_t>(grid.count()));
            // The three constants have to be repeated unchanged in the device call below. Changing
            // them also changes how many blocks keep a weight, which the last check of this pass
            // depends on.
            stage.searchSpread(q, lists.data(), weights.data(), directions.data(), 1.2f, 2.4f, 0.9f, p);

            const GPUBufferHandle plane = api().mallocGPU(block.size());
            buffers_.push_back(plane);
            api().memcpyHtoD(block.data(), plane, 0, block.size());  // mirrored by the CPU search
            const GPUBufferHandle deviceLists = api().mallocGPU(lists.size() * 2);
            buffers_.push_back(deviceLists);
            // Preset to -1, so a block whose weight the device does not write misses any CPU
            // weight of 0 or more.
            const GPUBuffer deviceWeights = upload(std::vector<float>(weights.size(), -1.0f));
            std::vector<float> asFloats(directions.size());
            // upload() takes floats, but the kernel reads integers, so the bits are copied rather
            // than the values converted: direction 3 must arrive as the integer 3, not as the bit
            // pattern of 3.0f. The bits of -1 form a NaN as a float, so asFloats must not be used
            // in arithmetic.
            std::memcpy(asFloats.data(), directions.data(), directions.size() * 4);
            const GPUBuffer deviceDirections = upload(asFloats);
            device.searchSpread(GPUSADPlane8{GPUBuffer{plane, q.origin - q.memory, 0}, q.stride},
                                GPUBuffer{deviceLists, 0, 0}, deviceWeights, deviceDirections, 1.2f, 2.4f, 0.9f,
                                pass, tables);
            std::vector<SADDisplacement> gotLists(lists.size());
            api().synchronize();
            api().memcpyDtoH(deviceLists, 0, gotLists.data(), gotLists.size() * 2);
            const std::vector<float> gotWeights = download(deviceWeights, weights.size());
            int64_t weighted = 0;
            for (int64_t j = 0; j < grid.count(); ++j) {
                // Only the first spreadCount entries of each list are compared. The device lists
                // were allocated without being filled, so whatever lies behind those entries
                // carries no meaning.
                for (int64_t e = 0; e < p.spreadCount; ++e) {
                    const size_t at = static_cast<size_t>(j * kSADListLength + e);
                    ASSERT_EQ(gotLists[at], lists[at]) << "block " << j << " entry " << e;
                }
                EXPECT_NEAR(gotWeights[static_cast<size_t>(j)], weights[static_cast<size_t>(j)], 1e-5f) << j;
                weighted += weights[static_cast<size_t>(j)] > 0.0f;
            }
            EXPECT_GT(weighted, 0);  // the thresholds leave some blocks with weight
        }
        stack_->pop();
    }
}

TEST_F(GPUSADStageOnPoCL, AStopOrAFailureLeavesTheStackBalanced) {
    const int64_t w = 128, h = 112;
    const size_t n = static_cast<size_t>(w * h);
    const Plane plane = tiledPlane(w, h, 8, 41, 0.0f);
    GrowingMemoryStack cpuStack;
    SADFilter stage(w, h, cpuStack);
    SADAnalysis analysis = unanalysed();
    stage.analysePatterns(plane.data(), plane.data(), w, h, 0, analysis);
    // Two accepted slots, so the removal has a step to stop after.
    analysis.qualities[0][1] = analysis.qualities[0][0];
    std::array<GPUSADSetTables, 2> tables{};
    uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
    // Taken after the tables are pushed, so it is the depth each call below has to return to,
    // whichever way it ends.
    const int depth = stack_->depth();
    const GPUBuffer input = upload(plane), output = upload(Plane(n, -1.0f)), work = upload(Plane(n));

    GPUSADFilter device(w, h, *stack_);
    // The stop is requested at the first poll, which the two accepted slots make sure takes place.
    StopAfter stop(0);
    device.setProgress(&stop);
    device.removePatterns(input, output, 0, 0, nullptr, work, analysis);
    EXPECT_TRUE(device.stopped());
    EXPECT_EQ(stack_->depth(), depth);

    // The stop source still answers true and would end the next removal early, perhaps before its
    // third launch. It has to be detached for the failure below to be reached.
    device.setProgress(nullptr);
    {
        // Lets the third launch fail. The scope ends the injection before the depth is checked and
        // the tables are popped.
        const test::FailedLaunches failing(session_->road(), 3);
        EXPECT_THROW(device.removePatterns(input, output, 0, 0, nullptr, work, analysis), GPUError);
    }
    EXPECT_EQ(stack_->depth(), depth);
    stack_->pop();
}

// The 8-bit normalisation with its mirrored border against the CPU stage's, byte for byte:
// packed and padded float pictures, odd sizes, both passes' borders, a constant picture.
TEST_F(GPUSADStageOnPoCL, NormaliseTo8MatchesTheCPUStageWithItsBorder) {
    struct Case {
        int64_t w, h, stride, border;
        bool constant;
    };
    // A stride above the width means padded rows: 45 - 37 = 8 and 40 - 33 = 7 unused floats at the
    // end of each. The constant picture is the edge case of a value range of zero, where there is
    // nothing to stretch to 8 bits and the device must still give the CPU's bytes.
    const Case cases[] = {{64, 48, 64, 4, false}, {37, 23, 37, 8, false}, {37, 23, 45, 4, false},
                          {33, 17, 40, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " stride " << c.stride << " border " << c.border);
        // The plane covers the full stride, so the padding holds noise as well. A device pass that
        // counted the padding into the picture's range could then end up with a different scale.
        Plane source = noisePlane(c.stride, c.h, 40.0f, static_cast<uint32_t>(c.w * 7 + c.h), 90.0f);
        if (c.constant) std::fill(source.begin(), source.end(), 12.5f);
        PaddedPlane q;
        q.setGeometry(c.w, c.h, 8, 1, 32);
        // Both blocks start out as 0x3c, which lets the loop below tell bytes that were written
        // from bytes that were not.
        std::vector<uint8_t> expected(static_cast<size_t>(q.sizeBytes), 0x3c);
        q.attach(expected.data());
        sad::normaliseTo8(source.data(), c.stride, q);
        // The border mirrored here may be narrower than the 8 samples the plane has room for. With
        // 4, the outer 4 samples on each side have to keep their preset value.
        q.mirrorBorders(c.border);

        const GPUBufferHandle plane = api().mallocGPU(expected.size());
        buffers_.push_back(plane);
        const std::vector<uint8_t> sentinel(expected.size(), 0x3c);
        api().memcpyHtoD(sentinel.data(), plane, 0, sentinel.size());
        GPUSADFilter device(c.w, c.h, *stack_);
        device.normaliseTo8(upload(source), c.stride, GPUSADPlane8{GPUBuffer{plane, q.origin - q.memory, 0}, q.stride},
                            c.border);
        std::vector<uint8_t> got(expected.size());
        api().synchronize();
        api().memcpyDtoH(plane, 0, got.data(), got.size());
        api().synchronize();
        // The picture and its mirrored border; the rest of the block stays untouched.
        int64_t differences = 0, untouched = 0;
        // Walks the picture and its full 8-sample margin, whatever border was mirrored. With a
        // border of 4, x = -4 must match the CPU's byte and x = -5 must still be 0x3c.
        for (int64_t y = -8; y < c.h + 8; ++y) {
            for (int64_t x = -8; x < c.w + 8; ++x) {
                const size_t i = static_cast<size_t>((q.origin - q.memory) + y * q.stride + x);
                const bool inside = x >= -c.border && x < c.w + c.border && y >= -c.border && y < c.h + c.border;
                if (inside) differences += got[i] != expected[i];
                else untouched += got[i] != 0x3c;
            }
        }
        EXPECT_EQ(differences, 0);
        EXPECT_EQ(untouched, 0);
        // This test pushes no group of its own, so whatever the normalisation puts on the stack
        // must be gone again and the depth back at 0.
        EXPECT_EQ(stack_->depth(), 0);
    }
}

// The guide of the directional search against the CPU stage's (3 x 3 mean added, 8 bits,
// mirrored): the box means may round differently, so a byte may differ by one.
TEST_F(GPUSADStageOnPoCL, TheGuideMatchesTheCPUStagesWithinOneLevel) {
    const int64_t w = 61, h = 45, border = 8;
    const Plane guide = tiledPlane(w, h, 8, 93, 10.0f);
    Plane flat(guide.size()), scratch(guide.size());
    // The expected guide is built in the steps that prepareGuide() has to cover in one call: 3 x 3
    // mean, the plane added to it, reduction to 8 bits, mirrored border. The order counts, since
    // the border repeats bytes that are already reduced.
    SmoothingObject(w, h).boxMean3x3(guide.data(), flat.data(), scratch.data());
    for (size_t i = 0; i < flat.size(); ++i) flat[i] += guide[i];
    PaddedPlane q;
    q.setGeometry(w, h, 8, 1, 32);
    std::vector<uint8_t> expected(static_cast<size_t>(q.sizeBytes), 0);
    q.attach(expected.data());
    sad::normaliseTo8(flat.data(), w, q);
    q.mirrorBorders(border);

    const GPUBufferHandle plane = api().mallocGPU(expected.size());
    buffers_.push_back(plane);
    GPUSADFilter device(w, h, *stack_);
    device.prepareGuide(upload(guide), GPUSADPlane8{GPUBuffer{plane, q.origin - q.memory, 0}, q.stride}, border);
    std::vector<uint8_t> got(expected.size());
    api().synchronize();
    api().memcpyDtoH(plane, 0, got.data(), got.size());
    api().synchronize();
    int worst = 0;
    int64_t differing = 0;
    for (int64_t y = -border; y < h + border; ++y) {
        for (int64_t x = -border; x < w + border; ++x) {
            const size_t i = static_cast<size_t>((q.origin - q.memory) + y * q.stride + x);
            const int d = std::abs(int(got[i]) - int(expected[i]));
            worst = std::max(worst, d);
            differing += d != 0;
        }
    }
    EXPECT_LE(worst, 1);
    // At most one byte in a hundred may differ, counted over picture and border: 77 * 61 = 4697
    // bytes, so 46. A bound of one level alone would also let a shift of the whole plane pass.
    EXPECT_LE(differing, (w + 2 * border) * (h + 2 * border) / 100) << "worst " << worst;
    EXPECT_EQ(stack_->depth(), 0);
}

// Float padded planes mirror as the CPU's do.
TEST_F(GPUSADStageOnPoCL, DeviceBordersOfFloatPlanesMirrorAsTheCPUs) {
    for (const int64_t k : {4, 8}) {
        PaddedPlane s;
        s.setGeometry(35, 21, 8, 4, 32);
        // The whole block is filled with noise, border included. With k = 4 the outer samples of
        // the margin must keep that noise, and the comparison of the complete block checks it.
        const Plane block = noisePlane(s.sizeBytes / 4, 1, 20.0f, static_cast<uint32_t>(k), 0.0f);
        Plane expected = block;
        s.attach(reinterpret_cast<uint8_t*>(expected.data()));
        s.mirrorBorders(k);
        // The device gets the untouched block, not expected, which the CPU has already mirrored in
        // place.
        const GPUBuffer device = upload(block);
        // Pointers and strides of a padded plane are in bytes, while the device call counts
        // floats, hence the division by 4 here and for the stride.
        const int64_t originFloats = (s.origin - s.memory) / 4;
        mirrorDeviceBorders(GPUBuffer{device.buffer, originFloats, 2}, static_cast<uint64_t>(s.stride / 4), 35, 21,
                            static_cast<uint64_t>(k), 4);
        EXPECT_EQ(download(device, block.size()), expected) << "k " << k;
    }
}


// A smooth two-wave texture and the same with Gaussian noise.
struct TexturedPlane {
    // The noise is added to a copy of the clean plane, so the clean one remains the exact truth
    // against which a filter's error can be measured. Its values lie within 100 - 32 and 100 + 32.
    Plane clean, noisy;
};
TexturedPlane texturedPlane(int64_t width, int64_t height, float sigma, uint32_t seed) {
    TexturedPlane t{Plane(static_cast<size_t>(width * height)), {}};
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            t.clean[static_cast<size_t>(y * width + x)] =
                100.0f + 20.0f * std::sin(0.7f * x + 0.3f * y) + 12.0f * std::sin(0.25f * x - 0.6f * y);
    const Plane noise = noisePlane(width, height, sigma, seed, 0.0f);
    t.noisy = t.clean;
    for (size_t i = 0; i < t.noisy.size(); ++i) t.noisy[i] += noise[i];
    return t;
}

// Squares the differences in double before averaging, so single large errors weigh more than in
// the mean absolute difference. As there, a must not be empty and b must be at least as long.
double rmsDifference(const Plane& a, const Plane& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The block accumulation of both passes, weighted and not, against the CPU stage's on a
// frame with pulled-back edge blocks; pass 1's lists reach past the source's border at the
// frame's edge, and both count the same skipped pairs.
TEST_F(GPUSADStageOnPoCL, BlockAccumulationMatchesTheCPUStage) {
    for (const int64_t w : {64, 53}) {
        const int64_t h = w == 64 ? 48 : 37;
        GrowingMemoryStack cpuStack;
        SADFilter stage(w, h, cpuStack);
        std::array<GPUSADSetTables, 2> tables{};
        const SADAnalysis analysis = unanalysed();
        uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
        GPUSADNormPlanes norms;
        // A second group, above the tables. That makes two pops at the end of each size.
        uploadSADNormPlanes(w, h, *stack_, norms);
        GPUSADFilter device(w, h, norms, *stack_);
        for (int pass = 0; pass < 2; ++pass) {
            for (const bool weighted : {false, true}) {
                SCOPED_TRACE(::testing::Message() << w << "x" << h << " pass " << pass << (weighted ? " weighted" : ""));
                const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
                const SADBlockGrid grid(p, w, h);
                PaddedPlane source, expected;
                source.setGeometry(w, h, 8, 4, 32);
                expected.copyGeometry(source);
                Plane sourceBlock = noisePlane(source.sizeBytes / 4, 1, 30.0f, static_cast<uint32_t>(w + pass), 80.0f);
                // The CPU destination starts at 0 and the device's at -3. The device therefore has
                // to set the picture itself and cannot rely on a cleared destination.
                Plane expectedBlock(static_cast<size_t>(expected.sizeBytes / 4), 0.0f);
                source.attach(reinterpret_cast<uint8_t*>(sourceBlock.data()));
                expected.attach(reinterpret_cast<uint8_t*>(expectedBlock.data()));
                std::mt19937 engine(static_cast<uint32_t>(300 + pass));
                std::uniform_int_distribution<int> shift(-4, 4);
                std::uniform_real_distribution<float> weight(0.0f, 1.0f);
                std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength));
                // Values in braces are evaluated from left to right, so the two draws come in a
                // fixed order and the lists repeat from run to run.
                for (SADDisplacement& d : lists) d = {static_cast<int8_t>(shift(engine)), static_cast<int8_t>(shift(engine))};
                Plane weights(static_cast<size_t>(grid.count()));
                // The two calls are separate draws. About one block in five gets weight 0, the
                // case in which it contributes nothing; the others take any value from 0 up to 1,
                // also below 0.2.
                for (float& v : weights) v = weight(engine) < 0.2f ? 0.0f : weight(engine);
                // List length and norm plane change together: dirCount entries with normA without
                // weights, spreadCount entries with normB with them. Mixing the two would divide
                // by the norm of another number of blocks.
                const int64_t count = weighted ? p.spreadCount : p.dirCount;
                const PaddedPlane& norm = weighted ? stage.normB(pass) : stage.normA(pass);
                // Drops the reports of earlier rounds, so that the count taken after the CPU call
                // belongs to that call alone.
                fatal_.clear();
                stage.accumulateBlocks(source, expected, norm, lists.data(), count, weighted ? weights.data() : nullptr, p);
                // Read before the device runs, so that a report made during the device call cannot
                // be counted as the CPU's.
                const size_t cpuReports = fatal_.reports().size();

                const GPUBuffer deviceSource = upload(sourceBlock);
                const GPUBuffer deviceDestination = upload(Plane(expectedBlock.size(), -3.0f));
                const GPUBufferHandle deviceLists = api().mallocGPU(lists.size() * 2);
                buffers_.push_back(deviceLists);
                api().memcpyHtoD(lists.data(), deviceLists, 0, lists.size() * 2);
                const GPUBuffer deviceWeights = upload(weights);
                // Four zero floats are 16 zero bytes, so the counter of skipped pairs starts at
                // integer 0. Only its first 4 bytes are read back.
                const GPUBuffer refused = upload(Plane(4, 0.0f));
                // attach() aligns the origins in memory, so each block has its own.
                const int64_t origin = (source.origin - source.memory) / 4, pitch = source.stride / 4;
                const int64_t target = (expected.origin - expected.memory) / 4;
                device.accumulateBlocks({GPUBuffer{deviceSource.buffer, origin, 2},
                                         GPUBuffer{deviceDestination.buffer, target, 2}, pitch, 8},
                                        weighted ? norms.normB[pass] : norms.normA[pass],
                                        {GPUBuffer{deviceLists, 0, 0}, count, weighted ? &deviceWeights : nullptr},
                                        refused, pass, tables);
                const Plane got = download(deviceDestination, expectedBlock.size());
                double worst = 0.0;
                for (int64_t y = 0; y < h; ++y)
                    for (int64_t x = 0; x < w; ++x) {
                        const size_t i = static_cast<size_t>(target + y * pitch + x);
                        worst = std::max(worst, std::fabs(double(got[i]) - expectedBlock[i]));
                    }
                EXPECT_LE(worst, 1e-4);
                EXPECT_EQ(got[0], -3.0f);  // the border is not written
                uint32_t skipped = 0;
                api().memcpyDtoH(refused.buffer, 0, &skipped, 4);
                api().synchronize();
                // Displacements reach at most 4 samples. In pass 0 that stays within the source's
                // border, so no pair is skipped; in pass 1 some pairs must be, or the skipping
                // would go untested.
                if (pass == 0) {
                    EXPECT_EQ(skipped, 0u);
                } else {
                    EXPECT_GT(skipped, 0u);
                }
                // The CPU files a single report however many pairs it skips, and puts their number
                // in id2. The device's counter is compared with that number, so both sides must
                // skip equally many.
                EXPECT_EQ(cpuReports, skipped > 0 ? 1u : 0u);
                // In pass 0 there may be no report at all, and back() on an empty list is
                // undefined.
                if (!fatal_.reports().empty()) {
                    EXPECT_EQ(fatal_.reports().back().id2, skipped);
                }
            }
        }
        stack_->pop();
        stack_->pop();
    }
}

// The plane filter against the CPU stage with the same analysis: noisy textures of two sizes
// and the period-8 tiling. The directional lists from both guides agree on nearly every
// block, the outputs within 0.02 on average, the extracted structure's error against the
// clean plane within 0.05 dB of the CPU's.
TEST_F(GPUSADStageOnPoCL, FilterPlaneMatchesTheCPUStage) {
    struct Case {
        const char* name;
        int64_t width, height;
        bool tiling;
    };
    for (const Case c : {Case{"texture 64x48", 64, 48, false}, Case{"texture 512x512", 512, 512, false},
                         Case{"tiling 128x112", 128, 112, true}}) {
        SCOPED_TRACE(c.name);
        const int64_t w = c.width, h = c.height;
        const size_t n = static_cast<size_t>(w * h);
        TexturedPlane plane = texturedPlane(w, h, 10.0f, 77);
        // Replaces both planes: the tiling is made without noise of its own and the noise is added
        // to a copy, so clean again holds the exact structure.
        if (c.tiling) {
            plane.clean = tiledPlane(w, h, 8, 41, 0.0f);
            plane.noisy = plane.clean;
            const Plane noise = noisePlane(w, h, 10.0f, 78, 0.0f);
            for (size_t i = 0; i < n; ++i) plane.noisy[i] += noise[i];
        }
        GrowingMemoryStack cpuStack;
        SADFilter stage(w, h, cpuStack);
        SADAnalysis analysis = unanalysed();
        stage.analysePatterns(plane.noisy.data(), plane.noisy.data(), w, h, 0, analysis);
        // A channel that was not analysed is merely copied, and two copies would agree without any
        // filtering. Zero is allowed, because a texture need not contain an accepted pattern.
        ASSERT_GE(analysis.qualities[0][0], 0.0f);
        Plane expected(n);
        // The noisy plane serves as both source and guide, here and in the device call.
        ASSERT_TRUE(stage.filterPlane(plane.noisy.data(), plane.noisy.data(), expected.data(), 0, analysis, 1.0f, 1.0f));

        std::array<GPUSADSetTables, 2> tables{};
        uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
        GPUSADNormPlanes norms;
        uploadSADNormPlanes(w, h, *stack_, norms);
        const int depth = stack_->depth();
        GPUSADFilter device(w, h, norms, *stack_);
        const GPUBuffer source = upload(plane.noisy), destination = upload(Plane(n, -1.0f));
        ASSERT_TRUE(device.filterPlane(source, source, destination, 0, analysis, 1.0f, 1.0f, tables));
        EXPECT_EQ(stack_->depth(), depth);
        const Plane got = download(destination, n);
        const double difference = meanAbsoluteDifference(got, expected);
        RecordProperty(std::string(c.name) + " mean abs difference", std::to_string(difference));
        EXPECT_LE(difference, 0.02);
        // Subtracts the output from the noisy plane and rates what is left against the clean one,
        // relative to a peak of 255. An RMS error of 2.55 gives 20 * log10(100) = 40 dB.
        auto decibels = [&](const Plane& output) {
            Plane extracted(n);
            for (size_t i = 0; i < n; ++i) extracted[i] = plane.noisy[i] - output[i];
            return 20.0 * std::log10(255.0 / rmsDifference(extracted, plane.clean));
        };
        // 0.05 dB corresponds to a ratio of about 1.006, so the two RMS errors may differ by
        // roughly 0.6 percent in either direction.
        EXPECT_NEAR(decibels(got), decibels(expected), 0.05);

        // The directional lists of both guides.
        PaddedPlane q;
        // filterPlane() hands back only the finished plane, so the guide and the searches are run
        // again here to compare the lists that lead to it.
        q.setGeometry(w, h, 8, 1, 32);
        std::vector<uint8_t> guideBlock(static_cast<size_t>(q.sizeBytes), 0);
        q.attach(guideBlock.data());
        Plane flat(n), scratch(n);
        SmoothingObject(w, h).boxMean3x3(plane.noisy.data(), flat.data(), scratch.data());
        for (size_t i = 0; i < n; ++i) flat[i] += plane.noisy[i];
        // The border is not mirrored here, because the CPU search does so itself before it reads
        // the plane. On the device side prepareGuide() mirrors it.
        sad::normaliseTo8(flat.data(), w, q);
        const GPUBufferHandle guide8 = api().mallocGPU(guideBlock.size());
        buffers_.push_back(guide8);
        const GPUSADPlane8 deviceGuide{GPUBuffer{guide8, q.origin - q.memory, 0}, q.stride};
        device.prepareGuide(source, deviceGuide, 8);
        for (int pass = 0; pass < 2; ++pass) {
            const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
            const SADBlockGrid grid(p, w, h);
            std::vector<SADDisplacement> lists(static_cast<size_t>(grid.count() * kSADListLength));
            std::vector<int32_t> directions(static_cast<size_t>(grid.count()));
            // Each search reads the guide of its own side. These may differ by one level in
            // places, which can tip a close choice, so unlike in
            // SearchDirectionalMatchesTheCPUStage the lists need not all be equal.
            stage.searchDirectional(q, lists.data(), directions.data(), p);
            const GPUBufferHandle deviceLists = api().mallocGPU(lists.size() * 2);
            buffers_.push_back(deviceLists);
            const GPUBuffer deviceDirections = upload(Plane(directions.size()));
            device.searchDirectional(deviceGuide, GPUBuffer{deviceLists, 0, 0}, deviceDirections, pass, tables);
            std::vector<SADDisplacement> gotLists(lists.size());
            api().synchronize();
            api().memcpyDtoH(deviceLists, 0, gotLists.data(), gotLists.size() * 2);
            api().synchronize();
            // Counts blocks whose complete list agrees; a single differing entry disqualifies the
            // block.
            int64_t same = 0;
            for (int64_t j = 0; j < grid.count(); ++j)
                same += std::equal(lists.begin() + j * kSADListLength, lists.begin() + (j + 1) * kSADListLength,
                                   gotLists.begin() + j * kSADListLength);
            // At least 99 percent of the blocks, written without a division that would round: of
            // 200 blocks, 198 suffice, as 198 * 100 = 200 * 99.
            EXPECT_GE(same * 100, grid.count() * 99) << "pass " << pass;
        }
        stack_->pop();
        stack_->pop();
    }
}

// A channel without analysis is copied without a kernel; a stop after the directional search
// and an injected launch failure leave the destination unwritten and the stack balanced.
TEST_F(GPUSADStageOnPoCL, FilterPlaneCopiesStopsAndFailsCleanly) {
    const int64_t w = 64, h = 48;
    const size_t n = static_cast<size_t>(w * h);
    const Plane plane = texturedPlane(w, h, 10.0f, 90).noisy;
    GrowingMemoryStack cpuStack;
    SADFilter stage(w, h, cpuStack);
    SADAnalysis analysis = unanalysed();
    std::array<GPUSADSetTables, 2> tables{};
    uploadSADFilterStatics({&analysis, nullptr, nullptr}, *stack_, tables);
    GPUSADNormPlanes norms;
    uploadSADNormPlanes(w, h, *stack_, norms);
    const int depth = stack_->depth();
    GPUSADFilter device(w, h, norms, *stack_);
    const GPUBuffer source = upload(plane), destination = upload(Plane(n, -1.0f));
    {
        // Given no launch number, the object injects no failure and only counts the launches made
        // in its scope.
        const test::FailedLaunches counter(session_->road());
        EXPECT_TRUE(device.filterPlane(source, source, destination, 0, analysis, 1.0f, 1.0f, tables));
        EXPECT_EQ(counter.launches(), 0);
    }
    EXPECT_EQ(download(destination, n), plane);

    // From here on the channel has an analysis, so the same call no longer ends in the copy but
    // starts the searches, where a stop or a failure can occur.
    stage.analysePatterns(plane.data(), plane.data(), w, h, 0, analysis);
    const GPUBuffer untouched = upload(Plane(n, -1.0f));
    StopAfter stop(0);
    device.setProgress(&stop);
    // A stop is reported through the return value, while a failed launch throws. The plane must
    // still hold -1 everywhere, so no part of a result may reach the destination before the last
    // poll.
    EXPECT_FALSE(device.filterPlane(source, source, untouched, 0, analysis, 1.0f, 1.0f, tables));
    EXPECT_TRUE(device.stopped());
    EXPECT_EQ(stack_->depth(), depth);
    EXPECT_EQ(download(untouched, n), Plane(n, -1.0f));

    device.setProgress(nullptr);
    // Fails an early launch and a late one, so that the stack is unwound from different stages of
    // the filter. The second needs a run of at least 40 launches; with fewer, nothing would throw
    // and the test would fail.
    for (const int nth : {2, 40}) {
        const test::FailedLaunches failing(session_->road(), nth);
        EXPECT_THROW(device.filterPlane(source, source, untouched, 0, analysis, 1.0f, 1.0f, tables), GPUError) << nth;
        EXPECT_EQ(stack_->depth(), depth);
    }
    // Drops the norm planes first and then the tables, the reverse of the order in which they were
    // uploaded.
    stack_->pop();
    stack_->pop();
}

}  // namespace
}  // namespace brelka
