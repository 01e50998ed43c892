// Image drawers: engine frames (planar Image) to the 8-bit RGB pixels the views show.
// Nearest-sample integer (Bresenham) stepping at a zoom factor, the viewer modes (channel,
// luma or chroma, frequency band), the filter preview laid over the source inside its
// rectangle (optionally blended by a mask or tinted by a preview mask), a per-channel
// display transform, an ordered dither by absolute position and opaque 0xFFRRGGBB pixels.
// Rows are spread over up to four workers; a repaint of part of a view gives exactly the
// pixels of a full repaint there.
#pragma once

#include "ui/widgets/views/display_levels.h"

#include "engine/runtime/thread.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <array>
#include <memory>
#include <vector>

namespace brelka {

class GrowingMemoryStack;
class Image;
class ImageWithLevels;

class AbstractDrawer {
public:
    static constexpr int kDitherTableSize = 256;
    // Each table is followed by a copy of its first four entries, so 4-wide reads wrap.
    static constexpr int kDitherStride = kDitherTableSize + 4;

    explicit AbstractDrawer(const Image* source);
    virtual ~AbstractDrawer();
    AbstractDrawer(const AbstractDrawer&) = delete;
    AbstractDrawer& operator=(const AbstractDrawer&) = delete;

    // Fills dst (RGB32) with the region whose top-left source coordinate is source's
    // top-left corner, at `zoom` destination pixels per source pixel.
    virtual void draw(QImage* dst, const QRectF& source, double zoom) = 0;
    // The values at source pixel (x, y) as the view composes them, with the bit-depth code
    // of the image they came from.
    virtual void pixelAt(int x, int y, float* r, float* g, float* b, float* a, int* bitDepth) const = 0;

    const Image* sourceImage() const { return sourceImage_; }
    const Image* previewImage() const { return previewImage_; }
    const ImageWithLevels* sourceFreqImage() const { return sourceFreqImage_; }
    const ImageWithLevels* previewFreqImage() const { return previewFreqImage_; }
    const Image* blendMask() const { return blendMask_; }
    const Image* previewMaskImage() const { return previewMaskImage_; }
    const QRect& blendMaskRect() const { return blendMaskRect_; }
    const QRect& previewRect() const { return previewRect_; }
    void setSourceImage(const Image* image) { sourceImage_ = image; }
    void setSourceFreqImage(const ImageWithLevels* image) { sourceFreqImage_ = image; }
    void setBlendMask(const Image* mask, const QRect& rect) {
        blendMask_ = mask;
        blendMaskRect_ = rect;
    }
    // Also forgets the preview's frequency image.
    void setPreviewImage(const QRect& rect, const Image* preview) {
        previewRect_ = rect;
        previewImage_ = preview;
        previewFreqImage_ = nullptr;
    }
    void setPreviewFreqImage(const ImageWithLevels* image) { previewFreqImage_ = image; }
    void setPreviewMaskImage(const Image* image) { previewMaskImage_ = image; }

    // The display transform for the current mode at level adjustment `level` (0..100);
    // true when the scales or offsets changed.
    bool computeDisplayLevels(int level);

    int viewerMode = 0;
    int viewerSubMode = 0;
    float channelScale[3] = {1, 1, 1};
    float channelOffset[3] = {0, 0, 0};
    bool useAlt = true;
    bool alphaMode = false;

protected:
    const Image* sourceImage_;
    const Image* previewImage_ = nullptr;
    const ImageWithLevels* sourceFreqImage_ = nullptr;
    const ImageWithLevels* previewFreqImage_ = nullptr;
    const Image* blendMask_ = nullptr;
    const Image* previewMaskImage_ = nullptr;
    QRect blendMaskRect_;
    QRect previewRect_;
    alignas(16) float ditherTables_[4][kDitherStride] = {};
};

class BresenhamDrawer : public AbstractDrawer {
public:
    // With a stack: one worker on that stack (not owned). Without: min(4, processors)
    // workers, each with a stack of its own.
    explicit BresenhamDrawer(const Image* source, GrowingMemoryStack* stack = nullptr);
    ~BresenhamDrawer() override;

    void draw(QImage* dst, const QRectF& source, double zoom) override;
    void pixelAt(int x, int y, float* r, float* g, float* b, float* a, int* bitDepth) const override;

    int threadCount() const { return threadCount_; }
    // For tests and benchmarks: the number of workers, 1 to 4 (each needs its stack).
    void setThreadCount(int count);

    // The rows of dst whose number modulo the worker count is `index`.
    void drawRows(QImage* dst, const QRectF& source, int index, double zoom);

    // The dither row offset and table of absolute destination row `row`.
    static int ditherRowOffset(int row);

private:
    struct Frame;
    void prepare(Frame& frame, QImage* dst, const QRectF& source, double zoom) const;
    void drawRow(const Frame& frame, int row, GrowingMemoryStack& stack) const;

    std::array<GrowingMemoryStack*, 4> scratchStacks_{};
    bool ownsScratch_ = false;
    int threadCount_ = 1;
    std::unique_ptr<Frame> frame_;
};

class BresenhamDrawerThread : public ZkThread {
public:
    BresenhamDrawerThread(BresenhamDrawer* drawer, QImage* dst, const QRectF& source, double zoom, int index)
        : drawer_(drawer), dst_(dst), source_(source), zoom_(zoom), index_(index) {}

protected:
    void run() override { drawer_->drawRows(dst_, source_, index_, zoom_); }

private:
    BresenhamDrawer* drawer_;
    QImage* dst_;
    QRectF source_;
    double zoom_;
    int index_;
};

}  // namespace brelka
