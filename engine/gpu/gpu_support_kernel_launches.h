// Kernel set D's launch operations, written once for both back ends: each builds its kernel's
// argument list in the kernel's parameter order (a buffer is its handle and its element
// offset) with the back end's list builder and hands it to the back end.
//
// The back end's object derives from its kernel-set base over GPUSupportKernelLaunches<itself,
// its list builder> and provides run(slot, groups, local, list) for a slot of
// kGPUSupportKernelSlots.
#pragma once

#include "engine/gpu/gpu_support_kernels.h"

#include <array>
#include <cstdint>

namespace brelka {

// Translates the typed launch calls of the kernel-set interface into a slot number and a flat
// argument list, which the derived back end receives through run. The list is positional: the
// order, width and number of entries must agree with the slot's description in
// gpu_support_kernel_arguments.h, so a changed call needs the same change there. Positions that a
// kernel leaves unread are filled with zero words by unread, keeping later arguments in place.
// Paired A and B kernels share one private builder and differ by slot. The class holds no state; a
// list lives for one call.
template <class Derived, class Arguments>
class GPUSupportKernelLaunches : public GPUSupportKernels {
public:
    void lumaHalve(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine, int64_t fo,
                   uint32_t fineStride, uint32_t coarseStride, uint32_t coarseWidth, uint32_t coarseHeight) final {
        // The coarse plane comes first although it is the result: the slot's description, w1 r1
        // 4x4, puts the written buffer before the read one.
        self().run(9, g, l,
                   Arguments()
                       .buffer(coarse, co)
                       .buffer(fine, fo)
                       .words(fineStride, coarseStride, coarseWidth, coarseHeight));
    }
    void lumaRowMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo, uint32_t stride,
                     uint32_t width, uint32_t height, uint32_t radius) final {
        self().run(18, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(stride, width, height, radius));
    }
    void lumaMirrorRows(const Size& g, const Size& l, Handle plane, int64_t po, uint32_t stride, uint32_t width,
                        uint32_t height, uint32_t c) final {
        self().run(19, g, l, Arguments().buffer(plane, po).words(stride, width, height, c));
    }
    void lumaMirrorColumns(const Size& g, const Size& l, Handle plane, int64_t po, uint32_t stride, uint32_t width,
                           uint32_t height, uint32_t c) final {
        self().run(24, g, l, Arguments().buffer(plane, po).words(stride, width, height, c));
    }
    void lumaDetailTiles(const Size& g, const Size& l, Handle level, int64_t lo, Handle rowMeans, int64_t ro,
                         uint32_t stride, uint32_t width, uint32_t height, uint32_t radius,
                         uint32_t tileRows) final {
        self().run(
            26, g, l,
            Arguments().buffer(level, lo).buffer(rowMeans, ro).words(stride, width, height, radius, tileRows));
    }
    void blockMeans(const Size& g, const Size& l, const std::array<Handle, 3>& planes,
                    const std::array<int64_t, 3>& offsets, uint32_t width, uint32_t height,
                    const std::array<Handle, 3>& means, const std::array<int64_t, 3>& meanOffsets,
                    uint32_t precision, uint32_t stride) final {
        // The plane size stands between the two groups of three buffers, so the list cannot be
        // shortened by joining the buffers: r1x3 4x2 w4x3 4x2.
        self().run(21, g, l,
                   Arguments()
                       .buffers(planes, offsets)
                       .words(width, height)
                       .buffers(means, meanOffsets)
                       .words(precision, stride));
    }
    void levelBlockNoise(const Size& g, const Size& l, const std::array<Handle, 3>& means,
                         const std::array<int64_t, 3>& offsets, Handle noise, int64_t noiseOffset, Handle tables,
                         uint32_t fineX, uint32_t fineY, uint64_t tableOffset, uint32_t blocksX,
                         uint32_t blocksY) final {
        Arguments a;
        a.buffers(means, offsets).buffer(noise, noiseOffset);
        // The tables are bound as a bare handle and read from their start. Their offset travels as
        // an ordinary 64-bit scalar between the two pairs of 32-bit words, where the kernel
        // expects it.
        self().run(4, g, l, a.handle(tables).words(fineX, fineY).wide(tableOffset).words(blocksX, blocksY));
    }
    void levelSearchA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                      int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise,
                      int64_t noiseOffset, bool refine, float searchScale) final {
        // Slots 6 and 23 have identical argument descriptions, so the shared builder serves both
        // and a change to it affects both kernels.
        levelSearch(6, g, l, level, parents, parentsOffset, parentsX, parentsY, noise, noiseOffset, refine,
                    searchScale);
    }
    void levelSearchB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                      int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise,
                      int64_t noiseOffset, bool refine, float searchScale) final {
        levelSearch(23, g, l, level, parents, parentsOffset, parentsX, parentsY, noise, noiseOffset, refine,
                    searchScale);
    }
    void refineA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise, int64_t noiseOffset,
                 float refineScale) final {
        // Slots 27 and 29 likewise take the same list, built once in refine.
        refine(27, g, l, level, noise, noiseOffset, refineScale);
    }
    void refineB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise, int64_t noiseOffset,
                 float refineScale) final {
        refine(29, g, l, level, noise, noiseOffset, refineScale);
    }
    void smoothPhase(const Size& g, const Size& l, const GPUMotionLevel& level, float factor) final {
        Arguments a;
        a.buffer(level.central, level.centralOrigin)
            .buffer(level.neighbour, level.neighbourOrigin)
            .buffer(level.records, level.recordsOffset);
        // The eight filler words precede the sizes and four more precede the factor, giving 8x8
        // 4x5 8x4 4 after the buffers. Dropping one would shift what follows by eight bytes.
        unread(a, 8).words(level.stride, level.width, level.height, level.blocksX, level.blocksY);
        unread(a, 4).real(factor);
        self().run(2, g, l, a);
    }
    void compensatePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) final {
        // A named list is needed because unread takes a reference it can modify, which a fresh
        // temporary does not bind to directly.
        Arguments a;
        a.buffer(plane.neighbour, plane.neighbourOffset)
            .buffer(plane.blend, plane.blendOffset)
            .buffer(plane.records, plane.recordsOffset)
            .buffer(plane.centralMeans, plane.centralMeansOffset);
        // The fill flag shares a word with the precision as bit 4, so the two stay distinguishable
        // only while precision is below 16: precision 8 with the flag set is passed as 24.
        unread(a, 14).words(plane.width, plane.height, plane.blocksX, plane.blocksY,
                            plane.precision | (plane.fillOutside ? 16u : 0u));
        self().run(20, g, l, a);
    }
    void blendWeights(const Size& g, const Size& l, const GPUCompensatedPlane& plane) final {
        Arguments a;
        a.buffer(plane.blend, plane.blendOffset);
        unread(a, 2).words(plane.width, plane.height, plane.blocksX, plane.blocksY, plane.precision);
        // These closing zeros carry nothing, but the slot's description ends in 8x2, so the list
        // has to include them to be complete.
        unread(a, 2);
        self().run(13, g, l, a);
    }
    void blendReciprocals(const Size& g, const Size& l, const GPUCompensatedPlane& plane) final {
        Arguments a;
        // One factor is widened before multiplying, so the pixel count is formed in 64 bits; 65536
        // x 65536 would wrap to 0 in 32. It takes the first of the two 64-bit positions, leaving
        // one to fill.
        a.buffer(plane.blend, plane.blendOffset).wide(uint64_t{plane.width} * plane.height);
        unread(a, 1).word(plane.precision);
        self().run(28, g, l, a);
    }
    void normalisePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) final {
        Arguments a;
        // The precision sits between the two buffers here, and the pixel count is a 32-bit word,
        // unlike the 64-bit one of blendReciprocals.
        a.buffer(plane.output, plane.outputOffset)
            .word(plane.precision)
            .buffer(plane.blend, plane.blendOffset)
            .word(plane.width * plane.height);
        self().run(11, g, l, a);
    }
    void compensatedMeans(const Size& g, const Size& l, const GPUCompensatedPlane& plane, Handle means,
                          int64_t meansOffset) final {
        Arguments a;
        a.buffer(plane.neighbour, plane.neighbourOffset)
            .buffer(plane.records, plane.recordsOffset)
            .buffer(means, meansOffset)
            .words(plane.width, plane.height);
        // Width and height come before the filler and the other two words after it. blocksY is not
        // passed, as the description has only two words at the end.
        unread(a, 14).words(plane.blocksX, plane.precision);
        self().run(22, g, l, a);
    }
    void reliabilitySums(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                         int64_t partialsOffset, uint32_t count) final {
        // The list is a temporary that lives until the full expression ends, so it outlasts the
        // call to run; keeping the reference returned by unread beyond this statement would leave
        // it dangling.
        self().run(
            15, g, l,
            unread(Arguments().buffer(blocks, blocksOffset).buffer(partials, partialsOffset), 2).word(count));
    }
    void reliabilityMarks(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                          int64_t partialsOffset, uint64_t groups, uint32_t count) final {
        // Reads the partial sums that reliabilitySums writes, so that launch must come first on
        // the same buffer. The group count uses one of the two 64-bit positions that are both
        // filler there.
        self().run(25, g, l,
                   unread(Arguments().buffer(blocks, blocksOffset).buffer(partials, partialsOffset).wide(groups), 1)
                       .word(count));
    }
    void fitSums(const Size& g, const Size& l, const GPUBrightnessFit& fit) final {
        Arguments a;
        a.buffers(fit.compensated, fit.compensatedOffsets)
            .buffers(fit.central, fit.centralOffsets)
            .buffer(fit.partials, fit.partialsOffset);
        // Six input buffers and the partials precede 28 filler words; the partials are written
        // here and read by fitRecord.
        unread(a, 28).word(fit.count);
        self().run(14, g, l, a);
    }
    void fitRecord(const Size& g, const Size& l, const GPUBrightnessFit& fit, Handle record, int64_t recordOffset,
                   uint32_t groups) final {
        Arguments a;
        a.buffers(fit.compensated, fit.compensatedOffsets)
            .buffers(fit.central, fit.centralOffsets)
            .buffer(fit.partials, fit.partialsOffset)
            .buffer(record, recordOffset);
        // Needs the partials that fitSums left for the same fit. The filler is 34 words here
        // against 28 there, so the two lists are not interchangeable despite their common
        // beginning.
        unread(a, 34).words(fit.count, groups);
        self().run(8, g, l, a);
    }
    void temporalBlockSads(const Size& g, const Size& l, Handle a0, int64_t aOffset, Handle b, int64_t bOffset,
                           Handle partials, int64_t partialsOffset, uint64_t stride, uint64_t width,
                           uint64_t height, uint64_t blocksX, uint32_t count) final {
        Arguments a;
        a.buffer(a0, aOffset)
            .buffer(b, bOffset)
            .buffer(partials, partialsOffset)
            .wide(stride)
            .wide(width)
            .wide(height)
            .wide(blocksX);
        // The description has thirty 64-bit scalars: stride, width, height and blocksX fill four
        // and 26 remain. Another 64-bit argument would have to reduce this number by one.
        unread(a, 26).word(count);
        self().run(17, g, l, a);
    }
    void temporalDifference(const Size& g, const Size& l, Handle partials, int64_t partialsOffset, Handle record,
                            int64_t recordOffset, uint64_t count, uint32_t groups) final {
        // Consumes the partials written by temporalBlockSads, so it has to run after it. The count
        // plus 21 filler words make up the 22 described for the slot.
        self().run(5, g, l,
                   unread(Arguments().buffer(partials, partialsOffset).buffer(record, recordOffset).wide(count), 21)
                       .word(groups));
    }

private:
    // Valid only if Derived really inherits from this class instantiated with itself; the call to
    // run is then resolved at compile time, without a virtual call.
    Derived& self() { return static_cast<Derived&>(*this); }
    // n 64-bit words that a kernel's role does not read.
    static Arguments& unread(Arguments& arguments, int n) {
        // Appends to the caller's list and returns that same list, so further arguments can be
        // chained behind the filler.
        for (int i = 0; i < n; ++i) arguments.wide(0);
        return arguments;
    }

    void levelSearch(int slot, const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                     int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset,
                     bool refine, float searchScale) {
        // The parents' two sizes are split: parentsY goes as a 64-bit word ahead of the refine
        // flag, also 64-bit, and parentsX follows as a 32-bit word. Keeping x and y together would
        // break the 8x2 4 sequence.
        Arguments a;
        a.buffer(level.central, level.centralOrigin)
            .buffer(level.neighbour, level.neighbourOrigin)
            .words(level.stride, level.width, level.height, level.blocksX, level.blocksY)
            .buffer(level.records, level.recordsOffset)
            .buffer(parents, parentsOffset)
            .buffer(noise, noiseOffset)
            .wide(parentsY)
            .wide(refine ? 1 : 0)
            .word(parentsX);
        // Ten filler words separate parentsX from the scale, which must remain the last entry.
        unread(a, 10).real(searchScale);
        self().run(slot, g, l, a);
    }
    void refine(int slot, const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                int64_t noiseOffset, float refineScale) {
        // Unlike levelSearch, the records come before the five size words here, so the two
        // builders cannot share their beginning.
        Arguments a;
        a.buffer(level.central, level.centralOrigin)
            .buffer(level.neighbour, level.neighbourOrigin)
            .buffer(level.records, level.recordsOffset)
            .words(level.stride, level.width, level.height, level.blocksX, level.blocksY)
            .buffer(noise, noiseOffset);
        // The zero between the two runs of filler is a 32-bit word, not another 64-bit one: after
        // the noise buffer the list reads 8x10 4 8x4 4, with the scale at the end.
        unread(a, 10).word(0);
        unread(a, 4).real(refineScale);
        self().run(slot, g, l, a);
    }
};

}  // namespace brelka
