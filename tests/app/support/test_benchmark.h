// A benchmark for the tests: each run takes a chosen number of microseconds on an injected
// clock (no real time is measured), the number of CPU threads is injected, and a hook
// inside every run may raise the engine's GPU flags, stop the job or block it.
#pragma once

#include "app/base_options.h"
#include "app/benchmark.h"
#include "app/options_gpu_layer.h"
#include "engine/runtime/thread_counts.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brelka::test {

class TestBenchmark final : public Benchmark {
public:
    // What a run sees: the combination in force (engine thread count and GPU selection)
    // and the run's index within its combination.
    struct Run {
        int64_t threads = 0;
        GPUDeviceSelection selection;
        int64_t index = 0;
    };

    explicit TestBenchmark(int64_t maxThreads, bool richText = false) : Benchmark(1, richText) {
        setMaxThreads(maxThreads);
        setClock([this] { return now.load(); });
    }

    float framesPerRun() override { return frames; }
    void prepare(const LogFunction& log, const std::optional<std::string>& title) override {
        ++prepared;
        Benchmark::prepare(log, title);
    }
    void finish() override { ++finished; }
    void runOnce() override {
        Run run{filterThreads(), optionsGpuLayer().activeSelection(), 0};
        run.index = sameCombination(run) ? previous.index + 1 : 0;
        previous = run;
        runs.push_back(run);
        if (onRun) onRun(*this, run);
        now += runMicroseconds ? runMicroseconds(run) : 1000;
    }
    int64_t warmUpRuns(const GPUDeviceSelection&) override { return warmUp; }
    int64_t totalRuns(const GPUDeviceSelection&) override { return total; }
    bool measureVariant() override { return false; }
    std::string speedText(float fps) override {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f fps", static_cast<double>(fps));
        return text;
    }
    std::string resultText(const std::string& speed) override { return speed + " on the test data"; }
    std::string settingsDescription(bool full, bool brief) override {
        return std::string("Test settings") + (full ? " (full)" : "") + (brief ? " (brief)" : "");
    }

    // The description of a combination as the log writes it.
    static std::string text(const ProcessingParams& params) { return BaseOptions::processParamsText(params); }

    std::atomic<int64_t> now{1000000};
    float frames = 1.0f;
    int64_t warmUp = 1;
    int64_t total = 3;
    std::function<int64_t(const Run&)> runMicroseconds;
    std::function<void(TestBenchmark&, const Run&)> onRun;
    std::vector<Run> runs;
    int prepared = 0;
    int finished = 0;

private:
    bool sameCombination(const Run& run) const {
        return !runs.empty() && previous.threads == run.threads && previous.selection == run.selection &&
               previous.index + 1 < total;
    }

    Run previous;
};

// Collects the lines of a search log, joining continued lines.
struct LogLines {
    Benchmark::LogFunction function() {
        return [this](Benchmark&, const std::string& line, bool endCurrentLine) {
            current += line;
            if (endCurrentLine) {
                lines.push_back(current);
                current.clear();
            } else {
                descriptions.push_back(line);
            }
        };
    }

    std::vector<std::string> lines;
    std::vector<std::string> descriptions;  // the parts that did not end their line
    std::string current;
};

}  // namespace brelka::test
