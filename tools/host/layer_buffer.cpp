/*
 * Builds the pixel layers that pass between clip frames and the effect, converts pixels both ways
 * and recycles the memory. A layer is painted with its patterns when constructed or renewed, then
 * filled by frameToLayer or clearLayer; later outsideIntact and the content hash are compared with
 * what paint and rememberContent left, and layerToFrame carries the result back into a frame. At
 * full resolution frameToLayer converts whole rows, otherwise it averages blocks through encode.
 * LayerPool guards its list of spares with a mutex, but a layer has no lock of its own and belongs
 * to whoever took it.
 */
#include "tools/host/layer_buffer.h"

#include "platform/hostapi/suites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace brelka::standin {

namespace api = platform::hostapi;

namespace {

// paint writes this byte and outsideIntact looks for it, so the two must cover the same ranges.
constexpr uint8_t kGuardPattern = 0xA5;
// Differs from zero so that output pixels nobody wrote can be told from transparent black.
constexpr uint8_t kOutputPattern = 0xCD;

// Rounds v up to a multiple of m: 65 with m = 64 gives 128, while 64 stays 64.
size_t roundUp(size_t v, size_t m) { return (v + m - 1) / m * m; }

// Encodes a 0..1 value (float layers keep any value) into one channel of a layer pixel.
inline void encode(api::PixelFormat format, uint8_t* pixel, int channel, double v) {
    // The clamp comes before the narrowing cast because an integer sample would wrap: 1.2 * 255 =
    // 306 would be stored as 50. A format that is neither 8 nor 16 bit is written as float.
    switch (format) {
    case api::kPixelFormatArgb8:
        pixel[channel] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        break;
    case api::kPixelFormatArgb16: {
        // Full scale of a 16-bit layer is 32768, not 65535, so 0.5 is stored as 16384.
        const auto s = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 32768.0));
        std::memcpy(pixel + 2 * channel, &s, 2);
        break;
    }
    default: {
        const auto f = float(v);
        std::memcpy(pixel + 4 * channel, &f, 4);
        break;
    }
    }
}

// The reverse of encode, except that the result is limited to 0..1: a float above 1 reads as 1.0,
// and so does a 16-bit sample above 32768.
inline double decode(api::PixelFormat format, const uint8_t* pixel, int channel) {
    switch (format) {
    case api::kPixelFormatArgb8:
        return pixel[channel] / 255.0;
    case api::kPixelFormatArgb16: {
        uint16_t s;
        std::memcpy(&s, pixel + 2 * channel, 2);
        return std::min(s / 32768.0, 1.0);
    }
    default: {
        float f;
        std::memcpy(&f, pixel + 4 * channel, 4);
        if (!(f > 0)) return 0.0;  // also NaN
        return std::min(double(f), 1.0);
    }
    }
}

// Frame channel order is R G B A, layer order A R G B.
constexpr int kLayerChannelOf[4] = {1, 2, 3, 0};

// Moves alpha from last to first place while converting. The width is not checked against either
// row, so both must hold at least `width` pixels.
template <typename Src, typename Dst, typename Convert>
void convertRow(const Src* src, Dst* dst, int32_t width, Convert convert) {
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = convert(src[3]);
        dst[1] = convert(src[0]);
        dst[2] = convert(src[1]);
        dst[3] = convert(src[2]);
    }
}

// Whole-resolution transfer: one frame row per layer row, table or arithmetic conversion.
void copyRows(const Frame& frame, const FrameRegion& region, LayerBuffer& layer) {
    // A field takes every second frame row starting at its parity: with parity 1, layer row 2
    // comes from frame row 1 + 2 * 2 = 5.
    const int32_t step = region.fieldParity < 0 ? 1 : 2;
    const int32_t first = region.fieldParity < 0 ? 0 : region.fieldParity;
    const int32_t w = layer.width();
    if (frame.bits == 8) {
        std::array<uint16_t, 256> to16{};
        std::array<float, 256> toFloat{};
        for (int v = 0; v < 256; ++v) {
            // Adding 127, half the divisor, rounds to nearest: 128 gives 4194431 / 255 = 16448,
            // and 255 gives exactly 32768.
            to16[size_t(v)] = uint16_t((v * 32768 + 127) / 255);
            toFloat[size_t(v)] = float(v) / 255.0f;
        }
        for (int32_t y = 0; y < layer.height(); ++y) {
            const uint8_t* src = frame.row(first + y * step);
            switch (layer.format()) {
            case api::kPixelFormatArgb8:
                convertRow(src, layer.row(y), w, [](uint8_t v) { return v; });
                break;
            case api::kPixelFormatArgb16:
                convertRow(src, reinterpret_cast<uint16_t*>(layer.row(y)), w,
                           [&](uint8_t v) { return to16[v]; });
                break;
            default:
                convertRow(src, reinterpret_cast<float*>(layer.row(y)), w,
                           [&](uint8_t v) { return toFloat[v]; });
                break;
            }
        }
        return;
    }
    for (int32_t y = 0; y < layer.height(); ++y) {
        // A frame that is not 8-bit is read as having 16-bit samples with full scale 65535.
        const auto* src = reinterpret_cast<const uint16_t*>(frame.row(first + y * step));
        switch (layer.format()) {
        case api::kPixelFormatArgb8:
            convertRow(src, layer.row(y), w,
                       [](uint16_t v) { return uint8_t((uint32_t(v) * 255 + 32767) / 65535); });
            break;
        case api::kPixelFormatArgb16:
            // The largest intermediate, 65535 * 32768 + 32767 = 2147483647, still fits in
            // uint32_t, and 65535 maps to exactly 32768.
            convertRow(src, reinterpret_cast<uint16_t*>(layer.row(y)), w,
                       [](uint16_t v) { return uint16_t((uint32_t(v) * 32768 + 32767) / 65535); });
            break;
        default:
            convertRow(src, reinterpret_cast<float*>(layer.row(y)), w,
                       [](uint16_t v) { return float(v) * (1.0f / 65535.0f); });
            break;
        }
    }
}

}  // namespace

LayerBuffer::LayerBuffer(api::PixelFormat format, int32_t width, int32_t height, LayerRole role)
    : format_(format), width_(width), height_(height), role_(role) {
    // A format for which bytesPerPixel gives 0 gets 16 bytes, the size of four floats, which is
    // how encode and decode treat unknown formats.
    bpp_ = size_t(api::bytesPerPixel(format) ? api::bytesPerPixel(format) : 16);
    // The slack is added before rounding, so a row keeps 16 to 79 bytes past its pixels. At 4
    // bytes per pixel, width 100 needs 400 + 16 = 416 bytes and gets 448; width 12 needs exactly
    // 64.
    rowbytes_ = int32_t(roundUp(size_t(width) * bpp_ + kRowSlack, 64));
    size_ = size_t(rowbytes_) * size_t(height);
    // Room to align the pixels to 64 bytes after the leading guard zone.
    storage_.reset(new uint8_t[size_ + 2 * kGuardBytes + 64]);
    const auto base = reinterpret_cast<uintptr_t>(storage_.get()) + kGuardBytes;
    // Alignment moves the pixels by at most 63 bytes, which the extra 64 bytes of storage absorb:
    // the zone before them is 64 to 127 bytes and the one after them 65 to 128.
    pixels_ = reinterpret_cast<uint8_t*>(roundUp(base, 64));
    // The storage comes uninitialized from new[], so everything is painted here before anyone
    // reads it.
    paint(true);
    world_.rowbytes = rowbytes_;
    world_.data = pixels_;
    world_.width = width;
    world_.height = height;
    world_.extent_hint = api::Rect{0, 0, width, height};
    // Ties the record to this object's address, so the buffer may change owners through its
    // unique_ptr but must not be copied or moved itself.
    world_.host_ref = this;
}

// Restores the guard zones and row slack on every call, and the pixels only when `pixels` is true.
// The fill byte depends on role_, which must therefore be set first.
void LayerBuffer::paint(bool pixels) {
    uint8_t* const begin = storage_.get();
    uint8_t* const end = begin + size_ + 2 * kGuardBytes + 64;
    std::memset(begin, kGuardPattern, size_t(pixels_ - begin));
    std::memset(pixels_ + size_, kGuardPattern, size_t(end - (pixels_ + size_)));
    const size_t pixelBytes = size_t(width_) * bpp_;
    const uint8_t start = role_ == LayerRole::Output ? kOutputPattern : 0;
    for (int32_t y = 0; y < height_; ++y) {
        if (pixels) std::memset(row(y), start, pixelBytes);
        std::memset(row(y) + pixelBytes, kGuardPattern, size_t(rowbytes_) - pixelBytes);
    }
}

// world_ needs no update because format, size and address stay the same. With the hash back at 0,
// contentUnchanged means nothing until rememberContent is called again.
void LayerBuffer::renew(LayerRole role, bool keepPixels) {
    role_ = role;
    clipFrame = -1;
    hash_ = 0;
    paint(!keepPixels);
}

LayerPool::LayerPool(size_t keepLayers, size_t keepBytes) : keepLayers_(keepLayers), keepBytes_(keepBytes) {}

namespace {

// Counts rows with their slack but not the guard zones. take and give must use the same measure or
// spareBytes_ would drift. At 4 bytes per pixel, 1920 x 1080 has rows of 7744 bytes and counts as
// 8363520.
size_t layerBytes(const LayerBuffer& layer) { return size_t(layer.rowbytes()) * size_t(layer.height()); }

}  // namespace

std::unique_ptr<LayerBuffer> LayerPool::take(api::PixelFormat format, int32_t width, int32_t height,
                                             LayerRole role, bool keepPixels) {
    std::unique_ptr<LayerBuffer> layer;
    {
        std::lock_guard lock(mutex_);
        // Searches from the back, so the most recently given match is reused first.
        for (auto it = spare_.rbegin(); it != spare_.rend(); ++it) {
            const LayerBuffer& spare = **it;
            if (spare.format() == format && spare.width() == width && spare.height() == height) {
                layer = std::move(*it);
                // The base of a reverse iterator points one element past it, so stepping once more
                // yields the forward iterator of the matched element. Erasing invalidates the
                // iterators, hence the break right after.
                spare_.erase(std::next(it).base());
                spareBytes_ -= layerBytes(*layer);
                break;
            }
        }
    }
    // Allocation and repainting happen after the lock is released, since the layer is no longer in
    // the pool and other threads need not wait. A newly built layer is painted in full even with
    // `keepPixels`.
    if (!layer) return std::make_unique<LayerBuffer>(format, width, height, role);
    layer->renew(role, keepPixels);
    return layer;
}

void LayerPool::give(std::unique_ptr<LayerBuffer> layer) {
    if (!layer) return;
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first and the memory freed after it.
    std::vector<std::unique_ptr<LayerBuffer>> dropped;  // freed outside the lock
    std::lock_guard lock(mutex_);
    spareBytes_ += layerBytes(*layer);
    spare_.push_back(std::move(layer));
    // Evicts from the front, the oldest end, until both limits hold. A layer that alone exceeds
    // keepBytes_ pushes out every spare and then goes itself.
    while (!spare_.empty() && (spare_.size() > keepLayers_ || spareBytes_ > keepBytes_)) {
        spareBytes_ -= layerBytes(*spare_.front());
        dropped.push_back(std::move(spare_.front()));
        spare_.pop_front();
    }
}

// The count may be out of date as soon as it is returned if other threads use the pool.
size_t LayerPool::spareCount() const {
    std::lock_guard lock(mutex_);
    return spare_.size();
}

// Checks the ranges paint fills: both guard zones first, then the slack of each row. Code that
// fills pixels must therefore stop at the pixel width.
bool LayerBuffer::outsideIntact() const {
    const uint8_t* begin = storage_.get();
    const uint8_t* end = begin + size_ + 2 * kGuardBytes + 64;
    const auto untouched = [](const uint8_t* from, const uint8_t* to) {
        return std::all_of(from, to, [](uint8_t b) { return b == kGuardPattern; });
    };
    if (!untouched(begin, pixels_) || !untouched(pixels_ + size_, end)) return false;
    const size_t pixelBytes = size_t(width_) * bpp_;
    for (int32_t y = 0; y < height_; ++y) {
        if (!untouched(row(y) + pixelBytes, row(y) + rowbytes_)) return false;
    }
    return true;
}

// Compares bytes, not values, so float 0.0 and -0.0 count as different. Row slack is left out.
bool LayerBuffer::samePixels(const LayerBuffer& other) const {
    if (other.format_ != format_ || other.width_ != width_ || other.height_ != height_) return false;
    const size_t pixelBytes = size_t(width_) * bpp_;
    for (int32_t y = 0; y < height_; ++y) {
        if (std::memcmp(row(y), other.row(y), pixelBytes) != 0) return false;
    }
    return true;
}

uint64_t LayerBuffer::contentHash() const {
    const size_t pixelBytes = size_t(width_) * bpp_;
    uint64_t h = 0;
    // Each row's hash seeds the next, so the order of rows matters, and slack bytes never enter
    // the result.
    for (int32_t y = 0; y < height_; ++y) h = hashBytes(row(y), pixelBytes, h);
    return h;
}

uint64_t hashBytes(const uint8_t* data, size_t size, uint64_t seed) {
    uint64_t h = seed ^ (0x9E3779B97F4A7C15ull + size);
    const auto mix = [&h](uint64_t v) {
        h ^= v * 0xBF58476D1CE4E5B9ull;
        h = (h << 27 | h >> 37) * 0x94D049BB133111EBull;
    };
    size_t i = 0;
    // Takes whole 8-byte words through memcpy, as the data need not be aligned. A block of 20
    // bytes gives two words and a tail of 4.
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        std::memcpy(&v, data + i, 8);
        mix(v);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, data + i, size - i);
    // The tail has at most 7 bytes, so on a little-endian machine its top byte is free to hold the
    // tail length. This step also runs with an empty tail.
    mix(tail ^ (uint64_t(size - i) << 56));
    return h ^ (h >> 31);
}

void frameToLayer(const Frame& frame, const FrameRegion& region, LayerBuffer& layer) {
    if (region.downsample <= 1) {
        copyRows(frame, region, layer);
        return;
    }
    const int32_t n = region.downsample;
    const int32_t step = region.fieldParity < 0 ? 1 : 2;
    const int32_t first = region.fieldParity < 0 ? 0 : region.fieldParity;
    // Rows the field has: a frame of 5 rows gives 3 for parity 0 and 2 for parity 1.
    const int32_t fieldRows = region.fieldParity < 0
                                  ? frame.height
                                  : (frame.height + 1 - region.fieldParity) / 2;
    const size_t bpp = size_t(api::bytesPerPixel(layer.format()));
    for (int32_t y = 0; y < layer.height(); ++y) {
        // Blocks at the bottom and right edges are cut to the rows and columns that exist. With n
        // = 2 and a frame 5 wide, the third layer column covers only frame column 4.
        const int32_t y0 = y * n, y1 = std::min(y0 + n, fieldRows);
        for (int32_t x = 0; x < layer.width(); ++x) {
            const int32_t x0 = x * n, x1 = std::min(x0 + n, frame.width);
            double sum[4] = {0, 0, 0, 0};
            for (int32_t sy = y0; sy < y1; ++sy) {
                for (int32_t sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 4; ++c) sum[c] += frame.sample(sx, first + sy * step, c);
                }
            }
            // Divides by the samples actually summed, so cut edge blocks are not darkened. The
            // count stays at least 1 only while the layer has the size the region gives.
            const double count = double((y1 - y0) * (x1 - x0));
            uint8_t* pixel = layer.row(y) + size_t(x) * bpp;
            for (int c = 0; c < 4; ++c) encode(layer.format(), pixel, kLayerChannelOf[c], sum[c] / count);
        }
    }
}

void clearLayer(LayerBuffer& layer) {
    // Clears the pixels only; zeroing whole rows would wipe the slack pattern and make
    // outsideIntact return false.
    const size_t pixelBytes = size_t(layer.width()) * size_t(api::bytesPerPixel(layer.format()));
    for (int32_t y = 0; y < layer.height(); ++y) std::memset(layer.row(y), 0, pixelBytes);
}

namespace {

// One channel of a layer sample as Frame::setSample stores the decoded 0..1 value:
// lround(v * full) with v clamped to 0..1 (NaN as 0).
template <uint32_t Full>
inline uint32_t storedFromFloat(float f) {
    // The product of a float and a 16-bit whole number is exact in double, so adding one half
    // and truncating rounds exactly as lround does for the non-negative values here.
    const double v = f > 0 ? std::min(double(f), 1.0) : 0.0;
    return uint32_t(v * double(Full) + 0.5);
}

// Frame samples of every 16-bit layer sample (0..32768, larger ones clamped), for frames of
// `bits`; built once with the conversions of decode and Frame::setSample.
const std::vector<uint16_t>& storedFrom16(int32_t bits) {
    const auto build = [](double full) {
        // One entry for each possible uint16_t, so a lookup needs no range check. Sample 16384
        // becomes 128 in the 8-bit table and 32768 in the 16-bit one.
        std::vector<uint16_t> table(65536);
        for (uint32_t s = 0; s < 65536; ++s) {
            table[s] = uint16_t(std::lround(std::min(s / 32768.0, 1.0) * full));
        }
        return table;
    };
    // Both tables are built on the first call, whichever depth is asked for; the language makes
    // this initialization of local statics thread-safe.
    static const std::vector<uint16_t> to8 = build(255.0), to16 = build(65535.0);
    return bits == 16 ? to16 : to8;
}

// One layer row (A R G B) into one frame row (R G B A) of `Out` samples, through `convert`.
template <typename In, typename Out, typename Convert>
void layerRowToFrame(const uint8_t* layerRow, uint8_t* frameRow, int32_t width, Convert convert) {
    // Undoes the order convertRow makes: alpha is read first and stored last.
    const auto* src = reinterpret_cast<const In*>(layerRow);
    auto* dst = reinterpret_cast<Out*>(frameRow);
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = Out(convert(src[1]));
        dst[1] = Out(convert(src[2]));
        dst[2] = Out(convert(src[3]));
        dst[3] = Out(convert(src[0]));
    }
}

}  // namespace

void layerToFrameBySample(const LayerBuffer& layer, Frame& frame, int32_t fieldParity) {
    const int32_t step = fieldParity < 0 ? 1 : 2;
    const int32_t first = fieldParity < 0 ? 0 : fieldParity;
    const int32_t w = std::min(layer.width(), frame.width);
    const size_t bpp = size_t(api::bytesPerPixel(layer.format()));
    for (int32_t y = 0; y < layer.height(); ++y) {
        const int32_t fy = first + y * step;
        // Ends at the frame's last row: 3 field rows of parity 1 in a frame of 5 rows fill rows 1
        // and 3 and stop at 5. Rows of the other parity are untouched, so two calls can weave both
        // fields into one frame.
        if (fy >= frame.height) break;
        const uint8_t* src = layer.row(y);
        for (int32_t x = 0; x < w; ++x, src += bpp) {
            for (int c = 0; c < 4; ++c) {
                frame.setSample(x, fy, c, decode(layer.format(), src, kLayerChannelOf[c]));
            }
        }
    }
}

// Picks one conversion per combination of layer format and frame depth. Each must give the same
// samples as layerToFrameBySample, so a change to decode's rounding or clamping has to be repeated
// in the tables and in storedFromFloat.
void layerToFrame(const LayerBuffer& layer, Frame& frame, int32_t fieldParity) {
    const api::PixelFormat format = layer.format();
    const bool known = format == api::kPixelFormatArgb8 || format == api::kPixelFormatArgb16 ||
                       format == api::kPixelFormatArgbFloat;
    if (!known || (frame.bits != 8 && frame.bits != 16)) {
        layerToFrameBySample(layer, frame, fieldParity);
        return;
    }
    const int32_t step = fieldParity < 0 ? 1 : 2;
    const int32_t first = fieldParity < 0 ? 0 : fieldParity;
    const int32_t w = std::min(layer.width(), frame.width);
    // 8-bit layer samples to 16-bit frame samples, as decode and setSample convert them.
    std::array<uint16_t, 256> wide{};
    // Works out to v * 257, so 128 becomes 32896 and 255 becomes 65535.
    for (uint32_t v = 0; v < 256; ++v) wide[v] = uint16_t(std::lround(v / 255.0 * 65535.0));
    // Set only for 16-bit layers, and dereferenced only in their branch below.
    const std::vector<uint16_t>* deep = format == api::kPixelFormatArgb16 ? &storedFrom16(frame.bits) : nullptr;
    for (int32_t y = 0; y < layer.height(); ++y) {
        const int32_t fy = first + y * step;
        if (fy >= frame.height) break;
        const uint8_t* src = layer.row(y);
        uint8_t* dst = frame.row(fy);
        if (format == api::kPixelFormatArgb8) {
            if (frame.bits == 8) {
                layerRowToFrame<uint8_t, uint8_t>(src, dst, w, [](uint8_t v) { return v; });
            } else {
                layerRowToFrame<uint8_t, uint16_t>(src, dst, w, [&](uint8_t v) { return wide[v]; });
            }
        } else if (format == api::kPixelFormatArgb16) {
            const uint16_t* table = deep->data();
            if (frame.bits == 8) {
                layerRowToFrame<uint16_t, uint8_t>(src, dst, w, [table](uint16_t v) { return table[v]; });
            } else {
                layerRowToFrame<uint16_t, uint16_t>(src, dst, w, [table](uint16_t v) { return table[v]; });
            }
        } else if (frame.bits == 8) {
            layerRowToFrame<float, uint8_t>(src, dst, w, storedFromFloat<255>);
        } else {
            layerRowToFrame<float, uint16_t>(src, dst, w, storedFromFloat<65535>);
        }
    }
}

}  // namespace brelka::standin
