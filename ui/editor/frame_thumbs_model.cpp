/*
 * Produces thumbnails in a self-feeding chain: requestNextThumb starts a job for the first
 * provided row without a cached image, and onThumbCalculated stores the result and calls it again
 * until nothing is missing. A change of frames raises generation_ and clears the cache, so a job
 * still in flight is recognised as stale when it arrives. The copy marks are worked out separately
 * and synchronously, first by content hash, then by a temporal render through the model's own
 * filter instance. data() answers from this state and restarts the chain when the window's pixel
 * ratio has changed.
 */
#include "ui/editor/frame_thumbs_model.h"

#include "app/image_thumb_builder.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/profile/render/temporal_preview.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/common/frame_thumb_roles.h"

#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {

FrameThumbsModel::FrameThumbsModel(ZkTask* task, QWidget* window)
    : QAbstractListModel(window), window_(window), builder_(std::make_unique<ImageThumbBuilder>()) {
    // The generic profile of the first frame's scan type; ready only when its resource opened.
    const Image* first = task != nullptr ? task->videoFrame(0) : nullptr;
    // With no task or no first frame the scan counts as not interlaced.
    const bool interlaced = first != nullptr && first->field() != ImageField::Whole;
    {
        ProfileVariant loader;
        profileReady_ = loader.loadGenericProfile(interlaced, 0) == 0 && profileReady(loader.profile);
        if (profileReady_) thumbProfile_.profile = loader.profile;
    }
    {
        const PresetVariant defaults;
        thumbSettings_ = defaults.current;
    }
    thumbSettings_.temporalRadius = 5;
    thumbSettings_.temporalFilterOn = 1;
    // The engine is handed the addresses of the members thumbProfile_.profile and thumbSettings_,
    // so both are filled in before this point, and the destructor resets the engine while they
    // still exist.
    thumbEngine_ = std::make_unique<FilterInstance>();
    thumbEngine_->setProfile(&thumbProfile_.profile);
    thumbEngine_->setParameterTemplate(&kDefaultPlaneTemplate);
    thumbEngine_->setSettings(&thumbSettings_);
    connect(builder_.get(), &ImageThumbBuilder::calculated, this, &FrameThumbsModel::onThumbCalculated);
    devicePixelRatio_ = windowRatio();
    // This call comes last because it already runs the analysis and may start the first job: it
    // needs the engine, the connection to the builder and the pixel ratio, which is part of the
    // cache key.
    onTaskChanged(nullptr, task);
}

FrameThumbsModel::~FrameThumbsModel() {
    // The builder waits for a running job, whose image the job record owns.
    builder_.reset();
    job_.reset();
    thumbEngine_.reset();
}

QString FrameThumbsModel::notProvidedText() { return tr("This frame has not been provided by the host application"); }

QString FrameThumbsModel::exactCopyText() {
    return tr("This frame is an exact copy of the previous one.\nThis situation is automatically resolved by Brelka "
              "Video and does not require using the \"Slow Shutter\" option.");
}

QString FrameThumbsModel::almostCopyText() {
    return tr("This frame is an almost exact copy of the previous one.\nThis may indicate that the clip contains "
              "repeated frames, which requires special treatment by Brelka Video.\nPlease see the description of "
              "the \"Slow Shutter\" option in Brelka Video user guide for more details.");
}

// A valid parent is a row of this flat list, and rows have no children.
int FrameThumbsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRowCount; }

// window_ is a QPointer, so after the window is destroyed the ratio falls back to 1.0 instead of
// reading a dead widget.
double FrameThumbsModel::windowRatio() const { return window_ ? window_->devicePixelRatioF() : 1.0; }

bool FrameThumbsModel::building() const { return builder_->building(); }

// Maps a row to its slot: row 0 is slot 2, row 5 is slot 7, row 10 is slot 12. Null stands for no
// task or a row out of range, so callers test the result before they use it.
const Image* FrameThumbsModel::rowFrame(int row) const {
    if (task_ == nullptr || row < 0 || row >= kRowCount) return nullptr;
    return task_->videoFrame(row + kFirstSlot);
}

bool FrameThumbsModel::frameProvided(int row) const { return ZkTask::usableFrame(rowFrame(row)); }

// The frame's present field and gamma go into the key. After a change of either, the old image
// stays cached under its old key and is found again if the value returns. A row without a frame
// uses 0 for both.
FrameThumbsModel::ThumbKey FrameThumbsModel::keyOf(int row, double ratio) const {
    const Image* frame = rowFrame(row);
    const int field = frame != nullptr ? int(frame->field()) : 0;
    const int gamma = frame != nullptr ? int(frame->gamma()) : 0;
    return {ratio, field, gamma, row};
}

// The image stays owned by cache_, so the pointer is good only until the cache is cleared or that
// entry is replaced.
const Image* FrameThumbsModel::cachedThumb(int row, double ratio) const {
    const auto found = cache_.find(keyOf(row, ratio));
    return found != cache_.end() ? found->second.get() : nullptr;
}

// Returns the radius even when the temporal filter is off and reports the switch separately; a
// negative radius counts as 0.
int FrameThumbsModel::activeRadius(bool* temporalOn) const {
    if (task_ == nullptr) {
        *temporalOn = false;
        return 0;
    }
    const UserFilterParameters& settings = task_->currentPreset().current;
    *temporalOn = settings.temporalFilterOn != 0;
    return std::max(0, settings.temporalRadius);
}

QVariant FrameThumbsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= kRowCount) return QVariant();
    const int row = index.row();
    if (task_ != nullptr) {
        // The strip may have moved to a screen of another ratio: thumbnails of that ratio
        // are built (or found in the cache) from now on.
        const double ratio = windowRatio();
        if (ratio != devicePixelRatio_) {
            devicePixelRatio_ = ratio;
            // data() is const, but a new ratio needs new images. If a job is already running the
            // call returns at once, and the chain takes up the new ratio when that job reports
            // back.
            const_cast<FrameThumbsModel*>(this)->requestNextThumb();
        }
    }
    const bool provided = frameProvided(row);
    switch (role) {
    case Qt::DisplayRole:
        return QString();
    case Qt::ToolTipRole:
        if (!provided) return notProvidedText();
        if (frameStatus(row) == 2) return exactCopyText();
        if (frameStatus(row) == 1) return almostCopyText();
        return QString();
    case kFrameProvidedRole:
        return provided;
    case kThumbImageRole:
        // The pointer travels as void*, so the receiver has to cast it back to Image*. It is null
        // until the thumbnail is built.
        return QVariant::fromValue(static_cast<void*>(const_cast<Image*>(cachedThumb(row, devicePixelRatio_))));
    // The state is 1 for a finished thumbnail, 0 for a frame whose thumbnail is still to come and
    // 2 for a row without a frame.
    case kThumbStateRole: {
        const Image* thumb = cachedThumb(row, devicePixelRatio_);
        if (thumb != nullptr && thumb->allocated() && thumb->width() > 0) return 1;
        return provided ? 0 : 2;
    }
    case kThumbSizeRole:
        return QSize(kThumbWidth, kThumbHeight);
    case kThumbPixelRatioRole:
        return devicePixelRatio_;
    case kCurrentFrameRole:
        return task_ != nullptr && row + kFirstSlot == task_->workingImageIndex();
    case kWithinRadiusRole: {
        bool on = false;
        const int radius = activeRadius(&on);
        // The current slot is turned into a row before the distance is taken: slot 7 is row 5, so
        // a radius of 2 covers rows 3 to 7.
        const int current = task_ != nullptr ? int(task_->workingImageIndex()) - kFirstSlot : -1;
        return on && task_ != nullptr && std::abs(row - current) <= radius;
    }
    case kRepeatMarkRole:
        return frameStatus(row);
    case kAnalysisValueRole:
        // The cast truncates: 0.376 is reported as 37.
        return int(analysisValue_ * 100.0f);
    default:
        return QVariant();
    }
}

Qt::ItemFlags FrameThumbsModel::flags(const QModelIndex& index) const {
    // The low seven bits are the row's selectable, editable, drag, drop, check, enabled and
    // tristate flags: a row without a frame has none of them.
    Qt::ItemFlags result = QAbstractListModel::flags(index) & ~Qt::ItemFlags(0x7F);
    if (index.isValid() && frameProvided(index.row())) result |= Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return result;
}

void FrameThumbsModel::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    if (oldTask != nullptr) {
        disconnect(oldTask, &ZkTask::presetChanged, this, &FrameThumbsModel::onPresetChanged);
        disconnect(oldTask, &ZkTask::videoFramesChanged, this, &FrameThumbsModel::onVideoFramesChanged);
        disconnect(oldTask, &ZkTask::scanTypeChanged, this, &FrameThumbsModel::onScanTypeOrGammaChanged);
        disconnect(oldTask, &ZkTask::gammaChanged, this, &FrameThumbsModel::onScanTypeOrGammaChanged);
    }
    if (newTask == nullptr) {
        task_ = nullptr;
        return;
    }
    connect(newTask, &ZkTask::presetChanged, this, &FrameThumbsModel::onPresetChanged);
    connect(newTask, &ZkTask::videoFramesChanged, this, &FrameThumbsModel::onVideoFramesChanged);
    connect(newTask, &ZkTask::scanTypeChanged, this, &FrameThumbsModel::onScanTypeOrGammaChanged);
    connect(newTask, &ZkTask::gammaChanged, this, &FrameThumbsModel::onScanTypeOrGammaChanged);
    // task_ has to be set before the two calls below, since both read the frames through it.
    task_ = newTask;
    updateFrameStatuses();
    requestNextThumb();
}

void FrameThumbsModel::updateFrameStatuses() {
    frameStatus_.fill(0);
    if (task_ == nullptr || task_->validFrameCount() < 2) return;
    // Exact copies: a frame whose content equals that of an earlier row.
    for (int a = 0; a < kRowCount - 1; ++a) {
        // A row already marked 2 equals an earlier row, whose own pass has marked the later copies
        // too. If rows 0, 3 and 6 are equal, row 0 marks 3 and 6 and keeps status 0 itself, and
        // row 3 is skipped here.
        if (frameStatus_[size_t(a)] == 2 || !frameProvided(a)) continue;
        const uint64_t hash = rowFrame(a)->ContentHash();
        for (int b = a + 1; b < kRowCount; ++b) {
            if (frameStatus_[size_t(b)] == 2 || !frameProvided(b)) continue;
            if (rowFrame(b)->ContentHash() == hash) frameStatus_[size_t(b)] = 2;
        }
    }
    markAlmostCopies();
}

// Works on top of the exact-copy marks. Without a profile, a usable current frame or a successful
// render it returns early and leaves those marks as they are.
void FrameThumbsModel::markAlmostCopies() {
    if (!profileReady_) return;
    constexpr int kRadius = kRowCount / 2;
    const int64_t current = task_->workingImageIndex();
    std::array<Image*, kRowCount> frames{};
    for (int k = 0; k < kRowCount; ++k) {
        // The window is centred on the current frame, which lands at index 5. With current = 7 it
        // covers slots 2 to 12; nearer the ends, slots outside the task's range stay null.
        const int64_t slot = current - kRadius + k;
        if (slot < 0 || slot >= ZkTask::kFrameCount) continue;
        ImageIO* frame = task_->videoFrame(int(slot));
        if (ZkTask::usableFrame(frame)) frames[size_t(k)] = frame;
    }
    const Image* central = frames[kRadius];
    if (central == nullptr) return;
    // The scratch buffer: one float per pixel of the current frame, which every present
    // frame matches.
    std::vector<float> weights(size_t(central->width() * central->height()));
    Image output;
    TemporalPreviewData report;
    report.measureFrameDifferences = true;
    float strength = 0.0f;
    // The rendered image is not used. The call is made for the motion figures in the report and
    // for the strength.
    if (!renderTemporalPreview(*thumbEngine_, frames, output, weights.data(), &report, &strength)) return;
    analysisValue_ = strength;

    // Pair k compares frames k and k + 1 of the window: a neighbour's difference is taken
    // against the next frame towards the centre (neighbour 2j - 2 is at +j, 2j - 1 at -j).
    std::array<double, kRowCount - 1> difference{};
    std::array<bool, kRowCount - 1> measured{};
    double sum = 0.0;
    int count = 0;
    for (int k = 0; k < kRowCount - 1; ++k) {
        // With kRadius = 5, pair 5 (frames 5 and 6) reads neighbour 0, pair 4 reads neighbour 1,
        // pair 9 reads neighbour 8 and pair 0 reads neighbour 9.
        const int neighbour = k + 1 > kRadius ? 2 * (k + 1 - kRadius) - 2 : 2 * (kRadius - k) - 1;
        const NeighbourMotionResult& motion = report.motion[size_t(neighbour)];
        // A pair with a negative difference or a missing or unusable neighbour stays unmeasured,
        // so it neither shifts the mean nor marks a frame.
        if (motion.temporalDifference < 0 || report.flags[size_t(neighbour)] & (kNeighbourMissing | kNeighbourUnusable))
            continue;
        difference[size_t(k)] = double(motion.temporalDifference);
        measured[size_t(k)] = true;
        sum += difference[size_t(k)];
        ++count;
    }
    // A single measured pair is its own mean and leaves nothing to compare it with.
    if (count < 2) return;
    // As the engine's measured activity does for near repeats: a pair whose difference is at
    // most half the mean difference of the window holds an almost exact copy.
    const double limit = 0.5 * sum / count;
    // Marks the later frame of a close pair. Differences of 10, 10, 2 and 10 have a mean of 8 and
    // a limit of 4, so only the frame that ends the third pair is marked. Exact copies keep status
    // 2, and a frame directly after one is not marked.
    for (int k = 1; k < kRowCount; ++k) {
        const bool almost = measured[size_t(k - 1)] && difference[size_t(k - 1)] <= limit;
        if (almost && frameStatus_[size_t(k)] != 2 && frameStatus_[size_t(k - 1)] != 2) frameStatus_[size_t(k)] = 1;
    }
}

void FrameThumbsModel::requestNextThumb() {
    if (task_ == nullptr || builder_->building()) return;
    const double ratio = devicePixelRatio_;
    for (int row = 0; row < kRowCount; ++row) {
        if (!frameProvided(row) || cache_.count(keyOf(row, ratio)) != 0) continue;
        const Image* frame = rowFrame(row);
        auto job = std::make_unique<ThumbJob>();
        job->key = keyOf(row, ratio);
        job->generation = generation_;
        job->image = std::make_unique<Image>();
        // Rounds to the nearest device pixel: a ratio of 1.25 turns 52 x 30 into 65 x 38.
        const auto width = static_cast<int64_t>(std::floor(kThumbWidth * ratio + 0.5));
        const auto height = static_cast<int64_t>(std::floor(kThumbHeight * ratio + 0.5));
        if (!job->image->Allocate(width, height, frame->bitDepth(), frame->mono(), false, true)) return;
        // The job is stored before the build starts because onThumbCalculated recognises a result
        // by comparing its pointers with job_, and the builder gets only raw pointers into it.
        job_ = std::move(job);
        ++jobCount_;
        builder_->build(frame, job_->image.get(), job_.get());
        return;
    }
}

void FrameThumbsModel::onThumbCalculated(Image* thumb, const void* data) {
    // Only the result of the job now held is accepted; both the job and the image pointer must
    // match.
    if (job_ == nullptr || data != job_.get() || thumb != job_->image.get()) return;
    std::unique_ptr<ThumbJob> job = std::move(job_);
    // The frames changed while this job ran, so its image shows an old frame: it is dropped and
    // the chain goes on with the present ones.
    if (job->generation != generation_) {
        requestNextThumb();
        return;
    }
    const ThumbKey key = job->key;
    cache_[key] = std::move(job->image);
    const int row = std::get<3>(key);
    const Image* frame = rowFrame(row);
    // Repaints only if this image is the one data() would now return. If the field, gamma or ratio
    // has changed meanwhile, it just stays cached under its own key.
    if (frame != nullptr && int(frame->field()) == std::get<1>(key) && int(frame->gamma()) == std::get<2>(key) &&
        devicePixelRatio_ == std::get<0>(key))
        emitRowsChanged(row, row);
    requestNextThumb();
}

void FrameThumbsModel::emitRowsChanged(int first, int last) {
    if (first > last) return;
    emit dataChanged(index(first), index(last));
}

void FrameThumbsModel::onCurrentSelectionChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (task_ == nullptr || !current.isValid()) return;
    // The task is updated before the rows are announced, so a view that repaints at once reads the
    // new current frame. Both neighbourhoods are refreshed: with radius 2, a move from row 3 to
    // row 9 announces rows 1 to 5 and 7 to 10.
    task_->setWorkingImageIndex(current.row() + kFirstSlot);
    bool on = false;
    const int radius = activeRadius(&on);
    if (previous.isValid())
        emitRowsChanged(std::max(previous.row() - radius, 0), std::min(previous.row() + radius, kRowCount - 1));
    emitRowsChanged(std::max(current.row() - radius, 0), std::min(current.row() + radius, kRowCount - 1));
}

// A preset can change the radius marks of any row, but it is not part of the thumbnail key, so no
// image is rebuilt.
void FrameThumbsModel::onPresetChanged() { emitRowsChanged(0, kRowCount - 1); }

// The cache needs no clearing here: a new field or gamma gives new keys, which requestNextThumb
// finds missing.
void FrameThumbsModel::onScanTypeOrGammaChanged() {
    emitRowsChanged(0, kRowCount - 1);
    requestNextThumb();
}

void FrameThumbsModel::onVideoFramesChanged() {
    // A running job keeps its own image; its result is dropped when it arrives.
    ++generation_;
    cache_.clear();
    // The marks are renewed before the rows are announced below, so the repaint reads the new
    // ones.
    updateFrameStatuses();
    onScanTypeOrGammaChanged();
}

}  // namespace brelka
