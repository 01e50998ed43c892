/*
 * Keeps the device buffers of one GPU slot from frame to frame: constant tables, whole-frame
 * planes, luma pyramids, job and output planes, all on one memory stack. A frame runs beginFrame,
 * then the stages it needs, each closed by endStage, then endFrame; requireStage raises on a wrong
 * order. Image requests go through findOrFill, which returns a cached slot or fills a victim, and
 * the caller hands the slot back with releaseUse. The stack pops only from the top, so whatever
 * was pushed last has to be released first.
 */
#include "engine/filter/gpu_filter_context.h"

#include "engine/core/image.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/filter/planes/padded_plane.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/programs/table_masks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace brelka {
namespace {

constexpr uint32_t kConstantsTag = 0x47464301;
constexpr uint32_t kSlotTag = 0x47464302;
constexpr uint32_t kOutputTag = 0x47464303;
constexpr uint32_t kLumaTag = 0x47464304;
constexpr uint32_t kFixedMasks[BRELKA_TABLE_FIXED] = BRELKA_TABLE_FIXED_MASKS;
// uploadTables writes two 32-bit words for each entry, the masked value and its mask, hence 2 x 4
// bytes. The second check ties the number of host floats to the same layout.
static_assert(BRELKA_TABLE_BLOCKS * BRELKA_TABLE_ENTRIES * 2 * 4 == GPUConstantsSlot::kNoiseTableBytes);
static_assert(GPUFilterContext::kNoiseTableFloats == BRELKA_TABLE_BLOCKS * BRELKA_TABLE_ENTRIES);

[[noreturn]] void broken(const char* message, const char* operation, uint64_t id1, uint64_t id2) {
    raiseGPUInvariant(message, operation, id1, id2);
}

}  // namespace

const std::array<float, GPUConstantsSlot::kTableEntries>& gpuFalloffTable() {
    static const auto table = [] {
        std::array<float, GPUConstantsSlot::kTableEntries> t{};
        // Entry i is exp(-i / 1024): entry 0 is 1, and 1024 entries further on the value has
        // fallen by a factor of e. The static is built at the first call, and C++ makes that
        // initialisation thread-safe.
        for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(std::exp(-static_cast<double>(i) / 1024.0));
        return t;
    }();
    return table;
}

const std::array<float, 2 * GPUConstantsSlot::kTableEntries>& gpuRootTable() {
    static const auto table = [] {
        std::array<float, 2 * GPUConstantsSlot::kTableEntries> t{};
        // Roots and reciprocal roots are interleaved: index 16 gives sqrt(16 / 64) = 0.5 at place
        // 32 and 2 at place 33. Index 0 has no reciprocal, so it borrows that of index 1, which is
        // 8, and no infinity enters the table.
        for (size_t i = 0; i < GPUConstantsSlot::kTableEntries; ++i) {
            t[2 * i] = static_cast<float>(std::sqrt(static_cast<double>(i) / 64.0));
            t[2 * i + 1] = static_cast<float>(1.0 / std::sqrt(static_cast<double>(std::max<size_t>(i, 1)) / 64.0));
        }
        return t;
    }();
    return table;
}

// destroyContents can throw from a device call or from popChecked, and an exception that leaves a
// destructor ends the program. The API and the stack are borrowed from beginFrame, so they must
// outlive this object unless destroyContents has already run.
GPUFilterContext::~GPUFilterContext() {
    try {
        destroyContents();
    } catch (...) {
        // Reported where it failed; a destructor has no one to hand it to.
    }
}

void GPUFilterContext::requireStage(bool ok, const char* operation) const {
    if (!ok) broken("GPU filter context in the wrong stage", operation, 0x6A0C4821, static_cast<uint64_t>(stage_));
}

uint64_t GPUFilterContext::bytesPerSample() const { return gpuBytesPerSample(format_.bitDepth); }

// The handle is cleared after the API call, so it keeps its old value when that call throws;
// forgetGrid and reset clear their handles themselves in that case.
void GPUFilterContext::destroyEvent(GPUEvent& event) {
    if (event == nullptr) return;
    if (api_ != nullptr) api_->destroyEvent(event);
    event = nullptr;
}

// A group's id is the depth of the stack just after its push, less one. A group pushed as the
// sixth has id 5 and may be popped only while the depth is 6. If something still lies above it,
// this raises instead of popping another group's buffers.
void GPUFilterContext::popChecked(int frameId, const char* operation) {
    if (stack_ == nullptr || stack_->depth() - 1 != frameId) {
        broken("GPU stack frame of a cache slot is not on top", operation, static_cast<uint64_t>(frameId),
               stack_ != nullptr ? static_cast<uint64_t>(stack_->depth()) : 0);
    }
    stack_->pop();
}

// ---- constants ---------------------------------------------------------------------------

void GPUFilterContext::allocateConstants() {
    GPUConstantsSlot& c = constants_;
    // The third field is the log2 of the element size, as allocateGrid computes it; 2 means 4-byte
    // words. beginFrame runs this function before it allocates a grid, so the constants lie below
    // the caches and are popped last.
    for (GPUBuffer& b : c.buffers) b = GPUBuffer{nullptr, 0, 2};
    stack_->push(kConstantsTag, {{&c.buffers[0], GPUConstantsSlot::kFirstBytes},
                                 {&c.buffers[1], GPUConstantsSlot::kSecondBytes},
                                 {&c.buffers[2], GPUConstantsSlot::kNoiseTableBytes}});
    c.frameId = stack_->depth() - 1;
    // The noise-table buffer has no contents yet. Without a key the next uploadTables copies its
    // tables whatever key it is given.
    c.hasKey = false;
    // Both sources are static tables that last as long as the program, so a copy that is still
    // reading them after the call does no harm and no synchronize is needed, unlike in
    // uploadTables.
    api_->memcpyHtoD(gpuFalloffTable().data(), c.buffers[0], GPUConstantsSlot::kFirstBytes);
    api_->memcpyHtoD(gpuRootTable().data(), c.buffers[1], GPUConstantsSlot::kSecondBytes);
    c.ready = api_->createEvent(nullptr);
}

void GPUFilterContext::uploadTables(std::span<const float> tables, uint64_t key) {
    if (tables.size() != kNoiseTableFloats) broken("Noise tables of the wrong size", "uploadTables", 0x6A0C4822, tables.size());
    if (api_ == nullptr || constants_.frameId < 0) broken("Tables uploaded before a frame set", "uploadTables", 0x6A0C4823, 0);
    // The key stands for the contents: with an equal key the values are not compared and nothing
    // is copied. A caller that changes a table must therefore change the key too.
    if (constants_.hasKey && constants_.tablesKey == key) return;
    std::vector<uint32_t> words(2 * kNoiseTableFloats);
    for (uint32_t block = 0; block < BRELKA_TABLE_BLOCKS; ++block) {
        // Each block starts the generator from its own state, which depends on constants and the
        // block number alone, so every upload produces the same masks.
        uint32_t state = BRELKA_TABLE_SEED + block * BRELKA_TABLE_SEED_STEP;
        for (uint32_t i = 0; i < BRELKA_TABLE_ENTRIES; ++i) {
            uint32_t mask;
            if (i < BRELKA_TABLE_ENTRIES - BRELKA_TABLE_FIXED) {
                state = BRELKA_TABLE_NEXT(state);
                mask = state;
            } else {
                // The last BRELKA_TABLE_FIXED entries of each block take their masks from the
                // fixed list in order, and the generator does not advance for them.
                mask = kFixedMasks[i - (BRELKA_TABLE_ENTRIES - BRELKA_TABLE_FIXED)];
            }
            const size_t at = block * BRELKA_TABLE_ENTRIES + i;
            // The bits of the float are stored xored with the mask and the mask follows, so xoring
            // the two words gives the float back. Entry 3 of block 0 fills words 6 and 7.
            words[2 * at] = std::bit_cast<uint32_t>(tables[at]) ^ mask;
            words[2 * at + 1] = mask;
        }
    }
    api_->memcpyHtoD(words.data(), constants_.buffers[2], GPUConstantsSlot::kNoiseTableBytes);
    destroyEvent(constants_.ready);
    constants_.ready = api_->createEvent(nullptr);
    // The copy may read the host words after the call: let it end before they go.
    api_->synchronize();
    // Recorded only after the copy has ended, so that a failed upload is not taken for the new
    // tables at the next call.
    constants_.tablesKey = key;
    constants_.hasKey = true;
    ++tableUploads_;
}

// ---- grids -------------------------------------------------------------------------------

void GPUFilterContext::allocateGrid(GPURGBCacheGrid& grid, const GPUFrameFormat& format, int rows, int columns,
                                    uint64_t planeBytes) {
    // The slots live in a fixed array of kMaxRows by kMaxColumns, so a larger grid would write
    // past its end.
    if (rows < 1 || rows > GPURGBCacheGrid::kMaxRows || columns < 1 || columns > GPURGBCacheGrid::kMaxColumns)
        broken("Cache grid too large", "allocateGrid", static_cast<uint64_t>(rows), static_cast<uint64_t>(columns));
    grid.rows = rows;
    grid.columns = columns;
    grid.currentRow = 0;
    grid.planeBytes = planeBytes;
    grid.useCounter = 0;
    grid.format = format;
    // Cleared before the first push, because releaseGrid returns at once on a released grid. Set
    // any later, the catch block below would leave the groups already pushed on the stack.
    grid.released = false;
    // The sample size is a power of two, so its count of trailing zero bits is its log2: 2 bytes
    // give 1 and 4 bytes give 2.
    const uint8_t shift = static_cast<uint8_t>(std::countr_zero(bytesPerSample()));
    try {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                GPURGBCacheSlot& slot = grid.slots[static_cast<size_t>(r)][static_cast<size_t>(c)];
                slot = GPURGBCacheSlot{};
                for (GPUBuffer& p : slot.planes) p = GPUBuffer{nullptr, 0, shift};
                stack_->push(kSlotTag, {{&slot.planes[0], planeBytes}, {&slot.planes[1], planeBytes},
                                        {&slot.planes[2], planeBytes}});
                slot.frameId = stack_->depth() - 1;
                // Set only after the push has succeeded. When a push fails half way through the
                // grid, releaseGrid pops the slots that have this flag and passes over the rest.
                slot.onStack = true;
            }
        }
    } catch (...) {
        releaseGrid(grid);
        throw;
    }
}

void GPUFilterContext::releaseGrid(GPURGBCacheGrid& grid) {
    if (grid.released) return;
    // Backwards through rows and columns, the reverse of the order in allocateGrid, since
    // popChecked accepts only the group on top of the stack. A second call finds the grid released
    // and does nothing.
    for (int r = grid.rows - 1; r >= 0; --r) {
        for (int c = grid.columns - 1; c >= 0; --c) {
            GPURGBCacheSlot& slot = grid.slots[static_cast<size_t>(r)][static_cast<size_t>(c)];
            destroyEvent(slot.use);
            destroyEvent(slot.ready);
            if (slot.onStack) popChecked(slot.frameId, "releaseGrid");
            slot = GPURGBCacheSlot{};
        }
    }
    grid.format = GPUFrameFormat{};
    grid.rows = grid.columns = 0;
    grid.released = true;
}

void GPUFilterContext::forgetGrid(GPURGBCacheGrid& grid) {
    // Drops the records without popping anything, so it suits reset, where the stack's groups are
    // not this object's to pop any more. It walks the whole slot array rather than rows by
    // columns, and a GPUError from an event does not stop it.
    for (auto& row : grid.slots) {
        for (GPURGBCacheSlot& slot : row) {
            try {
                destroyEvent(slot.use);
                destroyEvent(slot.ready);
            } catch (const GPUError&) {
                slot.use = slot.ready = nullptr;
            }
            slot = GPURGBCacheSlot{};
        }
    }
    grid.format = GPUFrameFormat{};
    grid.rows = grid.columns = 0;
    grid.released = true;
}

void GPUFilterContext::markGrid(GPURGBCacheGrid& grid) {
    if (grid.released) return;
    const std::span<const uint64_t> keys = frameSet_.frameKeys();
    // Mark 1 means the slot's frame belongs to the current frame set, -1 that it is empty or left
    // over. chooseVictim takes the lower mark first, so when the set moves on from frames 1 to 5
    // to frames 2 to 6, the slot of frame 1 is the first to be replaced.
    for (GPURGBCacheSlot& slot : grid.row())
        slot.mark = slot.key != 0 && std::find(keys.begin(), keys.end(), slot.key) != keys.end() ? 1 : -1;
}

void GPUFilterContext::endUses(GPURGBCacheGrid& grid) {
    if (grid.released) return;
    // Waits for the GPU work recorded by releaseUse on each slot of the current row. The contents
    // and keys stay, so the slots can still be hits afterwards.
    for (GPURGBCacheSlot& slot : grid.row()) {
        if (slot.use != nullptr) {
            api_->waitAndDestroy(slot.use);
            slot.use = nullptr;
        }
    }
}

void GPUFilterContext::allocateOutputSet() {
    // Four bytes a pixel whatever the sample size, for the planes and the staging buffers alike. A
    // capacity of 1,000,000 pixels takes eight buffers of 4,000,000 bytes, 32,000,000 in all.
    const uint64_t bytes = static_cast<uint64_t>(outputCapacity_) * 4;
    for (GPUBuffer& b : output_.planes) b = GPUBuffer{nullptr, 0, 2};
    const uint8_t shift = static_cast<uint8_t>(std::countr_zero(bytesPerSample()));
    for (GPUBuffer& b : output_.staging) b = GPUBuffer{nullptr, 0, shift};
    stack_->push(kOutputTag, {{&output_.planes[0], bytes}, {&output_.planes[1], bytes}, {&output_.planes[2], bytes},
                              {&output_.planes[3], bytes}, {&output_.staging[0], bytes}, {&output_.staging[1], bytes},
                              {&output_.staging[2], bytes}, {&output_.staging[3], bytes}});
    // A negative frameId marks an absent set: the begin functions test it before they allocate,
    // and releaseOutputSet tests it so that it can be called twice.
    output_.frameId = stack_->depth() - 1;
    output_.capacity = outputCapacity_;
    output_.inUse = false;
}

void GPUFilterContext::releaseOutputSet() {
    if (output_.frameId < 0) return;
    popChecked(output_.frameId, "releaseOutputSet");
    output_ = GPUOutputBufferSet{};
}

int GPUFilterContext::wholeFrameColumns() const {
    switch (modes_.rgbCacheMode) {
        case 0: return 2;
        case 1: return 3;
        // One column for each frame of the set: two neighbours on each side need 5. beginFrame has
        // already lowered the mode when this would exceed the grid's columns.
        case 2: return static_cast<int>(2 * frameSet_.neighbourCount + 1);
        default: broken("Unknown RGB-cache mode", "beginFrame", 0x6A0C4824, static_cast<uint64_t>(modes_.rgbCacheMode));
    }
}

int GPUFilterContext::lumaColumns(bool flag) const {
    switch (modes_.yCacheMode) {
        case 0: return 2;
        // The flag doubles the columns of this mode from 2 to 4. beginMotionStage compares the
        // result with the existing grid, so a changed flag causes a rebuild.
        case 1: return 2 * (flag ? 1 : 0) + 2;
        case 2: return static_cast<int>(2 * frameSet_.neighbourCount + 1);
        default: broken("Unknown Y-cache mode", "beginMotionStage", 0x6A0C4832, static_cast<uint64_t>(modes_.yCacheMode));
    }
}

void GPUFilterContext::allocateLumaGrid(const GPUFrameFormat& format, int rows, int columns) {
    if (rows < 1 || rows > GPURGBCacheGrid::kMaxRows || columns < 1 || columns > GPURGBCacheGrid::kMaxColumns)
        broken("Cache grid too large", "allocateLumaGrid", static_cast<uint64_t>(rows), static_cast<uint64_t>(columns));
    GPUYCacheGrid& grid = yFrames_;
    MotionGeometry geometry;
    geometry.update(format.width, format.height, format.neighbourCount, format.bitDepth, 0, 0, 0, kMotionAlignment);
    // The assignment forgets the old slots without popping them, so the caller must have run
    // releaseLumaGrid first, as beginMotionStage does.
    grid = GPUYCacheGrid{};
    // A frame smaller than one search block has no pyramid: the grid stays released.
    if (geometry.levelCount < 1) return;
    grid.rows = rows;
    grid.columns = columns;
    grid.format = format;
    grid.levelCount = static_cast<int>(geometry.levelCount);
    for (int l = 0; l < grid.levelCount; ++l) {
        // The CPU's level layout; the picture's origin relative to the start of its buffer.
        PaddedPlane plane;
        plane.setGeometry(geometry.levelWidth[static_cast<size_t>(l)], geometry.levelHeight[static_cast<size_t>(l)],
                          kMotionBorder, 1, kMotionAlignment);
        // The origin lies border rows down and border samples in, rounded up to the alignment,
        // which has to be a power of two for this mask. With sample size 1, stride 256, border 16
        // and alignment 64, 257 x 16 = 4112 becomes 4160.
        const int64_t mask = plane.alignment - 1;
        grid.levelBytes[static_cast<size_t>(l)] = plane.sizeBytes;
        grid.layout[static_cast<size_t>(l)] =
            GPULumaPlane{nullptr, ((plane.sampleSize + plane.stride) * plane.border + mask) & ~mask,
                         static_cast<uint32_t>(plane.stride), static_cast<uint32_t>(plane.width),
                         static_cast<uint32_t>(plane.height)};
    }
    grid.released = false;
    try {
        grid.scratch = GPUBuffer{};
        // One buffer of the size of level 0, shared by all slots: getLumaPyramid lays the means of
        // each level into it. It is pushed before the slots, so releaseLumaGrid pops it after
        // them.
        stack_->allocate(kLumaTag, grid.scratch, static_cast<uint64_t>(grid.levelBytes[0]));
        grid.scratchFrameId = stack_->depth() - 1;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                GPUYCacheSlot& slot = grid.slots[static_cast<size_t>(r)][static_cast<size_t>(c)];
                slot = GPUYCacheSlot{};
                std::vector<GrowingMemoryStackGPU::Request> requests;
                for (int l = 0; l < grid.levelCount; ++l)
                    requests.push_back({&slot.buffers[static_cast<size_t>(l)], static_cast<uint64_t>(grid.levelBytes[static_cast<size_t>(l)])});
                stack_->push(kLumaTag, requests);
                slot.frameId = stack_->depth() - 1;
                slot.onStack = true;
                slot.levelCount = grid.levelCount;
                for (int l = 0; l < grid.levelCount; ++l) {
                    GPULumaPlane level = grid.layout[static_cast<size_t>(l)];
                    const GPUBuffer& b = slot.buffers[static_cast<size_t>(l)];
                    level.buffer = b.buffer;
                    // The layout counts the origin from the start of the plane, but the view may
                    // begin inside a larger device buffer. An origin of 4160 in a view at byte
                    // offset 1048576 becomes 1052736.
                    level.origin += static_cast<int64_t>(b.byteOffset());
                    slot.levels[static_cast<size_t>(l)] = level;
                }
            }
        }
    } catch (...) {
        releaseLumaGrid();
        throw;
    }
}

void GPUFilterContext::releaseLumaGrid() {
    GPUYCacheGrid& grid = yFrames_;
    if (grid.released) return;
    for (int r = grid.rows - 1; r >= 0; --r) {
        for (int c = grid.columns - 1; c >= 0; --c) {
            GPUYCacheSlot& slot = grid.slots[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (slot.onStack) popChecked(slot.frameId, "releaseLumaGrid");
            slot = GPUYCacheSlot{};
        }
    }
    // Popped last because it lies below the slots. The id is still negative when the scratch push
    // itself failed, and then there is nothing to pop.
    if (grid.scratchFrameId >= 0) popChecked(grid.scratchFrameId, "releaseLumaGrid");
    grid = GPUYCacheGrid{};
}

// Luma slots hold no events, so a plain assignment is enough here, where forgetGrid has handles to
// destroy.
void GPUFilterContext::forgetLumaGrid() { yFrames_ = GPUYCacheGrid{}; }

// ---- stages ------------------------------------------------------------------------------

void GPUFilterContext::beginFrame(const GPUFrameSetRequest& request) {
    // endFrame, releaseCaches and reset lead back to the idle stage. A frame that was abandoned in
    // an open stage needs one of the last two, since endFrame refuses an open stage.
    requireStage(stage_ == kIdle, "beginFrame");
    if (request.api == nullptr || request.stack == nullptr)
        broken("Frame set without a device", "beginFrame", 0x6A0C4825, 0);
    // The buffers kept from earlier frames lie on the stack of the first frame set, so the context
    // stays bound to that stack.
    if (stack_ != nullptr && stack_ != request.stack)
        broken("Frame set on another device slot", "beginFrame", 0x6A0C4826, 0);
    api_ = request.api;
    stack_ = request.stack;
    limits_ = request.limits;
    if (constants_.frameId < 0) allocateConstants();

    frameSet_ = request.frameSet;
    // Three quarters of the device memory form the budget, for example 6 GB of 8 GB; -1 is passed
    // when no memory size was given.
    const double budget = request.deviceMemory > 0 ? 0.75 * static_cast<double>(request.deviceMemory) : -1.0;
    modes_ = chooseGPUWorkModes(frameSet_, request.settings, budget).modes;
    // The whole set fits the grid's twelve columns only up to five frames on each side.
    if (modes_.rgbCacheMode == 2 && 2 * frameSet_.neighbourCount + 1 > GPURGBCacheGrid::kMaxColumns) modes_.rgbCacheMode = 1;
    // The Y grid has the same limit in allocateLumaGrid. Six neighbours on each side would need 13
    // columns, so the mode drops to 1 instead of raising there.
    if (modes_.yCacheMode == 2 && 2 * frameSet_.neighbourCount + 1 > GPURGBCacheGrid::kMaxColumns) modes_.yCacheMode = 1;
    // Both capacities are pixel counts, rounded up to a multiple of 4 and never below kMinimumJob:
    // 1001 becomes 1004 if the minimum is smaller.
    filterCapacity_ = std::max<int64_t>((modes_.filterJob + 3) / 4 * 4, kMinimumJob);
    outputCapacity_ = std::max<int64_t>((modes_.outputJob + 3) / 4 * 4, kMinimumJob);

    const GPUFrameFormat format{frameSet_.width, frameSet_.height, frameSet_.bitDepth, frameSet_.neighbourCount, 1};
    const int columns = wholeFrameColumns();
    format_ = format;
    // The whole-frame grid survives endFrame, so a frame shared by two successive sets is found
    // again without an upload. A new format or column count makes its slots unusable and forces a
    // rebuild.
    if (wholeFrames_.released || !(wholeFrames_.format == format) || wholeFrames_.columns != columns) {
        // The Y grid lies above the whole-frame grid on the stack and goes with it.
        releaseLumaGrid();
        lumaStale_ = true;
        releaseGrid(wholeFrames_);
        allocateGrid(wholeFrames_, format, static_cast<int>(format.rows), columns,
                     static_cast<uint64_t>(format.width * format.height) * bytesPerSample());
    }
    markGrid(wholeFrames_);
    if (!yFrames_.released) {
        const std::span<const uint64_t> keys = frameSet_.frameKeys();
        for (GPUYCacheSlot& slot : yFrames_.row())
            slot.mark = slot.key != 0 && std::find(keys.begin(), keys.end(), slot.key) != keys.end() ? 1 : -1;
    }
    stage_ = kFrameBegun;
}

void GPUFilterContext::beginMotionStage(bool flag) {
    requireStage(stage_ == kFrameBegun, "beginMotionStage");
    const int columns = lumaColumns(flag);
    // A frame too small for a pyramid leaves the grid released, so this branch is taken at each of
    // its motion stages and allocates nothing.
    if (yFrames_.released || lumaStale_ || !(yFrames_.format == format_) || yFrames_.columns != columns) {
        releaseLumaGrid();
        allocateLumaGrid(format_, static_cast<int>(format_.rows), columns);
        lumaStale_ = false;
    }
    stage_ = kMotionStage;
}

void GPUFilterContext::beginFilterStage() {
    requireStage(stage_ == kFrameBegun || stage_ == kMotionDone, "beginFilterStage");
    // The output set must go below the job grid: setJobCapacity may remake the grid, and the end
    // of the filter stage pops the grid while the set stays for the output stage.
    if (output_.frameId < 0) allocateOutputSet();
    allocateGrid(jobFrames_, format_, 1, static_cast<int>(kJobGridColumns),
                 static_cast<uint64_t>(filterCapacity_) * bytesPerSample());
    markGrid(jobFrames_);
    job_ = GPUJobRect{};
    stage_ = kFilterStage;
}

void GPUFilterContext::beginOutputStage() {
    requireStage(stage_ == kFrameBegun || stage_ == kFilterDone, "beginOutputStage");
    // After a filter stage the set is still there; when the output stage follows beginFrame
    // directly, it is allocated here.
    if (output_.frameId < 0) allocateOutputSet();
    allocateGrid(outputFrames_, format_, 1, 3, static_cast<uint64_t>(outputCapacity_) * bytesPerSample());
    markGrid(outputFrames_);
    stage_ = kOutputStage;
}

void GPUFilterContext::finishHostReads() {
    // Uploads may go on reading an image's host memory after findOrFill returns. One synchronize
    // at the end of the stage or frame covers them all, so an image handed to a get or prefetch
    // call must stay alive until then. The flag is cleared first, so a failed synchronize is not
    // repeated by a later cleanup.
    if (!hostReadsPending_ || api_ == nullptr) return;
    hostReadsPending_ = false;
    api_->synchronize();
}

void GPUFilterContext::endStage(int target) {
    finishHostReads();
    switch (target) {
        case kMotionStage:
            requireStage(stage_ == kMotionStage, "endStage");
            // The whole-frame grid is kept for later stages and frames; only the work that still
            // reads it is waited for.
            endUses(wholeFrames_);
            stage_ = kMotionDone;
            return;
        case kFilterStage:
            requireStage(stage_ == kFilterStage, "endStage");
            // The output set stays allocated, because the output stage may use it next; endFrame
            // frees it if no output stage follows.
            releaseGrid(jobFrames_);
            stage_ = kFilterDone;
            return;
        case kOutputStage:
            requireStage(stage_ == kOutputStage, "endStage");
            releaseGrid(outputFrames_);
            releaseOutputSet();
            stage_ = kOutputDone;
            return;
        default: broken("Unknown stage to end", "endStage", 0x6A0C4827, static_cast<uint64_t>(target));
    }
}

void GPUFilterContext::endFrame() {
    // An open stage has to be closed by endStage first. The constants, the whole-frame grid and
    // the Y grid are not touched here and serve the next frame.
    requireStage(stage_ != kMotionStage && stage_ != kFilterStage && stage_ != kOutputStage && stage_ <= kOutputDone,
                 "endFrame");
    finishHostReads();
    releaseGrid(jobFrames_);
    releaseGrid(outputFrames_);
    releaseOutputSet();
    stage_ = kIdle;
}

void GPUFilterContext::releaseCaches() {
    // Accepts any stage, unlike endFrame, and also frees the two grids that normally outlive a
    // frame, from the top of the stack down. The constants stay, so the noise tables need no new
    // upload.
    finishHostReads();
    releaseGrid(jobFrames_);
    releaseGrid(outputFrames_);
    releaseOutputSet();
    releaseLumaGrid();
    releaseGrid(wholeFrames_);
    stage_ = kIdle;
}

void GPUFilterContext::reset() {
    // Forgets every buffer without popping or waiting, for use when the stack's groups are gone or
    // are dropped by others. The next beginFrame pushes the constants again, and uploadTables has
    // to copy its tables anew because the key is lost.
    forgetGrid(outputFrames_);
    forgetGrid(jobFrames_);
    forgetLumaGrid();
    forgetGrid(wholeFrames_);
    output_ = GPUOutputBufferSet{};
    try {
        destroyEvent(constants_.ready);
    } catch (const GPUError&) {
        constants_.ready = nullptr;
    }
    constants_ = GPUConstantsSlot{};
    hostReadsPending_ = false;
    stage_ = kIdle;
}

void GPUFilterContext::destroyContents() {
    finishHostReads();
    releaseGrid(outputFrames_);
    releaseGrid(jobFrames_);
    releaseOutputSet();
    releaseLumaGrid();
    releaseGrid(wholeFrames_);
    if (constants_.frameId >= 0) {
        destroyEvent(constants_.ready);
        // The id is saved and the record cleared before the pop, so if popChecked raises, a second
        // call, such as the one from the destructor, does not try this group again.
        const int id = constants_.frameId;
        constants_ = GPUConstantsSlot{};
        popChecked(id, "destroyContents");
    }
    stage_ = kIdle;
}

// ---- frames ------------------------------------------------------------------------------

GPURGBCacheSlot* GPUFilterContext::find(GPURGBCacheGrid& grid, uint64_t key, int64_t width, int64_t height) {
    // Key 0 marks an empty slot, so an image whose hash is 0 must never match. The position is not
    // compared because slots of the whole-frame grid hold complete frames.
    if (grid.released || key == 0) return nullptr;
    for (GPURGBCacheSlot& slot : grid.row())
        if (slot.key == key && slot.width == width && slot.height == height) return &slot;
    return nullptr;
}

GPURGBCacheSlot& GPUFilterContext::chooseVictim(GPURGBCacheGrid& grid, const char* operation) {
    if (grid.released) broken("Cache grid not allocated", operation, 0x6A0C4828, 0);
    GPURGBCacheSlot* best = nullptr;
    for (GPURGBCacheSlot& slot : grid.row()) {
        // A slot that is handed out must not be overwritten. Callers can therefore hold no more
        // sets at once than the grid has columns; the next request that needs a victim raises.
        if (slot.useCount >= 1) continue;
        if (slot.key == 0) return slot;
        // Of three idle slots with marks 1, -1, -1 and last uses 3, 9, 7 the third is taken: the
        // lower mark counts first, then the older use.
        if (best == nullptr || slot.mark < best->mark || (slot.mark == best->mark && slot.lastUse < best->lastUse))
            best = &slot;
    }
    if (best == nullptr) broken("No free cache slot", operation, 0x6A0C4829, static_cast<uint64_t>(grid.columns));
    return *best;
}

GPUPlaneSet GPUFilterContext::handOut(GPURGBCacheGrid& grid, GPURGBCacheSlot& slot, bool wait) {
    ++slot.useCount;
    // Without the wait the event stays in the slot, and the next caller that asks for the wait
    // finds it there. That is how a prefetch returns early while a later get still sees finished
    // planes.
    if (wait && slot.ready != nullptr) {
        api_->waitAndDestroy(slot.ready);
        slot.ready = nullptr;
    }
    GPUPlaneSet set;
    set.planes = slot.planes;
    // The handle points into the grid, at the slot and at its use counter, so it must be released
    // before the grid is remade or released.
    set.use = GPUCacheUse{&slot, &grid.useCounter, false};
    return set;
}

// Looks in the whole-frame grid if the rectangle covers the frame, then in the job grid, and
// otherwise fills a victim. The whole-frame grid is filled only when jobGrid is null, as in the
// motion stage; the later stages read it and fill their own grid.
GPUPlaneSet GPUFilterContext::findOrFill(const Image& image, GPURGBCacheGrid& wholeGrid, GPURGBCacheGrid* jobGrid,
                                         const GPUPlaneRect& rect, bool wait) {
    const char* operation = "findOrFill";
    if (image.width() != format_.width || image.height() != format_.height ||
        static_cast<int32_t>(image.bitDepth()) != format_.bitDepth)
        broken("Frame of another format than the frame set", operation, 0x6A0C482A, static_cast<uint64_t>(image.width()));
    const uint64_t key = image.ContentHash();
    const int64_t W = image.width(), H = image.height();
    GPUPlaneRect r = rect;
    // An empty rectangle asks for the whole frame, which is how the motion stage calls this.
    if (r.width <= 0 || r.height <= 0) r = GPUPlaneRect{0, 0, W, H};
    const bool covers = r.x == 0 && r.y == 0 && r.width == W && r.height == H;
    // 1. A whole frame is taken from the whole-frame grid.
    if (covers || jobGrid == nullptr) {
        if (!covers) broken("Part of a frame asked of the whole-frame grid", operation, 0x6A0C482B, 0);
        if (GPURGBCacheSlot* hit = find(wholeGrid, key, W, H)) return handOut(wholeGrid, *hit, wait);
    }
    // 2. The job grid, by key and rectangle.
    if (jobGrid != nullptr) {
        // Only the very same rectangle is a hit. A cached tile that contains or overlaps the
        // wanted one is not used.
        for (GPURGBCacheSlot& slot : jobGrid->row()) {
            if (key != 0 && slot.key == key && slot.x == r.x && slot.y == r.y && slot.width == r.width &&
                slot.height == r.height)
                return handOut(*jobGrid, slot, wait);
        }
    }
    GPURGBCacheGrid& target = jobGrid != nullptr ? *jobGrid : wholeGrid;
    // 3. A victim: an empty slot, else one outside the frame set before one inside, the
    // older use first.
    GPURGBCacheSlot& victim = chooseVictim(target, operation);
    const uint64_t bps = bytesPerSample();
    if (static_cast<uint64_t>(r.width * r.height) * bps > target.planeBytes)
        broken("Job larger than its cache slot", operation, 0x6A0C482C, static_cast<uint64_t>(r.width * r.height));
    // Kernels launched earlier may still be reading the victim's planes, so their event has to
    // complete before the copy overwrites them.
    if (victim.use != nullptr) {
        api_->waitAndDestroy(victim.use);
        victim.use = nullptr;
    }
    GPURGBCacheSlot* source = jobGrid != nullptr ? find(wholeGrid, key, W, H) : nullptr;
    if (source != nullptr) {
        // 4. Out of the whole frame on the device.
        ++source->useCount;
        if (covers) {
            for (int p = 0; p < 3; ++p)
                api_->memcpyDtoD(source->planes[static_cast<size_t>(p)], victim.planes[static_cast<size_t>(p)],
                                 static_cast<uint64_t>(W * H) * bps);
        } else {
            // The part is packed tightly, with r.width as its row length instead of W. For a job
            // at (100, 50) that is 64 wide, frame pixel (110, 52) lands at sample 2 x 64 + 10 =
            // 138.
            copyDevicePlanes(source->planes, static_cast<uint64_t>(W), static_cast<uint64_t>(r.x),
                             static_cast<uint64_t>(r.y), victim.planes, static_cast<uint64_t>(r.width),
                             static_cast<uint64_t>(r.height), bps);
        }
        --source->useCount;
    } else {
        // 5. From the host.
        uploadImagePlanes(*api_, image, victim.planes, covers ? GPUPlaneRect{} : r);
        ++uploads_;
        hostReadsPending_ = true;
    }
    victim.key = key;
    victim.width = r.width;
    victim.height = r.height;
    victim.x = r.x;
    victim.y = r.y;
    // The event of the previous fill is dropped and a new one made after the copies were issued;
    // handOut waits on it if asked to.
    destroyEvent(victim.ready);
    victim.ready = api_->createEvent(nullptr);
    const std::span<const uint64_t> keys = frameSet_.frameKeys();
    victim.mark = std::find(keys.begin(), keys.end(), key) != keys.end() ? 1 : -1;
    return handOut(target, victim, wait);
}

GPUPlaneSet GPUFilterContext::getSourceRGB(const Image& image) {
    requireStage(stage_ == kMotionStage, "getSourceRGB");
    return findOrFill(image, wholeFrames_, nullptr, GPUPlaneRect{}, true);
}

void GPUFilterContext::setJobCapacity(int64_t pixels) {
    requireStage(stage_ == kFrameBegun || stage_ == kMotionDone || stage_ == kFilterStage, "setJobCapacity");
    const int64_t capacity = (std::max(pixels, kMinimumJob) + 3) / 4 * 4;
    // Before the filter stage only the number is recorded and beginFilterStage sizes the grid from
    // it. Within the stage the grid is remade only when it has to grow, which loses its cached
    // planes, so all sets from it must have been released.
    if (stage_ == kFilterStage && static_cast<uint64_t>(capacity) * bytesPerSample() > jobFrames_.planeBytes) {
        // Larger jobs need larger slots: the job grid is remade (it lies on top of the stack).
        releaseGrid(jobFrames_);
        allocateGrid(jobFrames_, format_, 1, static_cast<int>(kJobGridColumns), static_cast<uint64_t>(capacity) * bytesPerSample());
        markGrid(jobFrames_);
    }
    filterCapacity_ = capacity;
}

void GPUFilterContext::setJob(const GPUJobRect& job) {
    requireStage(stage_ == kFilterStage, "setJob");
    if (job.width <= 0 || job.height <= 0 || job.x < 0 || job.y < 0 || job.x + job.width > format_.width ||
        job.y + job.height > format_.height || job.width * job.height > filterCapacity_)
        broken("Job outside the frame or the job capacity", "setJob", 0x6A0C482D, static_cast<uint64_t>(job.width * job.height));
    // Work of the previous job is waited for before the rectangle changes. Slots keep their own
    // rectangles, so returning to an earlier job can still hit them.
    endUses(jobFrames_);
    job_ = job;
}

GPUPlaneSet GPUFilterContext::getCentralRGB(const Image& image) {
    requireStage(stage_ == kFilterStage, "getCentralRGB");
    return findOrFill(image, wholeFrames_, &jobFrames_, GPUPlaneRect{job_.x, job_.y, job_.width, job_.height}, true);
}

// The same request as getCentralRGB: centre and side frames share the job grid, so together they
// can hold at most kJobGridColumns sets.
GPUPlaneSet GPUFilterContext::getSideRGB(const Image& image) {
    requireStage(stage_ == kFilterStage, "getSideRGB");
    return findOrFill(image, wholeFrames_, &jobFrames_, GPUPlaneRect{job_.x, job_.y, job_.width, job_.height}, true);
}

void GPUFilterContext::prefetchSideRGB(const Image& image) {
    requireStage(stage_ == kFilterStage, "prefetchSideRGB");
    GPUPlaneSet set =
        findOrFill(image, wholeFrames_, &jobFrames_, GPUPlaneRect{job_.x, job_.y, job_.width, job_.height}, false);
    // Nobody reads the planes yet, so the use is given back at once. Mark 1 makes the slot outlast
    // the leftover ones, but it can still be chosen as a victim before getSideRGB asks for it.
    releaseUse(set.use, 1);
}

void GPUFilterContext::getOutputBuffers(std::span<GPUBuffer, 4> out) {
    requireStage(stage_ == kFilterStage, "getOutputBuffers");
    // setJob checks against filterCapacity_, which setJobCapacity can raise after the output set
    // was allocated. Such a job passes there and is refused here.
    if (job_.width * job_.height > output_.capacity)
        broken("Job larger than the output set", "getOutputBuffers", 0x6A0C482E, static_cast<uint64_t>(output_.capacity));
    std::copy(output_.planes.begin(), output_.planes.end(), out.begin());
    output_.inUse = true;
}

void GPUFilterContext::finishOutput(Image& output) {
    requireStage(stage_ == kFilterStage, "finishOutput");
    const size_t planes = static_cast<size_t>(output.colourPlaneCount());
    downloadImage(*api_, std::span<const GPUBuffer>(output_.planes.data(), planes),
                  std::span<const GPUBuffer>(output_.staging.data(), planes), output,
                  GPUPlaneRect{job_.x, job_.y, job_.width, job_.height});
    // The download may still be writing host memory when it returns. Waiting here means the job's
    // part of the image is complete when the caller gets control back.
    api_->synchronize();
    output_.inUse = false;
}

GPUPlaneSet GPUFilterContext::getFrameSetRGB(const Image& image) {
    requireStage(stage_ == kOutputStage, "getFrameSetRGB");
    return findOrFill(image, wholeFrames_, &outputFrames_, GPUPlaneRect{job_.x, job_.y, job_.width, job_.height}, true);
}

void GPUFilterContext::releaseOutputUses() {
    requireStage(stage_ == kOutputStage, "releaseOutputUses");
    // Waits for the slots' readers without closing the stage, so that more frames can be fetched
    // into the same grid.
    endUses(outputFrames_);
}

void GPUFilterContext::releaseUse(GPUCacheUse& use, int64_t mark) {
    if (use.released || use.slot == nullptr) return;
    GPURGBCacheSlot& slot = *use.slot;
    // The handle is marked released before the error is raised, so cleanup code that releases it
    // again does not raise a second time.
    if (slot.useCount <= 0) {
        use.released = true;
        broken("Cache slot released more often than used", "releaseUse", 0x6A0C482F, 0);
    }
    destroyEvent(slot.use);
    // The event marks the end of the work issued so far, so call this after launching the last
    // kernel that reads the planes. findOrFill and endUses wait on it.
    slot.use = api_->createEvent(nullptr);
    --slot.useCount;
    slot.mark = mark;
    // The counter grows with each release in the grid, so a smaller lastUse means an older use.
    // The caller's mark replaces the one from markGrid until the next beginFrame marks the kept
    // grids again.
    slot.lastUse = ++*use.counter;
    use.released = true;
}

void GPUFilterContext::prefetchSourceRGB(const Image& image) {
    requireStage(stage_ == kMotionStage, "prefetchSourceRGB");
    GPUPlaneSet set = findOrFill(image, wholeFrames_, nullptr, GPUPlaneRect{}, false);
    releaseUse(set.use, 1);
}

GPULumaPyramid GPUFilterContext::getLumaPyramid(const Image& image) {
    const char* operation = "getLumaPyramid";
    requireStage(stage_ == kMotionStage, operation);
    GPUYCacheGrid& grid = yFrames_;
    if (grid.released) broken("Luma pyramid of a frame without one", operation, 0x6A0C4834, static_cast<uint64_t>(image.width()));
    const uint64_t key = image.ContentHash();
    const auto handOutLuma = [&](GPUYCacheSlot& slot) {
        ++slot.useCount;
        return GPULumaPyramid{{slot.levels.data(), static_cast<size_t>(slot.levelCount)}, &slot, false};
    };
    if (key != 0) {
        // The key alone decides: a pyramid is made of the whole frame, and the grid is rebuilt
        // whenever the format changes.
        for (GPUYCacheSlot& slot : grid.row())
            if (slot.key == key) return handOutLuma(slot);
    }
    // A victim: an empty slot, else one outside the frame set before one inside, the older
    // use first.
    GPUYCacheSlot* victim = nullptr;
    for (GPUYCacheSlot& slot : grid.row()) {
        if (slot.useCount >= 1) continue;
        if (slot.key == 0) {
            victim = &slot;
            break;
        }
        if (victim == nullptr || slot.mark < victim->mark || (slot.mark == victim->mark && slot.lastUse < victim->lastUse))
            victim = &slot;
    }
    if (victim == nullptr) broken("No free cache slot", operation, 0x6A0C4835, static_cast<uint64_t>(grid.columns));
    victim->key = 0;  // until the pyramid is built
    // If this or the build below throws, the victim's key is still 0, so its half-written levels
    // are never found and the slot is the first to be reused.
    GPUPlaneSet source = findOrFill(image, wholeFrames_, nullptr, GPUPlaneRect{}, true);
    try {
        const std::span<const GPULumaPlane> levels{victim->levels.data(), static_cast<size_t>(victim->levelCount)};
        // The sample type picks the kernel that fills level 0 from the three colour planes;
        // buildDeviceDetailPyramid then derives the other levels.
        switch (image.bitDepth()) {
            case ImageBitDepth::UInt8: launchLumaFillA(source.planes, levels[0]); break;
            case ImageBitDepth::UInt16: launchLumaFillB(source.planes, levels[0]); break;
            case ImageBitDepth::Float: launchLumaFillC(source.planes, levels[0]); break;
        }
        std::array<GPULumaPlane, GPUYCacheSlot::kMaxLevels> means{};
        for (size_t l = 0; l < levels.size(); ++l) {
            // Each level's means use that level's layout but the same scratch buffer, so one
            // level's means overwrite the previous ones.
            means[l] = grid.layout[l];
            means[l].buffer = grid.scratch.buffer;
            means[l].origin += static_cast<int64_t>(grid.scratch.byteOffset());
        }
        buildDeviceDetailPyramid(levels, std::span<const GPULumaPlane>(means.data(), levels.size()));
    } catch (...) {
        // The source slot must be given back on failure too; otherwise its use count would stay
        // raised and it could never be a victim.
        releaseUse(source.use, 1);
        throw;
    }
    releaseUse(source.use, 1);
    ++lumaFills_;
    victim->key = key;
    const std::span<const uint64_t> keys = frameSet_.frameKeys();
    victim->mark = std::find(keys.begin(), keys.end(), key) != keys.end() ? 1 : -1;
    return handOutLuma(*victim);
}

void GPUFilterContext::releaseLuma(GPULumaPyramid& pyramid, int64_t mark) {
    if (pyramid.released || pyramid.slot == nullptr) return;
    GPUYCacheSlot& slot = *pyramid.slot;
    // As in releaseUse, the flag is set before the check, so a second release is silent. No event
    // is recorded here; the mark and the use number only steer the choice of the next victim.
    pyramid.released = true;
    if (slot.useCount <= 0) broken("Cache slot released more often than used", "releaseLuma", 0x6A0C4836, 0);
    --slot.useCount;
    slot.mark = mark;
    slot.lastUse = ++yFrames_.useCounter;
}

// ---- free functions -------------------------------------------------------------------------

GPUFilterContext* getGPUFilterContext(const GPUManager& manager) { return manager.currentFrameCache(); }

GPUKernelLimits* getKernelLimitsOfContext(const GPUFilterContext* context) {
    return context != nullptr ? context->limits() : nullptr;
}

void destroyFrameCacheContents(GPUFilterContext* context) {
    // A null context is accepted and does nothing.
    if (context != nullptr) context->destroyContents();
}

void downloadImageForSlot(GPUApi& api, const GPURGBCacheSlot& slot, Image& image, const GPUPlaneRect& rect) {
    // Calls no synchronize of its own, unlike finishOutput, so the caller should wait for the
    // device before it reads the image.
    downloadImagePlanes(api, slot.planes, image, rect);
}

}  // namespace brelka
