// The level loop of the spatial filter: decomposition, per-level filtering from the
// coarsest level to the finest, and the rebuild with the planes carried between levels.
#include "engine/filter/spatial/spatial_filter.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/spatial/filter_modes.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/plane_resample.h"
#include "engine/filter/spatial/spatial_filter_p.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brelka {
namespace {

constexpr uint32_t kSpatialFilterTag = 0x5F11B001;
// Added to the guide before dividing by it, so a guide of 0 gives the finite factor 10000. The
// same offset is used when the gain is multiplied back, which makes the two scalings cancel.
constexpr float kGuideOffset = 0.0001f;

// Copies the region of a plane of `width` columns into a packed buffer.
template <class T>
void packRegion(const T* plane, int64_t width, const LevelRect& r, T* packed) {
    // Rows lie `width` apart in the plane but r.width apart in the copy: with width 100 and a
    // region at left 10, top 5, row 0 is read from element 510 and row 1 from 610.
    for (int64_t y = 0; y < r.height; ++y)
        CopyBytes(packed + y * r.width, plane + (r.top + y) * width + r.left, r.width * int64_t{sizeof(T)});
}

void fillFloats(float* p, int64_t n, float v) { std::fill(p, p + n, v); }

// The planes one level hands to the next finer one. Each has a twin because the expansion reads
// one buffer while writing another; the two pointers are swapped afterwards, so the plain member
// always names the current level's plane. A null member means that the mode does not carry that
// plane.
struct CarriedPlanes {
    // Full planes of the current level and their twins for the expansion.
    float* weight = nullptr;
    float* weightTwin = nullptr;
    uint8_t* direction = nullptr;
    uint8_t* directionTwin = nullptr;
    float* structure = nullptr;
    float* structureTwin = nullptr;
    uint8_t* mask = nullptr;
    uint8_t* maskTwin = nullptr;
    // Packed copies for a partial work area.
    float* weightPacked = nullptr;
    uint8_t* directionPacked = nullptr;
    float* structurePacked = nullptr;
    uint8_t* maskPacked = nullptr;
};

}  // namespace

// Any overall strength above 0 is enough; otherwise one nonzero reduction or sharpening among the
// levels in use decides. The test is against 0 and not for a positive value, so a negative
// sharpening counts too. Values stored for levels past the level count are ignored.
bool channelNeedsFiltering(const PlaneFilterSettings& settings, bool force) {
    if (force || settings.overallStrength > 0.0f) return true;
    const int64_t levels = checkedLevelCount(settings);
    for (int64_t l = 0; l < levels; ++l)
        if (settings.reduction[l] != 0.0f || settings.sharpening[l] != 0.0f) return true;
    return false;
}

// Needs three things together: a channel that is filtered without being forced, a mode with block
// matching, and a positive match strength on a level in use.
bool channelRunsBlockMatching(const PlaneFilterSettings& settings) {
    if (!channelNeedsFiltering(settings, false) || filterMode(checkedFilterMode(settings)).blockMatching == 0)
        return false;
    const int64_t levels = checkedLevelCount(settings);
    for (int64_t l = 0; l < levels; ++l)
        if (settings.matchStrength[l] > 0.0f) return true;
    return false;
}

// Splits the plane into bands, then walks from the coarsest level to level 0. Each round adds the
// band to the expanded coarser result, lets spatial::filterLevel compute a gain for the work area,
// adds that gain and expands the sum for the next level. The round for level 0 writes straight
// into dst. True means the run was stopped, and dst and structureOut are then not finished; false
// means it ran to the end or had nothing to filter.
bool filterChannelSpatial(const SpatialChannel& channel, float* dst, float* structureOut, SpatialFilterOptions options,
                          JobProgress* progress, float progressShare, BufferSet& buffers) {
    const float* src = channel.plane;
    const float* guide = channel.guide;
    const int64_t width = channel.width, height = channel.height;
    const PlaneFilterSettings& settings = channel.settings;
    const NoiseParameters& noise = channel.noise;
    const LevelRect& region = channel.region;
    if (width < 0 || height < 0)
        reportAndThrow(kTitleAssertion, "Negative plane size", __func__, __LINE__, 0x5F11E001,
                       static_cast<uint64_t>(std::min(width, height)));
    if (src == dst && width > 0 && height > 0)
        reportAndThrow(kTitleAssertion, "Spatial filter into its own source", __func__, __LINE__, 0x5F11E002, 0);
    const int64_t size0 = width * height;
    const int levelCount = static_cast<int>(checkedLevelCount(settings));
    const int64_t modeNumber = checkedFilterMode(settings);
    const FilterMode& mode = filterMode(modeNumber);

    // An empty plane leaves dst and structureOut untouched, though its settings have already gone
    // through the level count and mode checks.
    if (size0 == 0) return false;
    // A level count of 0 copies the plane even when filtering is forced, so the code below can
    // rely on at least one level and `top` is never negative.
    if (!channelNeedsFiltering(settings, options.force) || levelCount == 0) {
        CopyBytes(dst, src, size0 * 4);
        if (structureOut != nullptr) fillFloats(structureOut, size0, 0.0f);
        return false;
    }

    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    LevelRegions regions;
    computeLevelRegions(regions, geometry, region, mode.margin);
    bool anyPartial = false;
    // A single partial level among those in use is enough to need the packed copies, which are
    // then sized for the full plane and shared by all levels.
    for (int l = 0; l < levelCount; ++l) anyPartial |= regions.partial[static_cast<size_t>(l)] != 0;

    bool anyStructureWeight = false;
    for (int l = 0; l < levelCount; ++l) anyStructureWeight |= settings.structureWeight[l] > 0.0f;
    const bool withStructure = mode.maskFlag != 0;
    // The mask is carried only when some level in use has a positive structure weight, even if the
    // mode asks for it.
    const bool withMask = mode.regionFlag != 0 && anyStructureWeight;
    const bool withWeights = mode.weightScale > 0.0f;

    // Scratch: one group for everything the call needs.
    const int64_t planeBytes = size0 * 4;
    // A plane that is not wanted asks for zero bytes. The loop below tests the carried pointers
    // against null instead of these flags, so such a request has to leave its pointer null.
    const auto bytesIf = [](bool wanted, int64_t bytes) { return wanted ? bytes : int64_t{0}; };
    float* work0 = nullptr;
    float* work1 = nullptr;
    float* pyramid = nullptr;
    float* rebuilt = nullptr;
    float* packedBand = nullptr;
    float* packedGuide = nullptr;
    float* gain = nullptr;
    uint8_t* index = nullptr;
    LineSet* sets = nullptr;
    CarriedPlanes carried;
    spatial::LevelScratch scratch;
    float* levelPlanes = nullptr;
    takeBuffers(buffers, kSpatialFilterTag,
                {{&work0, planeBytes},
                 {&work1, std::max<int64_t>(geometry.size[1], 1) * 4},
                 {&pyramid, geometry.bufferFloats() * 4},
                 {&rebuilt, planeBytes},
                 {&packedBand, planeBytes},
                 {&packedGuide, bytesIf(guide != nullptr, planeBytes)},
                 {&gain, planeBytes},
                 {&index, size0},
                 {&sets, int64_t{sizeof(LineSet)} * spatial::kLineSets},
                 {&levelPlanes, planeBytes * spatial::kLevelPlanes},
                 {&carried.weight, bytesIf(withWeights, planeBytes)},
                 {&carried.weightTwin, bytesIf(withWeights, planeBytes)},
                 {&carried.direction, bytesIf(withWeights, size0)},
                 {&carried.directionTwin, bytesIf(withWeights, size0)},
                 {&carried.structure, bytesIf(withStructure, planeBytes)},
                 {&carried.structureTwin, bytesIf(withStructure, planeBytes)},
                 {&carried.mask, bytesIf(withMask, size0)},
                 {&carried.maskTwin, bytesIf(withMask, size0)},
                 {&carried.weightPacked, bytesIf(withWeights && anyPartial, planeBytes)},
                 {&carried.directionPacked, bytesIf(withWeights && anyPartial, size0)},
                 {&carried.structurePacked, bytesIf(withStructure && anyPartial, planeBytes)},
                 {&carried.maskPacked, bytesIf(withMask && anyPartial, size0)}});
    // The scratch planes are slices of one block, size0 floats apart, so each can hold a full
    // level 0 plane.
    for (int i = 0; i < spatial::kLevelPlanes; ++i) scratch.plane[static_cast<size_t>(i)] = levelPlanes + i * size0;
    scratch.index = index;
    scratch.sets = sets;
    // The buffer is raw memory, so each LineSet is constructed in place before filterLevel sees
    // it.
    for (int i = 0; i < spatial::kLineSets; ++i) new (sets + i) LineSet();

    // Decomposition: bands at offset[l], the residual at offset[levelCount].
    if (buildBandPyramid(geometry, levelCount, src, pyramid, work0, work1, nullptr)) return true;

    // The coarser result expanded to the coarsest filtered level, and the carried planes of
    // that level (no coarser level has written them).
    const int top = levelCount - 1;
    // Takes over work0, which the decomposition above used as its own workspace, so nothing may be
    // expanded before the pyramid is complete.
    float* expanded = work0;
    expandPlane(pyramid + geometry.offset[levelCount], expanded, geometry.width[levelCount],
                geometry.height[levelCount], geometry.oddWidth[top] != 0, geometry.oddHeight[top] != 0);
    // Only the coarsest level's elements get starting values; finer levels receive theirs from the
    // expansion at the end of each round.
    const int64_t topSize = geometry.size[top];
    if (carried.weight != nullptr) fillFloats(carried.weight, topSize, 1.0f);
    if (carried.direction != nullptr) std::fill(carried.direction, carried.direction + topSize, uint8_t{0});
    if (carried.structure != nullptr) fillFloats(carried.structure, topSize, 0.0f);
    if (carried.mask != nullptr) std::fill(carried.mask, carried.mask + topSize, uint8_t{0});

    // Starts at the coarsest level's weight and is divided by 1.25 after each round. With five
    // levels it runs 2.4414, 1.9531, 1.5625, 1.25 and 1, so level 0 is added unscaled.
    float levelWeight = options.levelWeighting ? std::pow(1.25f, static_cast<float>(top)) : 1.0f;
    const float levelShare = progressShare / static_cast<float>(levelCount);

    for (int l = top; l >= 0; --l) {
        const auto li = static_cast<size_t>(l);
        const int64_t lw = geometry.width[li], lh = geometry.height[li], ls = geometry.size[li];
        const float* band = pyramid + geometry.offset[li];
        const float* levelGuide = guide != nullptr ? guide + geometry.offset[li] : nullptr;
        const bool partial = regions.partial[li] != 0;
        const LevelRect area = partial ? regions.region[li] : LevelRect{0, 0, lw, lh};
        const int64_t an = area.width * area.height;
        // Coarser levels share one rebuild buffer. It can be overwritten in each round because its
        // content has by then been expanded into `expanded`.
        float* out = l == 0 ? dst : rebuilt;

        // The rebuild outside the work area: the coarser result plus the band.
        AddPlanes(expanded, band, out, ls);

        // With an empty work area the level stays the plain rebuild above, and the carried planes
        // go on to the finer level unfiltered.
        if (an > 0) {
            // The weighted band and the carried planes of the work area.
            const float* areaGuide = nullptr;
            const float* B = band;
            // The band is copied when it has to be cut out or scaled, so the pyramid itself is
            // never changed. A full level without a guide is read directly from the pyramid.
            if (partial || levelGuide != nullptr) {
                if (partial)
                    packRegion(band, lw, area, packedBand);
                else
                    CopyBytes(packedBand, band, an * 4);
                if (levelGuide != nullptr) {
                    if (partial)
                        packRegion(levelGuide, lw, area, packedGuide);
                    else
                        CopyBytes(packedGuide, levelGuide, an * 4);
                    areaGuide = packedGuide;
                    // The gain buffer is free until filterLevel fills it, so it holds the
                    // reciprocals here. A guide of 0.5 gives 1 / 0.5001, about 1.9996, as the
                    // factor for the band.
                    ReciprocalOffsetPlane(packedGuide, gain, an, kGuideOffset);
                    MultiplyPlanes(packedBand, gain, packedBand, an);
                }
                B = packedBand;
            }
            spatial::LevelCarry carry;
            // At the coarsest level the carried planes hold only their starting values, and at
            // level 0 no finer level is left to receive them; the two flags tell filterLevel so.
            carry.fromCoarser = l < top;
            carry.carryOn = l > 0;
            // The packed planes have the layout of the packed band, so filterLevel works on an
            // area.width x area.height plane and needs no knowledge of the region.
            if (partial) {
                if (carried.weight != nullptr) packRegion(carried.weight, lw, area, carried.weightPacked);
                if (carried.direction != nullptr) packRegion(carried.direction, lw, area, carried.directionPacked);
                if (carried.structure != nullptr) packRegion(carried.structure, lw, area, carried.structurePacked);
                if (carried.mask != nullptr) packRegion(carried.mask, lw, area, carried.maskPacked);
                carry.weight = carried.weightPacked;
                carry.direction = carried.directionPacked;
                carry.structure = carried.structurePacked;
                carry.mask = carried.maskPacked;
            } else {
                carry.weight = carried.weight;
                carry.direction = carried.direction;
                carry.structure = carried.structure;
                carry.mask = carried.mask;
            }

            spatial::LevelInput input;
            input.mode = &mode;
            input.settings = &settings;
            input.level = l;
            input.noise = readLevelNoise(noise, static_cast<int>(modeNumber), l);
            input.width = area.width;
            input.height = area.height;
            input.band = B;
            input.guide = areaGuide;
            input.stack = &buffers.stack();
            input.channel = options.channel;
            input.matchAnalysis = options.matchAnalysis;
            // A stop inside the level ends the call before this level's gain is added.
            if (spatial::filterLevel(input, carry, scratch, gain, progress, nullptr)) return true;

            // The gain back in the band's units, added inside the work area.
            for (int64_t y = 0; y < area.height; ++y) {
                // `out` already holds the coarser result plus the band, so the gain is a
                // correction on top and a gain of 0 leaves the pixel as it is. Rows advance by the
                // level width in `out` but by the area width in the gain.
                float* row = out + (area.top + y) * lw + area.left;
                const float* g = gain + y * area.width;
                // Undoes the division by the guide: the row receives levelWeight * (guide +
                // 0.0001) * gain. With weight 1.25, guide 0.5 and gain 2 that adds 1.25025.
                if (areaGuide != nullptr)
                    AffineProductAddPlanes(areaGuide + y * area.width, g, row, row, area.width, levelWeight,
                                           levelWeight * kGuideOffset);
                else
                    ScaledAddOffsetPlanes(row, g, row, area.width, levelWeight, 0.0f);
            }
            if (partial) {
                // Level 0 has no finer level to feed, so the weight, direction and mask are not
                // put back there. The last argument is the element size in bytes, 4 for float
                // planes and 1 for byte planes.
                if (carried.weight != nullptr && carry.carryOn)
                    placeRegion(carried.weightPacked, carried.weight, lw, lh, area, 4);
                if (carried.direction != nullptr && carry.carryOn)
                    placeRegion(carried.directionPacked, carried.direction, lw, lh, area, 1);
                // Put back at level 0 as well, because structureOut is copied from this plane
                // after the loop.
                if (carried.structure != nullptr) placeRegion(carried.structurePacked, carried.structure, lw, lh, area, 4);
                if (carried.mask != nullptr && carry.carryOn) placeRegion(carried.maskPacked, carried.mask, lw, lh, area, 1);
            }
        }

        // Without a progress object there is neither a report nor a stop request between levels.
        // The finished level is booked before the stop is checked.
        if (progress != nullptr) {
            if (levelShare != 0.0f) progress->addProgress(levelShare);
            if (progress->cancelRequested()) return true;
        }
        // Comes after the gain was added and prepares the weight for the next finer level.
        if (options.levelWeighting) levelWeight /= 1.25f;

        if (l > 0) {
            const size_t fi = li - 1;
            // The flags belong to the finer level being expanded to, because a halved size alone
            // does not tell whether the finer size was odd or even.
            const bool oddW = geometry.oddWidth[fi] != 0, oddH = geometry.oddHeight[fi] != 0;
            expandPlane(out, expanded, lw, lh, oddW, oddH);
            // Weight and direction are requested under the same condition, so testing the weight
            // covers both. Directions and masks are byte planes and go through expandMask instead
            // of expandPlane.
            if (carried.weight != nullptr) {
                expandPlane(carried.weight, carried.weightTwin, lw, lh, oddW, oddH);
                std::swap(carried.weight, carried.weightTwin);
                expandMask(carried.direction, carried.directionTwin, lw, lh, oddW, oddH);
                std::swap(carried.direction, carried.directionTwin);
            }
            if (carried.structure != nullptr) {
                expandPlane(carried.structure, carried.structureTwin, lw, lh, oddW, oddH);
                std::swap(carried.structure, carried.structureTwin);
            }
            if (carried.mask != nullptr) {
                expandMask(carried.mask, carried.maskTwin, lw, lh, oddW, oddH);
                std::swap(carried.mask, carried.maskTwin);
            }
        }
    }

    // The structure plane has been expanded down to level 0 by now, so its size matches
    // structureOut. A mode that carries no structure gives zeros, as the unfiltered path does.
    if (structureOut != nullptr) {
        if (carried.structure != nullptr)
            CopyBytes(structureOut, carried.structure, planeBytes);
        else
            fillFloats(structureOut, size0, 0.0f);
    }
    return false;
}

}  // namespace brelka
