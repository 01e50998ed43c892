// Image: planes, allocation and reuse, copies, content hashes and the use count.
#include "engine/core/image.h"

#include "engine/core/image_p.h"
#include "engine/runtime/allocator.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/hash_plane.h"
#include "engine/kernels/plane_kernels.h"

#include <cstdio>

namespace brelka {
namespace {

constexpr const char* kInUseMessage = "Image is still in use";
// The in-use message is the same for all three refusals; the id tells whether Allocate, Release or
// Discard was turned down.
constexpr uint64_t kAllocateInUseId = 0xCE0B9916u;
constexpr uint64_t kReleaseInUseId = 0xCE0B9915u;
constexpr uint64_t kDiscardInUseId = 0xCE0B9917u;
constexpr uint64_t kUseCountBelowZeroId = 0xCE0B9918u;
constexpr uint64_t kBadDescriptionId = 0xCE0B9919u;
constexpr uint32_t kAllocationId = 0x90F4AC53u;

// A shrink by at most a tenth keeps the buffers: value <= old and 10 * value >= 9 * old.
bool withinReuseRange(int64_t value, int64_t old) {
    // The products are formed in 128 bits because ten times a 64-bit size may not fit. From 1000,
    // 900 passes (9000 >= 9000) and 899 does not (8990 < 9000). Growth fails the first test, so
    // going back from 900 to 1000 allocates again.
    return value <= old && __int128(value) * 10 >= __int128(old) * 9;
}

}  // namespace

namespace detail {

// Gives the bytes of one plane, though the limit is tested for four, so later products such as
// ByteSize cannot overflow. A zero dimension is accepted and gives 0 bytes; on failure `bytes` is
// not written.
bool planeByteCount(int64_t width, int64_t height, ImageBitDepth bitDepth, int64_t& bytes) {
    if (!isValidBitDepth(bitDepth) || width < 0 || height < 0) return false;
    int64_t samples = 0;
    int64_t planeSize = 0;
    int64_t allPlanes = 0;
    // The whole image (up to four planes) must have a byte count that fits 64 bits.
    if (__builtin_mul_overflow(width, height, &samples) ||
        __builtin_mul_overflow(samples, bytesPerSample(bitDepth), &planeSize) ||
        __builtin_mul_overflow(planeSize, int64_t(4), &allPlanes)) {
        return false;
    }
    bytes = planeSize;
    return true;
}

}  // namespace detail

// A virtual call made here runs Image::Release, not an override, because the derived part is
// already destroyed. A derived class with more to release must do it in its own destructor.
Image::~Image() {
    Release();
    // The hash locks check on their own destruction that nobody holds them.
}

// True means that the caller must refuse. The count is read once, so the number reported is the
// one that was tested.
bool Image::inUse(const char* function, int64_t line, uint64_t id1) const {
    const int64_t users = useCount();
    if (users == 0) return false;
    reportFatal(kTitleAssertion, kInUseMessage, function, line, id1, static_cast<uint64_t>(users));
    return true;
}

// The flags are lowered before the values are zeroed, since lazyHash uses a value only after
// seeing its flag set.
void Image::clearHashes() {
    hashAValid_.store(false, std::memory_order_release);
    hashBValid_.store(false, std::memory_order_release);
    hashA_.store(0, std::memory_order_relaxed);
    hashB_.store(0, std::memory_order_relaxed);
}

// Leaves geometry, hashes and externalPlanes_ alone; Discard relies on the first two surviving.
void Image::freePlanes() {
    if (!externalPlanes_) {
        engineFree(plane_[0]);
        // The planes of a mono image share one pointer, so each is compared with the earlier ones
        // to free a shared block once.
        if (plane_[1] != plane_[0]) engineFree(plane_[1]);
        if (plane_[2] != plane_[0] && plane_[2] != plane_[1]) engineFree(plane_[2]);
        engineFree(fourthPlane_);
    }
    plane_[0] = plane_[1] = plane_[2] = nullptr;
    fourthPlane_ = nullptr;
    allocated_ = false;
}

bool Image::Allocate(int64_t width, int64_t height, ImageBitDepth bitDepth, bool mono,
                     bool withFourthPlane, bool mayFail) {
    // Comes before the reuse test, so even a request for the present size is refused while the
    // image is in use.
    if (inUse(__func__, __LINE__, kAllocateInUseId)) return false;

    int64_t bytes = 0;
    if (!detail::planeByteCount(width, height, bitDepth, bytes)) {
        if (mayFail) return false;
        char message[160];
        std::snprintf(message, sizeof message, "Invalid image size %lld x %lld (bit depth %d)",
                      static_cast<long long>(width), static_cast<long long>(height),
                      static_cast<int>(bitDepth));
        reportAndThrow(kTitleAssertion, message, __func__, __LINE__, kBadDescriptionId,
                       static_cast<uint64_t>(width));
    }

    // A changed memory kind also rules out reuse, which is how SetUsePinnedMemory takes effect at
    // the next call. After Discard or Release allocated_ is false, so new planes are always taken.
    const bool sameLayout = allocated_ && bitDepth == bitDepth_ && mono == mono_ &&
                            withFourthPlane == hasFourthPlane() &&
                            usePinnedMemory_ == pinnedAtAllocation_;
    // A kept buffer still needs its hashes dropped when the size changes, because the same bytes
    // then stand for other rows.
    if (!sameLayout || width != width_ || height != height_) clearHashes();

    if (sameLayout && withinReuseRange(width, width_) && withinReuseRange(height, height_)) {
        width_ = width;
        height_ = height;
        return true;
    }

    // Also resets externalPlanes_, so that the planes taken below are owned and will be freed. The
    // use count was tested above.
    Release();
    bitDepth_ = bitDepth;
    bytesPerSample_ = brelka::bytesPerSample(bitDepth);
    width_ = width;
    height_ = height;
    mono_ = mono;
    pinnedAtAllocation_ = usePinnedMemory_;
    // Planes are present from here on, so that a failure part-way frees what was taken.
    allocated_ = true;
    discarded_ = false;

    // The id carries the caller's choice to the allocator: a null result on shortage with mayFail,
    // otherwise a report and an exception.
    const uint32_t id = mayFail ? kAllocationMayFail : kAllocationId;
    const auto size = static_cast<size_t>(bytes);
    auto colourPlane = [&] {
        return usePinnedMemory_ ? enginePinnedAllocate(size, id) : engineAllocate(size, id);
    };
    bool complete = false;
    // A mono image takes one colour block and stores its address three times; a colour image with
    // a fourth plane takes four blocks. The && chain leaves the remaining pointers null after a
    // shortage.
    try {
        // Stops at the first shortage (only possible with mayFail).
        complete = (plane_[0] = colourPlane()) != nullptr &&
                   (plane_[1] = mono ? plane_[0] : colourPlane()) != nullptr &&
                   (plane_[2] = mono ? plane_[0] : colourPlane()) != nullptr &&
                   (!withFourthPlane || (fourthPlane_ = engineAllocate(size, id)) != nullptr);
    } catch (...) {
        // Gives back the planes already taken and zeroes the size before the exception goes on, so
        // the image is left empty.
        Release();
        throw;
    }
    if (!complete) Release();
    return complete;
}

bool Image::Release() {
    if (inUse(__func__, __LINE__, kReleaseInUseId)) return false;
    freePlanes();
    width_ = 0;
    height_ = 0;
    externalPlanes_ = false;
    clearHashes();
    return true;
}

bool Image::AttachPlanes(void* p0, void* p1, void* p2, void* p3, int64_t width, int64_t height,
                         ImageBitDepth bitDepth, bool mono) {
    int64_t bytes = 0;
    const bool planesGiven = p0 && (mono || (p1 && p2));
    // Everything is checked before Release, so a bad description costs the image none of its
    // present planes. p3 is not tested because it is optional.
    if (!planesGiven || !detail::planeByteCount(width, height, bitDepth, bytes)) {
        reportFatal(kTitleAssertion, "Invalid planes to attach", __func__, __LINE__,
                    kBadDescriptionId, static_cast<uint64_t>(width));
        return false;
    }
    if (!Release()) return false;
    plane_[0] = p0;
    plane_[1] = mono ? p0 : p1;
    plane_[2] = mono ? p0 : p2;
    fourthPlane_ = p3;
    width_ = width;
    height_ = height;
    bitDepth_ = bitDepth;
    bytesPerSample_ = brelka::bytesPerSample(bitDepth);
    mono_ = mono;
    // Set after Release, which clears it; from here on freePlanes only forgets the pointers.
    externalPlanes_ = true;
    allocated_ = true;
    discarded_ = false;
    return true;
}

bool Image::WrapPlane(void* plane, int64_t rowStride, int64_t width, int64_t height, ImageBitDepth bitDepth) {
    int64_t bytes = 0, rowBytes = 0;
    const bool described = plane != nullptr && detail::planeByteCount(width, height, bitDepth, bytes) &&
                           !__builtin_mul_overflow(width, brelka::bytesPerSample(bitDepth), &rowBytes);
    // Image has no stride member and finds rows from the width alone. A float row of 1920 samples
    // must therefore be 7680 bytes apart; a stride of 8192 is refused.
    if (!described || rowStride != rowBytes) {
        reportFatal(kTitleAssertion, described ? "Wrapped plane rows must be packed" : "Invalid plane to wrap",
                    __func__, __LINE__, kBadDescriptionId, static_cast<uint64_t>(rowStride));
        return false;
    }
    return AttachPlanes(plane, nullptr, nullptr, nullptr, width, height, bitDepth, true);
}

// allocated_ stays false, so the size can be read while ByteSize still gives 0 and GetPixel fails.
// A later Allocate replaces the description.
bool Image::DescribeWithoutPlanes(int64_t width, int64_t height, ImageBitDepth bitDepth,
                                  bool mono) {
    int64_t bytes = 0;
    if (allocated_ || !detail::planeByteCount(width, height, bitDepth, bytes)) return false;
    width_ = width;
    height_ = height;
    bitDepth_ = bitDepth;
    bytesPerSample_ = brelka::bytesPerSample(bitDepth);
    mono_ = mono;
    return true;
}

bool Image::CopyFrom(const Image& source, bool withFourthPlane) {
    if (&source == this) return true;
    if (source.allocated_) {
        const bool fourth = withFourthPlane && source.hasFourthPlane();
        // Called without mayFail, so a shortage of memory leaves by exception; false here means
        // that the image is in use.
        if (!Allocate(source.width_, source.height_, source.bitDepth_, source.mono_, fourth)) {
            return false;
        }
        const int64_t bytes = planeBytes();
        for (int p = 0; p < colourPlaneCount(); ++p) CopyBytes(plane_[p], source.plane_[p], bytes);
        if (fourthPlane_) CopyBytes(fourthPlane_, source.fourthPlane_, bytes);
    } else if (!Release()) {
        // A source without planes still passes on its labels, discarded flag and hashes below, so
        // a copy of a discarded image keeps its identity but has size 0 x 0.
        return false;
    }
    discarded_ = source.discarded_;
    field_ = source.field_;
    gamma_ = source.gamma_;
    // Each flag is read with acquire before its value, so a flag seen as true comes with the
    // finished hash. The stores below run the other way round, value first.
    const bool aValid = source.hashAValid_.load(std::memory_order_acquire);
    const bool bValid = source.hashBValid_.load(std::memory_order_acquire);
    hashA_.store(source.hashA_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hashB_.store(source.hashB_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hashAValid_.store(aValid, std::memory_order_release);
    hashBValid_.store(bValid, std::memory_order_release);
    return true;
}

bool Image::AllocateZeroedLike(const Image& source) {
    if (source.allocated_) {
        if (!Allocate(source.width_, source.height_, source.bitDepth_, source.mono_,
                      source.hasFourthPlane())) {
            return false;
        }
        // Needed even after a fresh allocation, since Allocate does not clear samples and may have
        // kept the old buffers.
        FillZero();
    } else if (!Release()) {
        return false;
    }
    field_ = source.field_;
    gamma_ = source.gamma_;
    return true;
}

bool Image::Discard() {
    if (inUse(__func__, __LINE__, kDiscardInUseId)) return false;
    // The hashes are deliberately not cleared: lazyHash tests the valid flag before allocated_, so
    // a hash computed earlier is still answered. One never asked for gives 0 from now on.
    discarded_ = true;
    freePlanes();
    return true;
}

void Image::FillZero() {
    if (!allocated_) return;
    const uint32_t zero = 0;
    const int64_t bytes = planeBytes();
    for (int p = 0; p < colourPlaneCount(); ++p) FillWords(plane_[p], &zero, bytes);
    if (fourthPlane_) FillWords(fourthPlane_, &zero, bytes);
    // Must follow the writes, replacing hashes that described the old samples.
    SetContentHash(1);
    hashB_.store(1, std::memory_order_relaxed);
    hashBValid_.store(true, std::memory_order_release);
}

bool Image::RemoveUse() {
    int64_t users = useCount_.load(std::memory_order_acquire);
    // A failed exchange reloads `users`, so the test against 0 is repeated with the newest count.
    // If two threads lower a count of 1, one succeeds and the other sees 0 and reports.
    while (users > 0) {
        if (useCount_.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel)) return true;
    }
    reportFatal(kTitleAssertion, "Image use count below zero", __func__, __LINE__,
                kUseCountBelowZeroId, static_cast<uint64_t>(users));
    return false;
}

// ---- content hashes ------------------------------------------------------------------------

uint64_t Image::computeHash(bool kindA) const {
    PlaneBytes planes[kColourPlanes];
    for (int p = 0; p < kColourPlanes; ++p) {
        // All three pointers are hashed even for a mono image, where they are equal, so its single
        // plane enters the sum three times.
        planes[p] = packedPlane(plane_[p], width_, height_, bytesPerSample_);
    }
    return imageContentHash(planes[0], planes[1], planes[2],
                            kindA ? ContentHashKind::A : ContentHashKind::B);
}

uint64_t Image::lazyHash(std::atomic<bool>& valid, std::atomic<uint64_t>& value,
                         RecursiveSpinLock& lock, bool kindA) const {
    if (valid.load(std::memory_order_acquire)) return value.load(std::memory_order_relaxed);
    LockGuard<RecursiveSpinLock> guard(lock);
    // Another thread may have finished the hash while this one waited for the lock; the second
    // test avoids scanning the planes again.
    if (valid.load(std::memory_order_acquire)) return value.load(std::memory_order_relaxed);
    // The 0 is not cached, so a hash requested before the planes exist does not block the real one
    // later.
    if (!allocated_) return 0;
    const uint64_t hash = computeHash(kindA);
    value.store(hash, std::memory_order_relaxed);
    valid.store(true, std::memory_order_release);
    return hash;
}

uint64_t Image::ContentHash() const { return lazyHash(hashAValid_, hashA_, hashALock_, true); }

uint64_t Image::ContentHashB() const { return lazyHash(hashBValid_, hashB_, hashBLock_, false); }

uint64_t Image::RecomputeContentHash() {
    if (!allocated_) return 0;
    const uint64_t hash = computeHash(true);
    SetContentHash(hash);
    return hash;
}

void Image::SetContentHash(uint64_t value) {
    // The value goes first and the flag follows with release; a reader that sees the flag through
    // acquire then also sees this value.
    hashA_.store(value, std::memory_order_relaxed);
    hashAValid_.store(true, std::memory_order_release);
}

void Image::InvalidateHashes() { clearHashes(); }

int64_t Image::ByteSize() const {
    if (!allocated_) return 0;
    return planeBytes() * (colourPlaneCount() + (hasFourthPlane() ? 1 : 0));
}

bool Image::GetPixel(int64_t x, int64_t y, float& value0, float& value1, float& value2,
                     float& value3) const {
    if (!allocated_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    // Rows have no padding, so the index is in samples: in an image 4 wide, x = 2 and y = 1 give
    // 6. A mono image answers the same value three times.
    const int64_t index = y * width_ + x;
    value0 = detail::sampleOnByteScale(plane_[0], bitDepth_, index);
    value1 = detail::sampleOnByteScale(plane_[1], bitDepth_, index);
    value2 = detail::sampleOnByteScale(plane_[2], bitDepth_, index);
    value3 = fourthPlane_ ? detail::sampleOnByteScale(fourthPlane_, bitDepth_, index) : 255.0f;
    return true;
}

}  // namespace brelka
