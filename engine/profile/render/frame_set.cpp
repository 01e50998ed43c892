/*
 * Reorders a frame set from time order into engine order and checks that its side frames match the
 * central one. The two functions are independent: reordering looks only at span lengths and passes
 * null entries on, while validation reads the images in time order and so belongs before the
 * reordering. Neither takes ownership of or changes an image.
 */
#include "engine/profile/render/frame_set.h"

#include "engine/core/image.h"
#include "engine/runtime/error_log.h"
#include "engine/runtime/fatal_error.h"

#include <cstdio>

namespace brelka {

namespace {

constexpr uint64_t kShortFrameSetId = 0x8F1A0001;

bool holdsSamples(const Image& image) { return image.plane(0) != nullptr; }

bool matchesCentral(const Image& side, const Image& central) {
    return holdsSamples(side) && side.width() == central.width() && side.height() == central.height() &&
           side.mono() == central.mono() && side.bitDepth() == central.bitDepth() &&
           side.field() == central.field() && side.gamma() == central.gamma();
}

struct FrameValues {
    unsigned long long width = 0, height = 0;
    int bitDepth = 0, field = 0, gamma = 0;
};

// A null image yields all zeros, so a missing central frame can still be logged.
FrameValues valuesOf(const Image* image) {
    FrameValues v;
    if (image == nullptr) return v;
    v.width = static_cast<unsigned long long>(image->width());
    v.height = static_cast<unsigned long long>(image->height());
    v.bitDepth = static_cast<int>(image->bitDepth());
    v.field = static_cast<int>(image->field());
    v.gamma = static_cast<int>(image->gamma());
    return v;
}

void logMismatch(const char* caller, const Image* central, const Image* side, long long offset) {
    const FrameValues c = valuesOf(central), s = valuesOf(side);
    char text[1024];
    // snprintf cuts the text at the buffer's size, so a long caller name shortens the message
    // instead of overrunning it.
    std::snprintf(text, sizeof text,
                  "%s: Incorrect Input Data.\nCentral Frame (0): Width=%llu, Height=%llu, BitDepth=%i, Field=%i, "
                  "Gamma=%i \n   Side Frame (%lld): Width=%llu, Height=%llu, BitDepth=%i, Field=%i, Gamma=%i",
                  caller, c.width, c.height, c.bitDepth, c.field, c.gamma, offset, s.width, s.height, s.bitDepth,
                  s.field, s.gamma);
    writeErrorLog(text, nullptr, -1);
}

// Always false, so a check can log and return in one statement; a null caller keeps the failure
// silent.
bool fail(const char* caller, const Image* central, const Image* side, long long offset) {
    if (caller != nullptr) logMismatch(caller, central, side, offset);
    return false;
}

}  // namespace

bool toEngineOrder(std::span<Image* const> callerOrder, int32_t radius, std::span<Image*> engineOrder) {
    const int32_t r = radius < 0 ? 0 : radius;
    const int64_t size = frameSetSize(r);
    if (static_cast<int64_t>(callerOrder.size()) < size || static_cast<int64_t>(engineOrder.size()) < size)
        return false;
    // For r = 2 the entries are read from indices 2, 3, 1, 4, 0. The spans must not overlap: with
    // r = 1 in place, index 0 would be overwritten before it is read for position 2.
    for (int64_t k = 0; k < size; ++k) engineOrder[k] = callerOrder[r + engineTimeOffset(k)];
    return true;
}

bool validateFrameSet(std::span<Image* const> frames, int32_t radius, const char* caller) {
    // Returns before any entry is read, so a single-frame set passes even with a null central
    // frame.
    if (radius <= 0) return true;
    if (static_cast<int64_t>(frames.size()) < frameSetSize(radius)) {
        reportFatal(kTitleAssertion, "Frame set shorter than its radius", __func__, __LINE__, kShortFrameSetId,
                    static_cast<uint64_t>(frames.size()));
        return false;
    }
    const Image* central = frames[radius];
    // The central frame is also passed as the side frame, which is why the log shows it at offset
    // 0.
    if (central == nullptr || !holdsSamples(*central)) return fail(caller, central, central, 0);
    // Runs from the earliest frame to the latest, so the first mismatch in time is the one logged:
    // for r = 2, indices 0, 1, 3, 4.
    for (int64_t offset = -radius; offset <= radius; ++offset) {
        if (offset == 0) continue;
        const Image* side = frames[radius + offset];
        if (side == nullptr) continue;  // missing near a clip end
        if (!matchesCentral(*side, *central)) return fail(caller, central, side, offset);
    }
    return true;
}

}  // namespace brelka
