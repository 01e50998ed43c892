/*
 * Times the filter engine on combinations of CPU threads and GPU devices and keeps the fastest. A
 * job claims busy_ in beginJob, so one runs at a time; it then applies a combination to the
 * process-wide thread count and GPU selection, times it in measureParams, and puts the saved
 * values back. A search steps from firstCombination through nextProcessingCombination, and
 * countRuns makes the same walk without running anything, which gives progress its denominator.
 * Stop requests travel through stopRequested_, which the engine reads by way of stopObserver_ and
 * measureParams tests after each run.
 */
#include "app/benchmark.h"

#include "app/base_options.h"
#include "app/options_gpu_layer.h"
#include "engine/gpu/gpu_error.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/runtime/system_info.h"
#include "engine/runtime/text.h"
#include "engine/runtime/thread_counts.h"
#include "engine/runtime/timer.h"

#include <algorithm>
#include <utility>

namespace brelka {
namespace {

constexpr uint64_t kMiB = 1048576;

// Multiplying before dividing keeps each division exact, as the value after step i is itself a
// binomial coefficient: for n = 5 and k = 2 the result goes 1, 4, 10.
int64_t binomial(int64_t n, int64_t k) {
    int64_t result = 1;
    for (int64_t i = 1; i <= k; ++i) result = result * (n - k + i) / i;
    return result;
}

// The first CPU-only thread count of a search in `mode`.
int64_t firstCpuThreads(int mode, int64_t maxThreads) {
    // A quarter of the CPUs, rounded up: 16 gives 19 / 4 = 4, 6 gives 2, and 4 or fewer give 1.
    return mode == kBenchmarkQuick ? (maxThreads + 3) / 4 : 1;
}

// Devices are numbered through the interfaces in a fixed order, so the counts act as boundaries:
// with 2 CUDA devices and 1 OpenCL device, index 2 is OpenCL.
const char* interfaceName(int device, const std::array<int, kGpuInterfaceCount>& counts) {
    if (device < counts[0]) return "CUDA";
    if (device < counts[0] + counts[1]) return "OpenCL";
    return "Metal";
}

std::string memoryText(const OptionsGpuLayer& layer, int device) {
    uint64_t total = 0;
    uint64_t available = 0;
    bool known = false;
    try {
        layer.deviceMemory(device, total, available, known);
    } catch (const GPUError&) {
        return "? MB total";
    }
    std::string text = std::to_string(total / kMiB) + " MB total";
    if (known) text += " (" + std::to_string(available / kMiB) + " MB currently available)";
    return text;
}

// The frequency bands' names, finest first.
constexpr const char* kFrequencyNames[] = {"High", "Mid", "Low", "Very Low", "Ultra Low"};

}  // namespace

Benchmark::Benchmark(int settingsIndex, bool richText)
    : settingsIndex_(settingsIndex),
      filter_(std::make_unique<FilterInstance>()),
      profile_(std::make_unique<DeviceNoiseProfile>()),
      // The engine keeps one built-in record; every settings-set index starts from it.
      settings_(factoryDefaultSettings()),
      richText_(richText),
      clock_(nowMicroseconds) {
    // -1 means not counted yet, because 0 is a valid total.
    for (auto& variant : runTotals_) {
        for (std::atomic<int64_t>& total : variant) total.store(-1);
    }
    params_.kind = ProcessingKind::CpuOnly;
    params_.threads = filterThreads();
    params_.selection = optionsGpuLayer().activeSelection();
    best_ = params_;
    filter_->setTerminationObserver(&stopObserver_);
}

// Members die in reverse order of declaration, so stopObserver_ goes before filter_; detaching it
// first keeps the filter from holding a pointer to a destroyed observer.
Benchmark::~Benchmark() { filter_->setTerminationObserver(nullptr); }

int64_t Benchmark::maxThreads() const {
    return maxThreads_ > 0 ? maxThreads_ : std::max(1, systemInfo().logicalProcessors);
}

int Benchmark::deviceCount() {
    return std::min<int>(static_cast<int>(optionsGpuLayer().deviceIds().size()), kMaxSelectionDevices);
}

void Benchmark::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(nowMicroseconds); }

float Benchmark::currentRunProgress() { return filter_->progress(); }

uint64_t Benchmark::configurationKey() {
    return processingKey(params_.selection, params_.threads) + FilterInstance::settingsHash(settings_);
}

void Benchmark::setFilterSettings(const UserFilterParameters& settings) {
    // prepare gives the engine the address of settings_, so a change during a job could reach the
    // filter in mid-run; the call is dropped instead.
    if (busy() == BenchmarkBusy::Idle) settings_ = settings;
}

void Benchmark::setParams(const ProcessingParams& params) {
    if (busy() == BenchmarkBusy::Idle) params_ = params;
}

void Benchmark::stop() { stopRequested_.store(true); }

bool Benchmark::beginJob(BenchmarkBusy state, int mode) {
    int idle = static_cast<int>(BenchmarkBusy::Idle);
    // Test and claim are one atomic step, so of two threads starting a job at once one gets false.
    // The resets below come after it, so a refused call can't disturb the counters of the running
    // job.
    if (!busy_.compare_exchange_strong(idle, static_cast<int>(state))) return false;
    if (state == BenchmarkBusy::Searching) mode_.store(std::clamp(mode, 0, 3));
    completedRuns_.store(0);
    stopRequested_.store(false);
    gpuErrorOccurred_.store(false);
    return true;
}

void Benchmark::detectBest(const LogFunction& log, const std::optional<std::string>& title, int mode) {
    if (!beginJob(BenchmarkBusy::Searching, mode)) return;
    search(log, title);
    // Idle comes last, so a thread that sees it finds best_ and bestSpeed_ settled.
    busy_.store(static_cast<int>(BenchmarkBusy::Idle));
}

void Benchmark::measure() {
    if (!beginJob(BenchmarkBusy::Measuring, 0)) return;
    measureConfigured();
    busy_.store(static_cast<int>(BenchmarkBusy::Idle));
}

float Benchmark::progress() {
    const BenchmarkBusy state = busy();
    if (state == BenchmarkBusy::Idle) return 0.0f;
    const int64_t total = state == BenchmarkBusy::Measuring ? totalRuns(params_.selection)
                                                            : countRuns(mode_.load(), measureVariant());
    if (total <= 0) return 0.0f;
    double done = static_cast<double>(completedRuns_.load());
    // A run in progress adds its own fraction: with 40 runs in total, 10 done and the next one
    // half through, the answer is 10.5 / 40 = 0.2625.
    if (runInProgress_.load()) done += currentRunProgress();
    return static_cast<float>(done / static_cast<double>(total));
}

// CPU-only combinations are counted first, then for each number k of devices every choice of k out
// of n, once as GPU only and once for each of m - k thread counts. With m = 4 and n = 2,
// kBenchmarkAll gives 4 + 2 * 4 + 1 * 3 = 15 and kBenchmarkGpuOnly gives 2 + 1 = 3. GPU-only mode
// without devices gives 0, so search measures nothing.
int64_t Benchmark::combinationCount(int mode) const {
    const int64_t m = maxThreads();
    const int64_t n = deviceCount();
    int64_t count = 0;
    if (mode == kBenchmarkAll || mode == kBenchmarkCpuOnly) count = m;
    if (mode == kBenchmarkQuick) count = m - firstCpuThreads(mode, m) + 1;
    if (mode == kBenchmarkCpuOnly) return count;
    for (int64_t k = 1; k <= std::min(n, m); ++k) {
        count += binomial(n, k) * (mode == kBenchmarkGpuOnly ? 1 : 1 + (m - k));
    }
    return count;
}

ProcessingParams Benchmark::firstCombination(int mode) const {
    ProcessingParams first = params_;
    first.selection.use.fill(0);
    first.selection.count = 0;
    first.selection.useOnlyGPU = 0;
    if (mode == kBenchmarkGpuOnly) {
        first.kind = ProcessingKind::GpuOnly;
        first.threads = maxThreads();
        first.selection.useOnlyGPU = 1;
        if (deviceCount() > 0) {
            first.selection.use[0] = 1;
            first.selection.count = 1;
        }
    } else {
        first.kind = ProcessingKind::CpuOnly;
        first.threads = firstCpuThreads(mode, maxThreads());
    }
    return first;
}

// The total is summed by walking the combinations because totalRuns may differ with the selection.
// The cache is keyed by variant and mode alone, so set the CPU limit before the first call.
int64_t Benchmark::countRuns(int mode, bool variant) {
    mode = std::clamp(mode, 0, 3);
    std::atomic<int64_t>& cached = runTotals_[variant ? 1 : 0][static_cast<size_t>(mode)];
    int64_t total = cached.load();
    if (total >= 0) return total;
    total = 0;
    ProcessingParams params = firstCombination(mode);
    const int64_t count = combinationCount(mode);
    const int64_t m = maxThreads();
    const int n = deviceCount();
    for (int64_t i = 0; i < count; ++i) {
        total += totalRuns(params.selection);
        if (i + 1 < count && !nextProcessingCombination(params, mode, m, n)) break;
    }
    cached.store(total);
    return total;
}

float Benchmark::measureParams(const ProcessingParams& params, std::vector<float>& speeds) {
    const int64_t n = std::max<int64_t>(totalRuns(params.selection), 0);
    const int64_t w = warmUpRuns(params.selection);
    speeds.assign(static_cast<size_t>(n), 0.0f);
    // The flags of the combination before are cleared here, so the tests that search makes after
    // this call speak for this combination alone.
    filter_->clearFailureFlags();
    filter_->setDeviceSetChanged(false);
    int64_t done = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t start = clock_();
        runInProgress_.store(true);
        runOnce();
        runInProgress_.store(false);
        if (stopRequested()) break;
        if (engineReportsGpuError()) {
            // The failed run and the ones not started count as done, so progress still adds up:
            // with n = 10 and a failure at i = 3, this adds 7 to the 3 already counted.
            completedRuns_.fetch_add(n - i);
            break;
        }
        completedRuns_.fetch_add(1);
        int64_t elapsed = clock_() - start;
        // A clock that stood still or went back would give an infinite or negative speed.
        if (elapsed <= 0) elapsed = 1;
        speeds[static_cast<size_t>(i)] =
            static_cast<float>(static_cast<double>(framesPerRun()) / static_cast<double>(elapsed) * 1e6);
        done = i + 1;
    }
    if (done <= w) return 0.0f;
    const auto from = speeds.begin() + w;
    const auto to = speeds.begin() + done;
    std::sort(from, to);
    // The median, or the lower middle value of an even number: with w = 2 and done = 6 the sorted
    // range is 2 to 5, and index (2 + 5) / 2 = 3 is taken.
    return speeds[static_cast<size_t>((w + done - 1) / 2)];
}

bool Benchmark::engineReportsGpuError() const { return filter_->gpuFailed(); }

bool Benchmark::engineReportsGpuBusy() const { return filter_->deviceSetChanged(); }

void Benchmark::log(const LogFunction& log, const std::string& line, bool endCurrentLine) {
    if (log) log(*this, line, endCurrentLine);
}

void Benchmark::prepare(const LogFunction& log, const std::optional<std::string>& title) {
    filter_->setBenchmarkMode(true);
    filter_->setProfile(profile_.get());
    filter_->setParameterTemplate(&kDefaultPlaneTemplate);
    filter_->setSettings(&settings_);
    if (log) writeHeader(log, title);
}

void Benchmark::writeHeader(const LogFunction& logFunction, const std::optional<std::string>& title) {
    if (title) {
        log(logFunction, *title + " (MacOS)");
        log(logFunction, "");
    }
    if (!richText_) log(logFunction, settingsDescription(true, false));
    log(logFunction, "Detecting the best combination of performance settings:");
    const int devices = deviceCount();
    std::string running = "running the test data set on up to " + BaseOptions::countText(maxThreads(), "CPU core");
    if (devices > 0) running += " and on up to " + BaseOptions::countText(devices, "GPU");
    log(logFunction, running);
    log(logFunction, "");
    log(logFunction, "CPU Model: " + trimSpaces(systemInfo().brand));
    const OptionsGpuLayer& layer = optionsGpuLayer();
    const std::array<int, kGpuInterfaceCount> counts = layer.interfaceCounts();
    for (int i = 0; i < devices; ++i) {
        log(logFunction, "GPU " + std::to_string(i + 1) + ": " + layer.deviceName(i) + " (" +
                             interfaceName(i, counts) + "): " + memoryText(layer, i) + ", using up to " +
                             std::to_string(params_.selection.memoryPercent[static_cast<size_t>(i)]) + "%");
    }
    log(logFunction, "");
}

void Benchmark::search(const LogFunction& logFunction, const std::optional<std::string>& title) {
    prepare(logFunction, title);
    // A stop may arrive while prepare works. finish still runs to match it, and nothing has been
    // saved yet, so nothing is restored.
    if (stopRequested()) {
        log(logFunction, "Detection of best combination terminated");
        finish();
        return;
    }
    OptionsGpuLayer& layer = optionsGpuLayer();
    savedThreads_ = filterThreads();
    savedSelection_ = layer.activeSelection();
    bestSpeed_.store(0.0f);

    const int mode = mode_.load();
    const int64_t m = maxThreads();
    const int n = deviceCount();
    const int64_t count = combinationCount(mode);
    ProcessingParams params = firstCombination(mode);
    if (mode == kBenchmarkQuick) {
        // The first count is 2 for 5 to 8 CPUs and at least 3 from 9 up; with 4 or fewer it is 1
        // and nothing is skipped.
        if (params.threads == 2) {
            log(logFunction, "Skipping CPU only mode with 1 core");
        } else if (m >= 9) {
            log(logFunction, "Skipping CPU only modes with 1 - " + std::to_string(params.threads - 1) + " cores");
        }
    }

    bool found = false;
    std::vector<float> speeds;
    for (int64_t i = 0; i < count; ++i) {
        log(logFunction, BaseOptions::processParamsText(params) + ": ", false);
        setFilterThreads(params.threads);
        if (!layer.applySelection(params.selection)) {
            log(logFunction, "error");
            log(logFunction, "Could not change parameters - filtration is in progress");
            // Raised here as if the job had been stopped from outside, so BenchmarkThread sends no
            // result signal.
            stopRequested_.store(true);
            break;
        }
        const float speed = measureParams(params, speeds);
        if (stopRequested()) {
            log(logFunction, "terminated");
            break;
        }
        // A GPU error drops this combination and the search goes on, whereas a changed device set
        // ends it.
        if (engineReportsGpuError()) {
            log(logFunction, "error");
        } else if (engineReportsGpuBusy()) {
            log(logFunction, "error");
            log(logFunction, "GPU busy - filtration is in progress");
            stopRequested_.store(true);
            break;
        } else {
            log(logFunction, speedText(speed));
            // On a tie the earlier combination stays, and a speed of 0, which stands for no timed
            // runs, never wins.
            if (speed > bestSpeed()) {
                bestSpeed_.store(speed);
                best_ = params;
                found = true;
            }
        }
        if (i + 1 < count && !nextProcessingCombination(params, mode, m, n)) break;
    }

    // Each way out of the loop passes here, so other users of the engine get their thread count
    // and selection back.
    setFilterThreads(savedThreads_);
    layer.applySelection(savedSelection_);
    finish();

    if (stopRequested()) {
        log(logFunction, "Detection of best combination terminated");
    } else if (found) {
        log(logFunction, "");
        log(logFunction, "Best combination: " + BaseOptions::processParamsText(best_) + ": " + speedText(bestSpeed()));
    }
}

void Benchmark::measureConfigured() {
    prepare(LogFunction(), std::nullopt);
    if (stopRequested()) {
        finish();
        return;
    }
    OptionsGpuLayer& layer = optionsGpuLayer();
    savedThreads_ = filterThreads();
    savedSelection_ = layer.activeSelection();
    setFilterThreads(params_.threads);
    layer.applySelection(params_.selection);
    std::vector<float> speeds;
    const float speed = measureParams(params_, speeds);
    setFilterThreads(savedThreads_);
    layer.applySelection(savedSelection_);
    finish();
    const bool gpuError = engineReportsGpuError();
    if (gpuError) gpuErrorOccurred_.store(true);
    // A stop or GPU error may leave a median of too few runs, so 0 is stored in its place.
    bestSpeed_.store(stopRequested() || gpuError ? 0.0f : speed);
}

// ---- rows of the settings description ----

std::string Benchmark::tableRow(const std::string& label, const std::string& value) const {
    if (richText_) return "<tr><td><nobr>" + label + "  </nobr></td><td>" + value + "</td></tr>";
    return label + "\t" + value + "\n";
}

std::string Benchmark::subTableRow(const std::string& label, const std::string& value) const {
    if (richText_) {
        return "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<nobr>" + label + "  </nobr></td><td>" + value + "</td></tr>";
    }
    return "    " + label + "\t" + value + "\n";
}

std::string Benchmark::enabledText(bool enabled) const {
    if (enabled) return "Enabled";
    return richText_ ? "<span style=\"color: grey;\">Disabled</span>" : "Disabled";
}

std::string Benchmark::richOnly(const std::string& text) const { return richText_ ? text : std::string(); }

std::string Benchmark::plainOnly(const std::string& text) const { return richText_ ? std::string() : text; }

// The upper limit of 5 is the length of kFrequencyNames, so the loop can't run past it; a count of
// 4 ends with Very Low.
std::string Benchmark::frequencyList() const {
    // Three bands at least: the high, mid and low bands are always filtered.
    const int count = std::clamp(FilterInstance::frequencyBandCount(settings_, false), 3, 5);
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (i > 0) list += ", ";
        list += richOnly("<nobr>") + kFrequencyNames[i] + richOnly("</nobr>");
    }
    return list;
}

std::string Benchmark::channelList(bool luminance, bool cr, bool cb) const {
    std::string list;
    const std::pair<bool, const char*> channels[] = {{luminance, "Luminance"}, {cr, "Cr"}, {cb, "Cb"}};
    for (const auto& [shown, name] : channels) {
        if (!shown) continue;
        // The separator depends on whether the list is empty, not on the position, so Cr and Cb
        // without luminance give "Cr, Cb" with no leading comma.
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

}  // namespace brelka
