/*
 * Averages the central frame of a job with its side frames, pixel by pixel, in plain scalar code.
 * The pairs come first, because the central share and the side frames nearer than r both depend on
 * their combined weight P. The central frame then starts the weighted sums, each present side
 * frame adds to them, and the division by the summed weights comes last. Slices computed for the
 * pairs are kept and used again on the side frames. Nothing is kept between calls.
 */
#include "engine/filter/temporal/temporal_pass_reference.h"

#include "engine/filter/temporal/gpu_temporal_weights.h"
#include "engine/filter/temporal/temporal_weight_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brelka::temporal_reference {
namespace {

// Both comparisons are false for NaN, so the order of the operands matters: a NaN input comes out
// as lo.
float clampLikeKernels(float v, float lo, float hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

// Weights of 0 or less, and NaN, become 0 without a call to pow. An exponent of 1 returns early
// and leaves the plane as it is.
void raise(std::vector<float>& weight, float exponent) {
    if (exponent == 1.0f) return;
    for (float& v : weight) v = v > 0.0f ? std::pow(v, exponent) : 0.0f;
}

// Only pointers are stored, so both triples must outlive the result. The shift is 0, 0; the last
// two motion entries carry the job size that the difference functions loop over.
DifferencePlanes planesOf(const PlaneTriple& first, const PlaneTriple& second, int64_t width, int64_t height,
                          const std::array<float, 8>& corrections) {
    DifferencePlanes p;
    for (size_t c = 0; c < 3; ++c) {
        p.first[c] = first[c].data();
        p.second[c] = second[c].data();
    }
    p.motion = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    p.corrections = corrections;
    return p;
}

}  // namespace

TemporalJobResult temporalJob(const TemporalJobFrames& frames, const TemporalJobParameters& parameters) {
    const int64_t w = frames.width, h = frames.height;
    const size_t n = static_cast<size_t>(w * h);
    const NoiseParameters& luma = parameters.channels[0];
    TemporalJobResult result;
    // Number 0, numbers past the array and frames with an empty first plane count as absent; the
    // range is tested before side is indexed.
    auto present = [&](int number) {
        return number >= 1 && number <= 2 * kTemporalMaxSide && !frames.side[static_cast<size_t>(number)][0].empty();
    };

    // Pairs: each frame's slice (its weight against the central frame), then each pair's
    // weight, raised to the exponent; the pairs combine by their maximum.
    std::array<std::vector<float>, 2 * kTemporalMaxSide + 1> slices;
    std::vector<float> pairWeightPlane;
    for (const TemporalPair& pair : parameters.pairs) {
        const int a = sideFrameNumber(pair.first), b = sideFrameNumber(pair.second);
        if (!present(a) || !present(b)) continue;
        for (const int f : {a, b}) {
            std::vector<float>& slice = slices[static_cast<size_t>(f)];
            // A slice is computed once. With the pairs (-1, +1) and (-1, -2), frame -1 is number
            // 2, and its slice from the first pair serves the second pair and later its own
            // side-frame weight.
            if (!slice.empty()) continue;
            const std::vector<float> d = pairDifference(
                parameters.mode, planesOf(frames.side[static_cast<size_t>(f)], frames.central, w, h,
                                          pairCorrections(frames.motion[static_cast<size_t>(f)], nullptr)));
            slice = multiScaleWeight(d, nullptr, w, h, parameters.pairBands, luma, parameters.quality);
        }
        const std::vector<float> d = pairDifference(
            parameters.mode, planesOf(frames.side[static_cast<size_t>(a)], frames.side[static_cast<size_t>(b)], w, h,
                                      pairCorrections(frames.motion[static_cast<size_t>(a)],
                                                      frames.motion[static_cast<size_t>(b)])));
        std::vector<float> weight = pairWeight(d, slices[static_cast<size_t>(a)], slices[static_cast<size_t>(b)], w, h,
                                               parameters.pairBands, luma, parameters.quality);
        raise(weight, parameters.pairExponent);
        // The first pair's weight becomes the plane and later ones raise it where they are larger,
        // so one agreeing pair is enough at a pixel. The plane stays empty when no pair had both
        // frames.
        if (pairWeightPlane.empty()) {
            pairWeightPlane = std::move(weight);
        } else {
            for (size_t i = 0; i < n; ++i) pairWeightPlane[i] = std::max(pairWeightPlane[i], weight[i]);
        }
    }
    const bool pairs = !pairWeightPlane.empty();

    // The central frame's share.
    const float w0 = parameters.noiseWeights.empty() ? 1.0f : parameters.noiseWeights[0];
    std::vector<float> share(n, w0);
    // P = 1 halves the share and P = 0.4 gives 0.8 w0. std::fma rounds once, so a separate product
    // and sum could differ in the last bit.
    if (pairs)
        for (size_t i = 0; i < n; ++i)
            share[i] = clampLikeKernels(std::fma(-kPairCentralDrop, pairWeightPlane[i], 1.0f), 0.0f, 1.0f) * share[i];
    PlaneTriple acc;
    std::vector<float> sum(n, 0.0f);
    for (size_t c = 0; c < 3; ++c) acc[c].assign(n, 0.0f);
    auto accumulate = [&](const PlaneTriple& x, const std::vector<float>& weight, float k) {
        for (size_t i = 0; i < n; ++i) {
            const float t = k * weight[i];
            for (size_t c = 0; c < 3; ++c) acc[c][i] += t * x[c][i];
            sum[i] += t;
        }
    };
    accumulate(frames.central, share, 1.0f);

    // Side frames in number order (+1, -1, +2, -2, ...).
    bool contributed = pairs;
    for (int number = 1; number <= 2 * parameters.n; ++number) {
        if (!present(number)) continue;
        const PlaneTriple& side = frames.side[static_cast<size_t>(number)];
        const FrameDifference fd = frameDifference(
            parameters.mode, planesOf(side, frames.central, w, h,
                                      differenceCorrections(frames.motion[static_cast<size_t>(number)])));
        std::array<float, 5> colourBands = parameters.frameBands;
        // Only this copy is scaled; the frame's own weight below still needs the full band
        // factors.
        for (float& b : colourBands) b *= kColourCheckBands;
        std::vector<float> colour = multiScaleWeight(fd.weightA, nullptr, w, h, colourBands, luma, parameters.quality);
        // The result for A goes in as the previous weight, so colour is the product of both checks
        // and a 0 in either rejects the pixel.
        colour = multiScaleWeight(fd.weightB, colour.data(), w, h, colourBands, luma, parameters.quality);
        std::vector<float> weight = sideFrameWeight(fd.difference, fd.weightA, fd.weightB, w, h, parameters.frameBands,
                                                    parameters.channels, parameters.quality);
        for (size_t i = 0; i < n; ++i) weight[i] *= colour[i];
        // The exponent acts on the frame weight and the colour check together. The slice and the
        // pair factor are multiplied in afterwards, so this exponent does not touch them.
        raise(weight, parameters.frameExponent);
        const std::vector<float>& slice = slices[static_cast<size_t>(number)];
        if (!slice.empty())
            for (size_t i = 0; i < n; ++i) weight[i] *= slice[i];
        // Numbers 3 (+2) and 4 (-2) both give 2, the distance from the central frame.
        const int offset = number % 2 == 1 ? (number + 1) / 2 : number / 2;
        // P = 0 halves the weight of these nearer frames and P = 1 leaves it whole. With r = 1 no
        // frame qualifies.
        if (pairs && offset < parameters.r)
            for (size_t i = 0; i < n; ++i)
                weight[i] = clampLikeKernels(std::fma(0.5f, pairWeightPlane[i], 0.5f), 0.0f, 1.0f) * weight[i];
        const size_t k = static_cast<size_t>(number);
        accumulate(side, weight, k < parameters.noiseWeights.size() ? parameters.noiseWeights[k] : 1.0f);
        contributed = true;
    }

    result.contributed = contributed;
    // Without a pair or a side frame the central planes are returned unchanged with a share of 1,
    // and the division is skipped.
    if (!contributed) {
        result.planes = frames.central;
        result.centralShare.assign(n, 1.0f);
        return result;
    }
    for (size_t c = 0; c < 3; ++c) {
        result.planes[c].resize(n);
        for (size_t i = 0; i < n; ++i) result.planes[c][i] = acc[c][i] / (sum[i] + 0.0f);
    }
    result.centralShare.resize(n);
    // Dividing by the same sum as the planes makes this the central part of the average: a central
    // weight of 1 beside side weights adding up to 3 gives 0.25.
    for (size_t i = 0; i < n; ++i) result.centralShare[i] = share[i] / (sum[i] + 0.0f);
    return result;
}

}  // namespace brelka::temporal_reference
