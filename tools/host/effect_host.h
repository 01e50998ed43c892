// The stand-in host: loads an effect module, offers it the host's records, callbacks and
// suites, and sends it commands the way a careful video host does. It checks every answer
// of the effect (error codes, out records, handles, layers, suite use) and collects what the
// effect did wrong as issues. One host may exist at a time in a process, because the basic
// suite's functions carry no context of their own. As its user, the host answers the notices
// (message boxes) the effect shows, noting their texts.
#pragma once

#include "platform/hostapi/effect_api.h"
#include "platform/hostapi/suites.h"
#include "tools/host/clip_timing.h"
#include "tools/host/host_memory.h"
#include "tools/host/layer_buffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace brelka::standin {

class Clip;
class EffectInstance;
class ModuleLibrary;

// How the host names itself to the effect.
struct HostIdentity {
    uint32_t applId = platform::hostapi::kApplIdVideoHost;      // in_data->appl_id
    uint32_t appCode = platform::hostapi::kAppCodeEditor;  // app-info selector 0
    int32_t appVersion = 15;                                   // app-info selector 1
};

// Calls of one kind that fail: every call, or the calls with these 1-based numbers.
struct CountedFailure {
    bool all = false;
    std::set<uint64_t> calls;
    bool fails(uint64_t call) const { return all || calls.count(call) > 0; }
    bool any() const { return all || !calls.empty(); }
};

// Failures the host injects so that tests reach the effect's error paths.
struct FailureInjection {
    std::set<std::string> missingSuites;    // AcquireSuite answers "not found"
    std::set<std::string> failingReleases;  // ReleaseSuite answers an error
    bool noBasicSuite = false;              // in_data->pica_basicP is null
    CountedFailure handleAllocations;       // host_new_handle answers null
    CountedFailure blockAllocations;        // AllocateBlock answers out of memory
    std::set<int32_t> failingCheckouts;     // checkout of these clip frames answers 4
};

// What a checkout outside the clip answers.
enum class OutsideFrames {
    Edge,   // the nearest frame of the clip
    Black,  // a transparent black frame
    Fail,   // error 4 (out of memory), as when a host cannot produce the frame
};

struct HostConfig {
    HostIdentity identity;
    FailureInjection failures;
    OutsideFrames outsideFrames = OutsideFrames::Edge;
    // 0: the host picks a format the effect registered (float for 16-bit clips when
    // offered). Any other code is used as is, registered or not.
    platform::hostapi::PixelFormat renderFormat = 0;
    // Layers are 1/downsample of the clip's size (in_data keeps the full size).
    int32_t downsample = 1;
    // Hash input and checked-out layers around each call to catch writes into them.
    bool checkInputs = true;
};

enum class Severity { Note, Warning, Error };

// Something the host noticed: a rule of the interface the effect broke (Warning, Error) or
// a remark (Note).
struct Issue {
    Severity severity = Severity::Warning;
    std::string text;
};

// The outcome's error when an exception escaped from the entry function.
inline constexpr platform::hostapi::ErrorCode kEffectThrew = -1;

// The effect's answer to one command.
struct CommandOutcome {
    int32_t command = 0;
    platform::hostapi::ErrorCode error = 0;
    std::string message;          // return_msg, when the effect asked to display it
    bool displayMessage = false;  // out_flags asked to display return_msg
    int32_t outFlags = 0;
    int32_t outFlags2 = 0;
    bool valueChanged = false;   // the effect changed a parameter value (adopted)
    bool forceRerender = false;  // the effect asked for the current frame again
    platform::hostapi::Handle sequenceData = nullptr;  // out_data->sequence_data
    // Render only: the size of the layers, and whether the output holds exactly the
    // input's pixels (the effect passed the frame through).
    int32_t layerWidth = 0, layerHeight = 0;
    bool outputUnchanged = false;
    bool ok() const { return error == 0; }
};

// A parameter as the host holds it: the definition the effect added, with the current
// value and interface state.
struct ParamState {
    platform::hostapi::ParamDef def;  // uu holds change flags in calls, so the id is kept apart
    int32_t id = 0;                   // the id given at add_param
    std::string label;                // button label
};

// What the effect declared at global and parameter setup.
struct EffectDescription {
    uint32_t version = 0;  // my_version
    int32_t outFlags = 0;
    int32_t outFlags2 = 0;
    std::vector<platform::hostapi::PixelFormat> pixelFormats;  // in the effect's order
    bool checkoutsMatchRenderFormat = false;
    std::vector<ParamState> params;  // index 0 is the input layer
    int32_t numParams = 0;           // num_params of parameter setup
};

// The host's side of one entry call (the object behind effect_ref).
struct CallContext;

class Host {
public:
    explicit Host(HostConfig config = {});
    ~Host();

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostConfig& config() const { return config_; }
    HostConfig& config() { return config_; }

    // Throws HostError when the module cannot be loaded or has no entry function.
    void loadModule(const std::string& path);
    // Unloads the module (after global setdown); instances must be gone.
    void unloadModule();
    bool moduleLoaded() const { return module_ != nullptr; }

    CommandOutcome globalSetup();
    CommandOutcome paramsSetup();
    CommandOutcome globalSetdown();
    // Sends a command without an instance (for example the about command).
    CommandOutcome globalCommand(int32_t command);

    const EffectDescription& effect() const { return effect_; }
    // The pixel format renders of a clip with `bits` per channel use.
    platform::hostapi::PixelFormat renderFormatFor(int32_t bits) const;

    // A new effect instance on a clip; id 0 picks the next free id.
    std::unique_ptr<EffectInstance> createInstance(const Clip& clip, ClipTiming timing,
                                                   platform::hostapi::FilterInstanceId id = 0);

    // Reports what is still held (handles, blocks, acquired suites); called by the session
    // after the module was unloaded.
    void checkLeftovers();

    std::vector<Issue> issues() const;
    size_t errorCount() const;
    // Called for every issue as it is found (from any thread, one at a time).
    void setIssueHandler(std::function<void(const Issue&)> handler);
    // Called for every command the host sends, with its outcome.
    void setTraceHandler(std::function<void(const std::string&)> handler);
    // A problem of the host itself (a frame that cannot be read) met inside a callback;
    // empty when none.
    std::string hostFailure() const;

    HandleTable& handles() { return handles_; }
    static BlockTable& blocks() { return BlockTable::process(); }

    static const char* commandName(int32_t command);
    static std::string errorName(platform::hostapi::ErrorCode error);

    // ---- Used by the callbacks and instances --------------------------------------------

    static Host* active();
    void report(Severity severity, std::string text);
    void reportOnce(const std::string& key, Severity severity, std::string text);
    void failHost(std::string text);
    void trace(const std::string& text);

    // The live call behind effect_ref, or null (reported) when there is none.
    CallContext* findCall(platform::hostapi::EffectRef ref, const char* callback);
    // The live layer behind a world, or null (reported).
    LayerBuffer* findLayer(const platform::hostapi::LayerWorld* world, const char* callback);
    void registerLayer(LayerBuffer* layer);
    void unregisterLayer(LayerBuffer* layer);
    // The layers of calls that ended, for the layers of the next calls.
    LayerPool& layerPool() { return layerPool_; }

    // Sends one command. `call` carries the instance and the time of the call; in_data and
    // out_data are filled from it and its records.
    CommandOutcome invoke(CallContext& call, platform::hostapi::ParamDef** params,
                          platform::hostapi::LayerWorld* output, void* extra);

    EffectDescription& mutableEffect() { return effect_; }
    uint64_t nextHandleCall() { return ++handleCalls_; }
    uint64_t nextBlockCall() { return ++blockCalls_; }

    // Suite bookkeeping (acquired minus released, by name).
    bool suiteAcquired(const std::string& name);
    bool suiteReleased(const std::string& name);

private:
    HostConfig config_;
    std::unique_ptr<ModuleLibrary> module_;
    EffectDescription effect_;
    HandleTable handles_;

    mutable std::mutex mutex_;
    std::vector<Issue> issues_;
    std::set<std::string> reportedOnce_;
    std::function<void(const Issue&)> issueHandler_;
    std::function<void(const std::string&)> traceHandler_;
    std::string hostFailure_;
    std::unordered_set<const void*> calls_;  // effect_ref of every call in progress
    std::unordered_set<const LayerBuffer*> layers_;
    LayerPool layerPool_;
    std::map<std::string, int64_t> suiteBalance_;

    std::atomic<uint64_t> handleCalls_{0};
    std::atomic<uint64_t> blockCalls_{0};
    platform::hostapi::FilterInstanceId nextInstanceId_ = 1001;
    bool globalSetupDone_ = false;
};

}  // namespace brelka::standin
