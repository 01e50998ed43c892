/*
 * Works out which rectangle a preview is computed on, cuts the computed image back to the
 * requested rectangle, and joins the progress of two stages into one number. The functions share
 * no state. The rectangle from previewCalculationRect is meant to come back as `calcRect` in
 * cropPreviewToRequest, which refuses an image of any other size. The cut packs the rows inside
 * the existing planes when it can, and otherwise copies them into a new image that replaces the
 * old one.
 */
#include "host/tasks/preview_geometry.h"

#include <algorithm>
#include <cstring>

namespace brelka {

namespace {

// The second modulo keeps the remainder positive for negative values: -3 with block 8 gives
// remainder 5 and so -8, not 0. `block` must be at least 1.
int64_t floorToBlock(int64_t value, int64_t block) { return value - (((value % block) + block) % block); }

// Sides of at least nine tenths of the image's, and no larger.
bool keepsBuffers(int64_t wanted, int64_t have) { return wanted <= have && wanted * 10 >= have * 9; }

int planeCount(const Image& image) { return image.colourPlaneCount() + (image.hasFourthPlane() ? 1 : 0); }

// The fourth plane has a fixed index, so in a mono image it does not directly follow the last
// colour plane.
int planeIndex(const Image& image, int k) { return k < image.colourPlaneCount() ? k : Image::kFourthPlane; }

}  // namespace

QRect previewCalculationRect(const QRect& request, int64_t frameWidth, int64_t frameHeight, int64_t blockSize,
                             int32_t frequencyMode) {
    if (blockSize < 1) return request;
    if (frequencyMode == 0 && request.width() >= kSmallestPlainPreviewSide &&
        request.height() >= kSmallestPlainPreviewSide) {
        return request;
    }
    const int64_t a = blockSize;
    const int64_t left = floorToBlock(request.left(), a);
    const int64_t top = floorToBlock(request.top(), a);
    // QRect's right and bottom are inclusive. With block 16, a right edge of 37 becomes 48 - 1 =
    // 47, and 47 itself stays 47.
    const int64_t right = std::min(floorToBlock(int64_t(request.right()) + a, a) - 1, frameWidth - 1);
    const int64_t bottom = std::min(floorToBlock(int64_t(request.bottom()) + a, a) - 1, frameHeight - 1);
    return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
}

bool cropPreviewToRequest(std::unique_ptr<Image>& image, const QRect& calcRect, const QRect& requestRect) {
    if (!image || !image->allocated() || image->discarded() || !calcRect.contains(requestRect, false)) return false;
    if (image->width() != calcRect.width() || image->height() != calcRect.height()) return false;
    const int64_t dx = requestRect.left() - calcRect.left();
    const int64_t dy = requestRect.top() - calcRect.top();
    const int64_t width = requestRect.width();
    const int64_t height = requestRect.height();
    const int64_t sample = image->bytesPerSample();
    const int64_t oldWidth = image->width();

    // Buffers that are external, in use elsewhere or due for another kind of memory are left
    // alone.
    const bool inPlace = keepsBuffers(width, oldWidth) && keepsBuffers(height, image->height()) &&
                         !image->externalPlanes() && image->useCount() == 0 &&
                         image->usePinnedMemory() == image->pinnedAtAllocation();
    if (inPlace) {
        // Rows move towards the start of each plane, so they can be moved in order.
        for (int k = 0; k < planeCount(*image); ++k) {
            auto* plane = static_cast<uint8_t*>(image->plane(planeIndex(*image, k)));
            for (int64_t row = 0; row < height; ++row) {
                // Source and target can overlap within a row, which memcpy does not allow.
                std::memmove(plane + row * width * sample, plane + ((row + dy) * oldWidth + dx) * sample,
                             size_t(width * sample));
            }
        }
        const void* before = image->plane(0);
        // Only the recorded size should change here; the packed rows survive because the buffers
        // stay, which the pointer comparison checks.
        const bool kept = image->Allocate(width, height, image->bitDepth(), image->mono(), image->hasFourthPlane());
        // The nine-tenths rule is the image's own rule for keeping its buffers.
        if (kept && image->plane(0) == before) {
            image->InvalidateHashes();
            return true;
        }
        return false;
    }

    auto cropped = std::make_unique<Image>();
    if (!cropped->Allocate(width, height, image->bitDepth(), image->mono(), image->hasFourthPlane(), true)) return false;
    for (int k = 0; k < planeCount(*image); ++k) {
        const int index = planeIndex(*image, k);
        const auto* from = static_cast<const uint8_t*>(image->plane(index));
        auto* to = static_cast<uint8_t*>(cropped->plane(index));
        for (int64_t row = 0; row < height; ++row) {
            std::memcpy(to + row * width * sample, from + ((row + dy) * oldWidth + dx) * sample, size_t(width * sample));
        }
    }
    // A new image starts without the old one's field and gamma labels, so they are carried over.
    cropped->LabelField(image->field());
    cropped->LabelGamma(image->gamma());
    cropped->InvalidateHashes();
    image = std::move(cropped);
    return true;
}

// With t = 0.25 and p = 0.5 the temporal stage reports 0.375 and the spatial stage 0.875.
float previewProgress(bool counting, bool spatialStage, float p, float spatialShare) {
    if (!counting) return 0.0f;
    const float t = spatialShare;
    return spatialStage ? (1.0f - t) + t * p : (1.0f - t) * p;
}

}  // namespace brelka
