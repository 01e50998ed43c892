/*
 * Predicts the jobs of one filter tile, then follows the real ones to report progress and learn
 * how long such a tile takes. prepare() lists the expected jobs per plane and turns their costs
 * into shares that add up to one; addJob() then walks the same records again from index 0 and
 * attaches a completion event to each job that wants one. Progress moves when a completion arrives
 * or, through advanceByTime(), by the elapsed time against a duration from the shared timing
 * history. Both paths run under lock_ and use the same counters, so a job's share is added once.
 * finish() waits, reports what is left of the tile's progress and destroys the events; it has to
 * run before the set is reused or destroyed.
 */
#include "engine/filter/gpu_job_set.h"

#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/planes/pyramid_geometry.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/runtime/hash.h"
#include "engine/runtime/timer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace brelka {

// Cost per pixel, by job kind (row) and filter mode (column). prepare() multiplies it by the job's
// pixels: 1,000,000 pixels of the first kind in mode 0 weigh 618.03. For progress only the ratios
// within a tile count, as the costs are divided by their sum.
const std::array<std::array<float, kFilterModeCount>, kGPUJobKinds> gpuJobCostTable = {{
    {0.00061803f, 0.00061803f, 0.00126688f, 0.00138658f, 0.00138658f},
    {0.00914589f, 0.00914589f, 0.0228694f, 0.0413545f, 0.0413545f},
    {0.0368024f, 0.0368024f, 0.0368024f, 0.0368024f, 0.0368024f},
    {0.0515182f, 0.0515182f, 0.0515182f, 0.0515182f, 0.0515182f},
    {0.0295862f, 0.0295862f, 0.0295862f, 0.0295862f, 0.0295862f},
    {0.00184844f, 0.00184844f, 0.00184844f, 0.00284844f, 0.00284844f},
    {0.00010044f, 0.00010044f, 0.00010044f, 0.00010044f, 0.00010044f},
    {0.00052605f, 0.00052605f, 0.00053819f, 0.00053819f, 0.00053819f},
}};

// Any distinct constants serve: the history lives only in memory.
const std::array<uint32_t, kGPUDeviceFamilies> deviceFamilyValues = {
    0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u, 0x2BD1A9E5u, 0xC2B2AE35u,
    0x27D4EB2Fu, 0x165667B1u, 0xD3A2646Cu, 0xFD7046C5u, 0xB55A4F09u, 0x85EBCA6Bu,
    0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu};

// ---- the timing history ----------------------------------------------------------------------

namespace {

bool familyValid(int family) { return family >= 0 && family < kGPUDeviceFamilies; }

}  // namespace

// Keeps one entry per pair of key and pixel count in a family's table: a repeat overwrites the
// earlier time, a new pair takes the first free entry, and a full table gives up its entries in
// turn.
void GPUJobTimingHistory::store(int family, uint64_t key, int64_t pixels, int64_t milliseconds) {
    // A tile without pixels predicts nothing: it would only take an entry.
    if (!familyValid(family) || pixels <= 0) return;
    LockGuard<CriticalSection> guard(lock_);
    auto& entries = entries_[static_cast<size_t>(family)];
    Entry* target = nullptr;
    for (Entry& e : entries) {
        if (e.pixels == pixels && e.key == key) {
            target = &e;
            break;
        }
    }
    if (target == nullptr) {
        for (Entry& e : entries) {
            // Zero pixels marks a free entry, which is why such a tile must not be stored.
            if (e.pixels == 0) {
                target = &e;
                break;
            }
        }
    }
    if (target == nullptr) {
        // The index moves only when a full table loses an entry, so after a clear the first one
        // replaced is entry 0.
        int& next = next_[static_cast<size_t>(family)];
        target = &entries[static_cast<size_t>(next)];
        next = (next + 1) % kEntries;
    }
    *target = Entry{key, pixels, milliseconds};
}

// Picks the entry of the same key whose pixel count is nearest; on a tie the earlier entry stays.
// The time is not scaled here, the caller does that from out.pixels. On false, out is left
// untouched.
bool GPUJobTimingHistory::find(int family, uint64_t key, int64_t pixels, Entry& out) const {
    if (!familyValid(family)) return false;
    LockGuard<CriticalSection> guard(lock_);
    const Entry* best = nullptr;
    for (const Entry& e : entries_[static_cast<size_t>(family)]) {
        if (e.pixels <= 0 || e.key != key) continue;
        if (best == nullptr || std::llabs(e.pixels - pixels) < std::llabs(best->pixels - pixels)) best = &e;
    }
    if (best == nullptr) return false;
    out = *best;
    return true;
}

GPUJobTimingHistory::Entry GPUJobTimingHistory::entry(int family, int index) const {
    if (!familyValid(family) || index < 0 || index >= kEntries) return {};
    LockGuard<CriticalSection> guard(lock_);
    return entries_[static_cast<size_t>(family)][static_cast<size_t>(index)];
}

int GPUJobTimingHistory::replacementIndex(int family) const {
    if (!familyValid(family)) return 0;
    LockGuard<CriticalSection> guard(lock_);
    return next_[static_cast<size_t>(family)];
}

void GPUJobTimingHistory::clear() {
    LockGuard<CriticalSection> guard(lock_);
    for (auto& family : entries_) family.fill(Entry{});
    next_.fill(0);
}

GPUJobTimingHistory& gpuJobTimingHistory() {
    static GPUJobTimingHistory history;
    return history;
}

// ---- the job set -----------------------------------------------------------------------------

GPUJobSet::~GPUJobSet() {
    // The completions hold a pointer to this object, so a prepared set must be finished before its
    // memory goes away.
    if (!prepared_) return;
    try {
        finish();
    } catch (...) {
        // A destructor has no one to hand the failure to; finish() reported it.
    }
}

// Returns the unnormalised cost sum of the predicted jobs, while the records keep only their
// shares of it.
double GPUJobSet::prepare(const GPUJobTile& tile) {
    // The last tile's completions must be over before their records are cleared below.
    if (prepared_) finish();
    for (EventPair& pair : events_) pair = EventPair{};
    for (GPUJobCompletion& c : completions_) {
        c.armed.store(0, std::memory_order_relaxed);
        c.completed.store(0, std::memory_order_relaxed);
        c.callback = nullptr;
        c.ticket = 0;
        c.owner = nullptr;
        c.index = -1;
    }
    jobs_.fill(GPUJobRecord{});
    clock_ = tile.clockMs;
    startMs_ = elapsedMs();

    progress_ = tile.progress;
    share_ = tile.share;
    manager_ = tile.manager;
    api_ = manager_ != nullptr ? manager_->currentApi() : nullptr;
    cancel_ = tile.cancel;
    noEvents_ = tile.noEvents;
    device_ = 0;
    if (api_ != nullptr) {
        const int slot = manager_->currentSlot();
        // Family 0 stands for no device and for slots past the table; slot 0 is family 1, slot 1
        // is family 2.
        device_ = slot >= 0 && slot + 1 < kGPUDeviceFamilies ? slot + 1 : 0;
    }
    pixels_ = tile.width * tile.height;
    count_ = 0;
    doneIndex_ = shownIndex_ = -1;
    accumulated_ = reported_ = 0.0f;
    waitFailed_ = false;

    const int planes = tile.mono ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        const PlaneFilterSettings* settings = tile.planes[static_cast<size_t>(p)];
        const NoiseParameters* data = tile.planeData[static_cast<size_t>(p)];
        if (settings == nullptr || data == nullptr) {
            raiseGPUInvariant("GPU job set without plane records", "GPUJobSet::prepare", 0x6A0C4601,
                              static_cast<uint64_t>(p));
        }
        predictPlane(*settings, *data, tile.width, tile.height);
    }
    // The prediction's length is kept and the count starts again, so addJob() refills the records
    // from index 0. append() leaves the cost alone, so a real job takes the share predicted at its
    // position.
    predictedCount_ = count_;
    count_ = 0;

    std::array<uint32_t, kGPUJobCapacity + 1> kinds{};
    for (int64_t j = 0; j < predictedCount_; ++j)
        kinds[static_cast<size_t>(j)] = static_cast<uint32_t>(jobs_[static_cast<size_t>(j)].kind);
    // The device's value follows the last kind and the rest of the array stays zero, so the whole
    // array can be hashed. Tile size is not part of the key; the history compares pixels
    // separately.
    kinds[static_cast<size_t>(predictedCount_)] = deviceFamilyValues[static_cast<size_t>(device_)];
    key_ = hashBytes64(kinds.data(), sizeof(kinds));

    double sum = 0.0;
    for (int64_t j = 0; j < predictedCount_; ++j) {
        GPUJobRecord& r = jobs_[static_cast<size_t>(j)];
        r.cost = static_cast<float>(r.pixels) *
                 gpuJobCostTable[static_cast<size_t>(r.kind)][static_cast<size_t>(r.mode)];
        sum += r.cost;
    }
    // A tile without pixels has a zero sum; its shares stay zero, and finish() reports all of its
    // progress.
    if (sum > 0.0) {
        for (int64_t j = 0; j < predictedCount_; ++j)
            jobs_[static_cast<size_t>(j)].cost = static_cast<float>(jobs_[static_cast<size_t>(j)].cost / sum);
    }
    // Set last: if the prediction raises, finish() and the destructor have nothing to wait for.
    prepared_ = true;
    return sum;
}

void GPUJobSet::append(GPUJobKind kind, int64_t mode, int64_t pixels) {
    const int64_t e = count_;
    if (e >= kGPUJobCapacity) {
        raiseGPUInvariant("More GPU jobs than a tile holds", "GPUJobSet::addJob", 0x6A0C4602,
                          static_cast<uint64_t>(e));
    }
    GPUJobRecord& r = jobs_[static_cast<size_t>(e)];
    r.kind = static_cast<int32_t>(kind);
    // The mode is a column index into the cost table, so it is forced into range.
    r.mode = std::clamp<int64_t>(mode, 0, kFilterModeCount - 1);
    r.pixels = pixels;
    count_ = e + 1;
}

// Appends the jobs one plane should need, from the highest level index down to 0. Shares are
// looked up by position, so the order and conditions here must match the addJob() calls of the
// real run; otherwise a completion adds another job's share.
void GPUJobSet::predictPlane(const PlaneFilterSettings& settings, const NoiseParameters& levelData, int64_t width,
                             int64_t height) {
    const int64_t m = checkedFilterMode(settings);
    const int64_t levels = checkedLevelCount(settings);
    const GPUFilterMode mode = gpuFilterMode(m);
    PyramidGeometry geometry;
    computePyramidGeometry(geometry, std::max<int64_t>(width, 0), std::max<int64_t>(height, 0));
    const auto present = [](float v) { return v != kAbsentLevelParameter; };
    // Both sides must be more than twice the block size: size 8 needs at least 17 x 17.
    const auto fits = [](int64_t size, int64_t w, int64_t h) { return 2 * size < w && 2 * size < h; };
    for (int64_t k = levels - 1; k >= 0; --k) {
        const int64_t w = geometry.width[static_cast<size_t>(k)], h = geometry.height[static_cast<size_t>(k)];
        const int64_t pixels = w * h;
        append(GPUJobKind::LevelPreparation, m, pixels);
        // The later block stages are nested here, so a level that skips the first one has none of
        // them, only its preparation, combination and perhaps sharpening.
        if (mode.stage1Size != 0 && present(gpuLevelParameter(levelData, m, k, 0)) &&
            fits(mode.baseBlockSize, w, h)) {
            append(GPUJobKind::FirstBlockStage, m, pixels);
            if (mode.stage2Size != 0 && present(gpuLevelParameter(levelData, m, k, 1)) &&
                fits(mode.stage2Size, w, h))
                append(GPUJobKind::SecondBlockStage, m, pixels);
            if (mode.stage3Size != 0 && gpuLevelParameter(levelData, m, k, 2) > 0.0f &&
                fits(mode.stage3Size, w, h)) {
                append(GPUJobKind::ThirdBlockStage, m, pixels);
                if (mode.blockMatching != 0 && settings.matchStrength[k] > 0.0f)
                    append(GPUJobKind::BlockMatching, m, pixels);
            }
            if (mode.stage4Size > 0 && present(gpuLevelParameter(levelData, m, k, 3)) &&
                fits(mode.stage4Size, w, h))
                append(GPUJobKind::FourthBlockStage, m, pixels);
        }
        append(GPUJobKind::LevelCombination, m, pixels);
        if (settings.sharpening[k] != 0.0f) append(GPUJobKind::LevelSharpening, m, pixels);
    }
}

void GPUJobSet::addJob(GPUJobKind kind, int64_t mode, int64_t levelWidth, int64_t levelHeight, bool withEvent) {
    const int64_t e = count_;
    append(kind, mode, levelWidth * levelHeight);
    // A job without an event still takes its index; its share is added when a later job completes.
    if (!withEvent || noEvents_ || api_ == nullptr) return;
    GPUJobCompletion& c = completions_[static_cast<size_t>(e)];
    c.armed.store(0, std::memory_order_relaxed);
    c.completed.store(0, std::memory_order_relaxed);
    // The record is filled in before createEvent() receives its address. It lives in completions_
    // and not on the stack, because the notice comes back through that address later.
    c.callback = &GPUJobSet::onJobCompleted;
    c.owner = this;
    c.index = e;
    EventPair& pair = events_[static_cast<size_t>(e)];
    if (pair.event != nullptr) pair.api->destroyEvent(pair.event);
    // The API is kept with the event so that the event is destroyed through the one that created
    // it.
    pair.api = api_;
    pair.event = api_->createEvent(&c);
}

void GPUJobSet::onJobCompleted(int32_t status, GPUCompletionNotice* notice) {
    // The notice is the base part of the GPUJobCompletion given to createEvent(), which makes this
    // downcast valid.
    auto* c = static_cast<GPUJobCompletion*>(notice);
    if (c == nullptr || c->owner == nullptr) return;
    c->owner->completed(status, c->index);
}

void GPUJobSet::report(float fraction) {
    if (progress_ != nullptr) progress_->addProgress((fraction - reported_) * share_);
    reported_ = fraction;
}

void GPUJobSet::countJobs(int64_t last) {
    last = std::min<int64_t>(last, kGPUJobCapacity - 1);
    // Starts after the furthest job already counted, whether by completion or by time, so no share
    // is added twice. Callers raise the indices afterwards.
    for (int64_t i = std::max(doneIndex_, shownIndex_) + 1; i <= last; ++i)
        accumulated_ += jobs_[static_cast<size_t>(i)].cost;
    // The time estimate may already have reported more than the sum; progress must not go back.
    if (accumulated_ > reported_) report(accumulated_);
}

void GPUJobSet::completed(int32_t status, int64_t end) {
    LockGuard<CriticalSection> guard(lock_);
    // A completion older than the last one seen adds nothing, as its job was counted along with
    // the later one.
    if (end < doneIndex_) return;
    countJobs(end);
    doneIndex_ = end;
    shownIndex_ = std::max(shownIndex_, end);
    // A failed job still moves progress, but its time must not enter the history.
    if (status != 0) return;
    // Only the last predicted job gives the tile's full duration, measured from prepare().
    if (end == predictedCount_ - 1) gpuJobTimingHistory().store(device_, key_, pixels_, elapsedMs() - startMs_);
    advanceByTimeLocked();
}

void GPUJobSet::advanceByTime() {
    LockGuard<CriticalSection> guard(lock_);
    advanceByTimeLocked();
}

// Expects lock_ to be held, so that completed() can use it too. The history takes its own lock
// inside this one and never calls back into a job set.
void GPUJobSet::advanceByTimeLocked() {
    GPUJobTimingHistory::Entry entry;
    if (!gpuJobTimingHistory().find(device_, key_, pixels_, entry)) return;
    // Scales the stored time by area: 120 ms for 1,000,000 pixels predicts 60 ms for 500,000.
    // find() returns only entries with positive pixels, so the division is defined.
    const int64_t predicted = entry.milliseconds * pixels_ / entry.pixels;
    const int64_t elapsed = elapsedMs() - startMs_;
    // Once the prediction has run out, time says nothing more and only completions move progress.
    if (predicted <= 0 || elapsed > predicted) return;
    int64_t i = -1;
    double sum = 0.0;
    // Finds the job that should be running now and counts it whole. With shares 0.2, 0.3 and 0.5,
    // a prediction of 1000 ms and 350 ms elapsed, it stops at index 1 (200, then 500 ms) and
    // progress becomes 0.5.
    while (sum < static_cast<double>(elapsed) && i < predictedCount_ - 1) {
        ++i;
        sum += static_cast<double>(jobs_[static_cast<size_t>(i)].cost) * static_cast<double>(predicted);
    }
    countJobs(i);
    shownIndex_ = std::max(shownIndex_, i);
    const float fraction = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(predicted));
    if (reported_ < fraction) report(fraction);
}

int64_t GPUJobSet::elapsedMs() const { return clock_ ? clock_() : nowMicroseconds() / 1000; }

GPUWaitResult GPUJobSet::finish() {
    if (!prepared_) return GPUWaitResult::Completed;
    // Cleared before the wait, so a second call returns Completed at once.
    prepared_ = false;
    GPUWaitResult result = GPUWaitResult::Completed;
    if (!noEvents_ && manager_ != nullptr && api_ != nullptr && count_ > 0) {
        bool failed = false;
        result = manager_->waitForCompletion(std::span<GPUJobCompletion>(completions_.data(), static_cast<size_t>(count_)),
                                             cancel_, failed);
        waitFailed_ = failed;
    }
    {
        // Taken only after the wait, since completions arriving during it need this lock. The
        // report tops the tile up to its full share, also when the wait failed or there were no
        // events.
        LockGuard<CriticalSection> guard(lock_);
        if (reported_ < 1.0f) report(1.0f);
    }
    destroyEvents();
    return result;
}

// One failure does not stop the loop: the remaining events are still destroyed, each pair is
// cleared either way, and the first exception is rethrown at the end.
void GPUJobSet::destroyEvents() {
    std::exception_ptr first;
    for (EventPair& pair : events_) {
        if (pair.event == nullptr) continue;
        try {
            pair.api->destroyEvent(pair.event);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
        pair = EventPair{};
    }
    if (first) std::rethrow_exception(first);
}

float GPUJobSet::reported() const {
    LockGuard<CriticalSection> guard(lock_);
    return reported_;
}
int64_t GPUJobSet::doneIndex() const {
    LockGuard<CriticalSection> guard(lock_);
    return doneIndex_;
}
int64_t GPUJobSet::shownIndex() const {
    LockGuard<CriticalSection> guard(lock_);
    return shownIndex_;
}
// Needs no lock against completions, which never touch events_.
int GPUJobSet::liveEvents() const {
    int n = 0;
    for (const EventPair& pair : events_) n += pair.event != nullptr ? 1 : 0;
    return n;
}

}  // namespace brelka
