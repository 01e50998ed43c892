/*
 * Filters float planes on the GPU by block matching and by subtracting displacement patterns found
 * beforehand. uploadSADFilterStatics has to run first, since the kernels read its constants and
 * tables; filterPlane also needs the planes from uploadSADNormPlanes. filterPlane searches similar
 * blocks on 8-bit copies, accumulates them in float and subtracts the result over two passes,
 * while removePatterns takes one pattern after another out of a plane. Scratch memory comes from
 * one GPU stack in nested groups, and the two upload functions leave their groups pushed for the
 * caller to pop. Both filter entry points clear stopped_ at the start and give up early once a
 * cancel is seen.
 */
#include "engine/filter/block_matching/gpu_sad_filter.h"

#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/gpu_plane_launchers.h"
#include "engine/gpu/gpu_plane_transfers.h"
#include "engine/gpu/gpu_sad_kernels.h"
#include "engine/gpu/gpu_sad_launchers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace brelka {
namespace {

constexpr uint32_t kTagStatics = 0x5ADC0001;
constexpr uint32_t kTagRemove = 0x5ADC0002;
constexpr uint32_t kTagSmooth = 0x5ADC0003;
// Shared by searchDirectional and searchSpread, which run one after the other and do not hold
// their groups at the same time.
constexpr uint32_t kTagSearch = 0x5ADC0004;
constexpr uint32_t kTagNormalise = 0x5ADC0005;
constexpr uint32_t kTagGuide = 0x5ADC0006;
constexpr uint32_t kTagNorms = 0x5ADC0007;
constexpr uint32_t kTagFilter = 0x5ADC0008;

// The device planes of filterPlane: a border of 8 (both passes' n / 4) around the frame, rows
// of a multiple of 128 bytes.
constexpr int64_t kPlaneBorder = 8;

// One group of the GPU stack for the length of a call.
class StackGroup {
public:
    // The push fills in the views that the requests point to, so they are usable only after this.
    // If it throws, the destructor does not run and nothing is popped.
    StackGroup(GrowingMemoryStackGPU& stack, uint32_t tag, std::initializer_list<GrowingMemoryStackGPU::Request> requests)
        : stack_(stack) {
        stack_.push(tag, requests);
    }
    // pop() names no group and takes the latest one, so groups have to end in reverse order of
    // their start. Local scope gives that order, on early returns and exceptions too.
    ~StackGroup() { stack_.pop(); }
    // A copy would pop a second time and take away a group that belongs to someone else.
    StackGroup(const StackGroup&) = delete;
    StackGroup& operator=(const StackGroup&) = delete;

private:
    GrowingMemoryStackGPU& stack_;
};

// Gives the GPU interface of the calling thread and raises if there is no manager or no current
// one. The dereference at the end relies on raiseGPUInvariant not returning.
GPUApi& currentApi(const char* operation) {
    GPUManager* manager = gpuLayerManager();
    GPUApi* api = manager ? manager->currentApi() : nullptr;
    if (!api) raiseGPUInvariant("SAD stage on a thread without a GPU context", operation, 0x5ADC0101, 0);
    return *api;
}

// Restates a view in 4-byte elements: a byte offset of 512 becomes element offset 128. The byte
// offset has to be a multiple of 4, because the shift drops any remainder, and it is read while
// the view still has its old unit.
GPUBuffer floats(GPUBuffer view) {
    view.elementOffset = static_cast<int64_t>(view.byteOffset() >> 2);
    view.log2ElementSize = 2;
    return view;
}

}  // namespace

// Flattens the patterns of the records into one table for the kernels: the dx values fill the
// first half, and the dy values sit at the same places kGPUSADPatternHalf further on. A null
// record keeps its zeros, so the places of the other records do not move.
std::vector<int32_t> sadPatternConstants(const std::array<const SADAnalysis*, kGPUSADRecords>& records) {
    std::vector<int32_t> constants(2 * kGPUSADPatternHalf, 0);
    for (int r = 0; r < kGPUSADRecords; ++r) {
        if (!records[static_cast<size_t>(r)]) continue;
        const SADAnalysis& analysis = *records[static_cast<size_t>(r)];
        for (int c = 0; c < SADAnalysis::kChannels; ++c) {
            for (int k = 0; k < SADAnalysis::kSlots; ++k) {
                // Each pattern owns 32 places, which kPatternLength must not exceed: record 0,
                // channel 0, slot 2 starts at 64. removePattern computes the same index for its
                // kernel, so the two formulas have to change together.
                const size_t entry = static_cast<size_t>(((r * SADAnalysis::kChannels + c) * SADAnalysis::kSlots + k) * 32);
                for (int m = 0; m < SADAnalysis::kPatternLength; ++m) {
                    constants[entry + static_cast<size_t>(m)] = analysis.patterns[c][k][m].dx;
                    constants[kGPUSADPatternHalf + entry + static_cast<size_t>(m)] = analysis.patterns[c][k][m].dy;
                }
            }
        }
    }
    return constants;
}

// Packs the bin counts of both directional sets into 32 integers, set 0 from index 0 and set 1
// from index 16. searchDirectional passes these same starts to its kernel. Unused places stay 0.
std::array<int32_t, 32> sadBinConstants() {
    std::array<int32_t, 32> constants{};
    const SADFilterStatics& statics = sadFilterStatics();
    const size_t starts[2] = {0, 16};  // bytes 0 and 64
    for (size_t pass = 0; pass < 2; ++pass) {
        const SADDirectionalSet& set = *statics.passSet[pass];
        // The cap keeps the writes inside the array: set 1 starts at 16 and may fill 16 places,
        // which ends exactly at 32.
        const int64_t bins = std::min<int64_t>(set.binCount, pass == 0 ? 8 : 16);
        for (int64_t b = 0; b < bins; ++b) constants[starts[pass] + static_cast<size_t>(b)] = set.binCounts[b];
    }
    return constants;
}

// Loads the constants and copies the tables of both sets into one stack group. On success that
// group stays pushed, because the views in `tables` point into it; the caller pops it when the
// filtering is done. `records` fixes which record number removePatterns can use for which
// analysis.
void uploadSADFilterStatics(const std::array<const SADAnalysis*, kGPUSADRecords>& records,
                            GrowingMemoryStackGPU& stack, std::array<GPUSADSetTables, 2>& tables) {
    const char* name = "uploadSADFilterStatics";
    GPUApi& api = currentApi(name);
    GPUSADKernels& set = sadKernelSets().current(name);
    const std::array<int32_t, 32> bins = sadBinConstants();
    set.uploadConstants(bins.data(), 1, sizeof bins);
    const std::vector<int32_t> patterns = sadPatternConstants(records);
    set.uploadConstants(patterns.data(), 0, static_cast<uint32_t>(patterns.size() * sizeof(int32_t)));

    const SADFilterStatics& statics = sadFilterStatics();
    // Four sizes per pass, in the order tent window, near table, far table, bins. A set with
    // windowSize 16 and capacity 100 needs 16 * 16 * 4 = 1024 bytes for the window and 2 * 100 * 4
    // = 800 for each displacement table. The tables are sized by capacity, not by the counts in
    // use, and the searches pass capacity to the kernels as well.
    std::array<uint64_t, 8> bytes{};
    for (size_t pass = 0; pass < 2; ++pass) {
        const SADDirectionalSet& s = *statics.passSet[pass];
        bytes[4 * pass] = static_cast<uint64_t>(s.windowSize * s.windowSize) * sizeof(float);
        bytes[4 * pass + 1] = static_cast<uint64_t>(2 * s.capacity) * sizeof(int32_t);
        bytes[4 * pass + 2] = bytes[4 * pass + 1];
        bytes[4 * pass + 3] = static_cast<uint64_t>(s.binCount * SADDirectionalSet::kBinCapacity) * sizeof(int32_t);
    }
    // Float and int32 tables: the views take element offsets in 4-byte units.
    for (GPUSADSetTables& t : tables) {
        t = GPUSADSetTables{};
        t.tentWindow.log2ElementSize = t.nearTable.log2ElementSize = t.farTable.log2ElementSize =
            t.bins.log2ElementSize = 2;
    }
    stack.push(kTagStatics, {{&tables[0].tentWindow, bytes[0]}, {&tables[0].nearTable, bytes[1]},
                             {&tables[0].farTable, bytes[2]}, {&tables[0].bins, bytes[3]},
                             {&tables[1].tentWindow, bytes[4]}, {&tables[1].nearTable, bytes[5]},
                             {&tables[1].farTable, bytes[6]}, {&tables[1].bins, bytes[7]}});
    // The group must outlive this function, so no StackGroup guards it. A failed copy therefore
    // has to pop it by hand, or the caller's next pop would take this group instead of its own.
    try {
        for (size_t pass = 0; pass < 2; ++pass) {
            const SADDirectionalSet& s = *statics.passSet[pass];
            const GPUSADSetTables& t = tables[pass];
            api.memcpyHtoD(s.tentWindow.get(), t.tentWindow.buffer, t.tentWindow.byteOffset(), bytes[4 * pass]);
            api.memcpyHtoD(s.nearBuffer.get(), t.nearTable.buffer, t.nearTable.byteOffset(), bytes[4 * pass + 1]);
            api.memcpyHtoD(s.farBuffer.get(), t.farTable.buffer, t.farTable.byteOffset(), bytes[4 * pass + 2]);
            api.memcpyHtoD(s.bins.get(), t.bins.buffer, t.bins.byteOffset(), bytes[4 * pass + 3]);
        }
    } catch (...) {
        stack.pop();
        throw;
    }
}

// Builds a host SADFilter of the same frame size only to take its normalisation planes, and
// uploads them as packed rows. As with the statics, the group stays pushed on success and is
// popped here on failure. An empty frame gets buffers of 0 bytes and no copies.
void uploadSADNormPlanes(int64_t width, int64_t height, GrowingMemoryStackGPU& stack, GPUSADNormPlanes& planes) {
    const char* name = "uploadSADNormPlanes";
    GPUApi& api = currentApi(name);
    GrowingMemoryStack host;
    const SADFilter stage(width, height, host);
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(width * height, 0)) * sizeof(float);
    planes = GPUSADNormPlanes{};
    for (int pass = 0; pass < 2; ++pass) planes.normA[pass].log2ElementSize = planes.normB[pass].log2ElementSize = 2;
    stack.push(kTagNorms, {{&planes.normA[0], bytes}, {&planes.normB[0], bytes}, {&planes.normA[1], bytes},
                           {&planes.normB[1], bytes}});
    try {
        // One host plane per copy: the copies may still read them until the synchronisation.
        std::array<std::vector<float>, 4> packed;
        for (int pass = 0; pass < 2; ++pass) {
            const PaddedPlane* sources[2] = {&stage.normA(pass), &stage.normB(pass)};
            const GPUBuffer* targets[2] = {&planes.normA[pass], &planes.normB[pass]};
            for (int k = 0; k < 2; ++k) {
                // The order is normA[0], normB[0], normA[1], normB[1], so pass 1 with k = 0 uses
                // index 2.
                std::vector<float>& rows = packed[static_cast<size_t>(2 * pass + k)];
                rows.resize(static_cast<size_t>(width * height));
                // The host planes have padding between their rows, so a single copy of the whole
                // block would shift every row after the first.
                for (int64_t y = 0; y < height; ++y)
                    std::memcpy(rows.data() + y * width, sources[k]->rowAs<float>(y),
                                static_cast<size_t>(width) * sizeof(float));
                if (bytes > 0) api.memcpyHtoD(rows.data(), targets[k]->buffer, targets[k]->byteOffset(), bytes);
            }
        }
        api.synchronize();  // the host rows go out of scope
    } catch (...) {
        stack.pop();
        throw;
    }
}

// Enough for removePatterns, which does not read norms_. filterPlane raises without them as soon
// as it has a plane to filter.
GPUSADFilter::GPUSADFilter(int64_t width, int64_t height, GrowingMemoryStackGPU& stack)
    : width_(width), height_(height), stack_(stack) {}

// Only the address of normPlanes is kept, so the object and the stack group behind it must live as
// long as the filter is used.
GPUSADFilter::GPUSADFilter(int64_t width, int64_t height, const GPUSADNormPlanes& normPlanes,
                           GrowingMemoryStackGPU& stack)
    : width_(width), height_(height), norms_(&normPlanes), stack_(stack) {}

// Launches the accumulation of the listed blocks from planes.source into planes.destination, with
// the tent window of the pass's set and the given normalisation plane. The directional call in
// filterPlane names no weights; the spread call hands over those that searchSpread wrote.
void GPUSADFilter::accumulateBlocks(const PaddedPlanes& planes, const GPUBuffer& norm, const BlockLists& blocks,
                                    const GPUBuffer& refused, int pass, const std::array<GPUSADSetTables, 2>& tables) {
    // Tested before `pass` is used as an index, since the parameter table is read on the next
    // line.
    if (pass < 0 || pass > 1) raiseGPUInvariant("SAD pass out of range", "accumulateBlocks", 0x5ADC0106, pass);
    const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
    if (!sad::gridFits(p, width_, height_)) {
        raiseGPUInvariant("SAD accumulation on a frame without a block grid", "accumulateBlocks", 0x5ADC0107, 0);
    }
    launchSADKernel4(planes.destination, planes.source, tables[static_cast<size_t>(p.setIndex)].tentWindow,
                     blocks.lists, blocks.weights, norm, refused, static_cast<uint64_t>(width_),
                     static_cast<uint32_t>(height_), static_cast<uint32_t>(planes.pitch),
                     static_cast<uint32_t>(p.blockSize), static_cast<uint32_t>(blocks.count),
                     static_cast<uint32_t>(planes.border));
}

// Filters one packed plane and blends the result with the source. False means that a cancel was
// seen; the destination is written only by the last launch, so it is then untouched. True also
// covers a plane that was passed through unfiltered.
bool GPUSADFilter::filterPlane(const GPUBuffer& source, const GPUBuffer& guide, const GPUBuffer& destination,
                               int channel, const SADAnalysis& analysis, float strength, float amount,
                               const std::array<GPUSADSetTables, 2>& tables) {
    const char* name = "GPUSADFilter::filterPlane";
    stopped_ = false;
    const int64_t w = width_, h = height_;
    const uint64_t pixels = static_cast<uint64_t>(std::max<int64_t>(w * h, 0));
    const uint64_t planeBytes = pixels * sizeof(float);
    const bool inPlace = destination.buffer == source.buffer && destination.byteOffset() == source.byteOffset();
    // Not analysed, or too small for the blocks of both passes: the source goes through.
    if (channel < 0 || channel >= SADAnalysis::kChannels || analysis.qualities[channel][0] < 0.0f ||
        !sad::gridFits(kSADPassParams[1], w, h)) {
        // Only a negative first quality marks a channel as not analysed; a quality of 0 is still
        // filtered. When the destination is the source there is nothing to copy.
        if (!inPlace && pixels > 0) currentApi(name).memcpyDtoD(source, destination, planeBytes);
        return true;
    }
    if (!norms_) raiseGPUInvariant("SAD plane filter without normalisation planes", name, 0x5ADC0108, 0);

    const int64_t border = kPlaneBorder;
    // For w = 1920 the padded width is 1936, which gives 2048 bytes per row here and 1952 floats
    // (7808 bytes) below. Both are multiples of 128 bytes.
    const int64_t pitch8 = (w + 2 * border + 127) / 128 * 128;     // bytes
    const int64_t pitchF = (w + 2 * border + 31) / 32 * 32;        // floats
    const uint64_t rows = static_cast<uint64_t>(h + 2 * border);
    // One block per started 8 x 8 pixels, which has to cover the grid count of either pass, as the
    // buffers are shared by both. A 1920 x 1080 frame gives 240 * 135 = 32400 blocks, and the
    // lists are rounded up to 32416.
    const uint64_t blocks = static_cast<uint64_t>(((w + 7) / 8) * ((h + 7) / 8));
    const uint64_t listBytes = (blocks + 31) / 32 * 32 * kSADListLength * sizeof(SADDisplacement);
    GPUBuffer q1, q2, s, t, u, flat, dirLists, spreadLists, weights, directions, work;
    // The unit has to be set before the push places the views. q1 and q2 are left out because they
    // hold one byte per pixel and at8 moves them by bytes.
    for (GPUBuffer* f : {&s, &t, &u, &flat, &weights, &directions, &work}) f->log2ElementSize = 2;
    StackGroup group(stack_, kTagFilter,
                     {{&q1, static_cast<uint64_t>(pitch8) * rows},
                      {&q2, static_cast<uint64_t>(pitch8) * rows},
                      {&s, static_cast<uint64_t>(pitchF) * rows * sizeof(float)},
                      {&t, static_cast<uint64_t>(pitchF) * rows * sizeof(float)},
                      {&u, static_cast<uint64_t>(pitchF) * rows * sizeof(float)},
                      {&flat, planeBytes},
                      {&dirLists, listBytes},
                      {&spreadLists, listBytes},
                      {&weights, blocks * sizeof(float)},
                      {&directions, blocks * sizeof(int32_t)},
                      {&work, 16}});
    const uint64_t paddedFloats = static_cast<uint64_t>(pitchF) * rows;
    // T and U are written on their frame pixels only: their borders start at 0.
    launchPlaneComposite(GPUPlaneOperation::FillBytes, t, t, paddedFloats * sizeof(float), {0.0f});
    launchPlaneComposite(GPUPlaneOperation::FillBytes, u, u, paddedFloats * sizeof(float), {0.0f});
    launchPlaneComposite(GPUPlaneOperation::FillBytes, work, work, 16, {0.0f});
    auto at = [&](const GPUBuffer& plane) {  // pixel (0, 0) of a float plane
        GPUBuffer view = plane;
        // With a pitch of 1952 the frame starts 8 * 1952 + 8 = 15624 floats into the plane, so
        // kernels can read up to 8 pixels beyond each edge.
        view.elementOffset += border * pitchF + border;
        return view;
    };
    auto at8 = [&](const GPUBuffer& plane) {
        GPUBuffer view = plane;
        view.elementOffset += border * pitch8 + border;
        return GPUSADPlane8{view, pitch8};
    };
    const GPUBuffer s0 = at(s), t0 = at(t), u0 = at(u);
    const GPUSADPlane8 guide8 = at8(q1), plane8 = at8(q2);

    // The guide, sharpened against its 3 x 3 mean, steers the directional search.
    prepareGuide(guide, guide8, border);
    copyDeviceRect(source, static_cast<uint64_t>(w), s0, static_cast<uint64_t>(pitchF), static_cast<uint64_t>(w),
                   static_cast<uint64_t>(h), sizeof(float));

    const uint64_t pw = static_cast<uint64_t>(w), ph = static_cast<uint64_t>(h), pf = static_cast<uint64_t>(pitchF);
    // Below 1 the strength works at half its distance from 1: 0.5 becomes 0.75 and 0 becomes 0.5,
    // while 1.5 stays as it is. It acts only through the weights of the spread search.
    const float adjusted = strength < 1.0f ? (strength - 1.0f) * 0.5f + 1.0f : strength;
    // S carries the picture from pass to pass, so pass 1 starts from what pass 0 left. The guide
    // is prepared once and serves both.
    for (int pass = 0; pass < 2; ++pass) {
        const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
        if (!p.enabled) continue;
        const uint64_t k = static_cast<uint64_t>(p.border());
        const GPUBuffer& normA = norms_->normA[static_cast<size_t>(pass)];
        const GPUBuffer& normB = norms_->normB[static_cast<size_t>(pass)];
        const float lo = analysis.levelLow[pass][channel], hi = analysis.levelHigh[pass][channel];

        searchDirectional(guide8, dirLists, directions, pass, tables);
        // Leaving here releases the scratch group through its destructor, with the destination
        // still unwritten.
        if (stopRequested()) return false;
        // The lists and weights found in round 0 are used again in round 1; only T and U are made
        // anew, from the S that round 0 has already reduced.
        for (int round = 0; round < 2; ++round) {
            // The border has to be mirrored again in each round: the first copy filled only the
            // frame, and S - U changes the frame but leaves the old border values.
            mirrorDeviceBorders(s0, pf, pw, ph, k, sizeof(float));
            accumulateBlocks({s0, t0, pitchF, border}, normA, {dirLists, p.dirCount}, work, pass, tables);
            if (round == 0) {
                // Only the spread search reads the 8-bit form of T, so round 1 needs no new one.
                // It has to come after the accumulation, which fills T.
                normaliseTo8(t0, pitchF, plane8, border);
                // The fractions place both thresholds between the analysed levels: with lo = 2, hi
                // = 6 and a low fraction of 0.25 the lower one is 2 + 0.25 * 4 = 3.
                searchSpread(plane8, spreadLists, weights, directions, lo + p.lowFraction[channel] * (hi - lo),
                             lo + p.highFraction[channel] * (hi - lo), adjusted, pass, tables);
            }
            if (stopRequested()) return false;
            mirrorDeviceBorders(t0, pf, pw, ph, k, sizeof(float));
            accumulateBlocks({t0, u0, pitchF, border}, normB, {spreadLists, p.spreadCount, &weights}, work, pass,
                             tables);
            if (stopRequested()) return false;
            // S = S - U over the whole padded block (U's border is 0).
            launchFilterKernel50(s, s, u, paddedFloats);
        }
    }
    // The blend takes a plain pixel count and no pitch, so the padding has to go first. An amount
    // of 0.25 gives the factors 0.75 for the source and 0.25 for the filtered plane.
    copyDeviceRect(s0, pf, flat, pw, pw, ph, sizeof(float));
    launchFilterKernel32(destination, source, flat, pixels, 1.0f - amount, amount);
    return true;
}

// Once set, stopped_ stays set until filterPlane or removePatterns starts again, even if the
// progress object no longer reports the cancel. Without a progress object nothing can set it.
bool GPUSADFilter::stopRequested() {
    if (progress_ && progress_->cancelRequested()) stopped_ = true;
    return stopped_;
}

// Compares each block of the guide with the set's near displacements, then has a second kernel
// turn these SADs into a displacement list and a direction per block. searchSpread reads the
// directions later in the same pass. An empty grid returns with both outputs unwritten.
void GPUSADFilter::searchDirectional(const GPUSADPlane8& plane, const GPUBuffer& lists,
                                     const GPUBuffer& directions, int pass,
                                     const std::array<GPUSADSetTables, 2>& tables) {
    if (pass < 0 || pass > 1) raiseGPUInvariant("SAD pass out of range", "searchDirectional", 0x5ADC0104, pass);
    const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
    const SADDirectionalSet& set = *sadFilterStatics().passSet[static_cast<size_t>(p.setIndex)];
    const GPUSADSetTables& table = tables[static_cast<size_t>(p.setIndex)];
    const SADBlockGrid grid(p, width_, height_);
    const uint64_t blocks = static_cast<uint64_t>(grid.count());
    if (blocks == 0) return;
    GPUBuffer sads;
    sads.log2ElementSize = 2;
    // One 32-bit SAD per block and displacement: 32400 blocks with 100 near displacements take
    // 12,960,000 bytes. This group goes back to the stack on return, while the lists and
    // directions belong to the caller.
    StackGroup group(stack_, kTagSearch, {{&sads, blocks * static_cast<uint64_t>(set.nearCount) * sizeof(uint32_t)}});
    launchSADKernel6(plane.origin, sads, table.nearTable, static_cast<uint64_t>(width_), static_cast<uint32_t>(height_),
                     static_cast<uint32_t>(p.blockSize), plane.pitch, set.nearCount,
                     static_cast<uint32_t>(set.nearCount), static_cast<uint32_t>(set.capacity));
    // The bin number is capped so that the kernel is not told of more bins than the set has. The
    // last argument is the set's start in the table of sadBinConstants.
    launchSADKernel2(sads, lists, directions, table.bins, table.nearTable, blocks,
                     static_cast<uint32_t>(p.dirCount - 1), static_cast<uint32_t>(std::min(p.dirBins, set.binCount)),
                     static_cast<uint32_t>(set.capacity), set.nearCount, kSADListLength, p.setIndex == 0 ? 0 : 16);
}

// Finds each block's matches among the far displacements on the 8-bit form of T and derives a
// weight per block from their contrast sums and the two thresholds. It needs the directions of
// searchDirectional from the same pass, as the neighbourhood test compares them.
void GPUSADFilter::searchSpread(const GPUSADPlane8& plane, const GPUBuffer& lists, const GPUBuffer& weights,
                                const GPUBuffer& directions, float lowThreshold, float highThreshold,
                                float strength, int pass, const std::array<GPUSADSetTables, 2>& tables) {
    if (pass < 0 || pass > 1) raiseGPUInvariant("SAD pass out of range", "searchSpread", 0x5ADC0103, pass);
    const SADPassParams& p = kSADPassParams[static_cast<size_t>(pass)];
    const SADDirectionalSet& set = *sadFilterStatics().passSet[static_cast<size_t>(p.setIndex)];
    const GPUSADSetTables& table = tables[static_cast<size_t>(p.setIndex)];
    const SADBlockGrid grid(p, width_, height_);
    const uint64_t blocks = static_cast<uint64_t>(grid.count());
    if (blocks == 0) return;
    GPUBuffer sads, sums, raw;
    sads.log2ElementSize = 2;
    // Each block has two 64-bit sums, hence 8-byte elements here and 4-byte ones for the other
    // two.
    sums.log2ElementSize = 3;
    raw.log2ElementSize = 2;
    StackGroup group(stack_, kTagSearch,
                     {{&sads, blocks * static_cast<uint64_t>(set.farCount) * sizeof(uint32_t)},
                      {&sums, blocks * 2 * sizeof(uint64_t)},
                      {&raw, blocks * sizeof(float)}});

    // The SADs against the far list, the K best with the contrast sums, the weights.
    launchSADKernel6(plane.origin, sads, table.farTable, static_cast<uint64_t>(width_), static_cast<uint32_t>(height_),
                     static_cast<uint32_t>(p.blockSize), plane.pitch, set.farCount, static_cast<uint32_t>(set.farCount),
                     static_cast<uint32_t>(set.capacity));
    const uint64_t listBytes = blocks * kSADListLength * sizeof(SADDisplacement);
    // filterPlane hands in the same list buffer for both passes, so it is cleared to keep entries
    // of the earlier pass from being read as matches.
    launchPlaneComposite(GPUPlaneOperation::FillBytes, lists, lists, listBytes, {0.0f});
    launchSADKernel7(sads, lists, sums, table.farTable, blocks, static_cast<uint32_t>(set.farCount),
                     static_cast<uint32_t>(set.capacity), static_cast<uint32_t>(p.spreadCount - 1),
                     static_cast<uint32_t>(p.worstCount), static_cast<uint32_t>(p.spreadRadius), set.farCount,
                     kSADListLength);
    // Without a positive limit the neighbourhood test is skipped and the weights go straight to
    // the output. Written with a negation, the condition sends a NaN limit this way as well.
    if (!(p.meanWeightLimit > 0.0f)) {
        launchSADKernel3(sums, weights, blocks, p.spreadCount - 1, p.worstCount, lowThreshold, highThreshold, strength);
        return;
    }
    launchSADKernel3(sums, raw, blocks, p.spreadCount - 1, p.worstCount, lowThreshold, highThreshold, strength);
    // Blocks whose neighbourhood carries weight, or agrees on the direction, keep theirs.
    const float window = static_cast<float>((2 * p.neighbourRadius + 1) * (2 * p.neighbourRadius + 1) - 1);
    launchSADKernel11(raw, directions, weights, static_cast<uint32_t>(grid.columns), static_cast<uint32_t>(grid.rows),
                      static_cast<uint32_t>(p.neighbourRadius), p.meanWeightLimit,
                      static_cast<float>(p.agreementLow) / window, static_cast<float>(p.agreementHigh) / window,
                      static_cast<float>(p.directionTolerance));
}

// Converts a float picture to the 8-bit plane the searches read, scaled by the picture's own
// minimum and maximum. plane.origin is pixel (0, 0), not the start of the padding.
void GPUSADFilter::normaliseTo8(const GPUBuffer& source, int64_t rowStride, const GPUSADPlane8& plane,
                                int64_t border) {
    const char* name = "GPUSADFilter::normaliseTo8";
    const uint64_t w = static_cast<uint64_t>(width_), h = static_cast<uint64_t>(height_), pixels = w * h;
    if (pixels == 0) return;
    if (rowStride < width_) raiseGPUInvariant("Row stride below the picture width", name, 0x5ADC0105, 0);
    const bool packed = rowStride == width_;
    GPUBuffer picture, partials, record;
    picture.log2ElementSize = partials.log2ElementSize = record.log2ElementSize = 2;
    StackGroup group(stack_, kTagNormalise,
                     {{&picture, packed ? 0 : pixels * sizeof(float)}, {&partials, 512 * sizeof(float)},
                      {&record, 4 * sizeof(float)}});
    // Has to follow the push, which fills in `picture` even for a request of 0 bytes and would
    // overwrite the view of the source.
    if (packed) picture = source;
    // The reduction reads a packed vector: a padded picture is packed first. The minimum and
    // maximum stay on the device for the conversion.
    if (!packed) copyDeviceRect(source, static_cast<uint64_t>(rowStride), picture, w, w, h, sizeof(float));
    launchTwoStageReduction(picture, partials, record, pixels);
    launchFilterKernel65(plane.origin, picture, record, w, static_cast<uint32_t>(h), static_cast<uint32_t>(w),
                         static_cast<uint32_t>(plane.pitch), static_cast<uint32_t>(border));
}

void GPUSADFilter::prepareGuide(const GPUBuffer& guide, const GPUSADPlane8& plane, int64_t border) {
    const uint64_t pixels = static_cast<uint64_t>(width_ * height_);
    if (pixels == 0) return;
    GPUBuffer flat, scratch;
    StackGroup group(stack_, kTagGuide, {{&flat, pixels * sizeof(float)}, {&scratch, pixels * sizeof(float)}});
    // These views were pushed in their default unit, so they are turned into float views once
    // their place is known.
    flat = floats(flat);
    scratch = floats(scratch);
    // The guide sharpened against its 3 x 3 mean.
    launchPlaneSequence15(flat, guide, scratch, static_cast<uint64_t>(width_), static_cast<uint32_t>(height_), 1,
                          true);
    launchFilterKernel2(flat, flat, guide, pixels);
    // The row stride equals the width, so normaliseTo8 reads `flat` directly and makes no packed
    // copy.
    normaliseTo8(flat, width_, plane, border);
}

// Smooths a packed plane with the given radius. Its scratch group lies on top of the one
// removePattern holds and is gone again before that one ends.
void GPUSADFilter::smoothPlane(const GPUBuffer& input, const GPUBuffer& output, int radius) {
    const uint64_t pixels = static_cast<uint64_t>(width_ * height_);
    GPUBuffer scratch;
    StackGroup group(stack_, kTagSmooth, {{&scratch, pixels * sizeof(float)}});
    launchPlaneSequence4(output, input, floats(scratch), static_cast<uint64_t>(width_),
                         static_cast<uint32_t>(height_), static_cast<uint32_t>(radius), true);
}

// Estimates one pattern as the mean of the plane at its displacements, fades the estimate where it
// is weak against its surroundings, and subtracts the rest. The displacements come from the
// uploaded constants, so only the numbers of the record, channel and slot are passed.
void GPUSADFilter::removePattern(const GPUBuffer& input, const GPUBuffer& output, const GPUBuffer* accumulator,
                                 int record, int channel, int slot, int count) {
    const char* name = "GPUSADFilter::removePattern";
    if (record < 0 || record >= kGPUSADRecords || channel < 0 || channel >= SADAnalysis::kChannels || slot < 0 ||
        slot >= SADAnalysis::kSlots) {
        // The detail value packs the three numbers as decimal digits: record 1, channel 2, slot 3
        // reports 123.
        raiseGPUInvariant("Pattern outside the uploaded records", name, 0x5ADC0102,
                          static_cast<uint64_t>(record * 100 + channel * 10 + slot));
    }
    count = std::clamp(count, 0, static_cast<int>(SADAnalysis::kPatternLength));
    const uint64_t pixels = static_cast<uint64_t>(width_ * height_);
    const uint64_t bytes = pixels * sizeof(float);
    GPUBuffer estimate, level, local;
    StackGroup group(stack_, kTagRemove, {{&estimate, bytes}, {&level, bytes}, {&local, bytes}});
    estimate = floats(estimate);
    level = floats(level);
    local = floats(local);
    const uint32_t entry = static_cast<uint32_t>(((record * SADAnalysis::kChannels + channel) * SADAnalysis::kSlots + slot) * 32);

    // The mean of the plane at the pattern's displacements inside the frame.
    launchSADKernel5(estimate, input, static_cast<uint64_t>(width_), static_cast<uint32_t>(height_), entry,
                     static_cast<uint32_t>(count));
    // Where the estimate is much weaker than the plane's local level the pattern is absent.
    smoothPlane(input, level, 16);
    smoothPlane(estimate, local, 2);
    launchFilterKernel48(level, level, local, pixels, 1e-4f);
    // Averaging n unrelated values weakens them by about sqrt(n), so the ratio of plane level to
    // estimate level expected without a pattern grows alike, and the limit follows it. With 9
    // displacements t is 1.92: up to there the estimate counts fully, from 2.88 on not at all, and
    // at 2.4 by half.
    const float t = 0.64f * std::sqrt(static_cast<float>(count));
    launchLinearRemapWeighted(estimate, level, estimate, pixels, t, 1.5f * t, 1.0f, 0.0f);

    // The accumulator receives the faded estimate, the same amount that is taken from the plane
    // below. It is added to, so removePatterns clears it first.
    if (accumulator) launchFilterKernel2(*accumulator, *accumulator, estimate, pixels);
    // The output is written last, after every read of the input, so both may be the same plane.
    launchFilterKernel50(output, input, estimate, pixels);
}

// Removes a channel's patterns in slot order, each from the result of the one before. `analysis`
// supplies only the qualities, while the displacements come from the constants uploaded for
// `record`, so both have to describe the same analysis.
void GPUSADFilter::removePatterns(const GPUBuffer& input, const GPUBuffer& output, int channel, int record,
                                  const GPUBuffer* accumulator, const GPUBuffer& scratch,
                                  const SADAnalysis& analysis) {
    const char* name = "GPUSADFilter::removePatterns";
    stopped_ = false;
    const uint64_t pixels = static_cast<uint64_t>(width_ * height_);
    const uint64_t bytes = pixels * sizeof(float);
    auto same = [](const GPUBuffer& a, const GPUBuffer& b) {
        return a.buffer == b.buffer && a.byteOffset() == b.byteOffset();
    };
    // Cleared before the channel test, so that a channel without patterns also leaves a defined,
    // empty accumulator.
    if (accumulator) launchPlaneComposite(GPUPlaneOperation::FillBytes, *accumulator, *accumulator, bytes, {0.0f});
    if (channel < 0 || channel >= SADAnalysis::kChannels) {
        if (!same(output, input)) currentApi(name).memcpyDtoD(input, output, bytes);
        return;
    }
    const GPUBuffer* current = &input;
    // The first slot whose quality is not above 0 ends the loop, and later slots are not looked
    // at.
    for (int slot = 0; slot < SADAnalysis::kSlots && analysis.qualities[channel][slot] > 0.0f; ++slot) {
        // Input and result alternate between two planes, so `scratch` must not overlap the output.
        // Three patterns run input to output, output to scratch, scratch to output.
        const GPUBuffer& target = slot % 2 == 0 ? output : scratch;
        removePattern(*current, target, accumulator, record, channel, slot, SADAnalysis::kPatternLength);
        current = &target;
        // A cancel skips the final copy, so the output may hold an intermediate state; stopped_ is
        // the only sign of it.
        if (stopRequested()) return;
    }
    // Needed after an even number of patterns: two end in `scratch`, and with none the input
    // itself is still current.
    if (!same(*current, output)) currentApi(name).memcpyDtoD(*current, output, bytes);
}

}  // namespace brelka
