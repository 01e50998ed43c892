/*
 * Plays the host towards one loaded effect module. invoke() fills the input record, calls the
 * module's entry and then inspects what came back; the setup commands store what they learn in
 * effect_ for later choices and checks. While a call runs its reference is in calls_, so that
 * callbacks can be matched to it through findCall(). Broken rules become issues through report()
 * instead of ending the session. mutex_ guards issues, handlers, the sets of live calls and
 * layers, and the suite counts, and is not held while the effect runs. A module must be loaded
 * before any command.
 */
#include "tools/host/effect_host.h"

#include "tools/host/clip.h"
#include "tools/host/effect_instance.h"
#include "tools/host/host_call_p.h"
#include "tools/host/host_error.h"
#include "tools/host/module_library.h"
#include "tools/host/scripted_user.h"
#include "platform/appkit/main_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace brelka::standin {

namespace api = platform::hostapi;

namespace {

// Lets code without a Host pointer, such as the notice filter, reach the host. The constructor
// claims it and the destructor clears it.
std::atomic<Host*> activeHost{nullptr};

// The host's user for the effect's notices: a message box the effect shows while a host
// exists is noted with its text and answered with its default button, so that a session
// without a person at the screen goes on. Found by class name.
class NoticeAnswer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // While an editor script runs, its user answers the boxes.
        if (event->type() == QEvent::Show && watched->inherits("QMessageBox") && !scriptedUserAnswersBoxes()) {
            if (Host* host = activeHost.load()) {
                // The informative text is preferred as the notice's content; the main text is used
                // only when that is empty.
                QString text = watched->property("informativeText").toString();
                if (text.isEmpty()) text = watched->property("text").toString();
                text.remove(QChar(0x200B));  // break points the effect put in for wrapping
                host->report(Severity::Note, "the effect showed a notice, answered: " + text.toStdString());
                // Queued, not called directly: the box is still handling its show event here, and
                // is accepted once control is back in the event loop.
                QMetaObject::invokeMethod(watched, "accept", Qt::QueuedConnection);
            }
        }
        // The event is passed on, so the box really does appear before it is answered.
        return QObject::eventFilter(watched, event);
    }
};

// Called in every toolkit application made in the process (the effect makes one while its
// dialog runs).
void watchNotices() {
    QCoreApplication* application = QCoreApplication::instance();
    // The application is the filter's parent and deletes it, so each new application gets a filter
    // of its own.
    application->installEventFilter(new NoticeAnswer(application));
}

}  // namespace

Host::Host(HostConfig config) : config_(std::move(config)) {
    Host* expected = nullptr;
    // Claimed atomically, so of two hosts made at once one fails. The throw leaves the first
    // host's claim alone, because the destructor does not run for an object whose constructor
    // threw.
    if (!activeHost.compare_exchange_strong(expected, this)) {
        throw std::logic_error("only one stand-in host may exist at a time");
    }
    static std::once_flag noticesWatched;
    // The routine stays registered for the life of the process. A second registration by a later
    // host would install two filters and note every notice twice.
    std::call_once(noticesWatched, [] { qAddPreRoutine(&watchNotices); });
    // Parameter 0 is the host's input layer.
    ParamState input;
    input.def.param_type = api::kParamLayer;
    std::strcpy(input.def.name, "Input");
    effect_.params.push_back(input);
}

Host::~Host() {
    // The module goes first, so code that runs while it unloads can still find the active host.
    module_.reset();
    activeHost.store(nullptr);
}

Host* Host::active() { return activeHost.load(); }

void Host::loadModule(const std::string& path) {
    // The new library is constructed before the assignment drops the old one, so if construction
    // throws, the previous module stays loaded.
    module_ = std::make_unique<ModuleLibrary>(path);
    trace("loaded " + path);
}

void Host::unloadModule() {
    // Traced before the reset, while the module can still tell its path.
    if (module_) trace("unloading " + module_->path());
    module_.reset();
}

const char* Host::commandName(int32_t command) {
    switch (command) {
    case api::kCmdAbout: return "about";
    case api::kCmdGlobalSetup: return "global setup";
    case api::kCmdGlobalSetdown: return "global setdown";
    case api::kCmdParamsSetup: return "parameter setup";
    case api::kCmdSequenceSetup: return "sequence setup";
    case api::kCmdSequenceResetup: return "sequence resetup";
    case api::kCmdSequenceFlatten: return "sequence flatten";
    case api::kCmdSequenceSetdown: return "sequence setdown";
    case api::kCmdDoDialog: return "dialog";
    case api::kCmdRender: return "render";
    case api::kCmdUserChangedParam: return "user changed parameter";
    case api::kCmdUpdateParamsUi: return "update parameters UI";
    case api::kCmdGetFlattenedSequenceData: return "get flattened sequence data";
    default: return "command";
    }
}

std::string Host::errorName(api::ErrorCode error) {
    const char* name = nullptr;
    switch (error) {
    case api::kErrNone: name = "no error"; break;
    case api::kErrOutOfMemory: name = "out of memory"; break;
    case api::kErrInternalStructDamaged: name = "internal structure damaged"; break;
    case api::kErrInvalidIndex: name = "invalid index"; break;
    case api::kErrUnrecognizedParamType: name = "unrecognized parameter type"; break;
    case api::kErrInvalidCallback: name = "invalid callback"; break;
    case api::kErrBadCallbackParam: name = "bad callback parameter"; break;
    case kEffectThrew: name = "the effect threw an exception"; break;
    default: break;
    }
    // The number is always given, and the name only for codes listed above, so an unlisted code
    // still shows up in the trace.
    return std::to_string(error) + (name ? std::string(" (") + name + ")" : std::string());
}

void Host::report(Severity severity, std::string text) {
    std::lock_guard lock(mutex_);
    issues_.push_back(Issue{severity, std::move(text)});
    // The handler runs with mutex_ held, so it sees issues one at a time in stored order. It must
    // not call back into methods that take the lock, such as report() or issues().
    if (issueHandler_) issueHandler_(issues_.back());
}

void Host::reportOnce(const std::string& key, Severity severity, std::string text) {
    {
        std::lock_guard lock(mutex_);
        // insert() tells whether the key is new, so test and marking are one step under the lock.
        // The block ends before report(), which locks mutex_ itself.
        if (!reportedOnce_.insert(key).second) return;
    }
    report(severity, std::move(text));
}

void Host::failHost(std::string text) {
    {
        std::lock_guard lock(mutex_);
        // The first failure is kept, since later ones may merely follow from it; each is still
        // traced.
        if (hostFailure_.empty()) hostFailure_ = text;
    }
    trace("  host failure: " + text);
}

std::string Host::hostFailure() const {
    std::lock_guard lock(mutex_);
    return hostFailure_;
}

void Host::trace(const std::string& text) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied and called without the lock, so unlike the issue handler it may
        // call back into the host.
        handler = traceHandler_;
    }
    if (!handler) return;
    // Lines from inside a call follow the call's own line.
    if (CallContext* call = currentCall(); call && call->host == this) {
        // Held back until invoke() has traced the call's own line, whose error code is known only
        // when the call returns.
        call->traceLines.push_back(text);
        return;
    }
    handler(text);
}

void Host::setIssueHandler(std::function<void(const Issue&)> handler) {
    std::lock_guard lock(mutex_);
    issueHandler_ = std::move(handler);
}

void Host::setTraceHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(mutex_);
    traceHandler_ = std::move(handler);
}

std::vector<Issue> Host::issues() const {
    std::lock_guard lock(mutex_);
    return issues_;
}

size_t Host::errorCount() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    // Warnings and notes do not count; the comparison adds 1 for each error.
    for (const Issue& issue : issues_) n += issue.severity == Severity::Error;
    return n;
}

CallContext* Host::findCall(api::EffectRef ref, const char* callback) {
    {
        std::lock_guard lock(mutex_);
        // The reference is looked up by address before it is read, so one kept from a finished
        // call is reported without being dereferenced.
        if (ref && calls_.count(ref)) return ref->context;
    }
    report(Severity::Error, std::string(callback) +
                                " called with an effect_ref that belongs to no call in progress");
    return nullptr;
}

LayerBuffer* Host::findLayer(const api::LayerWorld* world, const char* callback) {
    if (world) {
        std::lock_guard lock(mutex_);
        // host_ref comes back from the effect, so it serves only as a key until the set confirms
        // it as a registered layer. The world itself is read, so it must be valid memory.
        auto* layer = static_cast<LayerBuffer*>(world->host_ref);
        if (layers_.count(layer)) return layer;
    }
    report(Severity::Error, std::string(callback) + " of a layer the host did not hand out " +
                                "(or that was checked in)");
    return nullptr;
}

void Host::registerLayer(LayerBuffer* layer) {
    std::lock_guard lock(mutex_);
    layers_.insert(layer);
}

void Host::unregisterLayer(LayerBuffer* layer) {
    std::lock_guard lock(mutex_);
    layers_.erase(layer);
}

bool Host::suiteAcquired(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++suiteBalance_[name];
    return true;
}

bool Host::suiteReleased(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = suiteBalance_.find(name);
    // A release without a matching acquire is refused and the count stays as it is, so it never
    // drops below zero and cannot hide a later leak.
    if (it == suiteBalance_.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

api::PixelFormat Host::renderFormatFor(int32_t bits) const {
    // A configured format wins even if the effect did not offer it.
    if (config_.renderFormat) return config_.renderFormat;
    const auto& formats = effect_.pixelFormats;
    const auto offered = [&](api::PixelFormat f) {
        return std::find(formats.begin(), formats.end(), f) != formats.end();
    };
    const api::PixelFormat deepOrder[] = {api::kPixelFormatArgbFloat, api::kPixelFormatArgb16,
                                          api::kPixelFormatArgb8};
    const api::PixelFormat plainOrder[] = {api::kPixelFormatArgb8, api::kPixelFormatArgbFloat,
                                           api::kPixelFormatArgb16};
    // Deep clips prefer formats that keep their precision: if the effect offers 8 and 16 bits, a
    // 16-bit clip gets Argb16 and an 8-bit clip gets Argb8. Both lists need the same length for
    // this expression to compile.
    for (api::PixelFormat f : bits == 16 ? deepOrder : plainOrder) {
        if (offered(f)) return f;
    }
    // Used when none of the listed formats was offered, including when the effect named no formats
    // at all.
    return api::kPixelFormatArgb8;
}

CommandOutcome Host::invoke(CallContext& call, api::ParamDef** params, api::LayerWorld* output,
                            void* extra) {
    if (!module_) throw std::logic_error("no effect module is loaded");
    call.host = this;

    api::InData in;
    in.inter = interactCallbacks();
    in.utils = &utilCallbacks();
    in.effect_ref = call.effectRef();
    in.appl_id = config_.identity.applId;
    in.num_params = call.numParams;
    in.current_time = call.currentTime;
    in.time_step = call.timeStep;
    in.total_time = call.totalTime;
    in.time_scale = call.timeScale;
    in.field = call.field;
    in.width = call.width;
    in.height = call.height;
    in.sequence_data = call.sequenceData;
    in.pica_basicP = config_.failures.noBasicSuite ? nullptr : &basicSuite();

    api::OutData out;
    // Starts as the value passed in, so an effect that leaves the field alone keeps its sequence
    // data.
    out.sequence_data = call.sequenceData;

    {
        std::lock_guard lock(mutex_);
        // Registered before the entry is called, because the effect's callbacks look the reference
        // up from inside it. It is removed below even when the effect throws.
        calls_.insert(call.effectRef());
    }
    // Calls can nest: the outer one is remembered and made current again afterwards.
    CallContext* const outer = currentCall();
    setCurrentCall(&call);
    api::ErrorCode error = api::kErrNone;
    try {
        error = module_->entry()(call.command, &in, &out, params, output, extra);
    } catch (...) {
        // An exception must not cross the entry function; a host would not survive it.
        error = kEffectThrew;
        report(Severity::Error, std::string("an exception escaped from the effect's ") +
                                    commandName(call.command));
    }
    setCurrentCall(outer);
    {
        std::lock_guard lock(mutex_);
        calls_.erase(call.effectRef());
    }
    // Between commands the main thread serves what the effect queued for it (an alert
    // posted from one of its threads), as a host's run loop does.
    if (outer == nullptr) platform::appkit::drainMainQueue();

    CommandOutcome outcome;
    outcome.command = call.command;
    outcome.error = error;
    outcome.outFlags = out.out_flags;
    outcome.outFlags2 = out.out_flags2;
    outcome.displayMessage = out.out_flags & api::kOutFlagDisplayErrorMessage;
    outcome.forceRerender = out.out_flags & api::kOutFlagForceRerender;
    outcome.sequenceData = out.sequence_data;
    // The message is read as a string only if a terminator lies inside the buffer. Otherwise its
    // size less one byte is copied, so nothing beyond the array is read.
    const void* end = std::memchr(out.return_msg, 0, sizeof out.return_msg);
    if (!end) {
        report(Severity::Error, std::string("return_msg is not terminated after ") +
                                    commandName(call.command));
        outcome.message.assign(out.return_msg, sizeof out.return_msg - 1);
    } else if (outcome.displayMessage) {
        outcome.message.assign(out.return_msg, size_t(static_cast<const char*>(end) - out.return_msg));
    }

    // Frames the effect did not check in are taken back.
    if (!call.checkouts.empty()) {
        report(Severity::Warning, std::to_string(call.checkouts.size()) +
                                      " checked-out frame(s) not checked in by the end of " +
                                      commandName(call.command));
        for (auto& layer : call.checkouts) {
            // Taken off the register before it returns to the pool, so a late check-in by the
            // effect is reported by findLayer().
            unregisterLayer(layer.get());
            layerPool_.give(std::move(layer));
        }
        call.checkouts.clear();
    }
    for (const auto& [suite, balance] : call.suites) {
        if (balance > 0) {
            // The key joins suite and command, so a suite kept during every render is reported
            // once and not for each frame.
            reportOnce("kept:" + suite + std::to_string(call.command), Severity::Warning,
                       "suite \"" + suite + "\" still acquired at the end of " +
                           commandName(call.command));
        }
    }
    if (call.output && !call.output->outsideIntact()) {
        report(Severity::Error, std::string("the effect wrote outside the output layer during ") +
                                    commandName(call.command));
    }
    if (call.input) {
        // The comparison of the input's content is optional, while the check around its edges is
        // made for every call with an input.
        if (config_.checkInputs && !call.input->contentUnchanged()) {
            report(Severity::Error, "the effect wrote into its input layer");
        }
        if (!call.input->outsideIntact()) {
            report(Severity::Error, "the effect wrote outside its input layer");
        }
    }

    // Stored only on success, so a failed setup leaves the earlier values in place.
    if (call.command == api::kCmdGlobalSetup && error == api::kErrNone) {
        effect_.version = out.my_version;
        effect_.outFlags = out.out_flags;
        effect_.outFlags2 = out.out_flags2;
    }
    if (call.command == api::kCmdParamsSetup && error == api::kErrNone) {
        effect_.numParams = out.num_params;
    }

    std::string line = std::string(commandName(call.command));
    if (call.instance) line += " [instance " + std::to_string(call.instance->id()) + "]";
    if (call.command == api::kCmdRender || call.command == api::kCmdUserChangedParam ||
        call.command == api::kCmdDoDialog || call.command == api::kCmdUpdateParamsUi) {
        line += " at time " + std::to_string(call.currentTime);
        if (call.field) line += call.field == api::kFieldUpper ? " (upper field)" : " (lower field)";
    }
    line += ": " + errorName(error);
    if (outcome.displayMessage) line += ", message \"" + outcome.message + "\"";
    trace(line);
    // By now the outer call is current again. In a nested call these lines therefore join the
    // outer call's list and come out after its line, in order.
    for (const std::string& pending : call.traceLines) trace(pending);
    return outcome;
}

CommandOutcome Host::globalCommand(int32_t command) {
    CallContext call;
    call.command = command;
    // Before global setup the effect has declared nothing, so it is told 0; later commands count
    // the input layer as well.
    call.numParams = command == api::kCmdGlobalSetup ? 0 : int32_t(effect_.params.size());
    return invoke(call, nullptr, nullptr, nullptr);
}

CommandOutcome Host::globalSetup() {
    // Cleared before the call, so formats from an earlier setup cannot influence
    // renderFormatFor().
    effect_.pixelFormats.clear();
    effect_.checkoutsMatchRenderFormat = false;
    CommandOutcome outcome = globalCommand(api::kCmdGlobalSetup);
    globalSetupDone_ = outcome.ok();
    return outcome;
}

CommandOutcome Host::paramsSetup() {
    // Keeps only the input layer, so running the setup again does not add the parameters twice.
    effect_.params.resize(1);
    CommandOutcome outcome = globalCommand(api::kCmdParamsSetup);
    // num_params includes the input layer: an effect that adds 3 parameters must answer 4.
    if (outcome.ok() && effect_.numParams != int32_t(effect_.params.size())) {
        report(Severity::Error, "parameter setup answered num_params " +
                                    std::to_string(effect_.numParams) + " but added " +
                                    std::to_string(effect_.params.size() - 1) +
                                    " parameter(s) after the input layer");
    }
    return outcome;
}

CommandOutcome Host::globalSetdown() {
    CommandOutcome outcome = globalCommand(api::kCmdGlobalSetdown);
    // Reset whatever the effect answered, so a failed setdown also counts as done.
    globalSetupDone_ = false;
    return outcome;
}

std::unique_ptr<EffectInstance> Host::createInstance(const Clip& clip, ClipTiming timing,
                                                     api::FilterInstanceId id) {
    // 0 asks for the next free number of the host's counter. A nonzero id is used as given and
    // does not advance the counter, so callers who choose ids must keep them distinct.
    if (id == 0) id = nextInstanceId_++;
    return std::make_unique<EffectInstance>(*this, clip, timing, id);
}

// Belongs after the module is unloaded, since its block notice speaks of that moment and the
// effect may release things until then.
void Host::checkLeftovers() {
    if (const size_t n = handles_.liveCount()) {
        report(Severity::Warning, std::to_string(n) + " handle(s) never disposed");
    }
    if (const size_t n = blocks().liveCount()) {
        report(Severity::Note, std::to_string(n) + " block(s) of " +
                                   std::to_string(blocks().liveBytes()) +
                                   " bytes still allocated by the effect when its module was unloaded");
    }
    std::map<std::string, int64_t> balance;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, because report() in the loop below locks the same mutex.
        balance = suiteBalance_;
    }
    for (const auto& [suite, count] : balance) {
        if (count > 0) {
            report(Severity::Warning, "suite \"" + suite + "\" acquired " + std::to_string(count) +
                                          " more time(s) than released");
        }
    }
}

}  // namespace brelka::standin
