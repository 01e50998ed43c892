/*
 * Turns planar images into the 32-bit pixels of a view by nearest-sample stepping.
 * computeDisplayLevels() stores the scale and offset that later draws read, so it has to run again
 * after the mode or source changes. draw() lets prepare() fill one Frame with the column and row
 * maps, the planes to read and the preview placement; drawRows() then works through it on one or
 * more workers, which only read the Frame and use separate scratch stacks. drawRow() gathers a row
 * as floats, lays the preview over it and writes the pixels. pixelAt() composes a single pixel on
 * its own path, without mode, scale or dither.
 */
#include "ui/widgets/views/image_drawers.h"

#include "ui/widgets/style/application_stylist.h"

#include "engine/core/dither_data.h"
#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"
#include "engine/core/word_generator.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/system_info.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brelka {
namespace {

// ditherRowOffset() and prepare() both start from this seed and take the same steps, so they agree
// on the offset of a row.
constexpr uint32_t kDitherSeed = 0x8C10FC91u;
constexpr uint32_t kScratchId = 0x9105;
constexpr float k16BitScale = 0.0038910506f;  // 255 / 65535

// One plane of an image as the drawer reads it: null reads 127.
struct PlaneReader {
    const void* data = nullptr;
    ImageBitDepth depth = ImageBitDepth::UInt8;
    int64_t width = 0;

    // Rows are packed at width samples each and nothing checks the bounds, so callers keep x and y
    // inside the plane. 16-bit samples come down to the 0..255 scale (65535 gives 255); bytes and
    // floats pass unscaled.
    float at(int64_t x, int64_t y) const {
        if (data == nullptr) return 127.0f;
        const int64_t i = y * width + x;
        switch (depth) {
            case ImageBitDepth::UInt8: return float(static_cast<const uint8_t*>(data)[i]);
            case ImageBitDepth::UInt16: return float(static_cast<const uint16_t*>(data)[i]) * k16BitScale;
            default: return static_cast<const float*>(data)[i];
        }
    }
};

// A missing image gives the default reader, whose null data reads as 127, so callers need not test
// for an absent frequency image. The reader owns nothing, and the image has to outlive it.
PlaneReader planeOf(const Image* image, int index) {
    PlaneReader r;
    if (image == nullptr || image->plane(0) == nullptr) return r;
    r.data = image->plane(index);
    r.depth = image->bitDepth();
    r.width = image->width();
    return r;
}

// Reads n samples of row y at the given columns (offset by `shift`) into out, on the 0..255
// scale; a missing plane reads 127.
template <class Sample>
void readSamples(const Sample* row, const int* columns, int n, int shift, float scale, float* out) {
    // The shift turns a source column into a column of a plane that starts elsewhere: for a
    // preview rectangle with left edge 100, source column 110 reads sample 10.
    for (int k = 0; k < n; ++k) out[k] = float(row[columns[k] - shift]) * scale;
}

void readRun(const PlaneReader& plane, int64_t y, const int* columns, int n, int shift, float* out) {
    if (plane.data == nullptr) {
        std::fill(out, out + n, 127.0f);
        return;
    }
    const int64_t start = y * plane.width;
    switch (plane.depth) {
        case ImageBitDepth::UInt8:
            readSamples(static_cast<const uint8_t*>(plane.data) + start, columns, n, shift, 1.0f, out);
            break;
        case ImageBitDepth::UInt16:
            readSamples(static_cast<const uint16_t*>(plane.data) + start, columns, n, shift, k16BitScale, out);
            break;
        default:
            readSamples(static_cast<const float*>(plane.data) + start, columns, n, shift, 1.0f, out);
            break;
    }
}

bool holdsPixels(const Image* image) { return image != nullptr && image->plane(0) != nullptr; }

// Nearest of the formula's value, clamped to 0..255, as the 4-wide routine does it.
uint32_t channelByte(float v) { return uint32_t(std::nearbyint(std::clamp(v, 0.0f, 255.0f))); }

}  // namespace

// ---- AbstractDrawer --------------------------------------------------------------------

AbstractDrawer::AbstractDrawer(const Image* source) : sourceImage_(source) {}

AbstractDrawer::~AbstractDrawer() = default;

// Returns false and changes nothing when the new transform equals the stored one, so the result
// tells a caller whether the picture would differ. Draws read channelScale and channelOffset
// directly.
bool AbstractDrawer::computeDisplayLevels(int level) {
    // The level statistics are computed on first request and cached by the image.
    const DisplayLevels d = brelka::computeDisplayLevels(viewerMode, level, const_cast<Image*>(sourceImage_),
                                                         sourceFreqImage_);
    DisplayLevels current;
    std::copy(channelScale, channelScale + 3, current.scale);
    std::copy(channelOffset, channelOffset + 3, current.offset);
    if (d == current) return false;
    std::copy(d.scale, d.scale + 3, channelScale);
    std::copy(d.offset, d.offset + 3, channelOffset);
    return true;
}

// ---- BresenhamDrawer -------------------------------------------------------------------

// Everything one draw needs, worked out once on the caller's thread.
struct BresenhamDrawer::Frame {
    QImage* dst = nullptr;
    int rows = 0;      // destination rows drawn
    int columns = 0;   // destination columns drawn
    int64_t x0 = 0, y0 = 0;
    // Never decreases from left to right, which drawRow() needs for its binary search of the
    // preview's columns.
    std::vector<int> sourceColumn;  // per destination column
    std::vector<int> sourceRow;     // per destination row
    std::vector<int> ditherOffset;  // per destination row
    // Composition.
    int mode = 0;
    bool threePlaneNormal = false;  // Normal view of a colour source
    bool lumaChroma = false;        // Y, Cr or Cb computed from the colour planes
    int lumaChromaOutput = 0;       // 0 Y, 1 Cr, 2 Cb
    PlaneReader source[3];          // planes read from the source (one or three)
    PlaneReader preview[3];         // the same of the preview
    int planeCount = 1;
    PlaneReader sourceAlpha, previewAlpha;
    bool alpha = false;
    bool usePreview = false;
    QRect effective;  // source pixels shown from the preview
    QPoint previewOrigin;
    PlaneReader mask;
    QPoint maskOrigin;
    bool blend = false;
    PlaneReader tintMask;
    bool tint = false;
    float background = 192.0f;
    float gains[3] = {1, 1, 1};
    float offsets[3] = {0, 0, 0};
};

BresenhamDrawer::BresenhamDrawer(const Image* source, GrowingMemoryStack* stack) : AbstractDrawer(source) {
    if (stack != nullptr) {
        // Slots 1 to 3 stay null, so the worker count has to remain 1 here.
        scratchStacks_[0] = stack;
        threadCount_ = 1;
    } else {
        threadCount_ = std::clamp(systemInfo().physicalProcessors, 1, 4);
        // All four stacks are made even when fewer workers are chosen, so setThreadCount() can
        // raise the count later.
        for (auto& s : scratchStacks_) s = new GrowingMemoryStack();
        ownsScratch_ = true;
    }
    const float* dither = plainDitherData().data();
    for (int t = 0; t < 4; ++t) {
        // The dither data is read as four tables of 256 floats in a row. With the first four
        // entries repeated behind each, a 4-wide read at index 253 gets entries 253, 254, 255 and
        // 0.
        std::memcpy(ditherTables_[t], dither + t * kDitherTableSize, kDitherTableSize * sizeof(float));
        std::memcpy(ditherTables_[t] + kDitherTableSize, dither + t * kDitherTableSize, 4 * sizeof(float));
    }
}

BresenhamDrawer::~BresenhamDrawer() {
    if (ownsScratch_) {
        for (GrowingMemoryStack* s : scratchStacks_) delete s;
    }
}

void BresenhamDrawer::setThreadCount(int count) {
    if (!ownsScratch_) return;  // a given stack serves one worker
    threadCount_ = std::clamp(count, 1, 4);
}

// Row 0 already takes one step. Each step adds 8 to 135, then the mask drops the low three bits
// and anything past 255, so the offset is a multiple of 8 from 0 to 248: offset 240 with 20 in the
// low seven bits makes 268, which becomes 8. The cost grows with the row number, which is why
// prepare() runs the sequence once for all its rows instead of calling this for each.
int BresenhamDrawer::ditherRowOffset(int row) {
    WordGenerator generator(kDitherSeed);
    uint32_t k = generator.state();
    int offset = 0;
    for (int step = 0; step <= row; ++step) {
        k = WordGenerator::advance(k);
        offset = int((uint32_t(offset) + (k & 0x7F) + 8) & 0xF8);
    }
    return offset;
}

void BresenhamDrawer::prepare(Frame& f, QImage* dst, const QRectF& source, double zoom) const {
    f.dst = dst;
    f.rows = f.columns = 0;
    const Image* src = sourceImage_;
    // Leaving with rows and columns at 0 makes draw() stop with dst untouched.
    if (!holdsPixels(src) || dst == nullptr || dst->isNull() || viewerMode < 0 || viewerMode >= kViewerModeCount) return;
    const int64_t W = src->width(), H = src->height();
    const int64_t Wz = qRound(W * zoom), Hz = qRound(H * zoom);
    if (Wz < 1 || Hz < 1) return;  // nothing to step over
    f.x0 = qRound(source.x() * zoom);
    f.y0 = qRound(source.y() * zoom);
    for (int k = 0; k < dst->width(); ++k) {
        // Maps back through the rounded zoomed width in integers: an image 100 wide at zoom 2 has
        // Wz 200, so with x0 10 destination column 3 reads 13 * 100 / 200 = 6. Only the sum x0 + k
        // counts, so a partial repaint picks the same source pixels as a full one.
        const int64_t sx = (f.x0 + k) * W / Wz;
        if (sx < 0 || sx >= W) break;
        f.sourceColumn.push_back(int(sx));
    }
    for (int r = 0; r < dst->height(); ++r) {
        const int64_t sy = (f.y0 + r) * H / Hz;
        if (sy < 0 || sy >= H) break;
        f.sourceRow.push_back(int(sy));
    }
    f.columns = int(f.sourceColumn.size());
    f.rows = int(f.sourceRow.size());
    {
        // Row offsets of the absolute rows y0 .. y0 + rows - 1, stepped once.
        WordGenerator generator(kDitherSeed);
        uint32_t k = generator.state();
        int offset = 0;
        f.ditherOffset.resize(f.rows);
        // Starts at row 0 however far down y0 is, because an offset depends on all the steps
        // before it.
        for (int64_t y = 0; y <= f.y0 + f.rows - 1; ++y) {
            k = WordGenerator::advance(k);
            offset = int((uint32_t(offset) + (k & 0x7F) + 8) & 0xF8);
            if (y >= f.y0) f.ditherOffset[size_t(y - f.y0)] = offset;
        }
    }

    const int mode = f.mode = viewerMode;
    const bool mono = src->mono();
    const bool band = mode >= 7;
    // The band modes cycle through the three planes: mode 7 reads plane 0, modes 12 and 18 plane
    // 2. With a mono source, modes 10 to 15 skip the frequency image and show plane 0 of the
    // source itself.
    const int freqPlane = band ? (mode - 7) % 3 : 0;
    const bool freqSource = band && (!mono || mode <= 9 || mode >= 16);
    f.threePlaneNormal = mode == 0 && !mono;
    f.lumaChroma = !mono && mode >= 4 && mode <= 6;
    f.lumaChromaOutput = mode - 4;
    f.planeCount = (f.threePlaneNormal || f.lumaChroma) ? 3 : 1;
    if (f.planeCount == 3) {
        for (int p = 0; p < 3; ++p) f.source[p] = planeOf(src, p);
    } else if (freqSource) {
        f.source[0] = planeOf(sourceFreqImage_, freqPlane);
    } else {
        f.source[0] = planeOf(src, mono ? 0 : (mode >= 1 && mode <= 3 ? mode - 1 : 0));
    }

    // The preview, read only inside its own pixels.
    QRect effective = previewRect_;
    // Planes are read without bounds checks, so a mask or preview smaller than its rectangle is
    // refused. A mask that is set but unusable turns the whole preview off instead of showing it
    // unblended.
    const bool maskUsable = holdsPixels(blendMask_) && blendMask_->width() >= blendMaskRect_.width() &&
                            blendMask_->height() >= blendMaskRect_.height();
    if (blendMask_ != nullptr) effective &= blendMaskRect_;
    const bool previewUsable = holdsPixels(previewImage_) && previewImage_->width() >= previewRect_.width() &&
                               previewImage_->height() >= previewRect_.height();
    f.usePreview = useAlt && previewUsable && !effective.isEmpty() && (blendMask_ == nullptr || maskUsable);
    if (f.usePreview) {
        f.effective = effective;
        f.previewOrigin = previewRect_.topLeft();
        if (f.planeCount == 3) {
            for (int p = 0; p < 3; ++p) f.preview[p] = planeOf(previewImage_, p);
        } else if (freqSource) {
            // For a mono source, modes 17 and 18 read the source's frequency image inside the
            // preview area too. It is indexed by source coordinates, hence the origin (0, 0); the
            // effective rectangle stays as it was.
            const bool ownFrequencies = mono && (mode == 17 || mode == 18);
            f.preview[0] = ownFrequencies ? planeOf(sourceFreqImage_, freqPlane) : planeOf(previewFreqImage_, freqPlane);
            if (ownFrequencies) f.previewOrigin = QPoint(0, 0);
        } else {
            f.preview[0] = planeOf(previewImage_, previewImage_->mono() ? 0 : (mode >= 1 && mode <= 3 ? mode - 1 : 0));
        }
        if (blendMask_ != nullptr) {
            f.blend = true;
            f.mask = planeOf(blendMask_, 0);
            f.maskOrigin = blendMaskRect_.topLeft();
        }
    }
    f.alpha = alphaMode && src->hasFourthPlane();
    if (f.alpha) {
        f.sourceAlpha = planeOf(src, Image::kFourthPlane);
        if (f.usePreview && previewImage_->hasFourthPlane()) f.previewAlpha = planeOf(previewImage_, Image::kFourthPlane);
    }
    f.tint = mode == 0 && useAlt && previewImage_ != nullptr && holdsPixels(previewMaskImage_);
    if (f.tint) f.tintMask = planeOf(previewMaskImage_, 0);
    const ApplicationStylist* stylist = ApplicationStylist::current();
    f.background = stylist != nullptr ? stylist->colors().transparentBackgroundLevel : 192.0f;
    for (int c = 0; c < 3; ++c) {
        // The Normal view of a colour source takes channel 0's transform for all three channels,
        // so red, green and blue are stretched alike.
        f.gains[c] = f.threePlaneNormal ? channelScale[0] : channelScale[c];
        f.offsets[c] = f.threePlaneNormal ? channelOffset[0] : channelOffset[c];
    }
}

// Source and preview are merged first, as floats; colour conversion, scale, dither and alpha
// background come after, so both go through the same display steps.
void BresenhamDrawer::drawRow(const Frame& f, int row, GrowingMemoryStack& stack) const {
    const int n = f.columns;
    const int sy = f.sourceRow[size_t(row)];
    float* planes[3] = {};
    float* alpha = nullptr;
    float* luma[3] = {};
    MemoryStackScope scratch(stack, kScratchId,
                             {{&planes[0], n * sizeof(float)}, {&planes[1], n * sizeof(float)},
                              {&planes[2], n * sizeof(float)}, {&alpha, n * sizeof(float)},
                              {&luma[0], n * sizeof(float)}, {&luma[1], n * sizeof(float)},
                              {&luma[2], n * sizeof(float)}});
    const int* columns = f.sourceColumn.data();
    // The source run over the whole row, then the preview over the columns inside the
    // preview rectangle (contiguous, as the columns only grow).
    for (int p = 0; p < f.planeCount; ++p) readRun(f.source[p], sy, columns, n, 0, planes[p]);
    if (f.alpha) readRun(f.sourceAlpha, sy, columns, n, 0, alpha);
    else std::fill(alpha, alpha + n, 255.0f);
    if (f.usePreview && sy >= f.effective.top() && sy <= f.effective.bottom()) {
        // Finds the run of columns inside the preview; QRect::right() is inclusive, hence
        // upper_bound. With columns 0 0 1 1 2 2 3 3 and a preview from 1 to 2, first is 2 and
        // count is 4.
        const int* begin = std::lower_bound(columns, columns + n, f.effective.left());
        const int* end = std::upper_bound(begin, columns + n, f.effective.right());
        const int first = int(begin - columns), count = int(end - begin);
        if (count > 0) {
            const int py = sy - f.previewOrigin.y();
            float* mask = luma[0];  // scratch until the luma rows are needed
            float* preview = luma[1];
            if (f.blend) {
                const PlaneReader maskRow{f.mask.data, f.mask.depth, f.mask.width};
                readRun(maskRow, sy - f.maskOrigin.y(), begin, count, f.maskOrigin.x(), mask);
            }
            const auto lay = [&](const PlaneReader& plane, float* target, float absent) {
                // A negative absent value reads the plane regardless, giving 127 where it is
                // missing. Alpha passes 255, so a preview without a fourth plane counts as opaque.
                if (plane.data == nullptr && absent >= 0) std::fill(preview, preview + count, absent);
                else readRun(plane, py, begin, count, f.previewOrigin.x(), preview);
                for (int k = 0; k < count; ++k) {
                    float& v = target[first + k];
                    // Mask 51 over source 100 and preview 200 gives (204 * 100 + 51 * 200) / 255 =
                    // 120.
                    v = f.blend ? ((255.0f - mask[k]) * v + mask[k] * preview[k]) / 255.0f : preview[k];
                }
            };
            for (int p = 0; p < f.planeCount; ++p) lay(f.preview[p], planes[p], -1.0f);
            if (f.alpha) lay(f.previewAlpha, alpha, 255.0f);
        }
    }
    const float* p0 = planes[0];
    const float* p1 = f.planeCount == 3 ? planes[1] : planes[0];
    const float* p2 = f.planeCount == 3 ? planes[2] : planes[0];
    auto* out = reinterpret_cast<uint32_t*>(f.dst->scanLine(row));
    const MotionKernelTable& kernels = motionKernels();
    if (f.tint) {
        // The tint mask is indexed by source coordinates with no origin, so it has to cover the
        // whole source. This path ends before dither and alpha are applied.
        for (int k = 0; k < n; ++k) luma[0][k] = f.tintMask.at(f.sourceColumn[size_t(k)], sy);
        kernels.displayTint(p0, p1, p2, luma[0], out, n, channelScale[0], channelOffset[0]);
        return;
    }
    if (f.lumaChroma) {
        // Has to follow the preview step, which uses luma[0] and luma[1] for its mask and preview
        // samples; from here on they may be overwritten.
        ForwardColourTransforms[ColourModelYCrCb](p0, p1, p2, luma[0], luma[1], luma[2], n);
        p0 = p1 = p2 = luma[f.lumaChromaOutput];
    }
    const int64_t absoluteRow = f.y0 + row;
    // Table and start index follow the absolute position, not the one in dst, so partial repaints
    // keep the pattern. Absolute row 5 uses table 2.
    const float* dither = ditherTables_[(absoluteRow + 1) % 4];
    const int startIndex = int((f.x0 + f.ditherOffset[size_t(row)]) & 255);
    int index = startIndex;
    const float* maskRow = f.alpha ? alpha : nullptr;
    // The kernel gets the largest multiple of four and the loop below the last 0 to 3 pixels: n =
    // 10 splits into 8 and 2. The loop counts from startIndex, since the kernel is given the
    // address of index.
    const int wide = n & ~3;
    if (wide > 0) kernels.displayPixels(p0, p1, p2, maskRow, out, wide, f.gains, f.offsets, f.background, dither, &index);
    for (int k = wide; k < n; ++k) {
        const float d = dither[(startIndex + k) & 255];
        const float* in[3] = {p0, p1, p2};
        uint32_t pixel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            float v = in[c][k] * f.gains[c] + f.offsets[c] + d;
            if (maskRow != nullptr) {
                const float w = maskRow[k] / 255.0f;
                // Mixes in the background after scale and dither: value 100 with alpha 51 over
                // background 192 gives 20 + 153.6 = 173.6, stored as 174.
                v = v * w + f.background * (1 - w);
            }
            pixel |= channelByte(v) << (16 - 8 * c);
        }
        out[k] = pixel;
    }
}

// Interleaves the rows so that no two workers write the same one: of 10 rows, worker 1 of 4 draws
// 1, 5 and 9.
void BresenhamDrawer::drawRows(QImage* dst, const QRectF& source, int index, double zoom) {
    // The geometry and composition of this draw were worked out by draw() for dst, source
    // and zoom; the workers share them.
    if (frame_ == nullptr || frame_->dst != dst || index < 0 || index >= threadCount_) return;
    (void)source;
    (void)zoom;
    const Frame& f = *frame_;
    for (int row = index; row < f.rows; row += threadCount_) drawRow(f, row, *scratchStacks_[size_t(index)]);
}

void BresenhamDrawer::draw(QImage* dst, const QRectF& source, double zoom) {
    // Rows are written as whole uint32_t pixels, so other formats are left undrawn.
    if (dst != nullptr && dst->format() != QImage::Format_RGB32 && dst->format() != QImage::Format_ARGB32) return;
    frame_ = std::make_unique<Frame>();
    prepare(*frame_, dst, source, zoom);
    if (frame_->rows == 0 || frame_->columns == 0) return;
    if (threadCount_ == 1) {
        drawRows(dst, source, 0, zoom);
        return;
    }
    std::vector<std::unique_ptr<BresenhamDrawerThread>> workers;
    for (int i = 0; i < threadCount_; ++i) {
        workers.push_back(std::make_unique<BresenhamDrawerThread>(this, dst, source, zoom, i));
        if (workers.back()->start() != 0) {
            // Removed so that the join below meets only started threads. Stack i is then free for
            // this thread, even while other workers run.
            workers.pop_back();
            // A worker that cannot start: its rows are drawn here.
            drawRows(dst, source, i, zoom);
        }
    }
    for (auto& worker : workers) worker->join();
}

// Reports image values, not displayed ones. A mask value of 255, or no mask, gives the preview's
// pixel, 0 the source's, and values between a blend that carries the preview's bit depth. Without
// a source the result is 0, 0, 0 with alpha 255.
void BresenhamDrawer::pixelAt(int x, int y, float* r, float* g, float* b, float* a, int* bitDepth) const {
    const Image* src = sourceImage_;
    float v[4] = {0, 0, 0, 255};
    if (holdsPixels(src)) src->GetPixel(x, y, v[0], v[1], v[2], v[3]);
    int depth = src != nullptr ? int(src->bitDepth()) : 0;
    QRect effective = previewRect_;
    if (blendMask_ != nullptr) effective &= blendMaskRect_;
    const bool previewUsable = holdsPixels(previewImage_) && previewImage_->width() >= previewRect_.width() &&
                               previewImage_->height() >= previewRect_.height();
    if (useAlt && previewUsable && effective.contains(x, y)) {
        float q[4] = {0, 0, 0, 255};
        previewImage_->GetPixel(x - previewRect_.left(), y - previewRect_.top(), q[0], q[1], q[2], q[3]);
        float m = 255.0f;
        if (holdsPixels(blendMask_)) m = planeOf(blendMask_, 0).at(x - blendMaskRect_.left(), y - blendMaskRect_.top());
        if (m >= 255.0f) {
            std::copy(q, q + 4, v);
            depth = int(previewImage_->bitDepth());
        } else if (m > 0.0f) {
            const bool bytes = previewImage_->bitDepth() == ImageBitDepth::UInt8;
            for (int i = 0; i < 4; ++i) {
                // For an 8-bit preview the blend is rounded to a whole level: mask 100 over 10 and
                // 20 gives 13.92, reported as 14.
                const float blended = ((255.0f - m) * v[i] + m * q[i]) / 255.0f;
                v[i] = bytes ? float(qRound(blended)) : blended;
            }
            depth = int(previewImage_->bitDepth());
        }
    }
    *r = v[0];
    *g = v[1];
    *b = v[2];
    *a = v[3];
    *bitDepth = depth;
}

}  // namespace brelka
