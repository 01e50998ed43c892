/*
 * Keeps the state of one edited source: its table of frames, its profile and preset variants, its
 * output image and the single worker thread that computes on them. A job is started through
 * prepareThread, which first ends the previous one, and its results reach the task in a finish
 * slot on the task's own thread. After a success the build and fine-tune slots copy the thread's
 * profile into the current variant, delete the thread and then announce the change. Variants
 * report their edits by signals, and the task passes on those of the current variant and informs
 * the output.
 */
#include "host/tasks/zk_task.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/zk_qthread.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/runtime/memory_stack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace brelka {

namespace {

std::atomic<int64_t> tasksAlive{0};

// The task's scan type by the preferences' default scan-type index.
constexpr int32_t kScanTypeByIndex[] = {0, 1, 0, 2};

// Qt finds the argument types of queued signals by the name written in the signature, so each type
// is registered with and without its namespace. The variable exists to run this once during static
// initialisation.
const int kMetaTypes = [] {
    qRegisterMetaType<ProgressUpdateT>("ProgressUpdateT");
    qRegisterMetaType<ProgressUpdateT>("brelka::ProgressUpdateT");
    qRegisterMetaType<UniformAreaResult>("FindFlatAreaError");
    qRegisterMetaType<UniformAreaResult>("brelka::FindFlatAreaError");
    qRegisterMetaType<ProfileSourceType>("ProfileSourceType");
    qRegisterMetaType<ProfileSourceType>("brelka::ProfileSourceType");
    return 0;
}();

// Without options, or with an index outside 0 to 3, the result is 0; index 3, for example, gives
// 2.
int32_t preferredScanType() {
    const BaseOptions* options = applicationOptions();
    const int32_t index = options != nullptr ? options->defaultScanTypeIndex : 0;
    return index >= 0 && index < 4 ? kScanTypeByIndex[index] : 0;
}

int32_t preferredColourSpace() {
    const BaseOptions* options = applicationOptions();
    const int32_t index = options != nullptr ? options->defaultColourSpaceIndex : 1;
    return std::clamp(index, 0, 2);
}

}  // namespace

// All variants are created and connected once here and live as long as the task; variantCount_
// tells how many are in use. Adding or removing a variant therefore copies contents between fixed
// objects, and pointers to them stay valid.
ZkTask::ZkTask(QObject* parent) : QObject(parent) {
    (void)kMetaTypes;
    connect(&progressTimer_, &QTimer::timeout, this, &ZkTask::onProgressTimerTimeout);
    for (auto& p : profiles_) p = std::make_unique<ProfileVariant>();
    for (auto& p : presets_) p = std::make_unique<PresetVariant>();
    thumbnail_ = std::make_unique<Thumbnail>();
    tasksAlive.fetch_add(1);
    output_ = new OutputImage(this);
    const int32_t colourSpace = preferredColourSpace();
    for (auto& p : profiles_) {
        p->profile.noiseModel.channelMode = colourSpace;
        p->profile.invalidateHash();
    }
    currentProfile_ = profiles_[0].get();
    currentPreset_ = presets_[0].get();
    for (auto& p : profiles_) {
        connect(p.get(), &ProfileVariant::profileChanged, this, &ZkTask::onProfileChanged);
        connect(p.get(), &ProfileVariant::historyChanged, this, &ZkTask::onProfileHistoryChanged);
        connect(p.get(), &ProfileVariant::terminateThreadRequested, this, &ZkTask::onTerminateThreadRequested);
        connect(p.get(), &ProfileVariant::rebuildNoiseProfileRequested, this, &ZkTask::onRebuildNoiseProfileRequested);
    }
    for (auto& p : presets_) {
        connect(p.get(), &PresetVariant::presetChanged, this, &ZkTask::onPresetChanged);
        connect(p.get(), &PresetVariant::historyChanged, this, &ZkTask::onPresetHistoryChanged);
    }
    // The engine instance is given the address of the current profile, so each switch of
    // currentProfile_ has to be followed by another setProfile.
    instance_ = FilterInstance::create();
    instance_->setProfile(&currentProfile_->profile);
    instance_->setParameterTemplate(&kDefaultPlaneTemplate);
    instance_->setSettings(&presets_[0]->current);
    sourceName_.clear();
    scanType_ = preferredScanType();
    frames_.fill(nullptr);
    workingIndex_ = kCentralFrame;
    validFrames_ = 0;
}

// The worker may still be reading frames, profiles and the output, so it is ended before anything
// it uses is destroyed. The engine instance goes before the variants, because it was given
// addresses inside them.
ZkTask::~ZkTask() {
    if (thread_ != nullptr) {
        waitForThread(thread_, this);
        // An owner's finish slot deletes the thread; without one it goes here.
        delete thread_;
        thread_ = nullptr;
    }
    areaImage_.reset();
    instance_.reset();
    delete output_;
    output_ = nullptr;
    thumbnail_.reset();
    for (int i = kMaxVariants - 1; i >= 0; --i) {
        presets_[static_cast<size_t>(i)].reset();
        profiles_[static_cast<size_t>(i)].reset();
    }
    tasksAlive.fetch_sub(1);
}

int64_t ZkTask::taskCount() { return tasksAlive.load(); }

// ---- virtual operations ----------------------------------------------------------------------

SourceLoadResult ZkTask::openSourceImage(const QString& path, bool firstLoader) {
    // Reads the file into the central frame. The source name and the save settings are replaced
    // only when the read succeeds; a failure clears the name. The thumbnail and the clipboard flag
    // are updated in both cases.
    SourceLoadResult result;
    ImageIO* central = frames_[kCentralFrame];
    if (central == nullptr) {
        result.code = kImageMissing;
    } else {
        const QByteArray local = QFile::encodeName(path);
        result.code = central->read(local.constData(), false, firstLoader);
        if (result.code == kImageUnsupported && imageFileTypeFromPath(local.toStdString()) == ImageFileType::Png)
            result.detail = QStringLiteral("Reading PNG disabled.");
    }
    if (result.code != kImageReadOk) {
        sourceName_.clear();
    } else {
        // A read from one of the program's temporary files (a pasted image) keeps that file
        // until the frame is cleared; every other path is refused here.
        central->setTemporaryPath(QFile::encodeName(path).toStdString());
        sourceName_ = path;
        const BaseOptions* options = applicationOptions();
        const int32_t format = options != nullptr ? options->saveFormatIndex : kDefaultSaveFormatIndex;
        const int32_t quality = options != nullptr ? options->saveQuality : kDefaultSaveQuality;
        const QString folder = options != nullptr ? options->outputFolder : QString();
        const ImageFileType type =
            kSaveFormatTypes[format >= 0 && format < static_cast<int32_t>(std::size(kSaveFormatTypes)) ? format : 0];
        const QFileInfo info(path);
        // completeBaseName drops just the last suffix: scan.v2.png saved in a format with the
        // extension tif becomes scan.v2.tif, in the preferred output folder or else next to the
        // source.
        const QString fileName = info.completeBaseName() + QLatin1Char('.') + QLatin1String(defaultExtension(type));
        const QString savePath = folder.isEmpty() ? info.dir().filePath(fileName) : QDir(folder).filePath(fileName);
        output_->setSaveParams({savePath, format, quality});
        scanType_ = preferredScanType();
    }
    fromClipboard_ = false;
    refreshThumbnail(result.code == kImageReadOk ? path : QString());
    return result;
}

QString ZkTask::sourceName(bool fullPath) const {
    const Image* central = frames_[kCentralFrame];
    if (central == nullptr || (!central->allocated() && !central->discarded())) return QStringLiteral("n/a");
    if (fromClipboard_) return QStringLiteral("clipboard");
    return fullPath ? sourceName_ : QFileInfo(sourceName_).fileName();
}

void ZkTask::setSourceImage(const Image& image) {
    ImageIO* central = frames_[kCentralFrame];
    if (central != nullptr) central->CopyFrom(image, true);
    refreshThumbnail(QString());
    sourceName_.clear();
    fromClipboard_ = false;
    // Sample areas are positions in the replaced image and mean nothing in the new one, so all
    // variants lose them, not just the current one.
    for (auto& p : profiles_) {
        p->sampleArea = QRect();
        p->sampleFrame = -1;
        p->sampleChecksum = 0;
        p->sampleFlag = false;
    }
    output_->onSrcImageChanged();
    currentProfile_->clearHistory();
}

void ZkTask::incrementUseCount() { useCount_.fetch_add(1); }
void ZkTask::decrementUseCount() { useCount_.fetch_sub(1); }

void ZkTask::refreshThumbnail(const QString& path) {
    const Image* central = frames_[kCentralFrame];
    ThumbnailKey key;
    // An empty path leaves the file fields of the key at their defaults, so only the content hash
    // tells one image from the next. The value 1 stands for no frame, the same hash that
    // usableFrame rejects.
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        key.birthTime = info.birthTime();
        key.modificationTime = info.lastModified();
        key.size = info.size();
    }
    key.fingerprint = central != nullptr ? static_cast<int64_t>(central->ContentHash()) : 1;
    thumbnail_->refresh(key, central, false);
}

// ---- frames ----------------------------------------------------------------------------------

bool ZkTask::usableFrame(const Image* frame) {
    // Needs pixels as well as a content hash other than 1. Frames that fail this stay in the
    // table; setScanType and setGammaMode give them labels where usable frames are converted.
    return frame != nullptr && frame->allocated() && frame->ContentHash() != 1;
}

bool ZkTask::setWorkingImageIndex(int64_t index) {
    if (index < 0 || index >= kFrameCount || !usableFrame(frames_[static_cast<size_t>(index)])) return false;
    if (index != workingIndex_) {
        workingIndex_ = index;
        emit workingImageChanged();
    }
    return true;
}

// dst needs room for 2 * radius + 1 pointers, with the working frame in the middle: for index 7
// and radius 2, frames 5 to 9 go to dst[0] to dst[4]. A position outside the table yields null and
// sets missing.
void ZkTask::framesAround(Image** dst, bool* missing, int radius) const {
    if (missing != nullptr) *missing = false;
    for (int k = -radius; k <= radius; ++k) {
        const int64_t index = workingIndex_ + k;
        Image* frame = nullptr;
        if (index >= 0 && index < kFrameCount) {
            frame = frames_[static_cast<size_t>(index)];
        } else if (missing != nullptr) {
            *missing = true;
        }
        dst[k + radius] = frame;
    }
}

void ZkTask::setVideoFrames(const Frames& frames) {
    if (frames[kCentralFrame] == nullptr) return;
    frames_ = frames;
    validFrames_ = std::count_if(frames_.begin(), frames_.end(), [](const ImageIO* f) { return usableFrame(f); });
    const int64_t oldWorking = workingIndex_;
    workingIndex_ = kCentralFrame;

    bool currentNoted = false;
    // Each profile is linked again to the frame it was built from, found by equal content hash; a
    // stored hash of 0 matches no frame. If the source is not among the new frames, the link
    // becomes -1 and the sample area is dropped, as it would point into a different picture.
    for (auto& p : profiles_) {
        int64_t link = -1;
        for (int i = 0; i < kFrameCount; ++i) {
            const ImageIO* f = frames_[static_cast<size_t>(i)];
            if (usableFrame(f) && p->profile.sourceImageHash != 0 && f->ContentHash() == p->profile.sourceImageHash) {
                link = i;
                break;
            }
        }
        bool noted = false;
        if (link != p->sampleFrame) {
            p->sampleFrame = link;
            noted = true;
        }
        if (link == -1 && !p->sampleArea.isEmpty()) {
            p->sampleArea = QRect();
            noted = true;
        }
        if (noted && p.get() == currentProfile_) currentNoted = true;
    }
    // The signals go out after all links are updated, so a listener sees one consistent state.
    refreshThumbnail(QString());
    emit videoFramesChanged();
    if (workingIndex_ != oldWorking) emit workingImageChanged();
    if (currentNoted) emit profileChanged(this, false, false, false, false);
}

void ZkTask::setScanType(int interlaced, GrowingMemoryStack& stack) {
    ImageIO* central = frames_[kCentralFrame];
    const ImageField before = central != nullptr ? central->field() : ImageField::Whole;
    const ImageField target = static_cast<ImageField>(3 * (interlaced != 0 ? 1 : 0));
    for (ImageIO* f : frames_)
        if (usableFrame(f)) f->SetField(target, stack);
    // The central frame decides whether anything changed. If so, the unusable frames receive the
    // label alone, so that the whole table agrees on one field type.
    if (central == nullptr || central->field() == before) return;
    for (ImageIO* f : frames_)
        if (f != nullptr && !usableFrame(f)) f->LabelField(central->field());
    emit scanTypeChanged();
}

void ZkTask::setGammaMode(int mode) {
    ImageIO* central = frames_[kCentralFrame];
    if (central == nullptr || central->bitDepth() != ImageBitDepth::Float) return;
    const ImageGamma before = central->gamma();
    // Unusable frames have nothing to convert; they take over the central frame's label, and only
    // if its conversion really changed it.
    const auto placeholdersFollow = [&] {
        if (central->gamma() == before) return;
        for (ImageIO* f : frames_)
            if (f != nullptr && !usableFrame(f)) f->LabelGamma(central->gamma());
    };
    // Going to square root takes two steps: the frames are first labelled linear, which gives
    // SetGamma a defined starting point, and then converted. Mode 0 undoes this in reverse order,
    // converting to linear before the as-delivered label is restored. A repeated call fails the
    // check on the starting gamma and returns without a signal.
    if (mode == 1) {
        if (before != ImageGamma::AsDelivered) return;
        for (ImageIO* f : frames_)
            if (f != nullptr) f->LabelGamma(ImageGamma::Linear);
        for (ImageIO* f : frames_)
            if (usableFrame(f)) f->SetGamma(ImageGamma::SquareRoot);
        placeholdersFollow();
    } else if (mode == 0) {
        if (before != ImageGamma::SquareRoot) return;
        for (ImageIO* f : frames_)
            if (usableFrame(f)) f->SetGamma(ImageGamma::Linear);
        placeholdersFollow();
        for (ImageIO* f : frames_)
            if (f != nullptr) f->LabelGamma(ImageGamma::AsDelivered);
    } else {
        return;
    }
    emit gammaChanged();
}

// ---- pending area ------------------------------------------------------------------------------

void ZkTask::setPendingProfileArea(const QRect& rect) {
    pendingArea_ = rect;
    areaPending_ = true;
}

bool ZkTask::takePendingProfileArea(QRect* out) {
    if (!areaPending_) {
        if (out != nullptr) *out = QRect(QPoint(0, 0), QPoint(-1, -1));
        return false;
    }
    // The area is handed out once; further calls answer false until a new one is set.
    areaPending_ = false;
    if (out != nullptr) *out = pendingArea_;
    return true;
}

void ZkTask::profileAreaInfo(QRect* area, int64_t* frameIndex, uint64_t* value, bool* flag) const {
    if (area != nullptr) *area = currentProfile_->sampleArea;
    if (frameIndex != nullptr) *frameIndex = currentProfile_->sampleFrame;
    if (value != nullptr) *value = currentProfile_->sampleChecksum;
    if (flag != nullptr) *flag = currentProfile_->sampleFlag;
}

// ---- variants ------------------------------------------------------------------------------------

bool ZkTask::fromOtherProfileVariant() const {
    // sender() is null in a direct call, and the cast fails for senders of another class, so the
    // answer is true only while a signal from a profile variant other than the current one is
    // being handled. Callers use it to hold back announcements that do not concern the current
    // profile.
    const auto* variant = qobject_cast<const ProfileVariant*>(sender());
    return variant != nullptr && variant != currentProfile_;
}

void ZkTask::setBackgroundFlags(bool profilePreparation, bool fineTune) {
    prepPending_ = profilePreparation;
    bgTunePending_ = fineTune;
}

void ZkTask::setEditorValues(int64_t applied, int64_t page) {
    editorValues_[0] = applied;
    editorValues_[1] = page;
}

void ZkTask::clearBackgroundFlagsWhenComplete() {
    // A complete profile has nothing left to prepare, so the next filter job must not run
    // preparation or fine-tuning again.
    if (profileComplete(currentProfile_->profile)) {
        prepPending_ = false;
        bgTunePending_ = false;
    }
}

void ZkTask::emitCurrentProfileChanged(const QString& oldName, bool oldNotSaved) {
    clearBackgroundFlagsWhenComplete();
    output_->onFilterParamsChanged(false);
    emit profileChanged(this, true, oldName != currentProfile_->name, oldNotSaved != currentProfile_->notSaved, true);
}

void ZkTask::activateVariant(int index) {
    if (index < 0 || index >= variantCount_) return;
    PresetVariant* oldPreset = currentPreset_;
    const QString oldName = currentProfile_->name;
    const bool oldNotSaved = currentProfile_->notSaved;
    const bool hadPrevious = currentPreset_ != nullptr;
    // Pointers, indices and the engine instance are switched before the first signal, so a
    // listener that asks the task gets the new variant.
    currentPreset_ = presets_[static_cast<size_t>(index)].get();
    currentProfile_ = profiles_[static_cast<size_t>(index)].get();
    previousIndex_ = currentIndex_;
    currentIndex_ = index;
    if (hadPrevious && oldPreset != currentPreset_) currentPreset_->copyNonPresetFields(*oldPreset);
    instance_->setProfile(&currentProfile_->profile);
    if (!fromOtherProfileVariant()) emitCurrentProfileChanged(oldName, oldNotSaved);
    emit profileHistoryChanged(this);
    emit presetChanged(this, true, true, false, true);
    emit presetHistoryChanged(this);
    emit variantActivated(this, previousIndex_, index);
}

void ZkTask::duplicateVariant(const PresetVariant* source, int copyMode) {
    if (variantCount_ >= kMaxVariants || source == nullptr) return;
    int64_t number = 1;
    int64_t highest = 0;
    bool used[11] = {};
    for (int i = 0; i < variantCount_; ++i) {
        const int64_t n = profiles_[static_cast<size_t>(i)]->number;
        highest = std::max(highest, n);
        if (n >= 1 && n <= 10) used[n] = true;
    }
    // Numbers normally continue after the highest one: 1, 2 and 5 lead to 6. With a highest of
    // exactly 9 the lowest free number is taken instead, so 1 and 9 lead to 2; 10 follows when 1
    // to 9 are all in use.
    if (highest == 9) {
        number = 10;
        for (int n = 1; n <= 9; ++n)
            if (!used[n]) {
                number = n;
                break;
            }
    } else if (variantCount_ > 0) {
        number = highest + 1;
    }
    const int index = variantCount_;
    ProfileVariant& profile = *profiles_[static_cast<size_t>(index)];
    PresetVariant& preset = *presets_[static_cast<size_t>(index)];
    profile.copyFrom(*currentProfile_, 1, false);
    preset.copyFrom(*source, copyMode, false, false);
    // Written after the copies, so that a number they bring along from the source is replaced.
    profile.number = number;
    preset.number = number;
    // The count grows first, because activateVariant rejects an index that is not below it.
    ++variantCount_;
    emit variantAdded(this, index);
    activateVariant(index);
}

void ZkTask::removeVariant(int index) {
    if (variantCount_ <= 1 || index < 0 || index >= variantCount_) return;
    // The task must not stay on the variant that disappears, so a neighbour takes over first: the
    // next one, or the one before when the last is removed. With three variants and the current
    // index 1 removed, index 2 becomes current and is counted down to 1 after the shift.
    if (index == currentIndex_) activateVariant(index + 1 < variantCount_ ? index + 1 : index - 1);
    // The later variants move down; what the current one shows stays the same, so the
    // copies announce nothing through the task.
    shifting_ = true;
    for (int i = index; i + 1 < variantCount_; ++i) {
        profiles_[static_cast<size_t>(i)]->copyFrom(*profiles_[static_cast<size_t>(i + 1)], 1, false);
        presets_[static_cast<size_t>(i)]->copyFrom(*presets_[static_cast<size_t>(i + 1)], 1, false, false);
    }
    shifting_ = false;
    --variantCount_;
    if (currentIndex_ > index) --currentIndex_;
    if (previousIndex_ == index)
        previousIndex_ = -1;
    else if (previousIndex_ > index)
        --previousIndex_;
    // The contents moved to other objects, so the current pointers and the engine's profile
    // address are taken again from the corrected index.
    currentProfile_ = profiles_[static_cast<size_t>(currentIndex_)].get();
    currentPreset_ = presets_[static_cast<size_t>(currentIndex_)].get();
    instance_->setProfile(&currentProfile_->profile);
    emit variantRemoved(this, index);
}

void ZkTask::startComparingWithVariant(int index) {
    if (index == comparedIndex_ || index < 0 || index >= variantCount_) return;
    // Sent while the task still shows its earlier content; comparedIndex_ and the variants change
    // after it.
    emit comparingWithVariantStarted(index);
    comparedIndex_ = index;
    const QString oldName = currentProfile_->name;
    const bool oldNotSaved = currentProfile_->notSaved;
    currentProfile_->beginCompare(*profiles_[static_cast<size_t>(index)], false);
    currentPreset_->beginCompare(*presets_[static_cast<size_t>(index)]);
    if (!fromOtherProfileVariant()) emitCurrentProfileChanged(oldName, oldNotSaved);
}

void ZkTask::stopComparingWithVariant() {
    if (comparedIndex_ < 0) return;
    // The old name and saved state are taken while the compared content is still shown, so the
    // signal reports what the return changes. The closing signal comes last, when the comparison
    // is fully undone.
    const QString oldName = currentProfile_->name;
    const bool oldNotSaved = currentProfile_->notSaved;
    currentProfile_->endCompare(false);
    currentPreset_->endCompare();
    comparedIndex_ = -1;
    emitCurrentProfileChanged(oldName, oldNotSaved);
    emit comparingWithVariantStopped();
}

// ---- notifications ---------------------------------------------------------------------------------

void ZkTask::onProfileChanged(Bool dataChanged, Bool nameChanged, Bool wasNotSaved, Bool deviceNameModeChanged,
                              Bool bgChange) {
    if (shifting_) return;
    if (sender() != nullptr && sender() != currentProfile_) return;
    clearBackgroundFlagsWhenComplete();
    // The output is told before the signal goes out, so listeners find it already informed of the
    // new parameters.
    if (dataChanged) output_->onFilterParamsChanged(bgChange);
    emit profileChanged(this, dataChanged, nameChanged, currentProfile_->notSaved != wasNotSaved,
                        deviceNameModeChanged);
}

void ZkTask::onProfileHistoryChanged() {
    if (shifting_) return;
    if (sender() == nullptr || sender() == currentProfile_) emit profileHistoryChanged(this);
}

void ZkTask::onPresetChanged(Bool dataChanged, Bool nameChanged, Bool loadedFromFile, Bool changedFlagChanged) {
    if (shifting_) return;
    if (sender() != nullptr && sender() != currentPreset_) return;
    if (dataChanged) output_->onFilterParamsChanged(false);
    emit presetChanged(this, dataChanged, nameChanged, loadedFromFile, changedFlagChanged);
}

void ZkTask::onPresetHistoryChanged() {
    if (shifting_) return;
    if (sender() == nullptr || sender() == currentPreset_) emit presetHistoryChanged(this);
}

void ZkTask::onTerminateThreadRequested() {
    if (thread_ != nullptr) stopThread(true);
}

void ZkTask::onRebuildNoiseProfileRequested(Bool* success) {
    // The variant that asks (the one loading a profile) is rebuilt, not necessarily the
    // current one; the stored sample does not say its sample type, so the working frame's
    // bit depth and the profile's gamma label name it.
    auto* variant = qobject_cast<ProfileVariant*>(sender());
    DeviceNoiseProfile& profile = variant != nullptr ? variant->profile : currentProfile_->profile;
    const Image* working = frames_[static_cast<size_t>(workingIndex_)];
    const SampleImageOptions options{working != nullptr ? working->bitDepth() : ImageBitDepth::UInt8,
                                     profile.frameLinearGamma != 0 ? ImageGamma::Linear : ImageGamma::AsDelivered};
    // The task's engine instance is lent to the asking variant's profile for the rebuild and set
    // back to the current one afterwards, also after a failed rebuild. The job slot is held for
    // the rebuild alone.
    instance_->setProfile(&profile);
    instance_->acquireJobSlot();
    const bool ok = rebuildProfileFromSample(*instance_, options) == 1;
    instance_->releaseJobSlot();
    instance_->setProfile(&currentProfile_->profile);
    if (success != nullptr) *success = ok;
}

void ZkTask::onThreadReadyToStart() { emit threadCreated(this); }

// ---- the worker thread ---------------------------------------------------------------------------------

ProgressUpdateT ZkTask::progress() const {
    if (thread_ == nullptr) return ProgressUpdateT{};
    ProgressUpdateT record;
    record.source = thread_;
    record.state = ProgressUpdateT::Running;
    record.value = 0;
    // The counter is chosen by the stage the thread is in, not by the kind of job, because one job
    // can run through several stages.
    switch (thread_->stageKind()) {
        case ZqThread::kFilterStage: record.progress = thread_->kind2Progress(); break;
        case ZqThread::kProfileStage: record.progress = thread_->kind1Progress(); break;
        default: record.progress = thread_->progress(); break;
    }
    return record;
}

void ZkTask::onProgressTimerTimeout() {
    if (thread_ != nullptr) emit taskProgressUpdated(this, progress());
}

// With wait, the finish slot may have run by the time this returns, so thread_ can be null
// afterwards and must be checked again before use.
void ZkTask::stopThread(bool wait) {
    if (thread_ == nullptr) return;
    if (wait)
        waitForThread(thread_, this);
    else
        thread_->requestStop();
}

int ZkTask::currentJobKind() const { return thread_ != nullptr ? static_cast<int>(thread_->jobKind()) : 1; }

bool ZkTask::isProfileStageRunning() const {
    return thread_ != nullptr && thread_->stageKind() == ZqThread::kProfileStage;
}

bool ZkTask::isFilterStageRunning() const {
    return thread_ != nullptr && thread_->stageKind() == ZqThread::kFilterStage;
}

bool ZkTask::isProfileJobRunning() const {
    if (thread_ == nullptr) return false;
    // Asks for the job, not its present stage: a build with fine-tuning counts until its thread is
    // gone, while isProfileStageRunning follows the stage. A filter job that prepares a profile in
    // the background is not counted.
    const ZqThread::Funcs kind = thread_->jobKind();
    return kind == ZqThread::BuildProfile || kind == ZqThread::BuildProfileAndFineTune ||
           kind == ZqThread::AutoProfile;
}

}  // namespace brelka

// ---- jobs ----------------------------------------------------------------------------------------

namespace brelka {

ZqThread* ZkTask::createThread() { return new ZqThread(currentProfile_->profile, currentPreset_->current); }

// Keeps the rule of one worker per task. Whatever still runs is announced, ended and deleted
// before the new thread is stored, and the progress timer then ticks every 50 ms. The caller still
// has to connect its finish slot and start the job.
ZqThread* ZkTask::prepareThread() {
    if (thread_ != nullptr) {
        emit beforeThreadTerminated(thread_->jobKind());
        // Runs the stopped job's finish slot, which deletes the thread.
        waitForThread(thread_, this);
        if (thread_ != nullptr) disposeThread();
    }
    thread_ = createThread();
    thread_->setPriority(priority_);
    progressTimer_.start(50);
    connect(thread_, &ZqThread::readyToStart, this, &ZkTask::onThreadReadyToStart);
    return thread_;
}

void ZkTask::onFilterFinished(bool, bool, bool) {}

template <typename Slot, typename Start>
void ZkTask::launch(Slot slot, Start start) {
    // The slot is connected before the start, since a very short job could otherwise finish
    // unheard. The queued connection runs the slot on the task's thread, not on the worker.
    ZqThread* thread = prepareThread();
    connect(thread, &QThread::finished, this, slot, Qt::QueuedConnection);
    start(*thread);
    emit taskProgressUpdated(this, ProgressUpdateT{thread, ProgressUpdateT::Started, 0, 0.0f});
}

void ZkTask::startFilter(bool all, int64_t lockTimeoutMs) {
    jobFrame_ = frames_[kCentralFrame];
    // Each step brings the later ones along: a pending preparation also asks for tuning, and
    // tuning for filtering, because an existing output would not match the new profile. With no
    // flag pending, the job filters only if the output holds no image yet.
    const bool prepare = prepPending_;
    const bool tune = prepPending_ || bgTunePending_;
    const bool filter = tune || !output_->hasImage();
    if (prepare) currentProfile_->sampleFrame = workingIndex_;
    ZqThread* thread = prepareThread();
    connect(thread, &QThread::finished, this, all ? &ZkTask::FinishFilterAll : &ZkTask::FinishFilter,
            Qt::QueuedConnection);
    connect(thread, &ZqThread::finishedPreparingProfileInBG, this, &ZkTask::FinishPrepareProfileInBG,
            Qt::QueuedConnection);
    thread->startFilterOutput(all, jobFrame_, output_, scanType_, prepare, tune, filter, lockTimeoutMs);
    emit taskProgressUpdated(this, ProgressUpdateT{thread, ProgressUpdateT::Started, 0, 0.0f});
}

void ZkTask::filterAll(int64_t lockTimeoutMs) { startFilter(true, lockTimeoutMs); }

void ZkTask::buildProfile(int x, int y, int width, int height, bool fineTune, bool callerFlag) {
    jobFrame_ = frames_[static_cast<size_t>(workingIndex_)];
    // The area has inclusive corners: x = 10 with width 128 ends at x2 = 137.
    const ProfileArea area{x, y, x + width - 1, y + height - 1};
    launch(&ZkTask::FinishBuildProfile, [&](ZqThread& t) {
        t.startBuildProfile(jobFrame_, area, workingIndex_ - 2, callerFlag, fineTune);
    });
}

void ZkTask::autoProfile(int32_t searchParameter, bool severalFrames) {
    jobFrame_ = frames_[static_cast<size_t>(workingIndex_)];
    std::array<const Image*, 11> eleven{};
    // The eleven frames start at table index 2, so the working index is passed reduced by 2: 7
    // becomes 5. FinishBuildProfile adds the 2 back to the index the thread chose.
    for (size_t i = 0; i < eleven.size(); ++i) eleven[i] = frames_[i + 2];
    launch(&ZkTask::FinishBuildProfile, [&](ZqThread& t) {
        t.startAutoProfile(jobFrame_, searchParameter, workingIndex_ - 2, severalFrames ? eleven.data() : nullptr);
    });
}

void ZkTask::manualFineTune(int x, int y, int width, int height) {
    currentProfile_->profile.userValue = 0;
    const ImageIO* working = frames_[static_cast<size_t>(workingIndex_)];
    auto area = std::make_unique<Image>();
    // The container's rectangle copy refuses an area outside the frame: the job then has
    // nothing to measure and ends without success.
    if (working == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > working->width() ||
        y + height > working->height() || !working->CropConvert(x, y, width, height, *area, working->bitDepth()))
        area->Release();
    areaImage_ = std::move(area);
    const Image* image = areaImage_->allocated() ? areaImage_.get() : nullptr;
    launch(&ZkTask::FinishFineTune, [&](ZqThread& t) { t.startManualFineTune(image); });
}

void ZkTask::autoFineTune() {
    const ImageIO* working = frames_[static_cast<size_t>(workingIndex_)];
    launch(&ZkTask::FinishAutoFineTune, [&](ZqThread& t) { t.startAutoFineTune(working); });
}

// ---- completion ------------------------------------------------------------------------------------

bool ZkTask::jobSucceeded() const { return thread_ != nullptr && thread_->result() && !thread_->stopRequested(); }

void ZkTask::emitEndProgress(bool success) {
    emit taskProgressUpdated(this, ProgressUpdateT{thread_, success ? ProgressUpdateT::Finished : ProgressUpdateT::Failed,
                                                   0, 1.0f});
}

void ZkTask::disposeThread() {
    if (thread_ != nullptr) {
        // The finished signal is sent before the thread has fully ended, and deleting a QThread
        // that still runs is fatal, so the wait comes first.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    progressTimer_.stop();
    emit threadDestroyed(this);
}

void ZkTask::clearSampleLink(ProfileVariant& variant) {
    variant.sampleArea = QRect();
    variant.sampleFrame = -1;
    variant.sampleChecksum = 0;
    variant.sampleFlag = false;
}

void ZkTask::recordJobFrame(ProfileVariant& variant) {
    if (jobFrame_ == nullptr) return;
    // Frames from the host carry no camera data: their description says so.
    const auto* file = dynamic_cast<const ImageIO*>(jobFrame_);
    const bool unspecified = file == nullptr || file->exif().hasData == 0;
    variant.profile.setSourceImage(*jobFrame_, unspecified);
    variant.profile.invalidateHash();
}

void ZkTask::FinishBuildProfile() {
    if (thread_ == nullptr) return;
    ProfileVariant& variant = *currentProfile_;
    const bool oldNotSaved = variant.notSaved;
    const QString oldName = variant.name;
    const ProfileSourceType oldSource = profileSourceType(variant.profile);
    const bool success = jobSucceeded();
    emitEndProgress(success);
    bool applied = true;
    if (success) {
        const ProfileArea area = thread_->area();
        const QRect rect(QPoint(area.x1, area.y1), QPoint(area.x2, area.y2));
        const int64_t frameIndex = thread_->chosenFrameIndex() + 2;
        if (thread_->jobKind() == ZqThread::AutoProfile) {
            // A listener can refuse the found profile by clearing applyProfile; this needs a
            // direct connection, as the value is read right after the signal. A refusal leaves
            // profile and history as they were, yet finishedBuildProfile is still sent.
            Bool applyProfile = true;
            emit finishedFindBuildAndTune(static_cast<FindFlatAreaError>(thread_->areaSearchCode()), rect,
                                          static_cast<Int>(frameIndex), applyProfile);
            applied = applyProfile;
        }
        if (applied) {
            // The history entry is made first, since it has to hold the profile that is about to
            // be replaced.
            variant.pushCurrentToHistory(tr("Undo Auto Profile"), tr("Redo Auto Profile"));
            variant.profile = thread_->profile();
            variant.notSaved = true;
            recordJobFrame(variant);
            if (const ImageIO* central = frames_[kCentralFrame]) variant.nameFromImage(*central, false);
            variant.sampleArea = area.empty() ? QRect() : rect;
            variant.sampleFrame = frameIndex;
            variant.sampleChecksum = variant.profile.contentHash();
            variant.sampleFlag = thread_->callerFlag();
            // The chosen frame may differ from the working one; the task then moves to it,
            // provided that frame is usable.
            if (frameIndex >= 0 && frameIndex < kFrameCount && frameIndex != workingIndex_ &&
                usableFrame(frames_[static_cast<size_t>(frameIndex)])) {
                workingIndex_ = frameIndex;
                emit workingImageChanged();
            }
        }
    } else {
        areaPending_ = false;
        clearSampleLink(variant);
    }
    areaImage_.reset();
    disposeThread();
    // applied stays true after a failed job, so this part also runs then and reports the cleared
    // sample link with the data flag false. Only a refusal skips it.
    if (applied) {
        variant.profile.userValue = 0;
        if (!fromOtherProfileVariant()) {
            clearBackgroundFlagsWhenComplete();
            if (success) output_->onFilterParamsChanged(false);
            emit profileChanged(this, success, oldName != variant.name, oldNotSaved != variant.notSaved, success);
        }
    }
    emit finishedBuildProfile(this, success, oldSource);
}

void ZkTask::finishFineTuneJob(bool manual) {
    if (thread_ == nullptr) return;
    ProfileVariant& variant = *currentProfile_;
    const bool oldNotSaved = variant.notSaved;
    const bool success = jobSucceeded();
    if (success) {
        if (manual)
            variant.pushCurrentToHistory(tr("Undo Manual Fine-Tune"), tr("Redo Manual Fine-Tune"));
        else
            variant.pushCurrentToHistory(tr("Undo Auto Fine-Tune"), tr("Redo Auto Fine-Tune"));
        variant.profile = thread_->profile();
        variant.notSaved = true;
        if (manual) variant.profile.userValue = 2;
    }
    areaImage_.reset();
    emitEndProgress(success);
    disposeThread();
    // The engine's derived state of the profile is made anew on its next use.
    variant.profile.invalidateHash();
    if (!fromOtherProfileVariant()) {
        clearBackgroundFlagsWhenComplete();
        if (success) output_->onFilterParamsChanged(false);
        emit profileChanged(this, success, false, oldNotSaved != variant.notSaved, false);
    }
    if (manual)
        emit finishedFineTune(this, success);
    else
        emit finishedAutoFineTune(this, success);
}

void ZkTask::FinishFineTune() { finishFineTuneJob(true); }
void ZkTask::FinishAutoFineTune() { finishFineTuneJob(false); }

void ZkTask::FinishFilterAll() {
    if (thread_ == nullptr) return;
    const bool success = jobSucceeded();
    // Reads the thread's second result, so it comes before disposeThread. The closing signal is
    // sent when the thread is gone, so a listener can start a new job from it.
    onFilterFinished(success, thread_->secondResult(), success);
    emitEndProgress(success);
    disposeThread();
    emit finishedFilterAll(this, success);
}

void ZkTask::FinishFilter() {
    if (thread_ == nullptr) return;
    const bool success = jobSucceeded();
    onFilterFinished(success, thread_->secondResult(), success);
    emitEndProgress(success);
    disposeThread();
    emit finishedFilter(this, success);
}

// Runs while the filter job goes on, so it takes over the profile without disposing of the thread,
// and the progress timer keeps running.
void ZkTask::FinishPrepareProfileInBG() {
    if (thread_ == nullptr) return;
    ProfileVariant& variant = *currentProfile_;
    const bool oldNotSaved = variant.notSaved;
    const QString oldName = variant.name;
    const ProfileSourceType oldSource = profileSourceType(variant.profile);
    // The preparation is committed whatever its outcome: a failed build left the copy as it
    // was, so the entry is a step that can be undone.
    variant.pushCurrentToHistory(tr("Undo Auto Profile"), tr("Redo Auto Profile"));
    variant.profile = thread_->profile();
    const bool prepared = thread_->prepareFlag();
    if (prepared) {
        variant.profile.userValue = 0;
        recordJobFrame(variant);
        if (const ImageIO* central = frames_[kCentralFrame]) variant.nameFromImage(*central, false);
        variant.notSaved = true;
    }
    const ProfileArea area = thread_->area();
    if (area.empty()) {
        areaPending_ = false;
        clearSampleLink(variant);
    } else {
        const QRect rect(QPoint(area.x1, area.y1), QPoint(area.x2, area.y2));
        // Left for takePendingProfileArea, so that a later caller can pick the area up.
        setPendingProfileArea(rect);
        variant.sampleArea = rect;
    }
    if (!fromOtherProfileVariant()) {
        clearBackgroundFlagsWhenComplete();
        // The argument true marks a change from the background job, in contrast to the false
        // passed by the other finish slots.
        output_->onFilterParamsChanged(true);
        emit profileChanged(this, true, oldName != variant.name, oldNotSaved != variant.notSaved, prepared);
    }
    // The pair closes the progress of the preparation and opens that of the remaining work, though
    // both belong to the same thread.
    emit taskProgressUpdated(this, ProgressUpdateT{thread_, ProgressUpdateT::Finished, 0, 1.0f});
    emit taskProgressUpdated(this, ProgressUpdateT{thread_, ProgressUpdateT::Started, 0, 0.0f});
    emit finishedPrepareProfileInBG(this, oldSource);
}

}  // namespace brelka
