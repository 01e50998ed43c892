// FrameThumbsModel: the list model behind the editor's frame strip. Its eleven rows are the
// task's frame slots 2 to 12 (the current frame and up to five frames on each side). It
// tells the strip which frames exist, builds a thumbnail of each on the thumbnail builder's
// thread (one job at a time) and caches it by ratio, field, gamma and row, marks frames that
// are exact copies of earlier ones, tells which rows lie within the temporal radius, and
// turns the choice of a row into a change of the task's current frame.
//
//   auto* model = new FrameThumbsModel(task, window);
//   strip->setModel(model);
//   connect(strip->selectionModel(), &QItemSelectionModel::currentChanged, model,
//           &FrameThumbsModel::onCurrentSelectionChanged);
#pragma once

#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "host/tasks/device_noise_profile_with_attrs.h"
#include "ui/common/meta_types.h"

#include <QAbstractListModel>
#include <QPointer>

#include <array>
#include <map>
#include <memory>
#include <tuple>

class QWidget;

namespace brelka {

class FilterInstance;
class ImageThumbBuilder;
class ZkTask;

class FrameThumbsModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int kRowCount = 11;
    // Row r shows frame slot r + kFirstSlot.
    static constexpr int kFirstSlot = 2;
    // The thumbnail box in device-independent pixels.
    static constexpr int kThumbWidth = 52;
    static constexpr int kThumbHeight = 30;

    // `window` (the editor window) gives the device pixel ratio of the thumbnails.
    FrameThumbsModel(ZkTask* task, QWidget* window);
    ~FrameThumbsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ZkTask* task() const { return task_; }
    double devicePixelRatio() const { return devicePixelRatio_; }
    int frameStatus(int row) const { return frameStatus_[static_cast<size_t>(row)]; }
    // Thumbnail jobs started so far, and whether one runs now.
    int thumbJobCount() const { return jobCount_; }
    bool building() const;
    // The cached thumbnail of a row for a ratio and the row frame's field and gamma, or null.
    const Image* cachedThumb(int row, double ratio) const;
    size_t cachedThumbCount() const { return cache_.size(); }

    // The frame statuses again: exact copies by content, then the analysis of the eleven
    // frames around the current one (almost exact copies); runs on this thread.
    void updateFrameStatuses();
    float analysisValue() const { return analysisValue_; }
    // The generic profile the analysis uses could be read.
    bool analysisProfileReady() const { return profileReady_; }

    static QString notProvidedText();
    static QString exactCopyText();
    static QString almostCopyText();

public slots:
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    void onCurrentSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void onScanTypeOrGammaChanged();
    void onVideoFramesChanged();

private slots:
    void onThumbCalculated(brelka::Image* thumb, const void* data);
    void onPresetChanged();

private:
    // (ratio, field, gamma, row), compared in that order.
    using ThumbKey = std::tuple<double, int, int, int>;
    struct ThumbJob {
        ThumbKey key;
        std::unique_ptr<Image> image;
        uint64_t generation = 0;
    };

    const Image* rowFrame(int row) const;
    bool frameProvided(int row) const;
    ThumbKey keyOf(int row, double ratio) const;
    double windowRatio() const;
    void markAlmostCopies();
    void requestNextThumb();
    void emitRowsChanged(int first, int last);
    int activeRadius(bool* temporalOn) const;

    ZkTask* task_ = nullptr;
    QPointer<QWidget> window_;
    mutable double devicePixelRatio_ = 1.0;
    // The analysis: the generic profile, the default settings with the temporal filter on at
    // radius 5, and the model's own filter instance over them.
    DeviceNoiseProfileWithAttrs thumbProfile_;
    bool profileReady_ = false;
    UserFilterParameters thumbSettings_;
    std::unique_ptr<FilterInstance> thumbEngine_;
    std::unique_ptr<ImageThumbBuilder> builder_;
    std::unique_ptr<ThumbJob> job_;
    std::map<ThumbKey, std::unique_ptr<Image>> cache_;
    std::array<int, kRowCount> frameStatus_{};
    float analysisValue_ = 0.0f;
    int jobCount_ = 0;
    // Counts the frame changes, so that a job started on the frames before is not cached.
    uint64_t generation_ = 0;
};

}  // namespace brelka
