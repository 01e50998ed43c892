// What the GPU stages use of the engine: GPU takes from the tile tree, the temporal settings
// values, and the scoped device buffer group.
#include "engine/filter/gpu_engine_services.h"

#include "engine/gpu/gpu_error.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

namespace brelka {
namespace {

std::unique_ptr<HeapTileTree> gpuTree() {
    auto tree = std::make_unique<HeapTileTree>();
    tree->frameWidth = 1024;
    tree->frameHeight = 512;
    tree->regionWidth = 1024;
    tree->regionHeight = 512;
    tree->tileWidth = 128;
    tree->tileHeight = 128;
    tree->overlap = 8;
    tree->minPaddedSize = 48;
    tree->takerCount = 2;
    EXPECT_TRUE(tree->allocateRecords(4 * 8 * 4));
    EXPECT_TRUE(tree->buildLevels());
    tree->prepareForTaking();
    return tree;
}

TEST(TakeNextJob, LargestFittingTilesFirstThenInOrderAndSmallOnesStayForTheCPU) {
    auto tree = gpuTree();
    const int64_t capacity = 600 * 600;
    std::vector<TileRecord*> taken;
    std::vector<int64_t> sequences;
    int64_t sequence = -1;
    while (TileRecord* job = takeNextJob(*tree, capacity, 100 * 100, &sequence)) {
        taken.push_back(job);
        sequences.push_back(sequence);
    }
    ASSERT_GE(taken.size(), 2u);
    // The first two takes are the largest tiles that fit.
    int64_t largest = 0;
    for (int64_t i = 0; i < tree->tilesUsed; ++i) {
        const TileRecord& t = tree->tiles()[i];
        if (t.paddedArea() <= capacity) largest = std::max(largest, t.paddedArea());
    }
    EXPECT_EQ(taken[0]->paddedArea(), largest);
    EXPECT_EQ(taken[1]->paddedArea(), largest);
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_LE(taken[i]->paddedArea(), capacity);
        EXPECT_EQ(sequences[i], static_cast<int64_t>(i));
        EXPECT_FALSE(jobCoversFrame(*tree, *taken[i]));
    }
    // Taken tiles never overlap in what they own.
    std::set<std::pair<int64_t, int64_t>> owned;
    for (const TileRecord* t : taken)
        for (int64_t y = t->innerY; y < t->innerY + t->innerHeight; y += 16)
            for (int64_t x = t->innerX; x < t->innerX + t->innerWidth; x += 16)
                EXPECT_TRUE(owned.insert({x, y}).second);

    // A single GPU taker with room for the whole frame takes the root, and nothing is left.
    auto whole = gpuTree();
    whole->takerCount = 1;
    whole->prepareForTaking();
    TileRecord* root = takeNextJob(*whole, 1024 * 512, 0, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(jobCoversFrame(*whole, *root));
    EXPECT_EQ(takeNextJob(*whole, 1024 * 512, 0, nullptr), nullptr);

    // A minimum above every fitting tile leaves them all to the CPU workers.
    auto small = gpuTree();
    EXPECT_EQ(takeNextJob(*small, 200 * 200, 200 * 200, nullptr), nullptr);
    EXPECT_NE(small->takeTile(0, 0, nullptr), nullptr);
}

TEST(TemporalSettings, ScaleAndBandFactors) {
    UserFilterParameters s = factoryDefaultSettings();
    s.flickerMode = 1;
    EXPECT_EQ(temporalSettingsScale(s), 64.0f);
    s.flickerMode = 0;
    s.frameFlickerThreshold = 5.0f;
    EXPECT_NEAR(temporalSettingsScale(s), 0.64f, 1e-6f);
    s.frameFlickerThreshold = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(temporalSettingsScale(s), 0.0f);

    struct Case {
        uint8_t detailMode;
        float jitter;
        std::array<float, 5> factors;
    };
    const std::vector<Case> cases = {
        {0, 2.0f, {2.0f, 2.0f, 2.0f, 2.0f, 2.0f}},
        {1, 2.0f, {2.0f, 2.0f, 2.0f, 100.0f, 100.0f}},
        {2, 3.0f, {100.0f, 100.0f, 100.0f, 3.0f, 3.0f}},
        {7, 2.0f, {2.0f, 2.0f, 2.0f, 2.0f, 2.0f}},    // out of range: as mode 0
        {1, -1.0f, {1.0f, 1.0f, 1.0f, 100.0f, 100.0f}},  // not positive: 1
    };
    for (const Case& c : cases) {
        s.detailMode = c.detailMode;
        s.jitterThreshold = c.jitter;
        std::array<float, 5> out{};
        bandFactors(s, out);
        EXPECT_EQ(out, c.factors) << int(c.detailMode);
        uniformBandFactors(s, out);
        const float v = c.jitter > 0.0f ? c.jitter : 1.0f;
        EXPECT_EQ(out, (std::array<float, 5>{v, v, v, v, v}));
    }

    std::array<float, kBandTableEntries> source{}, destination{};
    for (int i = 0; i < kBandTableEntries; ++i) source[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
    copyBandTable(source, destination);
    EXPECT_EQ(destination, source);
}

TEST(GPUFilterModes, AreAViewOfTheCPUModes) {
    for (int m = 0; m < kFilterModes; ++m) {
        const GPUFilterMode v = gpuFilterMode(m);
        const FilterMode& cpu = filterMode(m);
        EXPECT_EQ(v.angles, cpu.angle.data());
        EXPECT_EQ(v.stage1Size, cpu.directionCount);
    }
    EXPECT_EQ(gpuFilterMode(9).stage1Size, 0);  // unknown modes read mode 0
}

}  // namespace
}  // namespace brelka
