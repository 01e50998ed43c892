// What the preview caches hold besides frequency images: the temporal result of one frame set
// (cache 2), the data every crop of a temporal result shares (cache 3) and the final preview
// of a page (cache 1); the size charged for each and how a cropped copy is made from a cached
// one. The four cache instances are named at the end.
//
// Objects of caches 1 and 2 hold a counted reference to an object of cache 3: copying it
// takes it with cache 3's addRef, dropping it gives it back with cache 3's release.
// User-interface thread only.
#pragma once

#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"
#include "host/tasks/preview_build_settings.h"
#include "host/tasks/preview_cache.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace brelka {

class SharedTemporalCacheEntryT;
using SharedTemporalCacheT = PreviewCacheT<PreviewImageBuildSettingsT, SharedTemporalCacheEntryT>;

// A counted reference to an object of cache 3.
class SharedTemporalRef {
public:
    SharedTemporalRef() = default;
    SharedTemporalRef(const SharedTemporalRef&) = delete;
    SharedTemporalRef& operator=(const SharedTemporalRef&) = delete;
    ~SharedTemporalRef() { reset(); }

    // Takes over a reference the caller holds (from cache 3's acquire).
    void adopt(SharedTemporalCacheT* cache, SharedTemporalCacheEntryT* entry);
    // One more reference on the other's object, then the one held is given back.
    void takeFrom(const SharedTemporalRef& other);
    void reset();

    SharedTemporalCacheT* cache() const { return cache_; }
    SharedTemporalCacheEntryT* entry() const { return entry_; }

private:
    SharedTemporalCacheT* cache_ = nullptr;
    SharedTemporalCacheEntryT* entry_ = nullptr;
};

// Cache 3: the rough preview of the whole frame and the mask, shared by every crop of one
// temporal result.
class SharedTemporalCacheEntryT {
public:
    static constexpr int64_t kChargeOverhead = 488;

    SharedTemporalCacheEntryT() = default;
    SharedTemporalCacheEntryT(const SharedTemporalCacheEntryT&) = delete;
    SharedTemporalCacheEntryT& operator=(const SharedTemporalCacheEntryT&) = delete;

    // The rough size limited to the frame, the rough image of that size fitted to the
    // frame's aspect ratio (three 8-bit planes), and the mask (one 8-bit plane of frame size)
    // only when it is wanted, else its pixel data freed. False when an image cannot be had.
    bool initialise(int64_t frameWidth, int64_t frameHeight, int64_t wantedRoughWidth, int64_t wantedRoughHeight,
                    bool maskWanted);
    // The region (x, y, width, height) of `source`: the rough image whole, the mask's
    // sub-rectangle when the source's mask holds data.
    bool cropFrom(const SharedTemporalCacheEntryT& source, int64_t x, int64_t y, int64_t width, int64_t height);

    int64_t chargedSize() const { return rough.ByteSize() + mask.ByteSize() + kChargeOverhead; }
    bool maskHoldsData() const { return mask.allocated(); }

    uint64_t reserved = 0;
    int64_t roughWidth = 0;
    int64_t roughHeight = 0;
    Image rough;
    // The colour temporal image the rough preview was last made from; 0 none.
    uint64_t roughSourceFingerprint = 0;
    Image mask;
    // Where the temporal job writes the mask.
    uint8_t* maskOutput = nullptr;
};

// The temporal stage's statistics of one result, which a crop copies.
struct TemporalStatistics {
    int64_t count = 1;
    int64_t limit = std::numeric_limits<int64_t>::max();
    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint64_t word = 0;
};

// Cache 2: the temporal result of one frame set.
class TemporalCacheEntryT {
public:
    static constexpr int64_t kChargeOverhead = 512;

    TemporalCacheEntryT() = default;
    TemporalCacheEntryT(const TemporalCacheEntryT&) = delete;
    TemporalCacheEntryT& operator=(const TemporalCacheEntryT&) = delete;

    // Both images at frame size (float samples); a shared entry already referred to is
    // initialised again for that size with its own rough size. False when an image cannot
    // be had.
    bool create(int64_t frameWidth, int64_t frameHeight, bool maskWanted);
    bool cropFrom(const TemporalCacheEntryT& source, int64_t x, int64_t y, int64_t width, int64_t height);

    int64_t chargedSize() const { return colour.ByteSize() + single.ByteSize() + kChargeOverhead; }

    Image single;
    // The colour result, which the spatial stage filters.
    Image colour;
    SharedTemporalRef shared;
    TemporalStatistics statistics;
    // Where the temporal job writes the single-plane result.
    float* singleOutput = nullptr;
};

// Cache 1: the final preview of one page.
class PreviewCacheEntryT {
public:
    static constexpr int64_t kChargeOverhead = 32;

    PreviewCacheEntryT() = default;
    PreviewCacheEntryT(const PreviewCacheEntryT&) = delete;
    PreviewCacheEntryT& operator=(const PreviewCacheEntryT&) = delete;

    // Missing images are created; each present source image gives its region in its own
    // sample format.
    bool cropFrom(const PreviewCacheEntryT& source, int64_t x, int64_t y, int64_t width, int64_t height);

    int64_t chargedSize() const {
        return (preview ? preview->ByteSize() : 0) + (frequency ? frequency->ByteSize() : 0) + kChargeOverhead;
    }

    std::unique_ptr<Image> preview;
    std::unique_ptr<Image> frequency;  // may be empty
    SharedTemporalRef shared;          // may be null
};

// The cropped copies and charged sizes of the four value types.
template <>
struct PreviewCacheTraits<ImageWithLevels> {
    static int64_t chargedSize(const ImageWithLevels& image) { return image.ByteSize(); }
    // The region in the source's own sample format, with the source's display levels.
    static std::unique_ptr<ImageWithLevels> crop(const ImageWithLevels& source, int x, int y, int width, int height);
};

template <typename Entry>
struct EntryCacheTraits {
    static int64_t chargedSize(const Entry& entry) { return entry.chargedSize(); }
    static std::unique_ptr<Entry> crop(const Entry& source, int x, int y, int width, int height) {
        auto copy = std::make_unique<Entry>();
        if (!copy->cropFrom(source, x, y, width, height)) return nullptr;
        return copy;
    }
};
template <>
struct PreviewCacheTraits<PreviewCacheEntryT> : EntryCacheTraits<PreviewCacheEntryT> {};
template <>
struct PreviewCacheTraits<TemporalCacheEntryT> : EntryCacheTraits<TemporalCacheEntryT> {};
template <>
struct PreviewCacheTraits<SharedTemporalCacheEntryT> : EntryCacheTraits<SharedTemporalCacheEntryT> {};

// The four caches, by their slot in the memory manager.
using FrequencyImageCacheT = PreviewCacheT<FreqImageBuildSettingsT, ImageWithLevels>;      // 0
using PreviewImageCacheT = PreviewCacheT<PreviewImagePMBuildSettingsT, PreviewCacheEntryT>;  // 1
using TemporalCacheT = PreviewCacheT<PreviewImageBuildSettingsT, TemporalCacheEntryT>;       // 2
// SharedTemporalCacheT (3) above.

}  // namespace brelka
