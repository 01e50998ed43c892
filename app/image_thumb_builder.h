// ImageThumbBuilder: scales one video frame down to a thumbnail on a worker thread, so that
// the editor's frame strip stays responsive. One build at a time: the caller starts the next
// when `calculated` reported the previous one.
//
//   builder.build(&frame, &thumb, slot);   // thumb's size on entry: the box to fit into
//   ... calculated(&thumb, slot) on the interface thread
#pragma once

#include "app/zk_qthread.h"

#include <QObject>

namespace brelka {

class Image;

// The size of a thumbnail of a width x height source fitted into a boxWidth x boxHeight box:
// the box's width and the height at the source's aspect, or the box's height and the width
// at that aspect, whichever fits; a side that comes out one pixel short of the box keeps
// the box's side.
void thumbSize(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight, int64_t* thumbWidth,
               int64_t* thumbHeight);

class ImageThumbBuilderThread : public ZkQThread {
public:
    ImageThumbBuilderThread(QObject* parent, const Image* source, Image* destination, const void* data)
        : ZkQThread(parent), source_(source), destination_(destination), data_(data) {}

    Image* destination() const { return destination_; }
    const void* data() const { return data_; }

protected:
    void body() override;

private:
    const Image* source_;
    Image* destination_;
    const void* data_;
};

class ImageThumbBuilder : public QObject {
    Q_OBJECT

public:
    explicit ImageThumbBuilder(QObject* parent = nullptr);
    // Waits for a running build.
    ~ImageThumbBuilder() override;

    void build(const Image* source, Image* destination, const void* data);
    bool building() const { return thread_ != nullptr; }

signals:
    void calculated(brelka::Image* dstThumb, const void* data);

public slots:
    void threadFinished();

private:
    ImageThumbBuilderThread* thread_ = nullptr;
};

}  // namespace brelka
