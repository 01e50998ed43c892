/*
 * Allocates the images of the preview cache entries and fills cropped copies of them from cached
 * ones. Temporal results and final previews crop their own images but take another counted
 * reference to the source's shared entry, so the rough preview and mask are not duplicated for
 * each region. Failures travel up as false or null, and the crop traits then discard the partly
 * filled copy.
 */
#include "host/tasks/preview_cache_entries.h"

#include "ui/common/utilities.h"

#include <QSize>

#include <algorithm>

namespace brelka {

namespace {

// The region of `source` into `destination`, in the source's sample format; an empty source
// empties the destination.
bool cropImage(const Image& source, int64_t x, int64_t y, int64_t width, int64_t height, Image& destination) {
    if (!source.allocated()) return destination.Release();
    return source.CropConvert(x, y, width, height, destination, source.bitDepth());
}

}  // namespace

// --- shared references ---

void SharedTemporalRef::adopt(SharedTemporalCacheT* cache, SharedTemporalCacheEntryT* entry) {
    // If this entry is already held, the caller's acquire has raised its count to, say, 2; the
    // release brings it back to 1, the one reference this object stands for.
    if (cache == cache_ && entry == entry_) {
        // Already held: the caller's extra reference is given back.
        if (cache != nullptr) cache->release(entry);
        return;
    }
    reset();
    // Cache and entry are set together or both stay null, which lets reset test the cache alone.
    cache_ = entry != nullptr ? cache : nullptr;
    entry_ = cache_ != nullptr ? entry : nullptr;
}

void SharedTemporalRef::takeFrom(const SharedTemporalRef& other) {
    if (&other == this) return;
    SharedTemporalCacheT* cache = other.cache_;
    // The new reference is counted while the old one is still held, so when both sides name the
    // same object its count goes 2, 3, 2 and never approaches zero.
    SharedTemporalCacheEntryT* entry = cache != nullptr ? cache->addRef(other.entry_) : nullptr;
    reset();
    cache_ = entry != nullptr ? cache : nullptr;
    entry_ = entry;
}

void SharedTemporalRef::reset() {
    // The cache is kept as a raw pointer and called here, also from the destructor, so it must
    // outlive every reference to its objects.
    if (cache_ != nullptr) cache_->release(entry_);
    cache_ = nullptr;
    entry_ = nullptr;
}

// --- shared temporal data ---

bool SharedTemporalCacheEntryT::initialise(int64_t frameWidth, int64_t frameHeight, int64_t wantedRoughWidth,
                                           int64_t wantedRoughHeight, bool maskWanted) {
    // These fields keep the limited request, not the fitted size of the image: 320 x 240 wanted on
    // a 200 x 100 frame is stored as 200 x 100.
    roughWidth = std::clamp<int64_t>(wantedRoughWidth, 0, frameWidth);
    roughHeight = std::clamp<int64_t>(wantedRoughHeight, 0, frameHeight);
    const QSize fitted = fitSize(QSize(int(roughWidth), int(roughHeight)), QSize(int(frameWidth), int(frameHeight)));
    bool ok = true;
    // A zero rough size is not a failure: the image is released and ok stays true.
    if (fitted.width() > 0 && fitted.height() > 0) {
        ok = rough.Allocate(fitted.width(), fitted.height(), ImageBitDepth::UInt8, false, false, true);
    } else {
        rough.Release();
    }
    if (maskWanted && frameWidth > 0 && frameHeight > 0) {
        // Allocate stands before ok so that the mask is still attempted after the rough image has
        // failed.
        ok = mask.Allocate(frameWidth, frameHeight, ImageBitDepth::UInt8, true, false, true) && ok;
    } else {
        mask.Release();
    }
    // Points into the mask's own plane, so it has to be taken again whenever the mask is allocated
    // or refilled.
    maskOutput = mask.allocated() ? mask.planeAs<uint8_t>(0) : nullptr;
    return ok;
}

bool SharedTemporalCacheEntryT::cropFrom(const SharedTemporalCacheEntryT& source, int64_t x, int64_t y,
                                         int64_t width, int64_t height) {
    const bool withMask = source.maskHoldsData();
    // Sets the limited rough size and allocates both images; the steps below then replace their
    // contents with the source's.
    if (!initialise(width, height, source.roughWidth, source.roughHeight, withMask)) return false;
    // A rough preview always shows the whole frame.
    if (!(source.rough.allocated() ? rough.CopyFrom(source.rough, false) : rough.Release())) return false;
    if (withMask && !cropImage(source.mask, x, y, width, height, mask)) return false;
    maskOutput = mask.allocated() ? mask.planeAs<uint8_t>(0) : nullptr;
    return true;
}

// --- temporal results ---

bool TemporalCacheEntryT::create(int64_t frameWidth, int64_t frameHeight, bool maskWanted) {
    bool ok = single.Allocate(frameWidth, frameHeight, ImageBitDepth::Float, true, false, true);
    ok = colour.Allocate(frameWidth, frameHeight, ImageBitDepth::Float, false, false, true) && ok;
    singleOutput = single.allocated() ? single.planeAs<float>(0) : nullptr;
    if (SharedTemporalCacheEntryT* entry = shared.entry()) {
        // The entry's stored rough size is passed back in and limited again, so it can shrink with
        // a smaller frame but does not grow back: once cut to 200, it stays at most 200.
        ok = entry->initialise(frameWidth, frameHeight, entry->roughWidth, entry->roughHeight, maskWanted) && ok;
    }
    return ok;
}

bool TemporalCacheEntryT::cropFrom(const TemporalCacheEntryT& source, int64_t x, int64_t y, int64_t width,
                                   int64_t height) {
    // A copy newly made by the crop traits refers to no shared entry and skips this; it applies to
    // an object that already holds one, before takeFrom replaces that reference.
    if (SharedTemporalCacheEntryT* entry = shared.entry()) {
        const bool withMask = source.shared.entry() != nullptr && source.shared.entry()->maskHoldsData();
        entry->initialise(width, height, entry->roughWidth, entry->roughHeight, withMask);
    }
    if (!cropImage(source.single, x, y, width, height, single)) return false;
    if (!cropImage(source.colour, x, y, width, height, colour)) return false;
    singleOutput = single.allocated() ? single.planeAs<float>(0) : nullptr;
    // Reached only when both images have been cropped; an earlier return leaves the reference and
    // the statistics as they were.
    shared.takeFrom(source.shared);
    statistics = source.statistics;
    return true;
}

// --- final previews ---

bool PreviewCacheEntryT::cropFrom(const PreviewCacheEntryT& source, int64_t x, int64_t y, int64_t width,
                                  int64_t height) {
    // Both images are created up front, so a successful copy has no null image even where the
    // source has none; that image then simply receives no pixels.
    if (!preview) preview = std::make_unique<Image>();
    if (!frequency) frequency = std::make_unique<Image>();
    if (source.preview && !cropImage(*source.preview, x, y, width, height, *preview)) return false;
    if (source.frequency && !cropImage(*source.frequency, x, y, width, height, *frequency)) return false;
    shared.takeFrom(source.shared);
    return true;
}

// --- frequency images ---

std::unique_ptr<ImageWithLevels> PreviewCacheTraits<ImageWithLevels>::crop(const ImageWithLevels& source, int x, int y,
                                                                          int width, int height) {
    auto copy = std::make_unique<ImageWithLevels>();
    // On null, PreviewCacheT::acquire registers no copy and returns null to its caller.
    if (!cropImage(source, x, y, width, height, *copy)) return nullptr;
    // The source's levels describe the region as well.
    std::copy(std::begin(source.lowLevels), std::end(source.lowLevels), copy->lowLevels);
    std::copy(std::begin(source.highLevels), std::end(source.highLevels), copy->highLevels);
    return copy;
}

}  // namespace brelka
