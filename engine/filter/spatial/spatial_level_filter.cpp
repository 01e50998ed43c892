// The per-level filter of the spatial filter: directional stages, noise mask, final check
// and sharpening of one band.
#include "engine/filter/planes/box_filters.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/spatial/spatial_filter_p.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brelka::spatial {
namespace {

// Every box mean of the per-level filter counts samples outside the work area as zero.
constexpr bool kZeroOutside = true;

// The planes of one call, named by their use; `pool` hands out the rest as temporaries.
struct Planes {
    explicit Planes(LevelScratch& s) : scratch(s) {}
    float* next() { return scratch.plane[static_cast<size_t>(used++)]; }
    LevelScratch& scratch;
    int used = 0;
};

class LevelFilter {
public:
    LevelFilter(const LevelInput& in, LevelCarry& carry, LevelScratch& scratch, CancellationSource* cancel,
                LevelProbe* probe)
        : in_(in),
          mode_(*in.mode),
          st_(*in.settings),
          l_(in.level),
          carry_(carry),
          sets_(scratch.sets),
          index_(scratch.index),
          cancel_(cancel),
          probe_(probe),
          w_(in.width),
          h_(in.height),
          n_(in.width * in.height) {
        Planes pool(scratch);
        R_ = pool.next();
        A_ = pool.next();
        m_ = pool.next();
        q_ = pool.next();
        e_ = pool.next();
        E_ = pool.next();
        t1_ = pool.next();
        t2_ = pool.next();
        emax_ = pool.next();
        e1_ = pool.next();
        ej_ = pool.next();
        Ej_ = pool.next();
        c_ = pool.next();
        s_ = pool.next();
        res_ = pool.next();
        P_ = pool.next();
        D_ = pool.next();
        M_ = pool.next();
        G_ = pool.next();
        emax2_ = pool.next();
        e2_ = pool.next();
        G3_ = pool.next();
        comp_ = pool.next();
        noiseScale_ = st_.noiseScale[l_] + 0.000001f;
    }

    bool run(float* gain);

private:
    const LineSet& rows() const { return sets_[kRowSet]; }

    // Box mean along the lines of direction k, then along its cross direction when it has
    // one. `tmp` is a temporary.
    void lineMean(int k, const float* src, float* dst, float* tmp, int64_t radius) const {
        const int64_t cross = mode_.crossDirection[static_cast<size_t>(k)];
        if (cross < 0) {
            boxAlongLines(sets_[k], src, dst, static_cast<int>(radius), kZeroOutside);
            return;
        }
        boxAlongLines(sets_[k], src, tmp, static_cast<int>(radius), kZeroOutside);
        boxAlongLines(sets_[cross], tmp, dst, static_cast<int>(mode_.crossRadius[static_cast<size_t>(k)]),
                      kZeroOutside);
    }
    // Box mean along rows and columns with the result in `dst`.
    void box2(const float* src, float* dst, float* tmp, int64_t radius) const {
        float* d = dst;
        float* t = tmp;
        boxMean2D(rows(), src, d, t, static_cast<int>(radius), kZeroOutside);
    }
    void rms1(const float* src, float* dst, float* tmp, float scale) const {
        float* d = dst;
        float* t = tmp;
        localRms(rows(), src, d, t, 1, kZeroOutside, scale);
    }
    // sqrt(|src^2 box-averaged twice|) * scale into dst; src is kept.
    void smoothEnergy(const float* src, float* dst, int64_t boxRadius, float scale) {
        doubleBoxRms(rows(), src, dst, t1_, t2_, static_cast<int>(boxRadius), kZeroOutside, scale);
    }
    // s = ramp(x: 0 at lo, 1 at 2 lo), then, when the level's structure smoothing is on,
    // times ramp(box mean of s: 0 at u, 1 at 2u).
    void structureWeight(const float* x, float* s, float lo, const DirectionalStage& stage) {
        RampPlane(x, s, n_, lo, 2.0f * lo, 0.0f, 1.0f);
        const float smoothing = st_.structureSmoothing[l_];
        if (smoothing > 0.0f) {
            box2(s, t1_, t2_, stage.smoothRadius);
            const float u = stage.smoothThreshold * smoothing * 0.5f;
            RampTimesPlane(t1_, s, s, n_, u, 2.0f * u, 0.0f, 1.0f);
        }
    }
    bool stageRuns(int stage) const {
        const int64_t r = mode_.stage[static_cast<size_t>(stage)].stageRadius;
        return r > 0 && in_.noise.stageSet[static_cast<size_t>(stage)] && 2 * r < w_ && 2 * r < h_;
    }
    bool cancelled() { return cancel_ != nullptr && cancel_->cancelRequested(); }
    double insideMean(const float* x) const;

    void stageOne();
    void selectDirection();
    // Stage 2 or 3: energies from `analysis`, estimates from res; leaves the largest energy
    // in emax2_ and its estimate in e2_.
    void laterStage(int stage, const float* analysis);
    // Block matching: O, the self-similar structure of the noise part, into `out`.
    // Answers true when cancelled.
    bool blockMatching(float* out);
    void finalCheck();
    void sharpen(float* gain);

    const LevelInput& in_;
    const FilterMode& mode_;
    const PlaneFilterSettings& st_;
    const int l_;
    LevelCarry& carry_;
    LineSet* sets_;
    uint8_t* index_;
    CancellationSource* cancel_;
    LevelProbe* probe_;
    const int64_t w_, h_, n_;
    float noiseScale_ = 1.0f;

    float *R_, *A_, *m_, *q_, *e_, *E_, *t1_, *t2_, *emax_, *e1_, *ej_, *Ej_, *c_, *s_, *res_, *P_, *D_, *M_,
        *G_, *emax2_, *e2_, *G3_, *comp_;
};

double LevelFilter::insideMean(const float* x) const {
    const int64_t margin = probe_ != nullptr ? probe_->margin : 0;
    const int64_t x0 = std::min(margin, w_ / 4), y0 = std::min(margin, h_ / 4);
    double sum = 0.0;
    int64_t count = 0;
    for (int64_t y = y0; y < h_ - y0; ++y) {
        const float* row = x + y * w_;
        for (int64_t i = x0; i < w_ - x0; ++i) sum += row[i];
        count += w_ - 2 * x0;
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Stage 1: per direction the line-smoothed band e_k and its energy E_k; per pixel the
// largest energy (emax_, index_) with its e (e1_), and E and e of the carried direction.
void LevelFilter::stageOne() {
    const DirectionalStage& stage = mode_.stage[0];
    const float T = 1.1f * in_.noise.sigma * noiseScale_;
    const uint8_t* carried = carry_.fromCoarser ? carry_.direction : nullptr;
    for (int k = 0; k < mode_.directionCount; ++k) {
        const float inverse = 1.0f / in_.noise.normaliser[0][static_cast<size_t>(k)];
        boxAlongLines(sets_[k], A_, m_, static_cast<int>(stage.stageRadius), kZeroOutside);
        if (mode_.maskFlag == 0) {
            AttenuateByDifferenceSquared(A_, m_, q_, n_, T);
        } else {
            attenuateByResidualRms(rows(), A_, m_, q_, t1_, t2_, 0.75f * T);
        }
        lineMean(k, q_, e_, m_, stage.stageRadius);
        if (mode_.maskFlag == 0) {
            rms1(e_, E_, t1_, inverse);
        } else {
            smoothEnergy(e_, E_, stage.stageBoxRadius, inverse);
            // e + lineMean(q - e), with the means linear and e = lineMean(q): 2 e - lineMean(e),
            // one pass fewer.
            lineMean(k, e_, t2_, m_, stage.stageRadius);
            LinearCombination2(e_, t2_, e_, n_, 2.0f, -1.0f);
        }
        if (probe_ != nullptr) probe_->energy[0][static_cast<size_t>(k)] += insideMean(E_);
        const auto kk = static_cast<uint8_t>(k);
        if (carried != nullptr) SelectByIndex(carried, kk, E_, e_, Ej_, ej_, n_);
        if (k == 0) {
            // The first direction's planes become the running maxima; the old ones are the
            // next direction's scratch.
            std::swap(emax_, E_);
            std::swap(e1_, e_);
            std::fill_n(index_, n_, kk);
        } else {
            RunningMaxUpdate(E_, e_, emax_, e1_, index_, kk, n_);
        }
    }
}

// Memory of the coarser level: c = ramp(Emax: 1 at 1.05 n, 0 at 2.1 n); the carried
// direction scores (c w + 1) E_j and wins where that beats Emax. The carried planes then
// take c and the index of the largest energy for the next finer level.
void LevelFilter::selectDirection() {
    const float n = noiseScale_;
    RampPlane(emax_, c_, n_, 1.05f * n, 2.1f * n, 1.0f, 0.0f);
    const bool memory = mode_.weightScale > 0.0f && carry_.fromCoarser && carry_.weight != nullptr &&
                        carry_.direction != nullptr;
    if (memory) {
        const float* w = carry_.weight;
        for (int64_t i = 0; i < n_; ++i) {
            const float g = (c_[i] * w[i] + 1.0f) * Ej_[i];
            if (g > emax_[i]) {
                emax_[i] = g;
                e1_[i] = ej_[i];
            }
        }
    }
    if (carry_.carryOn) {
        if (carry_.weight != nullptr) CopyBytes(carry_.weight, c_, n_ * 4);
        if (carry_.direction != nullptr) CopyBytes(carry_.direction, index_, n_);
    }
}

void LevelFilter::laterStage(int stageNumber, const float* analysis) {
    const DirectionalStage& stage = mode_.stage[static_cast<size_t>(stageNumber)];
    const int64_t r = stage.stageRadius;
    for (int k = 0; k < mode_.directionCount; ++k) {
        const float inverse = 1.0f / in_.noise.normaliser[static_cast<size_t>(stageNumber)][static_cast<size_t>(k)];
        lineMean(k, analysis, q_, m_, r);
        smoothEnergy(q_, E_, stage.stageBoxRadius, inverse);
        lineMean(k, res_, e_, m_, r);
        SubtractPlanes(res_, e_, t1_, n_);
        boxAlongLines(sets_[k], t1_, t2_, static_cast<int>(r / 2), kZeroOutside);
        if (probe_ != nullptr) probe_->energy[static_cast<size_t>(stageNumber)][static_cast<size_t>(k)] += insideMean(E_);
        // The estimate is e + t2; after the first direction it is formed only where it is kept.
        if (k == 0) {
            AddPlanes(e_, t2_, e_, n_);
            std::swap(emax2_, E_);
            std::swap(e2_, e_);
        } else {
            RunningMaxUpdateSum(E_, e_, t2_, emax2_, e2_, n_);
        }
    }
}

// The noise part still holds structure that repeats elsewhere in the level (texture the
// directions do not capture). The stage removes the repeated patterns of the frame set's
// analysis from the noise part and from its guide (the band with the coarser levels' weak
// structure), extracts the self-similar structure of the noise part, and answers
// O = res - stage output - removed patterns: the structure, without the pattern noise.
bool LevelFilter::blockMatching(float* out) {
    SADFilter stage(w_, h_, *in_.stack);
    stage.setProgress(cancel_);
    const SADAnalysis& analysis = *in_.matchAnalysis;
    const int channel = std::clamp(in_.channel, 0, SADAnalysis::kChannels - 1);
    float* source = P_;
    float* patterns = c_;
    float* guide = G3_;
    float* filtered = emax2_;
    stage.removePatterns(res_, source, channel, patterns, t1_, analysis);
    stage.removePatterns(in_.band, guide, channel, nullptr, t1_, analysis);
    if (carry_.structure != nullptr) AddPlanes(guide, carry_.structure, guide, n_);
    if (!stage.filterPlane(source, guide, filtered, channel, analysis, st_.matchParameter[l_],
                           st_.matchStrength[l_]))
        return true;
    if (cancelled()) return true;
    SubtractPlanes(res_, filtered, out, n_);
    SubtractPlanes(out, patterns, out, n_);
    return false;
}

// Where the residual of the directional estimate is larger than noise explains (texture
// the directions do not capture), the noise part is kept out of the removal.
void LevelFilter::finalCheck() {
    const int64_t r = mode_.finalCheckRadius;
    if (mode_.finalCheckTwice != 0) {
        AttenuateByRatioSquared(D_, R_, t2_, n_, 1.25f * in_.noise.sigma);
        doubleBoxRms(rows(), t2_, t1_, m_, E_, static_cast<int>(r), kZeroOutside, 1.0f);
    } else {
        AttenuateByRatioSquared(D_, R_, t1_, n_, 1.25f * in_.noise.sigma);
        SquarePlane(t1_, t2_, n_);
        box2(t2_, t1_, m_, r);
        SqrtAbsPlane(t1_, t1_, n_);
    }
    if (probe_ != nullptr) probe_->finalCheck += insideMean(t1_);
    const float k = noiseScale_ * in_.noise.sigma3;
    RampTimesPlane(t1_, res_, res_, n_, k, 1.5f * k, 1.0f, 0.0f);
}

void LevelFilter::sharpen(float* gain) {
    const float amount = st_.sharpening[l_];
    const int passes = 1 + checkedSharpenPasses(st_, l_);
    float* signal = P_;
    float* smooth = D_;
    float* magnitude = G_;
    SubtractPlanes(in_.band, res_, signal, n_);
    // The signal and its magnitude, each smoothed by the same passes of the 3 x 3 mean.
    float* a = smooth;
    float* b = m_;
    box2(signal, a, t1_, 1);
    for (int p = 1; p < passes; ++p) {
        box2(a, b, t1_, 1);
        std::swap(a, b);
    }
    smooth = a;
    float* spare = b;
    AbsPlane(signal, q_, n_);
    a = magnitude;
    b = e_;
    box2(q_, a, t1_, 1);
    for (int p = 1; p < passes; ++p) {
        box2(a, b, t1_, 1);
        std::swap(a, b);
    }
    magnitude = a;
    // Detail weighted by how much the signal changes sign around the pixel.
    SubtractPlanes(signal, smooth, t2_, n_);
    AbsPlane(smooth, spare, n_);
    DivideOffsetPlanes(magnitude, spare, spare, n_, 0.001f);
    RampTimesPlane(spare, t2_, t2_, n_, 1.0f, 2.0f, 0.0f, 1.0f);
    if (st_.sharpenDisable != 0) {
        DivideOffsetPlanes(t2_, R_, spare, n_, 0.0001f);
        AttenuateByRatio(t2_, spare, t2_, n_, 1.33f / (amount + 1.0f));
    }
    ScaledAddOffsetPlanes(gain, t2_, gain, n_, amount, 0.0f);
}

bool LevelFilter::run(float* gain) {
    const float n = noiseScale_;
    const float sigma = in_.noise.sigma;
    const float T = 1.1f * sigma * n;
    const float* B = in_.band;

    rms1(B, R_, t1_, 1.0f);
    if (probe_ != nullptr) probe_->magnitude += insideMean(R_);

    const int64_t r1 = mode_.stage[0].stageRadius;
    const bool directional = mode_.directionCount > 0 && in_.noise.magnitudeSet && in_.noise.stageSet[0] &&
                             w_ <= LineSet::kMaxSamples && h_ <= LineSet::kMaxSamples && w_ > 2 * r1 &&
                             h_ > 2 * r1;
    bool matched = false;
    bool complement = false;
    if (!in_.noise.magnitudeSet) {
        // Without a noise level nothing of the band is noise.
        std::fill(res_, res_ + n_, 0.0f);
    } else if (!directional) {
        RampTimesPlane(R_, B, res_, n_, T, 2.0f * T, 1.0f, 0.0f);
        if (carry_.carryOn && carry_.weight != nullptr && mode_.weightScale > 0.0f)
            std::fill(carry_.weight, carry_.weight + n_, 1.0f);
    } else {
        for (int k = 0; k < mode_.directionCount; ++k)
            buildLineSet(sets_[k], w_, h_, mode_.angle[static_cast<size_t>(k)]);
        AttenuateByRatio(B, R_, A_, n_, 4.5f * T);

        stageOne();
        selectDirection();

        const bool second = stageRuns(1);
        const bool third = stageRuns(2);
        const float boost = st_.levelBoost[l_];
        const float f = 1.0f + (second ? 0.25f * boost : 0.0f) + (third ? 0.25f * boost : 0.0f);
        structureWeight(emax_, s_, 1.05f * f * n, mode_.stage[0]);

        // Noise part, the band without its strong structure, and the directional residual.
        ScaledProductAddPlanes(s_, e1_, A_, res_, n_, -1.0f);
        const bool carried = second || third || mode_.maskFlag != 0;
        if (carried) {
            RampTimesPlane(emax_, e1_, t1_, n_, 1.8375f * n, 3.675f * n, 0.0f, 1.0f);
            SubtractPlanes(A_, t1_, P_, n_);
        }
        const bool checked = mode_.finalCheckRadius > 0 && in_.noise.finalCheckSet &&
                             2 * mode_.finalCheckRadius < w_ && 2 * mode_.finalCheckRadius < h_;
        if (checked) SubtractPlanes(A_, e1_, D_, n_);

        // Noise mask from the local RMS of the noise part.
        doubleBoxRms(rows(), res_, t2_, t1_, m_, 1, kZeroOutside, 1.0f);
        if (boost > 0.0f) {
            AffinePlane(s_, t1_, n_, -boost, 1.0f);
            MultiplyPlanes(t2_, t1_, t2_, n_);
        }
        if (probe_ != nullptr) probe_->residual += insideMean(t2_);
        if (in_.noise.directionStageSet) {
            const float T2 = 1.1f * in_.noise.sigma2 * n;
            RampPlane(t2_, M_, n_, T2, 2.0f * T2, 1.0f, 0.0f);
        } else {
            std::fill(M_, M_ + n_, 1.0f);
        }

        // Softened complement: the masked-out noise part comes back where the mask's
        // neighbourhood is mostly noise, away from structure (and, with the byte mask,
        // only near structure of the coarser levels).
        const float weight = st_.structureWeight[l_];
        complement = weight > 0.0f;
        if (complement) {
            box2(M_, t1_, m_, 5);
            RampPlane(t1_, comp_, n_, 1.0f - 0.1f * weight, 1.0f - 0.05f * weight, 0.0f, 1.0f);
            AffinePlane(s_, t1_, n_, -1.0f, 1.0f);
            MultiplyPlanes(comp_, t1_, comp_, n_);
            AffinePlane(M_, t1_, n_, -1.0f, 1.0f);
            MultiplyPlanes(comp_, t1_, comp_, n_);
            MultiplyPlanes(comp_, res_, comp_, n_);
            if (carry_.mask != nullptr && carry_.fromCoarser)
                for (int64_t i = 0; i < n_; ++i)
                    if (carry_.mask[i] == 0) comp_[i] = 0.0f;
        }
        if (carry_.carryOn && carry_.mask != nullptr)
            for (int64_t i = 0; i < n_; ++i)
                carry_.mask[i] = static_cast<uint8_t>((carry_.fromCoarser && carry_.mask[i] != 0) || s_[i] >= 0.5f);

        MultiplyPlanes(M_, res_, res_, n_);
        if (carried) {
            MultiplyPlanes(M_, P_, G_, n_);
            if (carry_.structure != nullptr) {
                if (carry_.fromCoarser) AddPlanes(G_, carry_.structure, G_, n_);
                AttenuateByRatioSquared(e1_, emax_, carry_.structure, n_, 1.8375f * n);
            }
        }
        if (cancelled()) return true;

        if (second) {
            if (l_ == 0) {
                box2(G_, t1_, m_, 1);
                LinearCombination2(G_, t1_, G_, n_, 0.5f, 0.5f);
            }
            laterStage(1, G_);
            if (third) {
                RampTimesPlane(emax2_, e2_, t1_, n_, 1.8375f * n, 3.675f * n, 0.0f, 1.0f);
                SubtractPlanes(G_, t1_, G3_, n_);
            }
            const float f2 = 1.0f + (third ? 0.25f * boost : 0.0f);
            structureWeight(emax2_, s_, 1.05f * f2 * n, mode_.stage[1]);
            ScaledProductAddPlanes(s_, e2_, res_, res_, n_, -1.0f);
        }
        if (third) {
            laterStage(2, second ? G3_ : G_);
            if (carry_.structure != nullptr) {
                AttenuateByRatio(e2_, emax2_, t1_, n_, 1.05f * n);
                AddPlanes(carry_.structure, t1_, carry_.structure, n_);
            }
            structureWeight(emax2_, s_, 1.05f * n, mode_.stage[2]);
            ScaledProductAddPlanes(s_, e2_, res_, res_, n_, -1.0f);
        }

        // A channel the frame set did not analyse passes the stage unchanged (O = 0).
        const int channel = std::clamp(in_.channel, 0, SADAnalysis::kChannels - 1);
        matched = mode_.blockMatching != 0 && st_.matchStrength[l_] > 0.0f && in_.stack != nullptr &&
                  in_.matchAnalysis != nullptr && in_.matchAnalysis->qualities[channel][0] >= 0.0f;
        if (matched && blockMatching(e2_)) return true;

        if (checked) finalCheck();
        if (cancelled()) return true;
        if (complement) AddPlanes(res_, comp_, res_, n_);
        if (matched) SubtractPlanes(res_, e2_, res_, n_);
    }

    // Gain: the removed share of the noise part.
    const float reduction = st_.reduction[l_];
    const float strength = st_.overallStrength;
    if (strength > 0.0f && reduction != 1.0f) {
        const float s = strength * (1.0f - reduction);
        if (in_.guide != nullptr) {
            ClampedAffineTimes(in_.guide, res_, gain, n_, s, -1.0f, -1.0f, -reduction);
        } else {
            const float factor = std::min(std::max(s - 1.0f, -1.0f), -reduction);
            ScalePlane(res_, gain, n_, factor);
        }
    } else {
        ScalePlane(res_, gain, n_, -reduction);
    }
    if (st_.sharpening[l_] != 0.0f) sharpen(gain);
    return false;
}

}  // namespace

bool filterLevel(const LevelInput& in, LevelCarry& carry, LevelScratch& scratch, float* gain,
                 CancellationSource* cancel, LevelProbe* probe) {
    if (in.width <= 0 || in.height <= 0) return false;
    // The plain row and column sets of the work area (their size is all the box means read).
    buildLineSet(scratch.sets[kRowSet], in.width, in.height, 0.0f);
    buildLineSet(scratch.sets[kColumnSet], in.width, in.height, 1.5707964f);
    LevelFilter filter(in, carry, scratch, cancel, probe);
    return filter.run(gain);
}

}  // namespace brelka::spatial
