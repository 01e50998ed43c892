// One application of the effect to a clip: the instance's sequence data, its parameter
// values and interface state, and the commands a host sends for it. Render may be called
// from several threads at once; the other commands come from one thread, as a host sends
// them from its main thread.
#pragma once

#include "platform/hostapi/effect_api.h"
#include "platform/hostapi/suites.h"
#include "tools/host/clip_timing.h"
#include "tools/host/effect_host.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace brelka::standin {

class Clip;
struct Frame;

class EffectInstance {
public:
    enum class State {
        New,      // not set up yet
        Live,     // after sequence setup or resetup
        Flat,     // after flatten: only resetup (or setdown) may follow
        SetDown,  // after sequence setdown
    };

    // An interface update the effect made (UpdateParamUI).
    struct UiUpdate {
        int32_t command = 0;
        int32_t index = 0;
        std::string name;
        std::string label;
        int32_t uiFlags = 0;
    };

    EffectInstance(Host& host, const Clip& clip, ClipTiming timing,
                   platform::hostapi::FilterInstanceId id);
    ~EffectInstance();

    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    platform::hostapi::FilterInstanceId id() const { return id_; }
    State state() const { return state_; }
    const Clip& clip() const { return clip_; }
    const ClipTiming& timing() const { return timing_; }
    const TimeBase& timeBase() const { return timeBase_; }

    // The frame the host's current-time indicator stands on; commands other than render
    // carry its time.
    void setCurrentFrame(int32_t frame) { currentFrame_ = frame; }
    int32_t currentFrame() const { return currentFrame_; }

    // ---- Sequence commands ---------------------------------------------------------------

    CommandOutcome setup();
    // Restores the instance from stored sequence data (a project that is opened).
    CommandOutcome resetup(const std::vector<uint8_t>& flattened);
    // Brings a flattened instance back to life with its own flattened data.
    CommandOutcome resetup();
    // Flattens the sequence data (saving while the instance stays open must be followed by
    // resetup()). `flattened` receives the handle's bytes.
    CommandOutcome flatten(std::vector<uint8_t>* flattened);
    // A flattened copy of the sequence data; the instance stays live.
    CommandOutcome getFlattened(std::vector<uint8_t>* flattened);
    CommandOutcome setdown();

    // ---- Parameter and dialog commands ---------------------------------------------------

    // The user pressed button `index` (or changed parameter `index`).
    CommandOutcome userChangedParam(int32_t index);
    CommandOutcome updateParamsUi();
    CommandOutcome doDialog();
    // Any other command for this instance, with the given extra record.
    CommandOutcome command(int32_t command, void* extra = nullptr);

    // ---- Render --------------------------------------------------------------------------

    // Renders field `fieldIndex` (0, or 1 for the second field of an interlaced clip) of
    // `frame`. When `output` is given and the render succeeded, the output layer is written
    // into it (its rows, or every other row for a field); `output` must be sized by
    // outputWidth() / outputHeight(). Thread-safe.
    CommandOutcome render(int32_t frame, int32_t fieldIndex, Frame* output);
    int32_t outputWidth() const;
    int32_t outputHeight() const;
    // The pixel format this instance's renders use.
    platform::hostapi::PixelFormat renderFormat() const { return renderFormat_; }

    // ---- State ---------------------------------------------------------------------------

    std::vector<ParamState> params() const;
    // Sets a float slider's value as the host does when it opens a project; false for a
    // parameter that is not a slider or a value outside its valid range (value unchanged).
    bool setParamValue(int32_t index, double value);
    // The value of every parameter from index 1 (0 for parameters without a value).
    std::vector<double> paramValues() const;
    std::vector<UiUpdate> uiUpdates() const;
    platform::hostapi::Handle sequenceData() const { return sequence_; }
    // A copy of the current sequence data's bytes (empty without sequence data).
    std::vector<uint8_t> sequenceBytes() const;

    // ---- Used by the callbacks -----------------------------------------------------------

    void applyUiUpdate(int32_t command, int32_t index, const platform::hostapi::ParamDef& def);
    // The current definition of parameter `index` (for checkout of a non-layer parameter).
    bool paramDef(int32_t index, platform::hostapi::ParamDef* def) const;
    int32_t paramCount() const;

private:
    struct Call;

    CommandOutcome run(Call& call, int32_t command, void* extra, platform::hostapi::Handle in);
    // Takes the handle the effect answered in out_data->sequence_data after a command that
    // may replace it; reports handles that were dropped without being disposed.
    void adoptSequenceData(platform::hostapi::Handle before, platform::hostapi::Handle answered,
                           const char* command);
    void adoptValueChanges(const std::vector<platform::hostapi::ParamDef>& copies,
                           int32_t command, CommandOutcome& outcome);
    void requireState(std::initializer_list<State> states, const char* command) const;

    Host& host_;
    const Clip& clip_;
    ClipTiming timing_;
    TimeBase timeBase_;
    platform::hostapi::FilterInstanceId id_;
    platform::hostapi::PixelFormat renderFormat_;
    State state_ = State::New;
    platform::hostapi::Handle sequence_ = nullptr;
    int32_t currentFrame_ = 0;

    mutable std::mutex mutex_;  // guards params_ and uiUpdates_
    std::vector<ParamState> params_;
    std::vector<UiUpdate> uiUpdates_;
};

}  // namespace brelka::standin
