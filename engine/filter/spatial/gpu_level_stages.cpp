// The stages of one level on the device: every step is the CPU level filter's, in its order
// and with its constants (spatial_level_filter.cpp), as set B and C launches.
#include "engine/filter/spatial/gpu_level_stages.h"

#include "engine/core/image_types.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_job_set.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/filter/spatial/spatial_noise_levels.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_plane_launchers.h"
#include "engine/gpu/gpu_plane_transfers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace brelka {
namespace {

constexpr uint32_t kLevelTag = 0x6F11B201;
constexpr float kGuideOffset = 0.0001f;

// The constants of the CPU line sets (line_set.cpp), so both cut a plane the same way.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr double kQuarterPi = 0.7853981633974483;
// The mode tables write pi/2 as 1.5708, about 0.000004 away from kHalfPi, so the plain directions
// are recognised by tolerance and not by equality.
constexpr float kPlainTolerance = 0.01f;

// Planes of one level call.
constexpr int kLevelPlanes = 32;

uint32_t u32(int64_t v) { return static_cast<uint32_t>(v); }

// Two handles count as one plane when buffer and start offset agree; a partial overlap is not
// detected.
bool same(const GPUBuffer& a, const GPUBuffer& b) {
    return a.buffer == b.buffer && a.elementOffset == b.elementOffset;
}

// The element-wise and neighbourhood steps of the CPU level filter over one level's planes.
class LevelOps {
public:
    // `junk` fills the four places of launchPlaneKernel14 that this filter has no plane for, so
    // nothing worth keeping may be stored in it.
    LevelOps(int64_t w, int64_t h, const GPUBuffer& junk) : w_(w), h_(h), n_(w * h), junk_(junk) {}

    int64_t n() const { return n_; }
    void copy(const GPUBuffer& dst, const GPUBuffer& src) const {
        if (!same(dst, src)) launchPlaneCompositeDefault(dst, src, static_cast<uint64_t>(n_));
    }
    // `a` is the destination and, for in-place operations, the left operand as well; the meaning
    // of p to s depends on the operation.
    void op(GPUPlaneOperation o, const GPUBuffer& a, const GPUBuffer& b, float p = 0, float q = 0, float r = 0,
            float s = 0) const {
        launchPlaneComposite(o, a, b, static_cast<uint64_t>(n_), GPUPlaneScalars{p, q, r, s});
    }
    // out = a (op) b for the commutative or in-place forms the level filter uses.
    void binary(GPUPlaneOperation o, const GPUBuffer& a, const GPUBuffer& b, const GPUBuffer& out) const {
        // `out` may be `a`, and it may be `b` for an operation other than Subtract. A difference
        // written over `b` is not supported, because the copy in the last branch would replace `b`
        // before it is read.
        if (same(out, a)) {
            op(o, out, b);
        } else if (same(out, b) && o != GPUPlaneOperation::Subtract) {
            // Swaps the operands, which is valid because the operations that reach this branch
            // commute.
            op(o, out, a);
        } else {
            copy(out, a);
            op(o, out, b);
        }
    }
    void subtract(const GPUBuffer& a, const GPUBuffer& b, const GPUBuffer& out) const {
        binary(GPUPlaneOperation::Subtract, a, b, out);
    }
    void add(const GPUBuffer& a, const GPUBuffer& b, const GPUBuffer& out) const {
        binary(GPUPlaneOperation::Add, a, b, out);
    }
    void multiply(const GPUBuffer& a, const GPUBuffer& b, const GPUBuffer& out) const {
        binary(GPUPlaneOperation::Multiply, a, b, out);
    }
    void fill(const GPUBuffer& dst, float v) const { fillGPUBuffer(dst, static_cast<uint64_t>(n_), v); }
    // RampPlane(x, out, ...).
    void ramp(const GPUBuffer& x, const GPUBuffer& out, float in0, float in1, float out0, float out1) const {
        op(GPUPlaneOperation::Ramp, out, x, in0, in1, out0, out1);
    }
    // RampTimesPlane(x, b, out, ...): out = ramp(x) b.
    void rampTimes(const GPUBuffer& x, const GPUBuffer& b, const GPUBuffer& out, float in0, float in1, float out0,
                   float out1) const {
        // The copy comes first, so `x` must not be `out`; `b` may be, as in the callers that
        // weight a plane in place.
        copy(out, b);
        op(GPUPlaneOperation::RampTimes, out, x, in0, in1, out0, out1);
    }
    // AffinePlane(x, out, s, t) for x in [0, 1]: the ramp through (0, t) and (1, s + t).
    void affineUnit(const GPUBuffer& x, const GPUBuffer& out, float s, float t) const {
        // With s = -1 and t = 1 this gives 1 - x, the form used to turn a weight into its
        // complement.
        op(GPUPlaneOperation::Ramp, out, x, 0.0f, 1.0f, t, s + t);
    }
    // out = k a b + c.
    void productAdd(const GPUBuffer& a, const GPUBuffer& b, const GPUBuffer& c, const GPUBuffer& out, float k) const {
        launchPlaneKernel5(out, a, b, c, static_cast<uint64_t>(n_), k);
    }
    void square(const GPUBuffer& x, const GPUBuffer& out) const {
        launchFilterKernel20(out, x, static_cast<uint64_t>(n_));
    }
    void sqrtAbs(const GPUBuffer& x, const GPUBuffer& out) const {
        launchFilterKernel11(out, x, static_cast<uint64_t>(n_));
    }
    // x / max(1, |m| / k) into out, `times` times.
    void attenuate(const GPUBuffer& x, const GPUBuffer& m, const GPUBuffer& out, float k, int times = 1) const {
        // `m` must not be `out`, since the copy would overwrite it. Values with |m| up to k pass
        // unchanged; at |m| = 2k one pass halves x and two passes quarter it.
        copy(out, x);
        for (int i = 0; i < times; ++i)
            launchPlaneKernel14({out, m, junk_, junk_, junk_, junk_}, static_cast<uint64_t>(n_), k);
    }
    // The 2-D box mean of radius r, zero outside.
    void box2(const GPUBuffer& src, const GPUBuffer& dst, const GPUBuffer& tmp, int64_t r) const {
        launchPlaneSequence15(dst, src, tmp, static_cast<uint64_t>(w_), u32(h_), u32(r), false);
    }
    // k times the 3 x 3 RMS, zero outside.
    void rms1(const GPUBuffer& src, const GPUBuffer& dst, float k) const {
        launchPlaneKernelByMode(dst, src, static_cast<uint64_t>(w_), u32(h_), 1, 3, k);
    }
    void alongLines(float angle, const GPUBuffer& src, const GPUBuffer& dst, int64_t radius) const {
        const GPULineDirection d = gpuLineDirection(angle);
        launchFilterKernel4(dst, src, u32(w_), u32(h_), u32(radius), d.kind, d.slope);
    }

private:
    int64_t w_, h_, n_;
    GPUBuffer junk_;
};

// Runs the filter on one level. The work planes are shared by the steps and reused once their
// content has been consumed, so the order of the calls in run is part of the algorithm. res_ holds
// the current noise part: stage one creates it, the later stages take structure out of it, and the
// level combination turns it into the gain. carry_ brings results from the coarser level and is
// overwritten with this level's results for the finer one.
class LevelStages {
public:
    LevelStages(const GPULevelInput& in, GPULevelCarry& carry, std::span<const GPUBuffer> planes,
                CancellationSource* abortCheck, GPUJobSet* jobs, GrowingMemoryStackGPU& stack)
        : stack_(&stack),
          in_(in),
          st_(*in.settings),
          modeNumber_(in.mode),
          mode_(filterMode(in.mode)),
          gm_(gpuFilterMode(in.mode)),
          l_(in.level),
          noise_(readLevelNoise(*in.planeData, static_cast<int>(in.mode), in.level)),
          carry_(carry),
          abortCheck_(abortCheck),
          jobs_(jobs),
          w_(in.width),
          h_(in.height),
          ops_(in.width, in.height, planes[0]) {
        // planes[0] is already the junk plane of ops_, so the named planes start at 1. The index
        // is not checked here: when a name is added, kLevelPlanes must still cover the whole list.
        size_t i = 1;
        for (GPUBuffer* p : {&B_, &inverse_, &R_, &A_, &m_, &q_, &e_, &E_, &t1_, &t2_, &emax_, &e1_, &ej_, &Ej_, &c_,
                             &s_, &res_, &P_, &D_, &M_, &G_, &emax2_, &e2_, &G3_, &comp_, &index_, &carriedIndex_,
                             &t3_, &t4_, &t5_})
            *p = planes[i++];
        // The small addend keeps the thresholds above zero when the configured scale is 0;
        // otherwise ramps such as 1.05 n to 2.1 n would have no width.
        noiseScale_ = st_.noiseScale[l_] + 0.000001f;
    }

    bool run(const GPUBuffer& gain);

private:
    void book(GPUJobKind kind) const {
        if (jobs_ != nullptr) jobs_->addJob(kind, modeNumber_, w_, h_, true);
    }
    bool stopRequested() const { return abortCheck_ != nullptr && abortCheck_->cancelRequested(); }
    // Strict on both axes: a size of 16 needs a plane of at least 33 x 33.
    bool fits(int64_t size) const { return 2 * size < w_ && 2 * size < h_; }
    bool present(int which) const {
        return gpuLevelParameter(*in_.planeData, modeNumber_, l_, which) != kAbsentLevelParameter;
    }
    void lineMean(int k, const GPUBuffer& src, const GPUBuffer& dst, const GPUBuffer& tmp, int64_t radius) const {
        // A cross entry names another direction whose angle is reused for a second, short mean. In
        // mode 3, direction 3 is averaged with the stage radius along its own angle, then with
        // radius 2 along the angle of direction 4. `tmp` is written in that case alone, but must
        // differ from `src` and `dst`.
        const int64_t cross = mode_.crossDirection[static_cast<size_t>(k)];
        if (cross < 0) {
            ops_.alongLines(mode_.angle[static_cast<size_t>(k)], src, dst, radius);
            return;
        }
        ops_.alongLines(mode_.angle[static_cast<size_t>(k)], src, tmp, radius);
        ops_.alongLines(mode_.angle[static_cast<size_t>(cross)], tmp, dst,
                        mode_.crossRadius[static_cast<size_t>(k)]);
    }
    // k sqrt(|src^2 box-averaged twice|) into dst.
    void smoothEnergy(const GPUBuffer& src, const GPUBuffer& dst, int64_t boxRadius, float k) const {
        // Overwrites t1_, t2_ and m_, so callers must not keep a value in them across this call.
        // The two box passes run on the squares, and the root brings the result back to the scale
        // of the signal.
        ops_.square(src, t1_);
        ops_.box2(t1_, t2_, m_, boxRadius);
        ops_.box2(t2_, t1_, m_, boxRadius);
        ops_.sqrtAbs(t1_, dst);
        ops_.op(GPUPlaneOperation::Scale, dst, dst, k);
    }
    void structureWeight(const GPUBuffer& x, const GPUBuffer& s, float lo, const DirectionalStage& stage) const {
        // The weight is 0 up to lo and 1 from 2 lo on.
        ops_.ramp(x, s, lo, 2.0f * lo, 0.0f, 1.0f);
        const float smoothing = st_.structureSmoothing[l_];
        if (smoothing > 0.0f) {
            // Fades isolated responses. For stage 1 with smoothing 1, u is 0.04: a weight whose 17
            // x 17 mean is 0.04 or less drops to 0, and from 0.08 on it stays as it is. A lone
            // pixel of weight 1 has a mean of 1/289 and vanishes.
            ops_.box2(s, t1_, t2_, stage.smoothRadius);
            const float u = stage.smoothThreshold * smoothing * 0.5f;
            ops_.rampTimes(t1_, s, s, u, 2.0f * u, 0.0f, 1.0f);
        }
    }
    void stageOne();
    void selectDirection();
    void laterStage(int stage, const GPUBuffer& analysis);
    void finalCheck();
    // Block matching: O, the self-similar structure of the noise part, into `out`. Answers
    // true when stopped.
    bool blockMatching(const GPUBuffer& out);
    void sharpen(const GPUBuffer& gain);

    GrowingMemoryStackGPU* stack_;
    const GPULevelInput& in_;
    const PlaneFilterSettings& st_;
    const int64_t modeNumber_;
    const FilterMode& mode_;
    // mode_ gives the angles and radii of the filtering, while gm_ gives the device's block sizes,
    // which decide whether a stage runs at this plane size.
    const GPUFilterMode gm_;
    const int l_;
    const LevelNoise noise_;
    GPULevelCarry& carry_;
    CancellationSource* abortCheck_;
    GPUJobSet* jobs_;
    const int64_t w_, h_;
    LevelOps ops_;
    float noiseScale_ = 1.0f;
    // B_ is the band over its guide, R_ its local RMS and A_ the band with strong values limited.
    // emax_ and e1_ are the energy and signal stage one arrives at, emax2_ and e2_ those of the
    // later stages. s_ is the structure weight, M_ the noise mask, G_ and G3_ the analysis planes
    // of stages two and three. t1_, t2_ and m_ are scratch that most helpers overwrite.
    GPUBuffer B_, inverse_, R_, A_, m_, q_, e_, E_, t1_, t2_, emax_, e1_, ej_, Ej_, c_, s_, res_, P_, D_, M_, G_,
        emax2_, e2_, G3_, comp_, index_, carriedIndex_, t3_, t4_, t5_;
};

void LevelStages::stageOne() {
    const DirectionalStage& stage = mode_.stage[0];
    const float T = 1.1f * noise_.sigma * noiseScale_;
    // The carried direction as floats.
    GPUBuffer carried{};
    // The carried direction counts only when a coarser level has written it. A byte plane is
    // widened into carriedIndex_ first, because the kernel below receives the direction as floats;
    // without a carried direction it gets an empty buffer.
    if (carry_.fromCoarser && !carry_.direction.empty()) {
        if (carry_.byteDirection) {
            const GPUBuffer raw[] = {carry_.direction};
            const GPUBuffer floats[] = {carriedIndex_};
            convertInputPlanes(raw, floats, ImageBitDepth::UInt8, static_cast<uint64_t>(ops_.n()));
            carried = carriedIndex_;
        } else {
            carried = carry_.direction;
        }
    }
    for (int k = 0; k < mode_.directionCount; ++k) {
        // Dividing by the direction's own normaliser puts the energies on a common scale, so they
        // can be compared with each other and with thresholds expressed in noiseScale_.
        const float inverse = 1.0f / noise_.normaliser[0][static_cast<size_t>(k)];
        ops_.alongLines(mode_.angle[static_cast<size_t>(k)], A_, m_, stage.stageRadius);
        if (mode_.maskFlag == 0) {
            // The band is limited where it departs from its mean along the line, so outliers
            // across the line weigh less in the second mean. The other branch judges the departure
            // by its 3 x 3 RMS and with a lower limit.
            ops_.subtract(A_, m_, t1_);
            ops_.attenuate(A_, t1_, q_, T, 2);
        } else {
            ops_.subtract(A_, m_, t1_);
            ops_.rms1(t1_, e_, 1.0f);
            ops_.attenuate(A_, e_, q_, 0.75f * T, 2);
        }
        lineMean(k, q_, e_, m_, stage.stageRadius);
        if (mode_.maskFlag == 0) {
            ops_.rms1(e_, E_, inverse);
        } else {
            smoothEnergy(e_, E_, stage.stageBoxRadius, inverse);
            // Puts back what the line mean lost: the remainder q_ - e_ is averaged the same way
            // and added to e_. The energy was taken from e_ before this refinement, and
            // smoothEnergy has finished with t1_, t2_ and m_ by now.
            ops_.subtract(q_, e_, t1_);
            lineMean(k, t1_, t2_, m_, stage.stageRadius);
            ops_.add(e_, t2_, e_);
        }
        launchFilterKernel51(emax_, index_, e1_, Ej_, ej_, E_, e_, carried, static_cast<uint64_t>(ops_.n()),
                             static_cast<uint32_t>(k));
    }
}

void LevelStages::selectDirection() {
    const float n = noiseScale_;
    // The weight runs opposite to the energy: 1 up to 1.05 n, where no direction stands out, and 0
    // from 2.1 n on.
    ops_.ramp(emax_, c_, 1.05f * n, 2.1f * n, 1.0f, 0.0f);
    const bool memory = mode_.weightScale > 0.0f && carry_.fromCoarser && !carry_.weight.empty() &&
                        !carry_.direction.empty();
    if (memory) launchFilterKernel67(emax_, e1_, c_, carry_.weight, Ej_, ej_, static_cast<uint64_t>(ops_.n()));
    // carry_.weight is both input and output. It is replaced only after the kernel above has read
    // the coarser level's values.
    if (carry_.carryOn) {
        if (!carry_.weight.empty()) ops_.copy(carry_.weight, c_);
        if (!carry_.direction.empty()) {
            if (carry_.byteDirection)
                ops_.op(GPUPlaneOperation::ToBytes, carry_.direction, index_, 1.0f, 0.0f);
            else
                ops_.copy(carry_.direction, index_);
        }
    }
}

void LevelStages::laterStage(int stageNumber, const GPUBuffer& analysis) {
    const DirectionalStage& stage = mode_.stage[static_cast<size_t>(stageNumber)];
    const int64_t r = stage.stageRadius;
    for (int k = 0; k < mode_.directionCount; ++k) {
        const float inverse =
            1.0f / noise_.normaliser[static_cast<size_t>(stageNumber)][static_cast<size_t>(k)];
        // The energy comes from `analysis`, whereas the signal is taken from res_, so directions
        // are judged on the cleaner plane but structure is recovered from the noise part itself.
        // res_ stays unchanged during the loop; run subtracts the result afterwards.
        lineMean(k, analysis, q_, m_, r);
        smoothEnergy(q_, E_, stage.stageBoxRadius, inverse);
        lineMean(k, res_, e_, m_, r);
        ops_.subtract(res_, e_, t1_);
        // The remainder is averaged over half the radius, 3 in stage two and 6 in stage three, and
        // without the cross mean.
        ops_.alongLines(mode_.angle[static_cast<size_t>(k)], t1_, t2_, r / 2);
        ops_.add(e_, t2_, e_);
        launchFilterKernel51(emax2_, t3_, e2_, emax2_, emax2_, E_, e_, GPUBuffer{}, static_cast<uint64_t>(ops_.n()),
                             static_cast<uint32_t>(k));
    }
}

// Pops a group pushed by another routine on every way out.
class PopOnExit {
public:
    explicit PopOnExit(GrowingMemoryStackGPU& stack) : stack_(stack) {}
    ~PopOnExit() { stack_.pop(); }
    PopOnExit(const PopOnExit&) = delete;
    PopOnExit& operator=(const PopOnExit&) = delete;

private:
    GrowingMemoryStackGPU& stack_;
};

// The CPU level filter's blockMatching: the repeated patterns of the frame set's analysis
// out of the noise part and out of its guide (the band with the coarser levels' weak
// structure), the self-similar structure of the noise part extracted, and O = res - stage
// output - removed patterns. The stage's filter lives for this call.
bool LevelStages::blockMatching(const GPUBuffer& out) {
    GrowingMemoryStackGPU& stack = *stack_;
    GPUSADNormPlanes norms;
    uploadSADNormPlanes(w_, h_, stack, norms);
    // Declared before `stage` so that it is destroyed after it: the norm planes are popped once
    // the filter that uses them is gone, which keeps the stack order.
    PopOnExit normGroup(stack);
    GPUSADFilter stage(w_, h_, norms, stack);
    stage.setProgress(abortCheck_);
    const SADAnalysis& analysis = *in_.matchAnalysis;
    const int channel = std::clamp(in_.channel, 0, SADAnalysis::kChannels - 1);
    // These planes are free by now, their stage values having been consumed. D_, R_ and comp_ must
    // not be borrowed here, because finalCheck and run still read them.
    const GPUBuffer source = P_, patterns = c_, guide = G3_, filtered = emax2_;
    stage.removePatterns(res_, source, channel, 0, &patterns, t1_, analysis);
    if (stage.stopped()) return true;
    stage.removePatterns(B_, guide, channel, 0, nullptr, t1_, analysis);
    if (stage.stopped()) return true;
    // The guide is prepared from the band, not from the noise part, and the structure carried
    // between levels is added after the patterns have been removed from it.
    if (!carry_.structure.empty()) ops_.add(guide, carry_.structure, guide);
    if (!stage.filterPlane(source, guide, filtered, channel, analysis, st_.matchParameter[l_], st_.matchStrength[l_],
                           *in_.sadTables))
        return true;
    if (stopRequested()) return true;
    // out = res_ - filtered - patterns. When run later subtracts this from an otherwise unchanged
    // res_, filtered + patterns is what remains as noise.
    ops_.subtract(res_, filtered, out);
    ops_.subtract(out, patterns, out);
    return false;
}

void LevelStages::finalCheck() {
    const int64_t r = mode_.finalCheckRadius;
    // D_ must have been set by run, which does so under the same condition that leads here.
    ops_.attenuate(D_, R_, t1_, 1.25f * noise_.sigma, 2);
    ops_.square(t1_, t2_);
    ops_.box2(t2_, t1_, m_, r);
    if (mode_.finalCheckTwice != 0) {
        ops_.box2(t1_, t2_, m_, r);
        ops_.sqrtAbs(t2_, t1_);
    } else {
        ops_.sqrtAbs(t1_, t2_);
        // Both branches have to leave the RMS in t1_, where the ramp below reads it.
        ops_.copy(t1_, t2_);
    }
    const float k = noiseScale_ * noise_.sigma3;
    // The noise part is kept whole where the residual RMS is at most k and dropped from 1.5 k on,
    // so strong leftovers are treated as signal and stay in the image.
    ops_.rampTimes(t1_, res_, res_, k, 1.5f * k, 1.0f, 0.0f);
}

void LevelStages::sharpen(const GPUBuffer& gain) {
    const float amount = st_.sharpening[l_];
    const int passes = 1 + checkedSharpenPasses(st_, l_);
    const int64_t w = w_, h = h_;
    const GPUBuffer signal = P_;
    // The signal is the band without its final noise part. This routine reuses P_, D_, G_, m_ and
    // e_, so it has to follow every step that reads them.
    ops_.subtract(B_, res_, signal);
    // The handles a and b swap after each pass, so the latest result is in `a` whatever the number
    // of passes; `b` is then free as the spare plane.
    GPUBuffer a = D_, b = m_;
    ops_.box2(signal, a, t1_, 1);
    for (int p = 1; p < passes; ++p) {
        ops_.box2(a, b, t1_, 1);
        std::swap(a, b);
    }
    const GPUBuffer smooth = a, spare = b;
    GPUBuffer c = G_, d = e_;
    launchPlaneSequence26(c, signal, t1_, static_cast<uint64_t>(w), u32(h), 1, 1.0f);
    for (int p = 1; p < passes; ++p) {
        ops_.box2(c, d, t1_, 1);
        std::swap(c, d);
    }
    const GPUBuffer magnitude = c;
    // Detail weighted by how much the signal changes sign around the pixel.
    ops_.subtract(signal, smooth, t2_);
    ops_.op(GPUPlaneOperation::Scale, spare, smooth, -1.0f);
    // The maximum of -smooth and smooth is its absolute value, the divisor of the ratio below.
    ops_.op(GPUPlaneOperation::Max, spare, smooth);
    ops_.copy(t4_, magnitude);
    ops_.op(GPUPlaneOperation::DivideOffset, t4_, spare, 0.001f);
    // Detail is dropped where the ratio of magnitude to |smooth| is at most 1 and kept whole from
    // 2 on.
    ops_.rampTimes(t4_, t2_, t2_, 1.0f, 2.0f, 0.0f, 1.0f);
    // A nonzero flag does not skip sharpening; it limits the detail by the local RMS. With amount
    // 1 the limit is 0.665, so detail of 1.33 times R_ is halved.
    if (st_.sharpenDisable != 0) {
        ops_.copy(t4_, t2_);
        ops_.op(GPUPlaneOperation::DivideOffset, t4_, R_, 0.0001f);
        ops_.attenuate(t2_, t4_, t2_, 1.33f / (amount + 1.0f));
    }
    // Adds to what `gain` already holds, so the level combination must have written it first.
    ops_.op(GPUPlaneOperation::LinearCombination, gain, t2_, 1.0f, amount);
}

bool LevelStages::run(const GPUBuffer& gain) {
    const float n = noiseScale_;
    const float sigma = noise_.sigma;
    const float T = 1.1f * sigma * n;

    // Level preparation: the band divided by its guide.
    if (!in_.guide.empty()) {
        ops_.op(GPUPlaneOperation::ReciprocalOffset, inverse_, in_.guide, kGuideOffset);
        ops_.multiply(in_.band, inverse_, B_);
    } else {
        ops_.copy(B_, in_.band);
    }
    book(GPUJobKind::LevelPreparation);
    ops_.rms1(B_, R_, 1.0f);

    // The stages this road runs at the level (the device's conditions), and whether the
    // level's values let them filter directionally (the CPU's).
    const bool first = gpuLevelRunsFirstStage(*in_.planeData, modeNumber_, l_, w_, h_);
    // second, third and checked decide which jobs are booked; their ...Filters counterparts also
    // require the noise values and decide whether filtering takes place.
    const bool second = first && gm_.stage2Size != 0 && present(1) && fits(gm_.stage2Size);
    const bool third = first && gm_.stage3Size != 0 &&
                       gpuLevelParameter(*in_.planeData, modeNumber_, l_, 2) > 0.0f && fits(gm_.stage3Size);
    const bool checked = first && gm_.stage4Size > 0 && present(3) && fits(gm_.stage4Size);
    const bool directional = first && noise_.magnitudeSet && noise_.stageSet[0];
    const bool secondFilters = second && noise_.stageSet[1];
    const bool thirdFilters = third && noise_.stageSet[2];
    const bool checkFilters = checked && noise_.finalCheckSet;

    bool complement = false;
    if (!noise_.magnitudeSet) {
        // Without a noise level nothing of the band is noise.
        clearGPUBuffer(res_, static_cast<uint64_t>(ops_.n()) * 4);
    } else if (!directional) {
        // Without directional values the local RMS alone decides: the whole band is noise up to T,
        // none of it from 2 T on. The carried weight is set to 1, the value selectDirection gives
        // where no direction stands out.
        ops_.rampTimes(R_, B_, res_, T, 2.0f * T, 1.0f, 0.0f);
        if (carry_.carryOn && !carry_.weight.empty() && mode_.weightScale > 0.0f) ops_.fill(carry_.weight, 1.0f);
    }
    if (directional) {
        // Tames strong structure before the directional analysis: a pixel whose RMS is 9 T is
        // halved, one at 4.5 T or below is unchanged.
        ops_.attenuate(B_, R_, A_, 4.5f * T);
        stageOne();
        selectDirection();

        const float boost = st_.levelBoost[l_];
        // Stage one demands more when later stages will also look for structure. With boost 1 and
        // both of them active f is 1.5, so the weight starts at 1.575 n instead of 1.05 n.
        const float f = 1.0f + (secondFilters ? 0.25f * boost : 0.0f) + (thirdFilters ? 0.25f * boost : 0.0f);
        structureWeight(emax_, s_, 1.05f * f * n, mode_.stage[0]);

        // Noise part, the band without its strong structure, and the directional residual.
        ops_.productAdd(s_, e1_, A_, res_, -1.0f);
        const bool carried = secondFilters || thirdFilters || mode_.maskFlag != 0;
        if (carried) {
            // Takes out structure at a higher threshold than s_ does, so weaker structure stays in
            // P_ for the later stages to analyse.
            ops_.rampTimes(emax_, e1_, t1_, 1.8375f * n, 3.675f * n, 0.0f, 1.0f);
            ops_.subtract(A_, t1_, P_);
        }
        if (checkFilters) ops_.subtract(A_, e1_, D_);

        // Noise mask from the local RMS of the noise part.
        ops_.square(res_, t1_);
        ops_.box2(t1_, t2_, m_, 1);
        ops_.box2(t2_, t1_, m_, 1);
        ops_.sqrtAbs(t1_, t2_);
        if (boost > 0.0f) {
            // Where structure was found the RMS is scaled down, by half for boost 0.5 and weight
            // 1, so the mask is more willing to accept the remainder as noise.
            ops_.affineUnit(s_, t1_, -boost, 1.0f);
            ops_.multiply(t2_, t1_, t2_);
        }
        if (noise_.directionStageSet) {
            const float T2 = 1.1f * noise_.sigma2 * n;
            ops_.ramp(t2_, M_, T2, 2.0f * T2, 1.0f, 0.0f);
        } else {
            ops_.fill(M_, 1.0f);
        }

        // Softened complement: the masked-out noise part comes back where the mask's
        // neighbourhood is mostly noise, away from structure.
        const float weight = st_.structureWeight[l_];
        complement = weight > 0.0f;
        // comp_ is res_ times (1 - M_), the neighbourhood ramp and (1 - s_). For weight 1 the ramp
        // rises from an 11 x 11 mask mean of 0.9 to 0.95. With M_ = 0.2, mean 0.96 and s_ = 0, the
        // mask keeps 0.2 of res_ and comp_ returns the other 0.8.
        if (complement) {
            ops_.box2(M_, t1_, m_, 5);
            ops_.ramp(t1_, comp_, 1.0f - 0.1f * weight, 1.0f - 0.05f * weight, 0.0f, 1.0f);
            ops_.affineUnit(s_, t1_, -1.0f, 1.0f);
            ops_.multiply(comp_, t1_, comp_);
            ops_.affineUnit(M_, t1_, -1.0f, 1.0f);
            ops_.multiply(comp_, t1_, comp_);
            ops_.multiply(comp_, res_, comp_);
        }

        // The mask of strong structure: the complement only near the coarser levels' one,
        // and this level's added for the finer levels.
        if (!carry_.mask.empty())
            launchFilterKernel64(carry_.mask, complement ? comp_ : GPUBuffer{}, s_, static_cast<uint64_t>(ops_.n()),
                                 complement, carry_.carryOn, carry_.fromCoarser);

        // Must follow the complement, which needs res_ before masking.
        ops_.multiply(M_, res_, res_);
        if (carried) {
            ops_.multiply(M_, P_, G_);
            if (!carry_.structure.empty()) {
                // The coarser level's structure is read into G_ before the next line replaces it
                // with this level's. There, strong responses fade with the square of their energy,
                // so mainly weak structure travels on to the finer level.
                if (carry_.fromCoarser) ops_.add(G_, carry_.structure, G_);
                ops_.attenuate(e1_, emax_, carry_.structure, 1.8375f * n, 2);
            }
        }
        book(GPUJobKind::FirstBlockStage);
        // A stop here or further down returns before `gain` has been written.
        if (stopRequested()) return true;

        if (secondFilters) {
            if (l_ == 0) {
                // At the finest level the analysis plane is blended half and half with its 3 x 3
                // mean before directions are judged on it.
                ops_.box2(G_, t1_, m_, 1);
                ops_.op(GPUPlaneOperation::LinearCombination, G_, t1_, 0.5f, 0.5f);
            }
            laterStage(1, G_);
            if (thirdFilters) {
                // G3_ has to be built before stage three, whose own results overwrite emax2_ and
                // e2_.
                ops_.rampTimes(emax2_, e2_, t1_, 1.8375f * n, 3.675f * n, 0.0f, 1.0f);
                ops_.subtract(G_, t1_, G3_);
            }
            const float f2 = 1.0f + (thirdFilters ? 0.25f * boost : 0.0f);
            structureWeight(emax2_, s_, 1.05f * f2 * n, mode_.stage[1]);
            ops_.productAdd(s_, e2_, res_, res_, -1.0f);
        }
        if (second) {
            book(GPUJobKind::SecondBlockStage);
            if (stopRequested()) return true;
        }
        if (thirdFilters) {
            // Without stage two G3_ was not filled, so the analysis falls back to G_.
            laterStage(2, secondFilters ? G3_ : G_);
            if (!carry_.structure.empty()) {
                ops_.attenuate(e2_, emax2_, t1_, 1.05f * n);
                ops_.add(carry_.structure, t1_, carry_.structure);
            }
            structureWeight(emax2_, s_, 1.05f * n, mode_.stage[2]);
            ops_.productAdd(s_, e2_, res_, res_, -1.0f);
        }
        if (third) book(GPUJobKind::ThirdBlockStage);

        // Block matching; a channel the frame set did not analyse passes it unchanged (O = 0).
        const int channel = std::clamp(in_.channel, 0, SADAnalysis::kChannels - 1);
        const bool matching = gpuLevelRunsBlockMatching(st_, *in_.planeData, l_, w_, h_);
        // A negative first quality marks a channel that was not analysed. `matching` alone still
        // books the job, so bookings do not depend on the analysis data.
        const bool matched = matching && in_.matchAnalysis != nullptr && in_.sadTables != nullptr &&
                             in_.matchAnalysis->qualities[channel][0] >= 0.0f;
        // e2_ is free to receive O because stage three has already been subtracted from res_.
        if (matched && blockMatching(e2_)) return true;
        if (matching) {
            book(GPUJobKind::BlockMatching);
            if (stopRequested()) return true;
        }

        if (checkFilters) finalCheck();
        if (checked) {
            book(GPUJobKind::FourthBlockStage);
            if (stopRequested()) return true;
        }
        // The complement and O are applied after the final check, so its ramp does not scale them.
        // finalCheck leaves comp_ and e2_ untouched.
        if (complement) ops_.add(res_, comp_, res_);
        if (matched) ops_.subtract(res_, e2_, res_);
    } else {
        // Stages the device's conditions run but the level's values leave without work.
        if (first) book(GPUJobKind::FirstBlockStage);
        if (second) book(GPUJobKind::SecondBlockStage);
        if (third) book(GPUJobKind::ThirdBlockStage);
        if (gpuLevelRunsBlockMatching(st_, *in_.planeData, l_, w_, h_)) book(GPUJobKind::BlockMatching);
        if (checked) book(GPUJobKind::FourthBlockStage);
    }

    // Level combination. Gain: the removed share of the noise part.
    const float reduction = st_.reduction[l_];
    const float strength = st_.overallStrength;
    if (strength > 0.0f && reduction != 1.0f) {
        const float s = strength * (1.0f - reduction);
        if (!in_.guide.empty()) {
            ops_.copy(gain, res_);
            ops_.op(GPUPlaneOperation::ClampedAffineTimes, gain, in_.guide, s, -1.0f, -1.0f, -reduction);
        } else {
            // The factor stays between -1 and -reduction. With reduction 0.6, strength 0.5 gives s
            // = 0.2 and a factor of -0.8, while strength 2 gives s = 0.8 and is held at -0.6. The
            // guided branch passes the same limits with the guide plane as an operand.
            const float factor = std::min(std::max(s - 1.0f, -1.0f), -reduction);
            ops_.op(GPUPlaneOperation::Scale, gain, res_, factor);
        }
    } else {
        ops_.op(GPUPlaneOperation::Scale, gain, res_, -reduction);
    }
    book(GPUJobKind::LevelCombination);
    if (st_.sharpening[l_] != 0.0f) {
        sharpen(gain);
        book(GPUJobKind::LevelSharpening);
    }
    return false;
}

}  // namespace

GPULineDirection gpuLineDirection(float angle) {
    GPULineDirection d;
    if (std::fabs(angle) < kPlainTolerance) return d;
    if (std::fabs(angle - kHalfPi) < kPlainTolerance) {
        d.kind = 1;
        return d;
    }
    // Angles past pi/2 are folded back and flagged with bit 4. 2.67795 folds to about 0.4636,
    // giving slope 0.5 and kind 2 | 4 = 6.
    const bool mirrored = angle > kHalfPi;
    const float folded = mirrored ? kPi - angle : angle;
    const float result = std::tan(folded);
    const bool alongX = folded <= kQuarterPi;
    // Measuring from the nearer axis keeps the slope between 0 and about 1: 1.10715 is steep, so
    // it becomes kind 3 with slope 0.5.
    d.slope = alongX ? result : std::tan(kHalfPi - folded);
    d.kind = (alongX ? 2u : 3u) | (mirrored ? 4u : 0u);
    return d;
}

bool gpuLevelRunsFirstStage(const NoiseParameters& planeData, int64_t mode, int level, int64_t width,
                            int64_t height) {
    const GPUFilterMode gm = gpuFilterMode(mode);
    return gm.stage1Size != 0 && gpuLevelParameter(planeData, mode, level, 0) != kAbsentLevelParameter &&
           2 * gm.baseBlockSize < width && 2 * gm.baseBlockSize < height;
}

bool gpuLevelRunsBlockMatching(const PlaneFilterSettings& settings, const NoiseParameters& planeData, int level,
                               int64_t width, int64_t height) {
    // Block matching builds on stage three, hence the repeated stage three conditions. The level
    // range is tested before matchStrength is indexed.
    const int64_t mode = settings.mode;
    const GPUFilterMode gm = gpuFilterMode(mode);
    return gpuLevelRunsFirstStage(planeData, mode, level, width, height) && gm.stage3Size != 0 &&
           gpuLevelParameter(planeData, mode, level, 2) > 0.0f && 2 * gm.stage3Size < width &&
           2 * gm.stage3Size < height && gm.blockMatching != 0 && level >= 0 && level < kMaxPlaneLevels &&
           settings.matchStrength[level] > 0.0f;
}

bool filterPlaneLevelGPU(CancellationSource* abortCheck, const GPULevelInput& in, GPULevelCarry& carry,
                         const GPUBuffer& gain, GPUJobSet* jobs, GrowingMemoryStackGPU& stack) {
    const int64_t n = in.width * in.height;
    // An empty plane counts as completed, with `gain` left as it was.
    if (n <= 0) return false;
    // The planes cost 32 floats per pixel, so a 1024 x 1024 level takes 128 MiB of the stack.
    std::array<GPUBuffer, kLevelPlanes> planes{};
    std::array<GrowingMemoryStackGPU::Request, kLevelPlanes> requests{};
    for (size_t i = 0; i < planes.size(); ++i) {
        planes[i].log2ElementSize = 2;
        requests[i] = {&planes[i], static_cast<uint64_t>(n) * 4};
    }
    // The group must exist before LevelStages is constructed, because its constructor copies the
    // buffer handles out of `planes`.
    GPUBufferGroup group(stack, kLevelTag, std::span<const GrowingMemoryStackGPU::Request>(requests));
    LevelStages stages(in, carry, planes, abortCheck, jobs, stack);
    return stages.run(gain);
}

}  // namespace brelka
