// Image: the engine's planar frame.
//
// An image holds up to three colour planes and an optional fourth plane (alpha), all of
// the same size and sample type (image_types.h). Rows are packed: a row is
// width * bytesPerSample() bytes with no padding, and each plane is one block of
// width * height samples. A mono image has one colour plane, and plane(0), plane(1) and
// plane(2) all point at it.
//
//   Image frame;
//   frame.Allocate(1920, 1080, ImageBitDepth::Float, /*mono=*/false);
//   float* red = frame.planeAs<float>(0);
//   ...                          // write samples
//   frame.InvalidateHashes();    // every writer of samples does this afterwards
//   uint64_t key = frame.ContentHash();
//
// States: empty (no planes), allocated (own planes), attached (planes owned by the caller,
// never freed by the image) and discarded (planes given up by Discard; the content hash
// stays as the image's identity).
//
// Content hashes: ContentHash() and ContentHashB() are computed on first request and
// cached until InvalidateHashes(). 0 means "no image"; an image filled with zeros by this
// class has both hashes 1.
//
// Use count: owners of frame sets raise it (AddUse or ImageUse) while they rely on the
// planes. While it is not 0, Allocate, Release and Discard report "Image is still in use"
// and refuse, leaving the planes untouched.
//
// Threads: an image has one writer at a time. The two hashes may be asked for from any
// number of threads at once; the statistics (PlaneMinMax, HasContent, ...) cache results
// without a lock, so their callers serialise them.
#pragma once

#include "engine/core/image_types.h"
#include "engine/runtime/locks.h"

#include <atomic>
#include <cstdint>

namespace brelka {

class GrowingMemoryStack;

class Image {
public:
    static constexpr int kColourPlanes = 3;
    // Index of the fourth plane in plane() and planeAs().
    static constexpr int kFourthPlane = 3;

    Image() = default;
    // Releases the planes (an image still in use is reported and its planes are left
    // alone rather than freed under their users).
    virtual ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // ---- planes ----------------------------------------------------------------------

    // Gives the image planes of width x height samples. The buffers are kept when the
    // type, mono flag, fourth-plane presence and memory kind are unchanged and each
    // dimension shrinks by at most a tenth (10 * new >= 9 * old); the rows are then packed
    // at the new width. Otherwise the planes are released and new ones allocated (their
    // samples are not cleared). Hashes stay valid only when nothing changed at all.
    // Failures:
    //  - in use: reported, refused (false, planes untouched);
    //  - out of memory: false with `mayFail` (the image ends empty), otherwise the engine
    //    allocator reports and throws EngineError;
    //  - a negative size, a size whose byte count does not fit 64 bits, or an unknown bit
    //    depth: false with `mayFail`, otherwise reported and EngineError thrown.
    virtual bool Allocate(int64_t width, int64_t height, ImageBitDepth bitDepth, bool mono,
                          bool withFourthPlane = false, bool mayFail = false);

    // Frees the owned planes (never attached ones) and clears the geometry and both
    // hashes. False (reported) while in use.
    virtual bool Release();

    // Releases, then adopts the caller's buffers as attached planes of width x height
    // packed samples. p3 may be null; a mono image uses p0 for all three colour planes.
    // False when Release refuses or the description is invalid (reported).
    bool AttachPlanes(void* p0, void* p1, void* p2, void* p3, int64_t width, int64_t height,
                      ImageBitDepth bitDepth, bool mono);

    // Becomes a mono image over one plane of the caller's memory, which the image never
    // frees: width x height samples of `bitDepth` whose rows lie `rowStride` bytes apart.
    // Image rows are packed, so the stride must be the row's bytes (width x bytes per
    // sample); a null plane, a size or depth the image cannot describe, or any other stride
    // is reported and refused (false, the image left as it was).
    bool WrapPlane(void* plane, int64_t rowStride, int64_t width, int64_t height, ImageBitDepth bitDepth);

    // Deep copy of the source's planes (the fourth only when the source has one and
    // `withFourthPlane` is set), field, gamma, discarded flag and both hashes. An empty
    // source leaves this image empty. False when this image refuses to reallocate.
    bool CopyFrom(const Image& source, bool withFourthPlane);

    // Planes of the source's geometry, type and fourth-plane presence filled with zeros
    // (both hashes 1), plus its field and gamma. An empty source leaves this image empty.
    bool AllocateZeroedLike(const Image& source);

    // Gives up the planes to save memory: frees the owned planes and marks the image
    // discarded; the hashes and the geometry are kept. False (reported) while in use.
    bool Discard();

    // Zeroes every present plane and sets both hashes to 1. Nothing without planes.
    void FillZero();

    // Memory kind of later allocations: GPU-pinned colour planes (faster transfers) or
    // ordinary engine memory. The fourth plane always uses ordinary memory.
    void SetUsePinnedMemory(bool usePinned) { usePinnedMemory_ = usePinned; }

    // ---- use count ---------------------------------------------------------------------

    void AddUse() { useCount_.fetch_add(1, std::memory_order_acq_rel); }
    // Lowers the count; lowering it below 0 is reported and refused.
    bool RemoveUse();
    int64_t useCount() const { return useCount_.load(std::memory_order_acquire); }

    // ---- content hashes ----------------------------------------------------------------

    // hashA = H(plane 0) + H(plane 1) + H(plane 2) + 1 over the packed planes (hash_plane.h;
    // a mono plane counts three times, the fourth plane never). Computed on first request;
    // 0 for an image without planes.
    uint64_t ContentHash() const;
    // The same with the second block hash.
    uint64_t ContentHashB() const;
    // Computes hashA now (without the lock), caches and answers it.
    uint64_t RecomputeContentHash();
    // Stores hashA as valid, for a caller that knows the content it describes.
    void SetContentHash(uint64_t value);
    // Forgets both hashes. Every writer of samples calls this (or SetContentHash) after
    // changing them.
    void InvalidateHashes();

    // ---- statistics ---------------------------------------------------------------------

    // Bytes of pixel data: width * height * bytesPerSample * planes (1 mono, 3 colour, one
    // more with a fourth plane); 0 without planes.
    int64_t ByteSize() const;

    // Mean of each colour plane on the 0..255 scale. Outputs untouched without planes.
    void PlaneMeans(float& mean0, float& mean1, float& mean2) const;

    // Per colour plane minimum and maximum in the plane's own units (0..255, 16-bit
    // 0..65535), cached for the present content hash. The scan starts from 255 (65535)
    // and 0, so a float plane never reports a minimum above 255 or a maximum below 0.
    // Without planes all six values are 0.
    void PlaneMinMax();
    float minValue(int plane) const { return minValue_[plane]; }
    float maxValue(int plane) const { return maxValue_[plane]; }
    // PlaneMinMax, then the smallest minimum and the largest maximum of the three planes.
    void MinMax(float& minimum, float& maximum);

    // The blank test on plane 0: false (blank) when the first row is one value of at least
    // 250 (16-bit: 64000) and every row equals the first; true otherwise. False without
    // planes. Cached for the present content hash.
    bool HasContent();

    // Per colour plane, the share of samples at the most frequent of 256 levels when it
    // clearly dominates (a majority, or ten times fewer samples on one side of it than on
    // the other), else 0. A float plane of one value answers 1. Outputs untouched without
    // planes.
    void DominantLevelShares(float& share0, float& share1, float& share2);

    // ---- conversions ---------------------------------------------------------------------

    // Converts the rectangle at column x, row y into `destination`, allocated as
    // width x height of `destinationBitDepth` with this image's mono flag and fourth-plane
    // presence. False (nothing converted) without planes, when the rectangle is not inside
    // the image (reported), or when the destination refuses to allocate.
    bool CropConvert(int64_t x, int64_t y, int64_t width, int64_t height, Image& destination,
                     ImageBitDepth destinationBitDepth) const;

    // Box-filters every plane into `destination` at width x height (also to enlarge):
    // each output sample is the mean of its source block, truncated for integer types;
    // column k covers source columns [trunc(k * s), trunc((k + 1) * s)) with
    // s = sourceWidth / width (an empty block takes its start column), rows likewise.
    // False without planes or when the destination refuses to allocate.
    bool DownscaleTo(Image& destination, int64_t width, int64_t height) const;

    // Converts between the two layouts of a full interlaced frame: Whole (rows interleaved)
    // and Separated (even rows in the upper half of each plane, odd rows in the lower half;
    // an odd last row stays where it is). Scratch memory comes from `stack`. Between Upper
    // and Lower, and on an image without planes, only the label changes; a single field is
    // never converted to a full-frame layout or back.
    void SetField(ImageField target, GrowingMemoryStack& stack);

    // Float images only: converts the colour planes between Linear and SquareRoot
    // (AsDelivered counts as SquareRoot): to SquareRoot v -> sign(v) sqrt(255 |v|), to
    // Linear v -> v |v| / 255. Other images and other targets are left alone.
    void SetGamma(ImageGamma target);

    // Each colour plane as one row of width * height samples to float (0..255 scale). A
    // null destination is skipped. Nothing without planes.
    void ToFloatPlanes(float* destination0, float* destination1, float* destination2) const;

    // The colour samples and the fourth-plane sample (255 without one) at (x, y) on the
    // 0..255 scale. False, outputs untouched, without planes or outside the image.
    bool GetPixel(int64_t x, int64_t y, float& value0, float& value1, float& value2,
                  float& value3) const;

    // ---- labels (no sample is touched) -------------------------------------------------

    void LabelField(ImageField field) { field_ = field; }
    void LabelGamma(ImageGamma gamma) { gamma_ = gamma; }

    // ---- description -------------------------------------------------------------------

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    ImageBitDepth bitDepth() const { return bitDepth_; }
    int64_t bytesPerSample() const { return bytesPerSample_; }
    bool mono() const { return mono_; }
    ImageField field() const { return field_; }
    ImageGamma gamma() const { return gamma_; }
    bool allocated() const { return allocated_; }
    bool discarded() const { return discarded_; }
    bool externalPlanes() const { return externalPlanes_; }
    bool hasFourthPlane() const { return fourthPlane_ != nullptr; }
    bool usePinnedMemory() const { return usePinnedMemory_; }
    bool pinnedAtAllocation() const { return pinnedAtAllocation_; }

    // Row length and plane size in bytes.
    int64_t rowBytes() const { return width_ * bytesPerSample_; }
    int64_t planeBytes() const { return width_ * height_ * bytesPerSample_; }
    // Distinct colour planes: 1 for a mono image, else 3.
    int colourPlaneCount() const { return mono_ ? 1 : kColourPlanes; }

    // Colour plane 0..2, or the fourth plane for index kFourthPlane (3); null when absent.
    // Other indices are not allowed.
    void* plane(int index) { return index == kFourthPlane ? fourthPlane_ : plane_[index]; }
    const void* plane(int index) const {
        return index == kFourthPlane ? fourthPlane_ : plane_[index];
    }
    void* fourthPlane() { return fourthPlane_; }
    const void* fourthPlane() const { return fourthPlane_; }
    // The plane as samples of the image's type (uint8_t, uint16_t or float).
    template <class Sample> Sample* planeAs(int index) { return static_cast<Sample*>(plane(index)); }
    template <class Sample> const Sample* planeAs(int index) const {
        return static_cast<const Sample*>(plane(index));
    }

protected:
    // For file readers that report a picture's geometry before (or without) reading its
    // pixels: stores the description on an image without planes. False with planes present
    // or for an invalid description.
    bool DescribeWithoutPlanes(int64_t width, int64_t height, ImageBitDepth bitDepth, bool mono);

private:
    // Frees the owned planes and clears the plane pointers and `allocated_`.
    void freePlanes();
    void clearHashes();
    // hashA (A) or hashB (B) of the present planes.
    uint64_t computeHash(bool kindA) const;
    uint64_t lazyHash(std::atomic<bool>& valid, std::atomic<uint64_t>& value,
                      RecursiveSpinLock& lock, bool kindA) const;
    bool inUse(const char* function, int64_t line, uint64_t id1) const;

    // Plane statistics, cached for the content hash they were computed for.
    float minValue_[kColourPlanes] = {};
    float maxValue_[kColourPlanes] = {};
    uint64_t statsKey_ = 0;
    bool hasContent_ = false;
    uint64_t hasContentKey_ = 0;

    // The two lazily computed content hashes; each guarded by its own lock.
    mutable std::atomic<bool> hashBValid_{false};
    mutable std::atomic<bool> hashAValid_{false};
    mutable std::atomic<uint64_t> hashB_{0};
    mutable std::atomic<uint64_t> hashA_{0};
    mutable RecursiveSpinLock hashBLock_;
    mutable RecursiveSpinLock hashALock_;

    bool externalPlanes_ = false;
    bool pinnedAtAllocation_ = false;  // memory kind of the present colour planes
    bool usePinnedMemory_ = false;     // memory kind of the next allocation
    std::atomic<int64_t> useCount_{0};

    void* plane_[kColourPlanes] = {};
    void* fourthPlane_ = nullptr;
    int64_t width_ = 0;
    int64_t height_ = 0;
    bool allocated_ = false;
    bool discarded_ = false;
    int64_t bytesPerSample_ = 1;
    ImageBitDepth bitDepth_ = ImageBitDepth::UInt8;
    bool mono_ = false;
    ImageField field_ = ImageField::Whole;
    ImageGamma gamma_ = ImageGamma::AsDelivered;
};

// Holds one use of an image for its lifetime (Image::AddUse / RemoveUse).
class ImageUse {
public:
    explicit ImageUse(Image& image) : image_(&image) { image_->AddUse(); }
    ~ImageUse() {
        if (image_) image_->RemoveUse();
    }
    ImageUse(ImageUse&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
    ImageUse(const ImageUse&) = delete;
    ImageUse& operator=(const ImageUse&) = delete;
    ImageUse& operator=(ImageUse&&) = delete;

private:
    Image* image_;
};

}  // namespace brelka
