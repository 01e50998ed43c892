// Records the fatal reports raised while it lives (installs the alert hook, restores the
// previous one at the end).
#pragma once

#include "engine/runtime/fatal_error.h"

#include <mutex>
#include <utility>
#include <vector>

namespace brelka::testing {

class FatalReportRecorder {
public:
    FatalReportRecorder() {
        previous_ = setFatalAlertHook([this](const FatalReport& report) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(report);
        });
    }
    ~FatalReportRecorder() { setFatalAlertHook(std::move(previous_)); }

    FatalReportRecorder(const FatalReportRecorder&) = delete;
    FatalReportRecorder& operator=(const FatalReportRecorder&) = delete;

    std::vector<FatalReport> reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const FatalReport& r : reports()) out.push_back(r.message);
        return out;
    }
    // The reports so far; the recorder starts empty again.
    std::vector<FatalReport> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(reports_, {});
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<FatalReport> reports_;
    FatalAlertHook previous_;
};

}  // namespace brelka::testing
