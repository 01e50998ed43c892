// Layers the host hands to the effect: the input frame, checked-out frames and the output.
// Each sits between guard zones and has slack at the end of every row, both filled with a
// pattern, so that writes outside the layer are caught after the call; the rows of input
// and checked-out layers are hashed so that writes into them are caught as well.
#pragma once

#include "platform/hostapi/effect_api.h"
#include "tools/host/frame.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace brelka::standin {

enum class LayerRole { Input, Checkout, Output };

class LayerBuffer {
public:
    static constexpr size_t kGuardBytes = 64;
    static constexpr size_t kRowSlack = 16;

    // Pixels start 64-byte aligned; rows are rowbytes() apart (a multiple of 64 with at least
    // kRowSlack bytes beyond the pixels). An output layer's pixels start as a pattern, the
    // others as transparent black. Throws std::bad_alloc.
    LayerBuffer(platform::hostapi::PixelFormat format, int32_t width, int32_t height,
                LayerRole role);

    LayerBuffer(const LayerBuffer&) = delete;
    LayerBuffer& operator=(const LayerBuffer&) = delete;

    // Makes the layer look as a new one of `role` does: guard zones and row slack hold the
    // pattern again, the clip frame and remembered hash are cleared, and the pixels start as
    // the constructor starts them, unless `keepPixels` (the caller writes every pixel next).
    void renew(LayerRole role, bool keepPixels);

    platform::hostapi::PixelFormat format() const { return format_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t rowbytes() const { return rowbytes_; }
    LayerRole role() const { return role_; }
    uint8_t* row(int32_t y) { return pixels_ + size_t(y) * size_t(rowbytes_); }
    const uint8_t* row(int32_t y) const { return pixels_ + size_t(y) * size_t(rowbytes_); }

    // The record handed to the effect; host_ref points back to this buffer.
    const platform::hostapi::LayerWorld& world() const { return world_; }

    // False when anything outside the pixels (guard zones, row slack) was written.
    bool outsideIntact() const;
    // Hash of the pixel bytes of every row.
    uint64_t contentHash() const;
    void rememberContent() { hash_ = contentHash(); }
    bool contentUnchanged() const { return hash_ == contentHash(); }
    // True when `other` has this layer's format and size and the same pixel bytes.
    bool samePixels(const LayerBuffer& other) const;

    // The clip frame a checked-out layer shows (-1 for none, for example a black frame).
    int32_t clipFrame = -1;

private:
    void paint(bool pixels);

    platform::hostapi::PixelFormat format_;
    int32_t width_, height_, rowbytes_;
    size_t bpp_;
    LayerRole role_;
    size_t size_ = 0;
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* pixels_ = nullptr;
    platform::hostapi::LayerWorld world_;
    uint64_t hash_ = 0;
};

// Layers handed back after their call, kept for the next layer of the same format and size,
// so that a host playing a clip does not allocate, clear and page in new frame-sized buffers
// for every call. Safe to use from several threads. A layer taken is indistinguishable from a
// new one (LayerBuffer::renew); the host still registers it for one call at a time.
class LayerPool {
public:
    // At most `keepLayers` spare layers of at most `keepBytes` together are kept.
    explicit LayerPool(size_t keepLayers = 24, size_t keepBytes = size_t(768) << 20);

    // A layer as LayerBuffer's constructor makes it; with `keepPixels` a reused layer's
    // pixels are left as they were, for a caller that writes every pixel itself.
    // Throws std::bad_alloc.
    std::unique_ptr<LayerBuffer> take(platform::hostapi::PixelFormat format, int32_t width,
                                      int32_t height, LayerRole role, bool keepPixels);
    // Keeps `layer` for a later take (the oldest spares go when the pool is full).
    void give(std::unique_ptr<LayerBuffer> layer);
    size_t spareCount() const;

private:
    size_t keepLayers_, keepBytes_;
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<LayerBuffer>> spare_;  // the most recently given last
    size_t spareBytes_ = 0;
};

// Which part of a clip frame a layer shows: the whole frame or one field (rows of one
// parity), reduced by a whole factor (box average) as a host does at lower playback
// resolution.
struct FrameRegion {
    int32_t fieldParity = -1;  // -1 whole frame, 0 rows 0, 2, 4 ..., 1 rows 1, 3, 5 ...
    int32_t downsample = 1;

    int32_t width(int32_t frameWidth) const { return (frameWidth + downsample - 1) / downsample; }
    int32_t height(int32_t frameHeight) const {
        const int32_t rows = fieldParity < 0 ? frameHeight : (frameHeight + 1 - fieldParity) / 2;
        return (rows + downsample - 1) / downsample;
    }
};

// Fills a layer (sized by region.width / height of the frame) with the frame's pixels
// converted to the layer's pixel format.
void frameToLayer(const Frame& frame, const FrameRegion& region, LayerBuffer& layer);
// Transparent black.
void clearLayer(LayerBuffer& layer);
// Writes the layer's pixels into `frame` (same width; the layer's rows go to frame rows y, or
// 2y + parity for a field), converted to the frame's depth; float values are clamped to
// 0..1 and NaN becomes 0.
void layerToFrame(const LayerBuffer& layer, Frame& frame, int32_t fieldParity);
// The same, sample by sample through Frame::setSample: the plain form layerToFrame's row
// conversions are checked against.
void layerToFrameBySample(const LayerBuffer& layer, Frame& frame, int32_t fieldParity);

// A 64-bit hash of a byte block (not cryptographic; for change detection).
uint64_t hashBytes(const uint8_t* data, size_t size, uint64_t seed = 0);

}  // namespace brelka::standin
