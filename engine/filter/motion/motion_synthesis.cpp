/*
 * Turns a field of block vectors into a compensated frame and a brightness fit per plane.
 * synthesiseNeighbour checks the weights, makes the output and prepares one job per plane;
 * synthesisePlane accumulates and normalises the windows, then fits brightness from the block
 * means that pass recorded. The jobs share only inputs they read, while ring, means and output
 * plane belong to one job each, which lets planes run at the same time. dampBrightnessFit changes
 * finished fits in place, so it belongs after all planes and once per result, or the damping is
 * applied twice.
 */
#include "engine/filter/motion/motion_synthesis.h"

#include "engine/runtime/memory_stack.h"
#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/motion/motion_worker.h"
#include "engine/filter/motion/synthesis_ring_p.h"

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

constexpr uint32_t kSynthesisTag = 0x4D535931;  // "MSY1": rings and block means of a synthesis
// Marks a block without a usable mean. The fit tests it by equality, so it must be stored
// unchanged.
constexpr float kNoMean = -1.0f;

// Mirrored coordinate: -r for r < 0, 2 size - 2 - r for r >= size (kept inside for tiny sizes).
int64_t mirrored(int64_t r, int64_t size) {
    // With size 100, -3 reads 3 and 101 reads 97. With size 16, 31 reflects to -1, which the final
    // clamp turns into 0.
    if (r < 0) r = -r;
    if (r >= size) r = 2 * size - 2 - r;
    return std::clamp<int64_t>(r, 0, size - 1);
}

// Mean of the 16 x 16 core of a window in 8-bit units.
float coreMean(const MotionKernelTable& k, const uint8_t* p, int64_t stride) {
    return static_cast<float>(k.blockSum8(p, stride)) * (1.0f / 256.0f);
}
float coreMean(const MotionKernelTable& k, const uint16_t* p, int64_t stride) {
    // The divisor is 256 samples times 256, which brings 16-bit values to the 8-bit scale: a block
    // of 32768 has mean 128.
    return static_cast<float>(k.blockSum16(p, stride)) * (1.0f / 65536.0f);
}
float coreMean(const MotionKernelTable& k, const float* p, int64_t stride) {
    return k.blockSumF(p, stride) * (1.0f / 256.0f);
}

// The sample that fills a block moved wholly outside: the central block's mean.
void fillValue(float mean, uint8_t& v) { v = static_cast<uint8_t>(std::clamp(mean, 0.0f, 255.0f)); }
// Undoes the scaling of the 16-bit coreMean, so 100.5 becomes 25728. Clamping comes before the
// cast because converting an out-of-range float to an integer is undefined.
void fillValue(float mean, uint16_t& v) { v = static_cast<uint16_t>(std::clamp(mean * 256.0f, 0.0f, 65535.0f)); }
void fillValue(float mean, float& v) { v = mean; }

// Works down the block rows with only 32 rows of sums alive. Each block row clears the rows it
// newly reaches, adds its windows and then writes out the rows that are complete; that order must
// hold because the next clear reuses their storage.
template <class T>
void synthesise(const PlaneSynthesis& s) {
    using Sample = typename T::Sample;
    using Sum = typename T::Sum;
    using Reciprocal = typename T::Reciprocal;
    const MotionKernelTable& k = motionKernels();
    const int64_t w = s.width, h = s.height;
    const auto* src = static_cast<const Sample*>(s.neighbour);
    auto* out = static_cast<Sample*>(s.output);
    const int64_t stride = w * int64_t{sizeof(Sample)};
    const synthesis::Ring<Sum> ring(static_cast<Sum*>(s.ring), w);
    Sample scratch[kBlendEntries];
    constexpr int64_t kScratchStride = kBlendWindow * int64_t{sizeof(Sample)};

    // Sums start at the margin row -8, but output starts at row 0, so the margin rows are
    // accumulated and never written.
    int64_t cleared = -synthesis::kRingMargin;
    int64_t done = 0;
    Sum* rows[synthesis::kRingRows];
    for (int64_t j = 0; j < s.blocksY; ++j) {
        const int64_t y = motionBlockOrigin(j, h);
        // Only rows not yet reached are cleared, since the others hold sums of the previous block
        // row. The block row at y = 0 clears rows -8 to 23, the whole ring; the one at y = 16
        // clears 24 to 39, which take over the storage of rows -8 to 7.
        ring.clear(cleared, y + 24);
        cleared = y + 24;
        ring.windowRows(y, rows);
        for (int64_t i = 0; i < s.blocksX; ++i) {
            const int64_t index = j * s.blocksX + i;
            const MotionBlock& b = s.blocks[index];
            const int64_t x = motionBlockOrigin(i, w);
            s.compensatedMeans[index] = kNoMean;
            // The window starts 8 pixels left of and above the displaced block, so the block is
            // its 16 x 16 core.
            const int64_t ox = x + roundVector(b.vectorX) - 8;
            const int64_t oy = y + roundVector(b.vectorY) - 8;
            if (ox >= 0 && ox <= w - kBlendWindow && oy >= 0 && oy <= h - kBlendWindow) {
                const Sample* window = src + oy * w + ox;
                T::accumulate(k, window, stride, rows, x);
                // The core mean counts towards the brightness fit only here, where every sample is
                // real; mirrored and filled windows keep kNoMean even when the block is reliable.
                if (b.reliable) s.compensatedMeans[index] = coreMean(k, window + 8 * w + 8, stride);
            } else if (ox >= -16 && ox <= w - 16 && oy >= -16 && oy <= h - 16) {
                // The core lies at most 8 pixels outside the frame here. At ox = -16, window
                // columns -16 to -1 read frame columns 16 to 1.
                for (int64_t r = 0; r < kBlendWindow; ++r) {
                    const Sample* line = src + mirrored(oy + r, h) * w;
                    for (int64_t c = 0; c < kBlendWindow; ++c) scratch[r * kBlendWindow + c] = line[mirrored(ox + c, w)];
                }
                T::accumulate(k, scratch, kScratchStride, rows, x);
            } else if (s.fillOutside) {
                Sample v{};
                fillValue(s.centralMeans[index], v);
                std::fill(std::begin(scratch), std::end(scratch), v);
                T::accumulate(k, scratch, kScratchStride, rows, x);
            }
        }
        // Rows that no later block row reaches are final.
        const int64_t limit = j + 1 < s.blocksY ? motionBlockOrigin(j + 1, h) - 8 : h;
        // With the next block row at y = 16, its windows begin at row 8, so rows 0 to 7 are
        // written now; the last block row runs to h. Adding kRingMargin skips the eight margin
        // columns of the ring row.
        for (; done < limit; ++done)
            T::normalise(k, ring.row(done) + synthesis::kRingMargin, s.weights->row<Reciprocal>(done), out + done * w,
                         w);
    }
}

}  // namespace

// The sizes 2 and 4 must match the Sum types of the sample forms. An 8-bit plane 100 wide needs 32
// x 116 x 2 = 7424 bytes.
int64_t synthesisRingBytes(int64_t width, ImageBitDepth bitDepth) {
    return synthesis::ringBytes(width, bitDepth == ImageBitDepth::UInt8 ? 2 : 4);
}

void fitPlaneBrightness(const float* compensatedMeans, const float* centralMeans, int64_t count,
                        PlaneBrightnessFit& fit) {
    int64_t n = 0;
    double sumH = 0.0, sumS = 0.0;
    for (int64_t b = 0; b < count; ++b) {
        if (compensatedMeans[b] == kNoMean) continue;
        sumH += compensatedMeans[b];
        sumS += centralMeans[b];
        ++n;
    }
    const float percent = count > 0 ? static_cast<float>(100.0 * static_cast<double>(n) / static_cast<double>(count))
                                    : 0.0f;
    fit = PlaneBrightnessFit{};
    fit.reliablePercent = percent;
    // The limit is strict: 3 usable blocks of 10 are refused, 4 are accepted. The early return
    // leaves the neutral fit with its percentage already stored.
    if (!(percent > 30.0f) || n == 0) return;

    // The least-squares line s = gain h + offset, from the centred sums (the same slope as
    // (n sum(hs) - sum(h) sum(s)) / (n sum(hh) - sum(h)^2), without its cancellation).
    const double meanH = sumH / static_cast<double>(n);
    const double meanS = sumS / static_cast<double>(n);
    double shh = 0.0, shs = 0.0;
    for (int64_t b = 0; b < count; ++b) {
        if (compensatedMeans[b] == kNoMean) continue;
        const double dh = compensatedMeans[b] - meanH;
        shh += dh * dh;
        shs += dh * (centralMeans[b] - meanS);
    }
    // The limit grows with n, so it bounds the variance of the means and keeps the division below
    // away from a vanishing divisor.
    if (!(shh > 1e-9 * static_cast<double>(n))) return;  // every compensated mean the same
    // The offset is derived from the clamped gain, so the line still passes through both averages
    // unless the offset is clamped too. A slope of 2 with averages 50 and 100 becomes gain 1.5 and
    // offset 25.
    const double gain = std::clamp(shs / shh, 0.66, 1.5);
    const double offset = std::clamp((sumS - gain * sumH) / static_cast<double>(n), -64.0, 64.0);
    // Both errors are taken with the clamped values, so damping judges the correction that would
    // really be applied.
    double before = 0.0, after = 0.0;
    for (int64_t b = 0; b < count; ++b) {
        if (compensatedMeans[b] == kNoMean) continue;
        const double hv = compensatedMeans[b], sv = centralMeans[b];
        before += std::fabs(hv - sv);
        after += std::fabs(gain * hv + offset - sv);
    }
    fit.gain = static_cast<float>(gain);
    fit.offset = static_cast<float>(offset);
    fit.errorBefore = static_cast<float>(before / static_cast<double>(n));
    fit.errorAfter = static_cast<float>(after / static_cast<double>(n));
}

// The fit must follow the synthesis, which fills compensatedMeans.
void synthesisePlane(const PlaneSynthesis& plane, PlaneBrightnessFit& fit) {
    switch (plane.bitDepth) {
        case ImageBitDepth::UInt8: synthesise<synthesis::Byte>(plane); break;
        case ImageBitDepth::UInt16: synthesise<synthesis::Word>(plane); break;
        case ImageBitDepth::Float: synthesise<synthesis::Float>(plane); break;
    }
    fitPlaneBrightness(plane.compensatedMeans, plane.centralMeans, plane.blocksX * plane.blocksY, fit);
}

bool synthesiseNeighbour(MotionCompensator& compensator, const Image& neighbour, Image& output,
                         const MotionBlock* blocks, int64_t blocksX, int64_t blocksY, NeighbourMotionResult& result,
                         GrowingMemoryStack& stack) {
    const FieldAnalysisState* state = compensator.activeState();
    const int64_t w = neighbour.width(), h = neighbour.height();
    // The reciprocal weights are read row by row at the frame's width, so they must be built for
    // exactly this size. Checking first leaves the output untouched on refusal.
    if (&output == &neighbour || state == nullptr || !state->weights().built() ||
        state->weights().plane().width != w || state->weights().plane().height != h)
        return false;
    if (!output.Allocate(w, h, neighbour.bitDepth(), neighbour.mono(), false, /*mayFail=*/true)) return false;
    output.LabelField(neighbour.field());
    output.LabelGamma(neighbour.gamma());

    const int planes = neighbour.colourPlaneCount();
    const int64_t count = blocksX * blocksY;
    const int64_t ringBytes = synthesisRingBytes(w, neighbour.bitDepth());
    uint8_t* rings[3] = {};
    float* means[3] = {};
    // A mono frame asks for zero bytes for the two planes it lacks.
    const auto bytesFor = [&](int p, int64_t bytes) { return p < planes ? bytes : 0; };
    // The scratch memory lives until this function returns, and all plane jobs end before that.
    MemoryStackScope scratch(stack, kSynthesisTag,
                             {{&rings[0], bytesFor(0, ringBytes)},
                              {&rings[1], bytesFor(1, ringBytes)},
                              {&rings[2], bytesFor(2, ringBytes)},
                              {&means[0], bytesFor(0, count * int64_t{sizeof(float)})},
                              {&means[1], bytesFor(1, count * int64_t{sizeof(float)})},
                              {&means[2], bytesFor(2, count * int64_t{sizeof(float)})}});

    PlaneSynthesis jobs[3];
    for (int p = 0; p < planes; ++p) {
        PlaneSynthesis& s = jobs[p];
        s.neighbour = neighbour.plane(p);
        s.output = output.plane(p);
        s.width = w;
        s.height = h;
        s.bitDepth = neighbour.bitDepth();
        s.blocks = blocks;
        s.blocksX = blocksX;
        s.blocksY = blocksY;
        s.ring = rings[p];
        s.weights = &state->weights();
        s.centralMeans = compensator.centralAnalysis().blocks[p][0];
        s.compensatedMeans = means[p];
        s.fillOutside = compensator.geometry().fillOutside != 0;
    }

    if (planes == 1) {
        synthesisePlane(jobs[0], result.fit[0]);
        // Copying the single fit keeps the damping correct for mono frames, since it reads and
        // averages all three entries.
        result.fit[1] = result.fit[2] = result.fit[0];
    } else if (compensator.instance().cpuThreadCount() < 2) {
        for (int p : {1, 2, 0}) synthesisePlane(jobs[p], result.fit[p]);
    } else {
        // Planes 1 and 2 on two workers while the calling thread does plane 0.
        runMotionWorkers(MotionWorkerThread::Kind::PlaneSynthesis, 3,
                         [&](int64_t p) { synthesisePlane(jobs[p], result.fit[p]); });
    }
    // The samples were written through raw pointers, so a hash from before the writes would no
    // longer describe them.
    output.InvalidateHashes();
    return true;
}

BrightnessCorrection dampBrightnessFit(NeighbourMotionResult& result) {
    float damping = 0.0f;
    for (const PlaneBrightnessFit& fit : result.fit) {
        float d;
        // Avoids dividing by zero. A refused fit has both errors 0 and so asks for no correction.
        if (fit.errorAfter == 0.0f) {
            d = fit.errorBefore > 0.0f ? 1.0f : 0.0f;
        } else {
            // Errors of 3 before and 2 after give r = 1 and d = 0.5. The correction starts once
            // the error ratio passes 1.125 and is full from 1.875.
            const float r = fit.errorBefore / (1.5f * fit.errorAfter);
            d = std::clamp(2.0f * r - 1.5f, 0.0f, 1.0f);
        }
        // The strongest plane decides for all, so a clear improvement in one plane also lets the
        // other fits through.
        damping = std::max(damping, d);
    }
    for (PlaneBrightnessFit& fit : result.fit) {
        // With damping 0.5, gain 1.2 becomes 1.1 and offset 10 becomes 5; a neutral fit stays
        // neutral.
        fit.gain = fit.gain * damping + (1.0f - damping);
        fit.offset = fit.offset * damping;
    }
    // Averaging comes after damping, and plane 0 then returns the shared values.
    if (result.equaliseFits) {
        const float gain = (result.fit[0].gain + result.fit[1].gain + result.fit[2].gain) / 3.0f;
        const float offset = (result.fit[0].offset + result.fit[1].offset + result.fit[2].offset) / 3.0f;
        for (PlaneBrightnessFit& fit : result.fit) {
            fit.gain = gain;
            fit.offset = offset;
        }
    }
    return {result.fit[0].gain, result.fit[0].offset};
}

}  // namespace brelka
