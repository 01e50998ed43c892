#include "tools/host/session.h"

#include "tools/host/clip.h"
#include "tools/host/effect_instance.h"
#include "tools/host/frame.h"
#include "tools/host/frame_sink.h"
#include "tools/host/host_error.h"
#include "tools/host/project_file.h"

#include <algorithm>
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

std::string normalised(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '.') out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Progress of the renders: on a terminal one line redrawn, otherwise a line every tenth of
// the work. Not locked itself; the session serialises every use with its log lock.
class Progress {
public:
    Progress(std::ostream& log, bool terminal, bool quiet)
        : log_(log), terminal_(terminal), quiet_(quiet) {}

    void start(int32_t total) {
        total_ = total;
        start_ = Clock::now();
    }
    void frameDone(int32_t frame) {
        if (!done_.insert(frame).second) return;
        const int32_t done = int32_t(done_.size());
        if (quiet_ || total_ <= 0) return;
        const double fps = done / std::max(elapsed(), 1e-9);
        char line[96];
        std::snprintf(line, sizeof line, "rendered %d/%d frames, %.2f frames/s", done, total_, fps);
        if (terminal_) {
            log_ << '\r' << line << std::flush;
            open_ = true;
        } else if (done * 10 / total_ != (done - 1) * 10 / total_) {
            log_ << line << '\n';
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
    int32_t total_ = 0;
    Clock::time_point start_ = Clock::now();
    std::set<int32_t> done_;
    bool open_ = false;
};

class SessionRunner {
public:
    SessionRunner(const SessionOptions& options, const Clip& clip, FrameSink* sink,
                  std::ostream& log)
        : options_(options), clip_(clip), sink_(sink), log_(log),
          progress_(log, options.terminal, options.quiet) {}

    SessionResult run();

private:
    // Prints the effect's message and records its error; true when the command succeeded.
    bool check(const CommandOutcome& outcome, const std::string& what);
    void renderRange(int32_t first, int32_t last);
    void renderFrame(int32_t frame);
    int32_t resolveButton(const std::string& button) const;
    void saveProject();
    void print(const std::string& line);
    void frameDone(int32_t frame);
    bool stopped() const { return stop_.load() || hostFailed(); }
    bool hostFailed() const { return !hostFailure_.empty() || (host_ && !host_->hostFailure().empty()); }

    const SessionOptions& options_;
    const Clip& clip_;
    FrameSink* sink_;
    std::ostream& log_;
    Progress progress_;
    std::mutex logMutex_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<EffectInstance> instance_;
    std::atomic<bool> stop_{false};
    std::string hostFailure_;
    SessionResult result_;
    int32_t outputBits_ = 8;

    std::mutex framesMutex_;
    struct Pending {
        Frame frame;
        int32_t fieldsLeft = 0;
        bool failed = false;
    };
    std::map<int32_t, Pending> pending_;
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

bool SessionRunner::check(const CommandOutcome& outcome, const std::string& what) {
    if (outcome.displayMessage && !outcome.message.empty()) {
        print(std::string(outcome.ok() ? "effect message" : "effect error message") + " (" + what +
              "): " + outcome.message);
    }
    if (outcome.ok()) return true;
    print("error: the effect answered " + Host::errorName(outcome.error) + " to " + what);
    std::lock_guard lock(logMutex_);
    result_.effectErrors.push_back(what + ": " + std::to_string(outcome.error));
    return false;
}

int32_t SessionRunner::resolveButton(const std::string& button) const {
    const std::vector<ParamState> params = instance_->params();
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
        names += (names.empty() ? "" : ", ") + std::to_string(i) + " \"" + params[i].label + "\"";
    }
    throw HostError("the effect has no button \"" + button + "\"" +
                    (names.empty() ? std::string(" (it has no buttons)") : " (buttons: " + names + ")"));
}

void SessionRunner::renderFrame(int32_t frame) {
    const int32_t fields = options_.timing.fieldOrder == FieldOrder::None ? 1 : 2;
    Frame output(instance_->outputWidth(), instance_->outputHeight(), outputBits_, clip_.hasAlpha());
    bool ok = true;
    for (int32_t field = 0; field < fields && ok; ++field) {
        const CommandOutcome outcome = instance_->render(frame, field, sink_ ? &output : nullptr);
        ok = check(outcome, "render of frame " + std::to_string(frame));
    }
    if (!ok) {
        if (!options_.keepGoing) stop_ = true;
        return;
    }
    if (sink_) sink_->write(frame, clip_.frameName(frame), output);
    frameDone(frame);
}

void SessionRunner::renderRange(int32_t first, int32_t last) {
    if (first > last || stopped()) return;
    const int32_t fields = options_.timing.fieldOrder == FieldOrder::None ? 1 : 2;
    const int64_t jobs = int64_t(last - first + 1) * fields;
    std::atomic<int64_t> next{0};
    const auto worker = [&] {
        for (;;) {
            if (stopped()) return;
            const int64_t job = next.fetch_add(1);
            if (job >= jobs) return;
            const int32_t frame = first + int32_t(job / fields);
            const int32_t field = int32_t(job % fields);
            try {
                Frame* output = nullptr;
                {
                    std::lock_guard lock(framesMutex_);
                    auto [it, inserted] = pending_.try_emplace(frame);
                    if (inserted) {
                        it->second.frame = Frame(instance_->outputWidth(), instance_->outputHeight(),
                                                 outputBits_, clip_.hasAlpha());
                        it->second.fieldsLeft = fields;
                    }
                    output = &it->second.frame;
                }
                const CommandOutcome outcome = instance_->render(frame, field, sink_ ? output : nullptr);
                const bool ok = check(outcome, "render of frame " + std::to_string(frame));
                if (!ok && !options_.keepGoing) stop_ = true;
                bool complete = false, failed = false;
                {
                    std::lock_guard lock(framesMutex_);
                    Pending& pending = pending_[frame];
                    pending.failed |= !ok;
                    complete = --pending.fieldsLeft == 0;
                    failed = pending.failed;
                }
                if (complete) {
                    if (!failed) {
                        if (sink_) sink_->write(frame, clip_.frameName(frame), *output);
                        frameDone(frame);
                    }
                    std::lock_guard lock(framesMutex_);
                    pending_.erase(frame);
                }
            } catch (const HostError& e) {
                std::lock_guard lock(logMutex_);
                if (hostFailure_.empty()) hostFailure_ = e.what();
                stop_ = true;
            }
        }
    };
    const int64_t threads = std::clamp<int64_t>(options_.threads, 1, jobs);
    std::vector<std::thread> pool;
    for (int64_t i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
}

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
        flat = instance_->sequenceBytes();
        haveFlat = true;
    }
    if (haveCopy && haveFlat && copy != flat) {
        host_->report(Severity::Warning,
                      "the flattened copy differs from the flattened sequence data (" +
                          std::to_string(copy.size()) + " and " + std::to_string(flat.size()) +
                          " bytes)");
    }
    if (!haveFlat && !haveCopy) return;
    writeProjectFile(options_.saveProject, {ProjectEntry{instance_->id(), haveFlat ? flat : copy,
                                                         instance_->paramValues()}});
    if (options_.trace) print("saved project " + options_.saveProject);
}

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
        if (issue.severity != Severity::Note || options_.trace) print(prefix + issue.text);
    });
    if (options_.trace) host_->setTraceHandler([this](const std::string& line) { print(line); });

    bool globalUp = false;
    try {
        const int32_t last = options_.lastFrame < 0 ? clip_.frameCount() - 1 : options_.lastFrame;
        if (options_.firstFrame < 0 || options_.firstFrame > last || last >= clip_.frameCount()) {
            throw HostError("frames " + std::to_string(options_.firstFrame) + "-" +
                            std::to_string(last) + " are not inside the clip (frames 0-" +
                            std::to_string(clip_.frameCount() - 1) + ")");
        }
        for (const SessionEvent& event : options_.events) {
            if (event.frame < options_.firstFrame || event.frame > last) {
                throw HostError("an action at frame " + std::to_string(event.frame) +
                                " lies outside the rendered frames");
            }
        }
        TimeBase::of(options_.timing, clip_.frameCount());  // checks the frame rate early

        host_->loadModule(options_.modulePath);
        const CommandOutcome setup = host_->globalSetup();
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
        outputBits_ = options_.outputBits ? options_.outputBits
                      : (clip_.bits() == 16 && format != api::kPixelFormatArgb8) ? 16
                                                                                   : 8;
        std::map<int32_t, std::vector<SessionEvent>> events;
        for (const SessionEvent& event : options_.events) events[event.frame].push_back(event);

        {
            std::lock_guard lock(logMutex_);
            progress_.start(last - options_.firstFrame + 1);
        }
        int32_t position = options_.firstFrame;
        for (const auto& [frame, actions] : events) {
            renderRange(position, frame - 1);
            if (stopped()) break;
            instance_->setCurrentFrame(frame);
            bool fresh = false;
            for (const SessionEvent& event : actions) {
                CommandOutcome outcome;
                std::string what;
                if (event.kind == SessionEvent::Kind::Press) {
                    const int32_t index = resolveButton(event.button);
                    what = "press of parameter " + std::to_string(index) + " at frame " +
                           std::to_string(frame);
                    outcome = instance_->userChangedParam(index);
                } else {
                    what = "dialog at frame " + std::to_string(frame);
                    outcome = instance_->doDialog();
                }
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
        {
            std::lock_guard lock(logMutex_);
            progress_.breakLine();
            result_.framesRendered = progress_.done();
            result_.seconds = progress_.elapsed();
        }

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
        instance_.reset();
        if (globalUp) check(host_->globalSetdown(), "global setdown");
        host_->unloadModule();
        host_->checkLeftovers();
    } catch (const HostError& e) {
        if (hostFailure_.empty()) hostFailure_ = e.what();
    }

    result_.issues = host_->issues();
    if (hostFailure_.empty()) hostFailure_ = host_->hostFailure();
    if (!hostFailure_.empty()) {
        print("error: " + hostFailure_);
        result_.exitCode = kExitHostProblem;
    } else if (!result_.effectErrors.empty()) {
        result_.exitCode = kExitEffectError;
    } else if (host_->errorCount() > 0) {
        result_.exitCode = kExitRulesBroken;
    }
    if (!options_.quiet) {
        size_t warnings = 0, errors = host_->errorCount();
        for (const Issue& issue : result_.issues) warnings += issue.severity == Severity::Warning;
        char line[160];
        std::snprintf(line, sizeof line, "%d frame(s) rendered in %.2f s (%.2f frames/s)",
                      result_.framesRendered, result_.seconds,
                      result_.seconds > 0 ? result_.framesRendered / result_.seconds : 0.0);
        print(line);
        if (warnings || errors) {
            print(std::to_string(errors) + " failed host check(s), " + std::to_string(warnings) +
                  " host warning(s)");
        }
    }
    host_.reset();
    return result_;
}

}  // namespace

SessionResult runSession(const SessionOptions& options, const Clip& clip, FrameSink* sink,
                         std::ostream& log) {
    return SessionRunner(options, clip, sink, log).run();
}

SessionResult runSession(const SessionOptions& options, std::ostream& log) {
    std::unique_ptr<FolderClip> clip;
    std::unique_ptr<FolderSink> sink;
    try {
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
    return runSession(options, *clip, sink.get(), log);
}

}  // namespace brelka::standin
