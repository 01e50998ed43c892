// The block-matching (SAD) stage on a GPU device: the device twin of SADFilter as chains of
// kernel launches on the calling thread's device (kernel sets A, B and C), with its scratch
// buffers from the device's GPU memory stack (one group per call, given back on return, on
// a stop and on an exception).
//
// uploadSADFilterStatics puts the stage's fixed tables and the patterns of the frame set's
// analysis records into set A's constant buffers and into device tables once per frame set;
// removePatterns then takes the repeated patterns of a channel out of a plane.
#pragma once

#include "engine/filter/block_matching/sad_analysis.h"
#include "engine/filter/cancellation.h"
#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brelka {

// The analysis records a frame set uploads (the patterns of record r are addressed by r).
inline constexpr int kGPUSADRecords = 3;

// Constant buffer 0: per record r, channel c and slot k, 32 entries at ((r 5 + c) 8 + k) 32
// of each half (x values in the first 15360 bytes, y values in the second), the slot's 24
// pairs first. Constant buffer 1: the bin counts of pass 0's set in bytes 0 to 31 and of
// pass 1's set in bytes 64 to 127. A record missing (null) leaves its entries 0.
std::vector<int32_t> sadPatternConstants(const std::array<const SADAnalysis*, kGPUSADRecords>& records);
std::array<int32_t, 32> sadBinConstants();

// The device copies of the fixed tables of one pass's set: the tent window (n x n floats),
// the near and far buffers (x values, then y values from the set's capacity on) and the
// direction bins (136 indices per direction).
struct GPUSADSetTables {
    GPUBuffer tentWindow;
    GPUBuffer nearTable;
    GPUBuffer farTable;
    GPUBuffer bins;
};

// An 8-bit device plane of the frame size: the buffer at pixel (0, 0), `pitch` bytes per row
// and a mirrored border of at least a quarter block.
struct GPUSADPlane8 {
    GPUBuffer origin;
    int64_t pitch = 0;
};

// Writes both constant buffers through set A of the calling thread's device and copies the
// tables of both passes' sets into one group of `stack`, which the caller pops when the
// frame set is done.
void uploadSADFilterStatics(const std::array<const SADAnalysis*, kGPUSADRecords>& records,
                            GrowingMemoryStackGPU& stack, std::array<GPUSADSetTables, 2>& tables);

// The normalisation planes of both passes on the device (packed width x height floats):
// 1 / (dirCount x window coverage) and 1 / (spreadCount x window coverage), as the CPU stage
// builds them for the frame size.
struct GPUSADNormPlanes {
    std::array<GPUBuffer, 2> normA;
    std::array<GPUBuffer, 2> normB;
};

// Builds the normalisation planes of a width x height frame on the host and copies them into
// one group of `stack`, which the caller pops with the frame size.
void uploadSADNormPlanes(int64_t width, int64_t height, GrowingMemoryStackGPU& stack, GPUSADNormPlanes& planes);

class GPUSADFilter {
public:
    GPUSADFilter(int64_t width, int64_t height, GrowingMemoryStackGPU& stack);
    // With the normalisation planes filterPlane needs (they must outlive the filter).
    GPUSADFilter(int64_t width, int64_t height, const GPUSADNormPlanes& normPlanes, GrowingMemoryStackGPU& stack);
    GPUSADFilter(const GPUSADFilter&) = delete;
    GPUSADFilter& operator=(const GPUSADFilter&) = delete;

    // Asked after each removal step and after each search and accumulation of filterPlane; a
    // true answer ends the call without writing its output. May be null.
    void setProgress(CancellationSource* progress) { progress_ = progress; }
    // True when the last call stopped early.
    bool stopped() const { return stopped_; }

    // The device twin of SADFilter::filterPlane over width x height float planes (the
    // destination may be the source), with the fixed tables of the last upload: a channel
    // that was not analysed (or a frame smaller than a block step of pass 1) is copied
    // without a kernel; otherwise the guide steers the directional search, both passes
    // subtract their block averages twice, and destination = (1 - amount) source + amount
    // filtered. Answers false, with the destination unwritten, after a stop.
    bool filterPlane(const GPUBuffer& source, const GPUBuffer& guide, const GPUBuffer& destination, int channel,
                     const SADAnalysis& analysis, float strength, float amount,
                     const std::array<GPUSADSetTables, 2>& tables);
    // The device twin of SADFilter::accumulateBlocks for pass `pass`: the planes are float
    // planes at pixel (0, 0) with `pitch` floats per row and a border of `border` (at least
    // n / 4; the source's must be mirrored); lists hold 32 byte pairs per block, weights one
    // float per block (none: every block weighs 1). Only the destination's frame pixels are
    // written. The uint at `refused` counts the skipped pairs (added to; filterPlane keeps
    // its count on the device, where the lists of its searches never give one).
    struct PaddedPlanes {
        GPUBuffer source, destination;
        int64_t pitch = 0;
        int64_t border = 0;
    };
    struct BlockLists {
        GPUBuffer lists;
        int64_t count = 0;               // pairs used per block
        const GPUBuffer* weights = nullptr;
    };
    void accumulateBlocks(const PaddedPlanes& planes, const GPUBuffer& norm, const BlockLists& blocks,
                          const GPUBuffer& refused, int pass, const std::array<GPUSADSetTables, 2>& tables);

    // The device twin of SADFilter::removePatterns over width x height float planes: clears
    // the accumulator (when given), removes the channel's accepted patterns in slot order
    // (record `record` of the last upload), alternating between output and scratch, and
    // leaves the result in output. A channel outside 0 to 4 copies input to output.
    void removePatterns(const GPUBuffer& input, const GPUBuffer& output, int channel, int record,
                        const GPUBuffer* accumulator, const GPUBuffer& scratch,
                        const SADAnalysis& analysis);
    // One pattern: the mean of the input at the slot's `count` displacements, kept where it
    // is strong against the local level, added to the accumulator and subtracted.
    void removePattern(const GPUBuffer& input, const GPUBuffer& output, const GPUBuffer* accumulator,
                       int record, int channel, int slot, int count);
    // The device twin of SADFilter::searchDirectional for pass `pass`: the directional lists
    // (32 byte pairs per block: dirCount - 1 chosen, the block itself last, (0, 0) for a block
    // without a direction) and the directions (int32, -1 for none). The plane's border must be
    // mirrored.
    void searchDirectional(const GPUSADPlane8& plane, const GPUBuffer& lists, const GPUBuffer& directions,
                           int pass, const std::array<GPUSADSetTables, 2>& tables);
    // The device twin of SADFilter::searchSpread for pass `pass` (0 or 1): the spread lists
    // (32 byte pairs per block; the first spreadCount - 1 chosen, the rest (0, 0)) and the
    // block weights, smoothed over the neighbourhood with the directions (one int32 per
    // block). The plane's border must be mirrored.
    void searchSpread(const GPUSADPlane8& plane, const GPUBuffer& lists, const GPUBuffer& weights,
                      const GPUBuffer& directions, float lowThreshold, float highThreshold, float strength,
                      int pass, const std::array<GPUSADSetTables, 2>& tables);
    // The device twin of the stage's 8-bit normalisation: the width x height float picture
    // at `source` (rows `rowStride` floats apart) into the 8-bit plane as (v - min) 255 /
    // (max - min) rounded, with the picture's minimum and maximum measured on the device; a
    // constant picture gives 128. Then `border` rows and columns are mirrored around it.
    void normaliseTo8(const GPUBuffer& source, int64_t rowStride, const GPUSADPlane8& plane, int64_t border);
    // The directional search's guide: the width x height guide plus its 3 x 3 box mean
    // (replicated edges), normalised to 8 bits into `plane` with `border` mirrored.
    void prepareGuide(const GPUBuffer& guide, const GPUSADPlane8& plane, int64_t border);
    // output = the local RMS of input with radius r (replicated edges); output may be input.
    void smoothPlane(const GPUBuffer& input, const GPUBuffer& output, int radius);

private:
    bool stopRequested();

    int64_t width_;
    int64_t height_;
    const GPUSADNormPlanes* norms_ = nullptr;
    GrowingMemoryStackGPU& stack_;
    CancellationSource* progress_ = nullptr;
    bool stopped_ = false;
};

}  // namespace brelka
