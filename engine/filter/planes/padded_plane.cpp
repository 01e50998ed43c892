/*
 * Computes the layout of a bordered plane inside one memory block and moves pixels within that
 * layout. Calls depend on an order: the geometry is set first and fixes the block size, a block is
 * attached next, and only then can rows be filled, mirrored, flipped or exported. Row access goes
 * through the origin and stride those two steps leave behind. Routines that touch pixels first
 * check for an attached block and otherwise report and return without writing.
 */
#include "engine/filter/planes/padded_plane.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/kernels/plane_kernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brelka {
namespace {

// Each check puts its own small number into the low half, so reports from different checks can be
// told apart; the function name passed along tells the callers of a shared check apart.
constexpr uint64_t kSite = 0x50414450'00000000ull;  // "PADP" call sites

// Works only for a power-of-two alignment, which setGeometry enforces. With alignment 32, 56
// becomes (56 + 31) with its low five bits cleared, which is 64.
int64_t roundUp(int64_t n, int64_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }

// T only sets the width of the move: pixels travel as raw bits, so float samples go through as
// uint32_t unchanged. With width 5 and k = 2, p[-1] and p[-2] take p[1] and p[2], while p[5] and
// p[6] take p[3] and p[2].
template <class T>
void mirrorColumns(uint8_t* row, int64_t width, int64_t k) {
    T* p = reinterpret_cast<T*>(row);
    for (int64_t j = 1; j <= k; ++j) {
        p[-j] = p[j];
        p[width - 1 + j] = p[width - 1 - j];
    }
}

template <class T>
void reverseRow(uint8_t* row, int64_t width) {
    T* p = reinterpret_cast<T*>(row);
    std::reverse(p, p + width);
}

bool checkMirror(const PaddedPlane& plane, int64_t k, const char* function) {
    if (plane.origin && k >= 0 && k <= plane.border) return true;
    reportFatal(kTitleAssertion, "Padded plane: mirror width outside the border", function, __LINE__,
                kSite | 1, static_cast<uint64_t>(k));
    return false;
}

bool checkMemory(const PaddedPlane& plane, const char* function) {
    if (plane.origin) return true;
    reportFatal(kTitleAssertion, "Padded plane: no memory attached", function, __LINE__, kSite | 5, 0);
    return false;
}

}  // namespace

void PaddedPlane::clear() { *this = PaddedPlane{}; }

// Keeps sizeBytes, so the caller can take a block of its own for the same layout.
void PaddedPlane::copyGeometry(const PaddedPlane& other) {
    *this = other;
    memory = nullptr;
    origin = nullptr;
}

void PaddedPlane::setGeometry(int64_t width_, int64_t height_, int64_t border_, int64_t sampleSize_,
                              int64_t alignment_) {
    if (width_ < 0 || height_ < 0 || border_ < 0 || sampleSize_ < 1 || alignment_ < 1 ||
        (alignment_ & (alignment_ - 1)) != 0)
        reportAndThrow(kTitleAssertion, "Padded plane: bad geometry", __func__, __LINE__, kSite | 2,
                       static_cast<uint64_t>(alignment_));
    width = width_;
    height = height_;
    border = border_;
    sampleSize = sampleSize_;
    alignment = alignment_;
    rowBytes = width * sampleSize;
    stride = roundUp(sampleSize * (width + 2 * border), alignment);
    // The extra alignment bytes pay for rounding the origin up in attach. Width 10, height 5,
    // border 2, 4-byte samples and alignment 32 give a stride of 64 and 32 + 64 * 9 = 608 bytes.
    sizeBytes = alignment + stride * (height + 2 * border);
    memory = nullptr;
    origin = nullptr;
}

void PaddedPlane::attach(void* block) {
    memory = static_cast<uint8_t*>(block);
    if (!memory) {
        origin = nullptr;
        return;
    }
    // Leaves room before the origin for the border rows and for the left border of the topmost
    // one. In the 608-byte example a block at address 0 gives 136, rounded up to 160; the first
    // border pixel is then at byte 24 and the last one ends at 592.
    const auto address = reinterpret_cast<uintptr_t>(memory) + static_cast<uintptr_t>((sampleSize + stride) * border);
    const auto mask = static_cast<uintptr_t>(alignment - 1);
    origin = reinterpret_cast<uint8_t*>((address + mask) & ~mask);
}

void PaddedPlane::mirrorTopBottom(int64_t k) {
    if (!checkMirror(*this, k, __func__)) return;
    for (int64_t j = 1; j <= k; ++j) {
        CopyBytes(row(-j), row(j), rowBytes, CopyMode::Plain);
        CopyBytes(row(height - 1 + j), row(height - 1 - j), rowBytes, CopyMode::Plain);
    }
}

void PaddedPlane::mirrorBorders(int64_t k) {
    if (!checkMirror(*this, k, __func__)) return;
    // Must come before the column pass, which reads the mirrored rows to fill the corners; the row
    // pass copies only rowBytes per row and leaves the side borders alone.
    mirrorTopBottom(k);
    if (k == 0) return;
    for (int64_t r = -k; r < height + k; ++r) {
        switch (sampleSize) {
            case 4: mirrorColumns<uint32_t>(row(r), width, k); break;
            case 2: mirrorColumns<uint16_t>(row(r), width, k); break;
            case 1: mirrorColumns<uint8_t>(row(r), width, k); break;
            default: return;  // other sample sizes keep their side borders
        }
    }
}

void PaddedPlane::copyPictureFrom(const PaddedPlane& source) {
    if (source.height != height || source.rowBytes != rowBytes || !origin || !source.origin) {
        reportFatal(kTitleAssertion, "Padded plane: copy between different pictures", __func__, __LINE__,
                    kSite | 3, static_cast<uint64_t>(source.rowBytes));
        return;
    }
    for (int64_t r = height - 1; r >= 0; --r) CopyBytes(row(r), source.row(r), rowBytes, CopyMode::Plain);
}

void PaddedPlane::exportPicture(void* destination) const {
    if (!checkMemory(*this, __func__)) return;
    auto* out = static_cast<uint8_t*>(destination);
    for (int64_t r = 0; r < height; ++r) std::memcpy(out + r * rowBytes, row(r), static_cast<size_t>(rowBytes));
}

void PaddedPlane::importPicture(const void* source) {
    if (!checkMemory(*this, __func__)) return;
    const auto* in = static_cast<const uint8_t*>(source);
    for (int64_t r = 0; r < height; ++r) std::memcpy(row(r), in + r * rowBytes, static_cast<size_t>(rowBytes));
}

// Stops at half the height, so the middle row of an odd picture stays put. The borders are not
// flipped and still match the old picture until they are mirrored again.
void PaddedPlane::flipVertical() {
    if (!checkMemory(*this, __func__)) return;
    for (int64_t r = 0; r < height / 2; ++r)
        std::swap_ranges(row(r), row(r) + rowBytes, row(height - 1 - r));
}

void PaddedPlane::FlipHor() {
    if (sampleSize != 1 && sampleSize != 2 && sampleSize != 4) {
        // A program error: report it and leave the plane as it is.
        reportFatal(kTitleAssertion, "FlipHor: Unsupported image shape", __func__, __LINE__, kSite | 4,
                    static_cast<uint64_t>(sampleSize));
        return;
    }
    if (!checkMemory(*this, __func__)) return;
    for (int64_t r = 0; r < height; ++r) {
        switch (sampleSize) {
            case 4: reverseRow<uint32_t>(row(r), width); break;
            case 2: reverseRow<uint16_t>(row(r), width); break;
            default: reverseRow<uint8_t>(row(r), width); break;
        }
    }
}

}  // namespace brelka
