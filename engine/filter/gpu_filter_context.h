// The GPU filter's per-device context: the frames the stages need on the device, kept in
// cache slots by content key so that a frame shared by consecutive frame sets is uploaded
// once, the filter's constant tables, the output planes, and the stage the context is in.
//
// One context per device slot, made by the context factory for the slot's first job and
// kept until the slot is released; every operation runs on the thread that holds the slot.
// Device memory comes from the slot's memory stack, one push per slot, released in reverse
// order (the frame ids enforce it). Uploads read the host frames while the device works: a
// frame handed to the context must stay valid until the stage that took it ends (endStage,
// endFrame and releaseCaches wait for the copies). A broken invariant (wrong stage, a frame id not on top,
// a use count that is not positive, no free slot, too many rows or columns, an unknown
// mode) is reported ("Assertion failed") and raised as GPUError, so the road falls back to
// the CPU.
//
//   GPUFrameSetRequest request{desc, memory, api, stack, limits};   // at a frame set's start
//   context.beginFrame(request);
//   context.beginFilterStage();
//   context.setJobCapacity(pixels);
//   context.setJob(job);
//   GPUPlaneSet central = context.getCentralRGB(image);   // raw samples, packed to the job
//   ... kernels ...
//   context.releaseUse(central.use, +1);
//   context.endStage(4);
//   context.endFrame();
#pragma once

#include "engine/filter/gpu_memory_planning.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_plane_transfers.h"
#include "engine/gpu/gpu_support_launchers.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brelka {

class GPUManager;
class Image;
struct GPUKernelLimits;

// What a frame set's start hands the context: the frame set, the memory the device may use
// for it, and the slot's device objects.
struct GPUFrameSetRequest {
    FrameSetDesc frameSet;
    uint64_t deviceMemory = 0;
    GPUApi* api = nullptr;
    GrowingMemoryStackGPU* stack = nullptr;
    GPUKernelLimits* limits = nullptr;
    GPUPlanSettings settings;
};

// The format a grid's slots were allocated for.
struct GPUFrameFormat {
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitDepth = -1;
    int64_t neighbourCount = 0;
    int64_t rows = 1;
    bool operator==(const GPUFrameFormat&) const = default;
};

// Three device planes of one frame's raw samples.
class GPURGBCacheSlot {
public:
    std::array<GPUBuffer, 3> planes{};
    uint64_t key = 0;        // content key of the frame held; 0: empty
    int64_t useCount = 0;
    int64_t mark = -1;       // +1: the frame belongs to the current frame set
    int64_t lastUse = 0;     // the grid's use counter at the last release
    int frameId = -1;        // the memory-stack group of the planes; -1: none
    bool onStack = false;
    GPUEvent ready = nullptr;  // recorded when the planes were written
    GPUEvent use = nullptr;    // recorded when the last user finished
    int64_t x = 0;             // the rectangle of the frame the planes hold
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// A use of a slot, handed out with its planes; releaseUse ends it once.
struct GPUCacheUse {
    GPURGBCacheSlot* slot = nullptr;
    int64_t* counter = nullptr;  // the grid's shared use counter
    bool released = true;
};

struct GPUPlaneSet {
    std::array<GPUBuffer, 3> planes{};
    GPUCacheUse use;
};

// A grid of up to 2 rows x 12 columns of slots of one format.
class GPURGBCacheGrid {
public:
    static constexpr int kMaxRows = 2;
    static constexpr int kMaxColumns = 12;

    int rows = 0;
    int columns = 0;
    int currentRow = 0;
    bool released = true;
    GPUFrameFormat format;
    uint64_t planeBytes = 0;
    int64_t useCounter = 0;
    std::array<std::array<GPURGBCacheSlot, kMaxColumns>, kMaxRows> slots{};

    std::span<GPURGBCacheSlot> row() { return {slots[static_cast<size_t>(currentRow)].data(), static_cast<size_t>(columns)}; }
};

// A frame's detail pyramid of the motion search: up to 16 levels of 8-bit padded planes (a
// border of 8), each in its own device buffer.
class GPUYCacheSlot {
public:
    static constexpr int kMaxLevels = 16;
    std::array<GPUBuffer, kMaxLevels> buffers{};
    std::array<GPULumaPlane, kMaxLevels> levels{};
    int levelCount = 0;
    uint64_t key = 0;
    int64_t useCount = 0;
    int64_t mark = -1;
    int64_t lastUse = 0;
    int frameId = -1;
    bool onStack = false;
};

// A use of a pyramid, handed out with its levels; releaseLuma ends it once.
struct GPULumaPyramid {
    std::span<const GPULumaPlane> levels;
    GPUYCacheSlot* slot = nullptr;
    bool released = true;
};

// The Y grid: up to 2 rows x 12 columns of pyramids of one format, and the scratch of the
// row means (level 0's size).
class GPUYCacheGrid {
public:
    int rows = 0;
    int columns = 0;
    int currentRow = 0;
    bool released = true;
    GPUFrameFormat format;
    int levelCount = 0;
    std::array<int64_t, GPUYCacheSlot::kMaxLevels> levelBytes{};
    std::array<GPULumaPlane, GPUYCacheSlot::kMaxLevels> layout{};  // origins relative to each buffer
    GPUBuffer scratch{};
    int scratchFrameId = -1;
    int64_t useCounter = 0;
    std::array<std::array<GPUYCacheSlot, GPURGBCacheGrid::kMaxColumns>, GPURGBCacheGrid::kMaxRows> slots{};

    std::span<GPUYCacheSlot> row() { return {slots[static_cast<size_t>(currentRow)].data(), static_cast<size_t>(columns)}; }
};

// The output planes of a job: three colour planes and a weight plane (floats), each with a
// raw copy of the same size for the conversion to the output's samples.
struct GPUOutputBufferSet {
    std::array<GPUBuffer, 4> planes{};
    std::array<GPUBuffer, 4> staging{};
    int64_t capacity = 0;
    int frameId = -1;
    bool inUse = false;
};

// The job of the filter stage: its rectangle in the frame and six sizes of the pass driver.
struct GPUJobRect {
    int64_t x = 0, y = 0, width = 0, height = 0;
    std::array<int64_t, 6> sizes{};
};

// The constants slot: two tables of 16,384 entries (4 and 8 bytes) and the noise tables.
struct GPUConstantsSlot {
    static constexpr uint64_t kTableEntries = 16384;
    static constexpr uint64_t kFirstBytes = 65536;
    static constexpr uint64_t kSecondBytes = 131072;
    static constexpr uint64_t kNoiseTableBytes = 30840;

    std::array<GPUBuffer, 3> buffers{};
    int frameId = -1;
    uint64_t tablesKey = 0;
    bool hasKey = false;
    GPUEvent ready = nullptr;
};

// The constant tables the kernels read: e^(-i / 1024) (16,384 floats), and (sqrt(i / 64),
// 1 / sqrt(max(i, 1) / 64)) pairs (16,384 x 2 floats).
const std::array<float, GPUConstantsSlot::kTableEntries>& gpuFalloffTable();
const std::array<float, 2 * GPUConstantsSlot::kTableEntries>& gpuRootTable();

class GPUFilterContext {
public:
    enum Stage : int {
        kIdle = 0,
        kFrameBegun = 1,
        kMotionStage = 2,
        kMotionDone = 3,
        kFilterStage = 4,
        kFilterDone = 5,
        kOutputStage = 6,
        kOutputDone = 7,
    };
    static constexpr int64_t kMinimumJob = 1024;
    static constexpr int64_t kJobGridColumns = GPURGBCacheGrid::kMaxColumns;
    // Noise tables: three channels x five bands x 257 entries.
    static constexpr size_t kNoiseTableFloats = 3 * 5 * 257;

    GPUFilterContext() = default;
    ~GPUFilterContext();
    GPUFilterContext(const GPUFilterContext&) = delete;
    GPUFilterContext& operator=(const GPUFilterContext&) = delete;

    // ---- stages ----
    // 0 -> 1: takes the slot's device objects (the first time also allocates and uploads the
    // constants slot), chooses the working modes, reallocates the whole-frame grid when the
    // format or its slot count changed, and marks the cached frames against the frame set.
    void beginFrame(const GPUFrameSetRequest& request);
    // 1 -> 2: the whole-frame grid and the Y grid for the motion stage. The Y grid's slots per
    // row follow its mode: 0 two, 1 2 x flag + 2, 2 the neighbour count + 1; it is allocated
    // again when its format or slot count changed or the whole-frame grid was.
    void beginMotionStage(bool flag = false);
    // 1 or 3 -> 4: the output set and the job grid for the pass driver.
    void beginFilterStage();
    // 1 or 5 -> 6: the output-stage grid.
    void beginOutputStage();
    // 2 -> 3, 4 -> 5, 6 -> 7: releases the finished stage's caches.
    void endStage(int target);
    // Refused in stages 2, 4 and 6: releases the job grid and the output set; back to 0.
    void endFrame();
    // Releases every grid and the output set (not the constants); back to 0.
    void releaseCaches();
    // After a failed use of the slot (its memory stack is emptied next): forgets every
    // buffer without popping and drops the events; the next frame set starts afresh.
    void reset();
    // Gives back every buffer in reverse order of allocation, the constants last.
    void destroyContents();

    // ---- frames ----
    // Stage 2: the whole frame from the whole-frame grid, filled now on a miss.
    GPUPlaneSet getSourceRGB(const Image& image);
    // Stage 2: starts the whole frame's upload without waiting; its slot stays marked.
    void prefetchSourceRGB(const Image& image);
    // Stage 2: the frame's detail pyramid from the Y grid, built now on a miss from the whole
    // frame (level 0 by the fill of the frame's bit depth, then halving, details, borders).
    GPULumaPyramid getLumaPyramid(const Image& image);
    // The level count of the Y grid's pyramids (0 while it is released).
    int getLumaLevels() const { return yFrames_.released ? 0 : yFrames_.levelCount; }
    // Any stage: ends one pyramid use (a second call on the same handle does nothing).
    void releaseLuma(GPULumaPyramid& pyramid, int64_t mark);
    // Stage 4.
    void setJobCapacity(int64_t pixels);
    int64_t jobCapacity() const { return filterCapacity_; }
    void setJob(const GPUJobRect& job);
    const GPUJobRect& job() const { return job_; }
    GPUPlaneSet getCentralRGB(const Image& image);
    GPUPlaneSet getSideRGB(const Image& image);
    // Starts a side frame's upload; its slot stays marked for the frame set.
    void prefetchSideRGB(const Image& image);
    // The output set's four float planes for the current job.
    void getOutputBuffers(std::span<GPUBuffer, 4> out);
    // Converts the output planes into the image's samples at the job's rectangle.
    void finishOutput(Image& output);
    // Stage 6.
    GPUPlaneSet getFrameSetRGB(const Image& image);
    void releaseOutputUses();
    // Any stage: ends one use (a second call on the same handle does nothing).
    void releaseUse(GPUCacheUse& use, int64_t mark);

    // Uploads the noise tables (kNoiseTableFloats, plain) masked into the constants slot
    // when the key differs from the last one.
    void uploadTables(std::span<const float> tables, uint64_t key);

    // ---- state ----
    int stage() const { return stage_; }
    const GPUWorkModes& modes() const { return modes_; }
    const GPUFrameFormat& format() const { return format_; }
    const GPURGBCacheGrid& wholeFrameGrid() const { return wholeFrames_; }
    const GPURGBCacheGrid& jobGrid() const { return jobFrames_; }
    const GPUYCacheGrid& lumaGrid() const { return yFrames_; }
    // Pyramids built (the fills of the Y grid).
    int64_t lumaFills() const { return lumaFills_; }
    const GPURGBCacheGrid& outputGrid() const { return outputFrames_; }
    const GPUConstantsSlot& constants() const { return constants_; }
    GPUKernelLimits* limits() const { return limits_; }
    int64_t uploads() const { return uploads_; }
    int64_t tableUploads() const { return tableUploads_; }

private:
    void requireStage(bool ok, const char* operation) const;
    void allocateConstants();
    void allocateGrid(GPURGBCacheGrid& grid, const GPUFrameFormat& format, int rows, int columns, uint64_t planeBytes);
    void releaseGrid(GPURGBCacheGrid& grid);
    void allocateOutputSet();
    void releaseOutputSet();
    void popChecked(int frameId, const char* operation);
    void markGrid(GPURGBCacheGrid& grid);
    void forgetGrid(GPURGBCacheGrid& grid);
    GPURGBCacheSlot& chooseVictim(GPURGBCacheGrid& grid, const char* operation);
    GPUPlaneSet handOut(GPURGBCacheGrid& grid, GPURGBCacheSlot& slot, bool wait);
    GPURGBCacheSlot* find(GPURGBCacheGrid& grid, uint64_t key, int64_t width, int64_t height);
    GPUPlaneSet findOrFill(const Image& image, GPURGBCacheGrid& wholeGrid, GPURGBCacheGrid* jobGrid,
                           const GPUPlaneRect& rect, bool wait);
    void endUses(GPURGBCacheGrid& grid);
    void destroyEvent(GPUEvent& event);
    // Waits for uploads that may still read host frames.
    void finishHostReads();
    int wholeFrameColumns() const;
    int lumaColumns(bool flag) const;
    void allocateLumaGrid(const GPUFrameFormat& format, int rows, int columns);
    void releaseLumaGrid();
    void forgetLumaGrid();
    uint64_t bytesPerSample() const;

    int stage_ = kIdle;
    GPUApi* api_ = nullptr;
    GrowingMemoryStackGPU* stack_ = nullptr;
    GPUKernelLimits* limits_ = nullptr;
    FrameSetDesc frameSet_;
    GPUConstantsSlot constants_;
    GPUWorkModes modes_{0, 2, 2, 0, 0, 3, 3, 0, 0};
    GPUFrameFormat format_;
    GPURGBCacheGrid wholeFrames_;   // grid 1
    GPUYCacheGrid yFrames_;
    bool lumaStale_ = false;        // the whole-frame grid was allocated again
    GPURGBCacheGrid jobFrames_;     // grid 2
    GPUJobRect job_;
    GPUOutputBufferSet output_;
    GPURGBCacheGrid outputFrames_;  // grid 5
    int64_t filterCapacity_ = kMinimumJob;
    int64_t outputCapacity_ = kMinimumJob;
    int64_t uploads_ = 0;
    int64_t tableUploads_ = 0;
    int64_t lumaFills_ = 0;
    bool hostReadsPending_ = false;
};

// The context of the calling thread's device slot, or null (no slot, or a slot without one).
GPUFilterContext* getGPUFilterContext(const GPUManager& manager);
// The kernel limits the context was given; null for a null context or one without limits.
GPUKernelLimits* getKernelLimitsOfContext(const GPUFilterContext* context);
// Gives back the context's buffers (destroyContents); nothing for null.
void destroyFrameCacheContents(GPUFilterContext* context);
// Downloads a slot's raw planes into the image at the job's rectangle.
void downloadImageForSlot(GPUApi& api, const GPURGBCacheSlot& slot, Image& image, const GPUPlaneRect& rect = {});

}  // namespace brelka
