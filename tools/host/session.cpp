/*
 * Runs one session of an effect module over a clip and turns what happened into a result with an
 * exit code. A setup phase loads the module and creates the instance. Then ranges of frames render
 * on a pool of threads, broken up by user actions, which run on the calling thread between ranges.
 * Finished frames go through a write queue to the sink, if there is one. Problems met on the way
 * are stored rather than returned at once, so that the wind-down still runs, and the exit code is
 * chosen from them at the end. One mutex serialises the log and the counts, another the frames in
 * progress.
 */
#include "tools/host/session.h"

#include "tools/host/background_io.h"
#include "tools/host/clip.h"
#include "tools/host/effect_instance.h"
#include "tools/host/frame.h"
#include "tools/host/frame_sink.h"
#include "tools/host/host_application.h"
#include "tools/host/host_error.h"
#include "tools/host/project_file.h"
#include "tools/host/safe_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

namespace brelka::standin {

namespace api = platform::hostapi;

namespace {

using Clock = std::chrono::steady_clock;

// Decoded frames read ahead of the renders take at most this much of the clip's cache.
constexpr size_t kReadAheadBytes = size_t(256) << 20;

// Key for comparing button names: spaces and dots are dropped and letters lowered, so "Load
// File..." and "loadfile" both give "loadfile". The rest must still match in full; a part of a
// name is not enough.
std::string normalised(std::string text) {
    std::string out;
    for (char c : text) {
        // The cast matters: tolower is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        if (c != ' ' && c != '.') out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// "1:05" for 65 seconds, "1:02:03" from an hour on.
std::string clockText(double seconds) {
    // Rounds to the nearest second and treats negative times as zero: 59.6 becomes 60 and prints
    // as "1:00".
    const auto total = int64_t(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)(total / 3600),
                      (long long)(total / 60 % 60), (long long)(total % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(total / 60), (long long)(total % 60));
    }
    return text;
}

// Progress of the renders: on a terminal a bar redrawn in place (frames done of the total,
// frames per second, time left); otherwise a plain line every few seconds and one at the
// end. Not locked itself; the session serialises every use with its log lock.
class Progress {
public:
    Progress(std::ostream& log, bool terminal, bool quiet, double interval)
        : log_(log), terminal_(terminal), quiet_(quiet), interval_(interval) {}

    // Restarts the clock, so that time spent on loading and setup before it does not lower the
    // frame rate.
    void start(int32_t total) {
        total_ = total;
        start_ = Clock::now();
        lastLine_ = start_;
    }
    void frameDone(int32_t frame) {
        // A frame counts once however often it is rendered. Several actions on one frame can each
        // render it again, and without the set the count could pass the total.
        if (!done_.insert(frame).second) return;
        if (quiet_ || total_ <= 0) return;
        const int32_t done = int32_t(done_.size());
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        // The lower bounds here and on the next line avoid a division by zero when the first frame
        // finishes within one clock tick.
        const double fps = done / std::max(elapsed, 1e-9);
        const double left = done < total_ ? (total_ - done) / std::max(fps, 1e-9) : 0.0;
        char figures[128];
        std::snprintf(figures, sizeof figures, "%d/%d frames, %.2f frames/s, %s left", done, total_, fps,
                      clockText(left).c_str());
        if (terminal_) {
            constexpr int kBarWidth = 30;
            // 45 of 90 frames fill 15 of the 30 cells. The product is taken in 64 bits so that a
            // long clip cannot overflow it; as done never passes the total, the count of dashes
            // below cannot go negative.
            const int filled = int(int64_t(kBarWidth) * done / total_);
            log_ << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(kBarWidth - filled), '-')
                 << "] " << figures << "\x1b[K" << std::flush;
            // The bar ends without a newline, so the next plain output has to call breakLine
            // first.
            open_ = true;
        } else if (done == total_ || std::chrono::duration<double>(now - lastLine_).count() >= interval_) {
            log_ << "rendered " << figures << '\n';
            lastLine_ = now;
        }
    }
    // Ends the redrawn line before other output.
    void breakLine() {
        if (open_) log_ << '\n';
        open_ = false;
    }
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    int32_t done() const { return int32_t(done_.size()); }

private:
    std::ostream& log_;
    bool terminal_, quiet_;
    double interval_;
    int32_t total_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastLine_ = start_;
    std::set<int32_t> done_;
    // True while the cursor still stands on the redrawn bar.
    bool open_ = false;
};

// Carries one session from start to end; run is meant to be called once per object, as results,
// counts and the stop flag are never reset. Render threads and writer threads enter it at the same
// time as the calling thread, through check, frameDone and the counting methods.
class SessionRunner {
public:
    SessionRunner(const SessionOptions& options, const Clip& clip, FrameSink* sink,
                  std::ostream& log)
        : options_(options), clip_(clip), sink_(sink), log_(log),
          progress_(log, options.terminal, options.quiet, options.progressInterval) {}

    SessionResult run();

private:
    // Prints the effect's message and records its error; true when the command succeeded.
    bool check(const CommandOutcome& outcome, const std::string& what);
    void renderRange(int32_t first, int32_t last);
    void renderFrame(int32_t frame);
    // One render call, its time added to the render time.
    CommandOutcome timedRender(int32_t frame, int32_t field, Frame* output);
    // Counts a frame whose every field came out as it went in.
    void countPassThrough(const CommandOutcome& outcome);
    void countPassThrough(PassThroughCause cause);
    PassThroughCause passThroughCause(const CommandOutcome& outcome) const;
    void warnPassThrough();
    int32_t resolveButton(const std::string& button) const;
    void saveProject();
    void print(const std::string& line);
    void frameDone(int32_t frame);
    // Asked before each job and between actions. A stop therefore lets renders already under way
    // finish and only keeps new ones from starting.
    bool stopped() const { return stop_.load() || hostFailed(); }
    bool hostFailed() const { return !hostFailure_.empty() || (host_ && !host_->hostFailure().empty()); }

    // The options, the clip, the sink and the log are borrowed and must outlive the runner.
    const SessionOptions& options_;
    const Clip& clip_;
    FrameSink* sink_;
    std::ostream& log_;
    Progress progress_;
    // Guards the log, the progress and the counts. It is not recursive, so print, check and
    // frameDone must not be called while it is held.
    std::mutex logMutex_;
    // The host's menu and window, as the effect sees them through the shared application.
    HostApplication hostApplication_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<EffectInstance> instance_;
    // Set from several threads to end the rendering early: by an effect error without keepGoing,
    // by a failed script or by a host failure.
    std::atomic<bool> stop_{false};
    std::string hostFailure_;
    // Keeps the script from being armed again for later commands once its outcome has been
    // collected.
    bool scriptTaken_ = false;
    std::string scriptFailure_;

    // The script's outcome; one that did not run to its end stops the session.
    void takeScript() {
        // Stops the session on an unfinished script even with keepGoing, which covers only errors
        // of the effect.
        scriptTaken_ = true;
        result_.script = takeScriptOutcome();
        for (const std::string& note : result_.script.notes) {
            if (options_.trace) print("editor script: " + note);
        }
        if (!result_.script.finished) {
            scriptFailure_ = "editor script step '" + result_.script.failedStep + "': " + result_.script.message;
            stop_ = true;
        }
    }
    SessionResult result_;
    int32_t outputBits_ = 8;
    // Sum over all render threads, so it can exceed the time that passed; run divides it by the
    // thread count.
    std::atomic<int64_t> renderNanos_{0};
    // The largest number of threads any range used, which short ranges may keep below the number
    // asked for.
    int64_t threadsUsed_ = 1;
    std::array<int32_t, kPassThroughCauses> unfiltered_{};  // guarded by logMutex_

    std::mutex framesMutex_;
    // A frame whose fields are rendered as separate jobs, possibly on different threads. The first
    // job to arrive creates the entry, and the job that finishes the last field takes it out.
    struct Pending {
        Frame frame;
        int32_t fieldsLeft = 0;
        bool failed = false;
        bool unchanged = true;  // every field came out as it went in
    };
    // Guarded by framesMutex_. It has to be a container whose elements stay in place, such as this
    // map, because renders write through a pointer to an entry's frame after the lock is released.
    std::map<int32_t, Pending> pending_;

    // Frames read ahead of the renders and written behind them (renderRange).
    std::unique_ptr<ReadAhead> readAhead_;
    // Stays null without a sink. Being declared last, it is destroyed before the members that its
    // queued work uses.
    std::unique_ptr<WriteQueue> writer_;
};

void SessionRunner::print(const std::string& line) {
    std::lock_guard lock(logMutex_);
    progress_.breakLine();
    log_ << line << '\n';
}

void SessionRunner::frameDone(int32_t frame) {
    std::lock_guard lock(logMutex_);
    progress_.frameDone(frame);
}

// Also called by the render workers, so outcomes from several threads arrive here together. A
// message is printed even when the command succeeded. When the host has failed, it returns false
// without recording an effect error, which leaves the exit code to the host's failure.
bool SessionRunner::check(const CommandOutcome& outcome, const std::string& what) {
    // A failure of the host itself (an input frame it could not read) explains the effect's
    // error; the session ends with the host's own message, not with the effect's code.
    if (!outcome.ok() && host_ && !host_->hostFailure().empty()) return false;
    if (outcome.displayMessage && !outcome.message.empty()) {
        print(std::string(outcome.ok() ? "effect message" : "effect error message") + " (" + what +
              "): " + outcome.message);
    }
    if (outcome.ok()) return true;
    print("error: the effect answered " + Host::errorName(outcome.error) + " to " + what);
    // Taken only after the calls to print, which lock the same mutex.
    std::lock_guard lock(logMutex_);
    result_.effectErrors.push_back(what + ": " + std::to_string(outcome.error));
    return false;
}

// Accepts either a parameter number or a button's label or name. Numbers run from 1 to the
// parameter count less one; index 0 is refused. With names, the first button that matches wins. It
// throws HostError when nothing fits.
int32_t SessionRunner::resolveButton(const std::string& button) const {
    const std::vector<ParamState> params = instance_->params();
    // The test for empty is needed because all_of is true for an empty range, and the conversion
    // below would then get no digits.
    if (!button.empty() && std::all_of(button.begin(), button.end(),
                                           [](unsigned char c) { return std::isdigit(c) != 0; })) {
        const int32_t index = int32_t(std::stol(button));
        if (index < 1 || index >= int32_t(params.size())) {
            throw HostError("the effect has no parameter " + button);
        }
        return index;
    }
    std::string names;
    for (size_t i = 1; i < params.size(); ++i) {
        if (params[i].def.param_type != api::kParamButton) continue;
        const std::string key = normalised(button);
        if (normalised(params[i].label) == key || normalised(params[i].def.name) == key) {
            return int32_t(i);
        }
        // Collects the buttons passed over, with their numbers, so that the error can show what
        // would have been accepted.
        names += (names.empty() ? "" : ", ") + std::to_string(i) + " \"" + params[i].label + "\"";
    }
    throw HostError("the effect has no button \"" + button + "\"" +
                    (names.empty() ? std::string(" (it has no buttons)") : " (buttons: " + names + ")"));
}

CommandOutcome SessionRunner::timedRender(int32_t frame, int32_t field, Frame* output) {
    const Clock::time_point start = Clock::now();
    CommandOutcome outcome = instance_->render(frame, field, output);
    // Atomic, since several render threads add their times at once.
    renderNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    return outcome;
}

// Judges from the effect's current parameters and the layer size of the given outcome. The order
// decides when several causes apply: an effect that shows a not-ready caption gets NotReady even
// if its layers are also too small.
PassThroughCause SessionRunner::passThroughCause(const CommandOutcome& outcome) const {
    const PassThroughRules& rules = options_.passThrough;
    for (const ParamState& param : instance_->params()) {
        // Captions are compared exactly, unlike button names, so case, spaces and dots count.
        if (std::find(rules.notReadyCaptions.begin(), rules.notReadyCaptions.end(), param.def.name) !=
            rules.notReadyCaptions.end()) {
            return PassThroughCause::NotReady;
        }
    }
    // One short side is enough: with a minimum of 64, a layer of 1920x48 is below it.
    if (outcome.layerWidth < rules.minimumSide || outcome.layerHeight < rules.minimumSide) {
        return PassThroughCause::BelowMinimumSize;
    }
    return PassThroughCause::ProcessingOff;
}

void SessionRunner::countPassThrough(const CommandOutcome& outcome) { countPassThrough(passThroughCause(outcome)); }

void SessionRunner::countPassThrough(PassThroughCause cause) {
    std::lock_guard lock(logMutex_);
    ++unfiltered_[size_t(cause)];
}

// Reads the counts that run copies into the result after the last range. In a session that ended
// before that copy they are all zero and nothing is printed.
void SessionRunner::warnPassThrough() {
    const PassThroughRules& rules = options_.passThrough;
    const std::string total = std::to_string(result_.framesRendered);
    // The loop turns indices into causes, so kPassThroughCauses has to match the number of
    // enumerators, and a new cause needs its own case below.
    for (int cause = 0; cause < kPassThroughCauses; ++cause) {
        const int32_t count = result_.unfiltered[size_t(cause)];
        if (count == 0) continue;
        std::string line = "warning: " + std::to_string(count) + " of " + total +
                           " frame(s) came out unfiltered: ";
        switch (PassThroughCause(cause)) {
        case PassThroughCause::NotReady:
            line += "the effect is not ready (no noise profile)";
            if (!rules.notReadyHint.empty()) line += ". " + rules.notReadyHint;
            break;
        case PassThroughCause::BelowMinimumSize:
            line += "the frames are smaller than " + std::to_string(rules.minimumSide) + "x" +
                    std::to_string(rules.minimumSide) + " pixels, the least the effect filters";
            break;
        case PassThroughCause::ProcessingOff:
            line += "the effect passed them through although it is ready: its processing is "
                    "switched off, or its filter settings leave frames unchanged";
            break;
        }
        print(line);
    }
}

// Renders one whole frame on the calling thread, after an action changed something. It writes
// straight to the sink instead of the queue, which is possible because renderRange has drained the
// queue before any action runs.
void SessionRunner::renderFrame(int32_t frame) {
    const int32_t fields = options_.timing.fieldOrder == FieldOrder::None ? 1 : 2;
    Frame output(instance_->outputWidth(), instance_->outputHeight(), outputBits_, clip_.hasAlpha());
    bool ok = true, unchanged = true;
    CommandOutcome outcome;
    for (int32_t field = 0; field < fields && ok; ++field) {
        // Both fields go into the same frame. Without a sink the effect is still called, but with
        // a null output.
        outcome = timedRender(frame, field, sink_ ? &output : nullptr);
        ok = check(outcome, "render of frame " + std::to_string(frame));
        unchanged = unchanged && outcome.outputUnchanged;
    }
    if (!ok) {
        // With keepGoing the session goes on, but this frame is neither written nor counted here.
        if (!options_.keepGoing) stop_ = true;
        return;
    }
    if (sink_) sink_->write(frame, clip_.frameName(frame), output);
    // The frame counts as passed through only if every field came out unchanged; the cause is
    // judged from the last field's outcome.
    if (unchanged) countPassThrough(outcome);
    frameDone(frame);
}

// Renders the frames from first to last, both included, and returns when they are written or the
// session has stopped. Each field is a job of its own, and the threads take jobs from a shared
// counter.
void SessionRunner::renderRange(int32_t first, int32_t last) {
    // An empty range is normal: an action on the first frame asks for the frames up to the one
    // before it.
    if (first > last || stopped()) return;
    const int32_t fields = options_.timing.fieldOrder == FieldOrder::None ? 1 : 2;
    const int64_t jobs = int64_t(last - first + 1) * fields;
    // The early return guarantees at least one job, which clamp needs for its bounds to be in
    // order. A range of two jobs uses two threads even if eight were asked for.
    const int64_t threads = std::clamp<int64_t>(options_.threads, 1, jobs);
    // The next frames are decoded while this one renders (kReadAheadBytes at most), and
    // finished frames are encoded and written on a few threads of their own, with at most two
    // frames per writer and one per render thread waiting; every frame of the range is
    // written when it returns.
    if (!readAhead_) readAhead_ = std::make_unique<ReadAhead>(clip_, kReadAheadBytes);
    if (sink_ && !writer_) {
        // hardware_concurrency may answer 0, which the clamp raises to one writer. With 16
        // hardware threads and 8 render threads this gives 4 writers and a limit of 2 * 4 + 8 =
        // 16.
        const size_t writers = std::clamp<size_t>(std::thread::hardware_concurrency() / 4, 1, 4);
        writer_ = std::make_unique<WriteQueue>(writers, 2 * writers + size_t(std::max(options_.threads, 1)), [this](const std::string& why) {
            std::lock_guard lock(logMutex_);
            // Keeps the first failure, since later ones are often only its consequences.
            if (hostFailure_.empty()) hostFailure_ = why;
            stop_ = true;
        });
    }
    std::atomic<int64_t> next{0};
    const auto worker = [&] {
        for (;;) {
            if (stopped()) return;
            const int64_t job = next.fetch_add(1);
            if (job >= jobs) return;
            // With two fields and a range starting at 10, job 3 is frame 10 + 3 / 2 = 11, field 3
            // % 2 = 1.
            const int32_t frame = first + int32_t(job / fields);
            const int32_t field = int32_t(job % fields);
            // Only the first field moves the read-ahead, so it is told of each frame once.
            if (field == 0) readAhead_->renderAt(frame, last);
            try {
                Frame* output = nullptr;
                {
                    std::lock_guard lock(framesMutex_);
                    // Either field may get here first; only the one that inserts the entry
                    // allocates the frame and sets the field count.
                    auto [it, inserted] = pending_.try_emplace(frame);
                    if (inserted) {
                        it->second.frame = Frame(instance_->outputWidth(), instance_->outputHeight(),
                                                 outputBits_, clip_.hasAlpha());
                        it->second.fieldsLeft = fields;
                    }
                    // The pointer stays valid after the lock is released: inserting or erasing
                    // other entries does not move this one, and it is erased only after its last
                    // field is done.
                    output = &it->second.frame;
                }
                // Runs without framesMutex_, as holding it would make the renders wait for each
                // other.
                const CommandOutcome outcome = timedRender(frame, field, sink_ ? output : nullptr);
                const bool ok = check(outcome, "render of frame " + std::to_string(frame));
                if (!ok && !options_.keepGoing) stop_ = true;
                bool complete = false, failed = false, unchanged = false;
                {
                    std::lock_guard lock(framesMutex_);
                    Pending& pending = pending_[frame];
                    // One failed field spoils the whole frame, even if the other succeeds, and
                    // keeps it from being written.
                    pending.failed |= !ok;
                    pending.unchanged = pending.unchanged && outcome.outputUnchanged;
                    // Counting down under the lock lets exactly one job see zero, so a frame is
                    // handed on once.
                    complete = --pending.fieldsLeft == 0;
                    failed = pending.failed;
                    unchanged = pending.unchanged;
                }
                if (complete) {
                    Frame done;
                    {
                        std::lock_guard lock(framesMutex_);
                        // Moved out and erased at once, so that the map holds only frames still in
                        // progress.
                        done = std::move(pending_[frame].frame);
                        pending_.erase(frame);
                    }
                    if (!failed) {
                        // The cause is named now, before a later action changes the effect's
                        // captions; the frame counts once it is written.
                        const bool passed = unchanged;
                        // For a frame that did change, the cause is only a filler; finish does not
                        // look at it.
                        const PassThroughCause cause = passed ? passThroughCause(outcome) : PassThroughCause::ProcessingOff;
                        // Owns the frame, because it may run on a writer thread after this job has
                        // ended. Writing comes first: if it throws, the frame is not counted as
                        // done.
                        auto finish = [this, frame, passed, cause, written = std::move(done)] {
                            if (sink_) sink_->write(frame, clip_.frameName(frame), written);
                            if (passed) countPassThrough(cause);
                            frameDone(frame);
                        };
                        if (writer_) {
                            writer_->push(std::move(finish));
                        } else {
                            finish();
                        }
                    }
                }
            } catch (const HostError& e) {
                // An exception that leaves a thread's function ends the program, so a HostError is
                // stored as the session's failure here and the other workers are told to stop.
                std::lock_guard lock(logMutex_);
                if (hostFailure_.empty()) hostFailure_ = e.what();
                stop_ = true;
            }
        }
    };
    threadsUsed_ = std::max(threadsUsed_, threads);
    std::vector<std::thread> pool;
    // Starts one thread fewer than wanted, as the calling thread works too: for 4 threads, 3 are
    // created.
    for (int64_t i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    // Waits for the queued writes, which lets the actions that follow, and the counts read at the
    // end, rely on the range being complete.
    if (writer_) writer_->drain();
}

// Gets the sequence data in up to two ways, depending on the effect's flags, and compares them
// when both succeed. The copy is requested first, while the instance has not yet been flattened.
void SessionRunner::saveProject() {
    const EffectDescription& effect = host_->effect();
    std::vector<uint8_t> copy, flat;
    bool haveCopy = false, haveFlat = false;
    if (effect.outFlags2 & api::kOutFlag2SupportsGetFlattenedSequenceData) {
        haveCopy = check(instance_->getFlattened(&copy), "get flattened sequence data");
    }
    if (effect.outFlags & api::kOutFlagSequenceDataNeedsFlattening) {
        haveFlat = check(instance_->flatten(&flat), "sequence flatten");
        // Saving does not close the instance: it goes on with its flattened data.
        if (haveFlat) check(instance_->resetup(), "sequence resetup after flatten");
    } else {
        // An effect that does not ask for flattening has its sequence bytes saved as they are.
        flat = instance_->sequenceBytes();
        haveFlat = true;
    }
    if (haveCopy && haveFlat && copy != flat) {
        host_->report(Severity::Warning,
                      "the flattened copy differs from the flattened sequence data (" +
                          std::to_string(copy.size()) + " and " + std::to_string(flat.size()) +
                          " bytes)");
    }
    // Without any data nothing is written, so an existing project file is left alone.
    if (!haveFlat && !haveCopy) return;
    writeProjectFile(options_.saveProject, {ProjectEntry{instance_->id(), haveFlat ? flat : copy,
                                                         instance_->paramValues()}});
    if (options_.trace) print("saved project " + options_.saveProject);
}

// Sets up, renders, saves and winds down. Failures in the first three phases are caught and
// stored, so the wind-down is reached; only a host that cannot be constructed returns early, as
// there is nothing to wind down.
SessionResult SessionRunner::run() {
    try {
        host_ = std::make_unique<Host>(options_.host);
    } catch (const std::logic_error& e) {
        print(std::string("error: ") + e.what());
        result_.exitCode = kExitHostProblem;
        return result_;
    }
    host_->setIssueHandler([this](const Issue& issue) {
        const char* prefix = issue.severity == Severity::Error     ? "host check failed: "
                             : issue.severity == Severity::Warning ? "host warning: "
                                                                   : "host note: ";
        // Notes are shown only with trace.
        if (issue.severity != Severity::Note || options_.trace) print(prefix + issue.text);
    });
    if (options_.trace) host_->setTraceHandler([this](const std::string& line) { print(line); });

    // Records that global setup succeeded, so that global setdown is sent only to an effect that
    // was set up.
    bool globalUp = false;
    try {
        const int32_t last = options_.lastFrame < 0 ? clip_.frameCount() - 1 : options_.lastFrame;
        // Refuses an empty clip too: with no frames, last becomes -1 and lies before any first
        // frame.
        if (options_.firstFrame < 0 || options_.firstFrame > last || last >= clip_.frameCount()) {
            throw HostError("frames " + std::to_string(options_.firstFrame) + "-" +
                            std::to_string(last) + " are not inside the clip (frames 0-" +
                            std::to_string(clip_.frameCount() - 1) + ")");
        }
        for (const SessionEvent& event : options_.events) {
            // An action past the last frame would make the loop below render frames that were not
            // asked for.
            if (event.frame < options_.firstFrame || event.frame > last) {
                throw HostError("an action at frame " + std::to_string(event.frame) +
                                " lies outside the rendered frames");
            }
        }
        TimeBase::of(options_.timing, clip_.frameCount());  // checks the frame rate early

        host_->loadModule(options_.modulePath);
        const CommandOutcome setup = host_->globalSetup();
        // The exception is only a jump to the wind-down. Its text is empty because check has
        // already reported the reason.
        if (!check(setup, "global setup")) throw std::runtime_error("");
        globalUp = true;
        if (!check(host_->paramsSetup(), "parameter setup")) throw std::runtime_error("");

        instance_ = host_->createInstance(clip_, options_.timing, options_.instanceId);
        if (!options_.loadProject.empty()) {
            const std::vector<ProjectEntry> entries = readProjectFile(options_.loadProject);
            if (entries.empty()) throw HostError("project file '" + options_.loadProject + "' holds no instance");
            // The parameter values come back with the project, as the effect stored them.
            const std::vector<double>& values = entries.front().paramValues;
            for (size_t i = 0; i < values.size(); ++i) {
                // The stored values start with parameter 1, so values[0] belongs to index 1.
                // Values beyond the effect's parameters are ignored, and only float sliders are
                // restored.
                const auto index = int32_t(i + 1);
                if (index >= int32_t(host_->effect().params.size())) break;
                if (host_->effect().params[size_t(index)].def.param_type == api::kParamFloatSlider &&
                    !instance_->setParamValue(index, values[i])) {
                    host_->report(Severity::Note, "project value of parameter " + std::to_string(index) +
                                                      " is outside its range; the default is kept");
                }
            }
            if (!check(instance_->resetup(entries.front().sequenceData), "sequence resetup")) {
                throw std::runtime_error("");
            }
        } else if (!check(instance_->setup(), "sequence setup")) {
            throw std::runtime_error("");
        }
        const bool sendUpdate = host_->effect().outFlags & api::kOutFlagSendUpdateParamsUi;
        instance_->setCurrentFrame(options_.firstFrame);
        if (sendUpdate) check(instance_->updateParamsUi(), "update parameters UI");

        const api::PixelFormat format = instance_->renderFormat();
        // An explicit setting wins. Otherwise 16 bits need both a 16-bit clip and a deep render
        // format: a 16-bit clip rendered as ARGB8 gives 8.
        outputBits_ = options_.outputBits ? options_.outputBits
                      : (clip_.bits() == 16 && format != api::kPixelFormatArgb8) ? 16
                                                                                   : 8;
        // Every button is looked up before the first render, so that a misspelt one fails
        // the session before any work.
        std::map<int32_t, std::vector<std::pair<SessionEvent, int32_t>>> events;
        // The map puts the actions in frame order whatever order they were given in, while actions
        // on the same frame keep theirs.
        for (const SessionEvent& event : options_.events) {
            const int32_t index = event.kind == SessionEvent::Kind::Press ? resolveButton(event.button) : 0;
            events[event.frame].emplace_back(event, index);
        }

        {
            std::lock_guard lock(logMutex_);
            progress_.start(last - options_.firstFrame + 1);
        }
        // The next frame still to render. With frames 0-9 and a press at 4, frames 0-3 render
        // first. If the press causes a new render, frame 4 is done at once and the position moves
        // to 5; otherwise it stays at 4 and the next range includes it.
        int32_t position = options_.firstFrame;
        for (const auto& [frame, actions] : events) {
            renderRange(position, frame - 1);
            if (stopped()) break;
            instance_->setCurrentFrame(frame);
            bool fresh = false;
            for (const auto& [event, index] : actions) {
                CommandOutcome outcome;
                std::string what;
                if (event.kind == SessionEvent::Kind::Appearance) {
                    // The system tells the effect by notification; no command is sent.
                    setSystemAppearance(event.button == "dark");
                    if (options_.trace) print("appearance " + event.button + " at frame " + std::to_string(frame));
                    // Skips the rest of the loop body, so a change of appearance alone does not
                    // render the frame again.
                    continue;
                }
                // The scripted user waits for the first editor a command opens.
                if (!options_.editorScript.steps.empty() && !scriptTaken_) armScriptedUser(options_.editorScript);
                if (event.kind == SessionEvent::Kind::Press) {
                    what = "press of parameter " + std::to_string(index) + " at frame " +
                           std::to_string(frame);
                    outcome = instance_->userChangedParam(index);
                } else {
                    what = "dialog at frame " + std::to_string(frame);
                    outcome = instance_->doDialog();
                }
                // If this command opened no editor, the script stays armed for a later one.
                if (scriptedUserArmed() && scriptedUserAttached()) takeScript();
                if (!check(outcome, what) && !options_.keepGoing) stop_ = true;
                if (stopped()) break;
                // A changed value, or a request, renders the current frame again.
                if (outcome.valueChanged || outcome.forceRerender) {
                    renderFrame(frame);
                    fresh = true;
                }
                if (sendUpdate && !stopped()) check(instance_->updateParamsUi(), "update parameters UI");
            }
            if (stopped()) break;
            position = fresh ? frame + 1 : frame;
        }
        if (!stopped()) renderRange(position, last);
        // Collects a script that no editor ever picked up, so that its outcome still reaches the
        // result.
        if (scriptedUserArmed()) takeScript();
        {
            std::lock_guard lock(logMutex_);
            progress_.breakLine();
            result_.framesRendered = progress_.done();
            result_.seconds = progress_.elapsed();
            result_.unfiltered = unfiltered_;
        }
        // Two threads with 10 s of render calls each add up to 20 s and are reported as 10 s.
        result_.renderSeconds = double(renderNanos_.load()) * 1e-9 / double(threadsUsed_);

        // Tests for a host failure rather than for any stop, so the project is still saved after
        // an effect error has ended the rendering.
        if (!options_.saveProject.empty() && !hostFailed()) saveProject();
    } catch (const HostError& e) {
        hostFailure_ = e.what();
    } catch (const std::runtime_error&) {
        // An effect error already reported; the session winds down.
    }

    // Wind down in a host's order, whatever happened before.
    try {
        if (instance_ && (instance_->state() == EffectInstance::State::Live ||
                          instance_->state() == EffectInstance::State::Flat)) {
            check(instance_->setdown(), "sequence setdown");
        }
        // The instance has to go before the module that holds its code is unloaded.
        instance_.reset();
        if (globalUp) check(host_->globalSetdown(), "global setdown");
        host_->unloadModule();
        host_->checkLeftovers();
    } catch (const HostError& e) {
        if (hostFailure_.empty()) hostFailure_ = e.what();
    }

    // Copied after the wind-down, so that problems found during setdown and by the leftover check
    // are included.
    result_.issues = host_->issues();
    if (hostFailure_.empty()) hostFailure_ = host_->hostFailure();
    // The first cause that applies sets the exit code: host problem, unfinished script, effect
    // error, broken rules. Unfiltered frames change it further down only if it is still kExitOk.
    if (!hostFailure_.empty()) {
        print("error: " + hostFailure_);
        result_.exitCode = kExitHostProblem;
    } else if (!scriptFailure_.empty()) {
        print("error: " + scriptFailure_);
        result_.exitCode = kExitScriptFailed;
    } else if (!result_.effectErrors.empty()) {
        result_.exitCode = kExitEffectError;
    } else if (host_->errorCount() > 0) {
        result_.exitCode = kExitRulesBroken;
    }
    warnPassThrough();
    int32_t unfiltered = 0;
    for (const int32_t count : result_.unfiltered) unfiltered += count;
    if (options_.requireFiltered && unfiltered > 0 && result_.exitCode == kExitOk) {
        print("error: " + std::to_string(unfiltered) + " frame(s) came out unfiltered (--require-filtered)");
        result_.exitCode = kExitUnfiltered;
    }
    if (!options_.quiet) {
        size_t warnings = 0, errors = host_->errorCount();
        for (const Issue& issue : result_.issues) warnings += issue.severity == Severity::Warning;
        // Gives 0 for a session that ended before any time was measured, instead of dividing by
        // zero.
        const auto rate = [](int32_t frames, double seconds) { return seconds > 0 ? frames / seconds : 0.0; };
        char line[200];
        std::snprintf(line, sizeof line,
                      "%d frame(s) rendered in %.2f s (%.2f frames/s; the effect's render calls alone "
                      "%.2f s, %.2f frames/s)",
                      result_.framesRendered, result_.seconds, rate(result_.framesRendered, result_.seconds),
                      result_.renderSeconds, rate(result_.framesRendered, result_.renderSeconds));
        print(line);
        if (warnings || errors) {
            print(std::to_string(errors) + " failed host check(s), " + std::to_string(warnings) +
                  " host warning(s)");
        }
    }
    // Destroyed while the runner is still whole, as the host's handlers hold a pointer to it.
    host_.reset();
    return result_;
}

}  // namespace

SessionResult runSession(const SessionOptions& options, const Clip& clip, FrameSink* sink,
                         std::ostream& log) {
    return SessionRunner(options, clip, sink, log).run();
}

// The order limits what a refused session leaves behind: the output folder is made last, so
// neither a folder inside the input nor an unwritable project file causes one to be created.
void checkSessionOutputs(const SessionOptions& options) {
    if (!options.outputFolder.empty()) refuseOutputInsideInput(options.inputFolder, options.outputFolder);
    if (!options.saveProject.empty()) checkWritableFile(options.saveProject, "project file");
    if (!options.outputFolder.empty()) prepareOutputFolder(options.outputFolder);
}

// Opens the folders and passes them to the other overload. A HostError up to that point is logged
// and answered with kExitHostProblem, without loading the module.
SessionResult runSession(const SessionOptions& options, std::ostream& log) {
    // Declared outside the try block because the session below borrows both until it returns.
    std::unique_ptr<FolderClip> clip;
    std::unique_ptr<FolderSink> sink;
    try {
        checkSessionOutputs(options);
        clip = FolderClip::open(options.inputFolder);
        if (!options.quiet) {
            for (const std::string& note : clip->notes()) log << "note: " << note << '\n';
        }
        if (!options.outputFolder.empty()) {
            sink = std::make_unique<FolderSink>(
                options.outputFolder, options.outputFormat.empty() ? clip->extension()
                                                                   : options.outputFormat);
        }
    } catch (const HostError& e) {
        log << "error: " << e.what() << '\n';
        SessionResult result;
        result.exitCode = kExitHostProblem;
        return result;
    }
    // The sink is null when no output folder was given; frames are then rendered but not written.
    return runSession(options, *clip, sink.get(), log);
}

}  // namespace brelka::standin
