// Benchmark: measures how fast the engine filters frames with one filter setting on one
// combination of CPU threads and GPU devices, and searches every combination for the
// fastest. It owns the engine objects, the combination order, the timing, the statistics,
// the search log and the progress; a derived class supplies the test data and the work of
// one run.
//
// Jobs (detectBest, measure) run on a worker thread (BenchmarkRunner); stop, progress and
// the results are read from the interface thread, so the fields they share are atomics.
// A job changes the process-wide engine thread count and GPU selection while it runs and
// restores them at its end: other filter instances that render meanwhile see them.
#pragma once

#include "app/processing_params.h"
#include "engine/core/device_noise_profile.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/filter/job_progress.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brelka {

class FilterInstance;

// The search modes of detectBest.
enum BenchmarkMode : int {
    kBenchmarkAll = 0,      // every combination
    kBenchmarkCpuOnly = 1,  // CPU-only combinations
    kBenchmarkGpuOnly = 2,  // GPU-only combinations
    kBenchmarkQuick = 3,    // every combination, CPU only from a quarter of the CPUs up
};

// What a job is doing.
enum class BenchmarkBusy : int { Idle = 0, Searching = 1, Measuring = 2 };

class Benchmark {
public:
    // One line of the search log; endCurrentLine false means that the next line continues
    // this one (a combination's description, then its result). Texts are UTF-8.
    using LogFunction = std::function<void(Benchmark& benchmark, const std::string& line, bool endCurrentLine)>;
    // Microseconds on some fixed scale.
    using Clock = std::function<int64_t()>;

    // The built-in filter settings of `settingsIndex`; configured and best combination:
    // CPU only, the engine's thread count, the GPU layer's active selection.
    Benchmark(int settingsIndex, bool richText);
    virtual ~Benchmark();
    Benchmark(const Benchmark&) = delete;
    Benchmark& operator=(const Benchmark&) = delete;

    // ---- what the derived class supplies ----
    // Frames one run produces.
    virtual float framesPerRun() = 0;
    // Set-up before a job: binds the filter instance and, with a log function, writes the
    // log header (the title line first when a title is given). Derived classes extend it.
    virtual void prepare(const LogFunction& log, const std::optional<std::string>& title);
    // Tear-down after a job.
    virtual void finish() {}
    // One timed run.
    virtual void runOnce() = 0;
    // Leading runs left out of the statistics, and runs per combination (warm-up included).
    virtual int64_t warmUpRuns(const GPUDeviceSelection& selection) = 0;
    virtual int64_t totalRuns(const GPUDeviceSelection& selection) = 0;
    // Selects one of the two cached run totals.
    virtual bool measureVariant() = 0;
    // Progress of the run in progress, 0 to 1: the filter instance's frame progress.
    virtual float currentRunProgress();
    virtual std::string speedText(float framesPerSecond) = 0;
    // The speed text followed by the description of the test data.
    virtual std::string resultText(const std::string& speed) = 0;
    virtual std::string settingsDescription(bool full, bool brief) = 0;
    // Equal keys mean the same measurement: the configured selection, the thread count
    // unless GPU only, and the filter settings. Derived classes add their frame format.
    virtual uint64_t configurationKey();

    // ---- configuration (ignored while a job runs) ----
    void setFilterSettings(const UserFilterParameters& settings);
    void setParams(const ProcessingParams& params);
    const UserFilterParameters& filterSettings() const { return settings_; }
    const ProcessingParams& params() const { return params_; }
    int settingsIndex() const { return settingsIndex_; }
    bool richText() const { return richText_; }
    // Callers that need a plain description (the log, the clipboard) clear the flag for the
    // call and set it again; not while a job runs.
    void setRichText(bool richText) { richText_ = richText; }

    // ---- rows of the settings description: HTML table rows when rich, else lines of
    // tab-separated label and value ----
    std::string tableRow(const std::string& label, const std::string& value) const;
    // A row indented under the one before.
    std::string subTableRow(const std::string& label, const std::string& value) const;
    // "Enabled", or "Disabled" (grey when rich).
    std::string enabledText(bool enabled) const;
    // The text in rich mode only, or in plain mode only.
    std::string richOnly(const std::string& text) const;
    std::string plainOnly(const std::string& text) const;
    // The names of the frequency bands the filter settings use, finest first.
    std::string frequencyList() const;
    // The names of the channels given as true: luminance, Cr, Cb.
    std::string channelList(bool luminance, bool cr, bool cb) const;

    // ---- jobs ----
    // Searches the combinations of `mode` for the fastest; nothing while a job runs.
    void detectBest(const LogFunction& log, const std::optional<std::string>& title, int mode);
    // Measures the configured combination; nothing while a job runs.
    void measure();
    // Asks the running job to end; from any thread. The engine sees it inside a run.
    void stop();

    // 0 when idle, else the share of the job's runs that are done.
    float progress();
    // Total runs of a search in `mode` with the run counts of `variant`; cached.
    int64_t countRuns(int mode, bool variant);
    // Number of combinations of `mode` and the first of them.
    int64_t combinationCount(int mode) const;
    ProcessingParams firstCombination(int mode) const;

    // ---- results ----
    float bestSpeed() const { return bestSpeed_.load(); }
    const ProcessingParams& bestParams() const { return best_; }
    bool gpuErrorOccurred() const { return gpuErrorOccurred_.load(); }
    bool stopRequested() const { return stopRequested_.load(); }
    // Runs counted as done by the last job (a GPU error counts the rest of its combination).
    int64_t completedRuns() const { return completedRuns_.load(); }
    BenchmarkBusy busy() const { return static_cast<BenchmarkBusy>(busy_.load()); }

    // ---- engine objects ----
    FilterInstance& filter() { return *filter_; }
    DeviceNoiseProfile& noiseProfile() { return *profile_; }

    // ---- the machine (tests inject their own) ----
    // The most CPU threads of a combination: the logical CPU count unless set.
    void setMaxThreads(int64_t count) { maxThreads_ = count; }
    int64_t maxThreads() const;
    // The GPU devices of the GPU layer (at most 16).
    static int deviceCount();
    // Times the runs; the wall clock unless set.
    void setClock(Clock clock);

protected:
    // One combination: applies nothing, runs totalRuns times, fills `speeds` (frames per
    // second per run) and answers the median of the runs after the warm-up (0 when none).
    float measureParams(const ProcessingParams& params, std::vector<float>& speeds);

private:
    class StopObserver final : public TerminationObserver {
    public:
        explicit StopObserver(const std::atomic<bool>& flag) : flag_(flag) {}
        bool terminationRequested() const override { return flag_.load(); }

    private:
        const std::atomic<bool>& flag_;
    };

    bool beginJob(BenchmarkBusy state, int mode);
    void search(const LogFunction& log, const std::optional<std::string>& title);
    void measureConfigured();
    void writeHeader(const LogFunction& log, const std::optional<std::string>& title);
    void log(const LogFunction& log, const std::string& line, bool endCurrentLine = true);
    bool engineReportsGpuError() const;
    bool engineReportsGpuBusy() const;

    std::array<std::array<std::atomic<int64_t>, 4>, 2> runTotals_;
    int settingsIndex_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> gpuErrorOccurred_{false};
    int64_t savedThreads_ = 0;
    GPUDeviceSelection savedSelection_;
    ProcessingParams best_;
    std::unique_ptr<FilterInstance> filter_;
    std::unique_ptr<DeviceNoiseProfile> profile_;
    UserFilterParameters settings_;
    std::atomic<int64_t> completedRuns_{0};
    std::atomic<bool> runInProgress_{false};
    ProcessingParams params_;
    std::atomic<float> bestSpeed_{0.0f};
    std::atomic<int> busy_{static_cast<int>(BenchmarkBusy::Idle)};
    std::atomic<int> mode_{kBenchmarkAll};
    bool richText_;
    StopObserver stopObserver_{stopRequested_};
    int64_t maxThreads_ = 0;
    Clock clock_;
};

}  // namespace brelka
