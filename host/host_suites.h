// The host's named suites, acquired through the basic suite around each use and released
// right after it; nothing keeps a suite between commands. A suite that cannot be acquired
// or released is reported on the call ("Not able to acquire AEFX Suite." or "Not able to
// release AEFX Suite." in return_msg, answer 516).
#pragma once

#include "host/host_call.h"
#include "platform/hostapi/suites.h"

#include <cstdint>

namespace brelka {

inline constexpr char kSuiteAcquireFailedText[] = "Not able to acquire AEFX Suite.";
inline constexpr char kSuiteReleaseFailedText[] = "Not able to release AEFX Suite.";

// One acquisition of a named suite for the length of a scope.
class SuiteUse {
public:
    SuiteUse(HostCall& call, const char* name, int32_t version);
    ~SuiteUse() { release(); }

    SuiteUse(const SuiteUse&) = delete;
    SuiteUse& operator=(const SuiteUse&) = delete;

    bool acquired() const { return table_ != nullptr; }
    const void* table() const { return table_; }
    // Releases now; later calls and the destructor do nothing.
    void release();

private:
    HostCall& call_;
    const char* name_;
    int32_t version_;
    const void* table_ = nullptr;
};

// A typed suite: Suite is the function table of the named suite in that version.
template <class Suite>
class ScopedSuite : public SuiteUse {
public:
    ScopedSuite(HostCall& call, const char* name, int32_t version) : SuiteUse(call, name, version) {}

    explicit operator bool() const { return acquired(); }
    const Suite* operator->() const { return static_cast<const Suite*>(table()); }
};

struct PixelFormatSuite : ScopedSuite<platform::hostapi::PixelFormatSuite1> {
    explicit PixelFormatSuite(HostCall& call)
        : ScopedSuite(call, platform::hostapi::kPixelFormatSuiteName,
                      platform::hostapi::kPixelFormatSuiteVersion) {}
};

struct UtilitySuite : ScopedSuite<platform::hostapi::UtilitySuite4> {
    explicit UtilitySuite(HostCall& call)
        : ScopedSuite(call, platform::hostapi::kUtilitySuiteName,
                      platform::hostapi::kUtilitySuiteVersion) {}
};

struct ParamUtilsSuite : ScopedSuite<platform::hostapi::ParamUtilsSuite2> {
    explicit ParamUtilsSuite(HostCall& call)
        : ScopedSuite(call, platform::hostapi::kParamUtilsSuiteName,
                      platform::hostapi::kParamUtilsSuiteVersion) {}
};

struct AppInfoSuite : ScopedSuite<platform::hostapi::AppInfoSuite1> {
    explicit AppInfoSuite(HostCall& call)
        : ScopedSuite(call, platform::hostapi::kAppInfoSuiteName,
                      platform::hostapi::kAppInfoSuiteVersion) {}
};

// The host's id of the instance the command is for. 516 when the utility suite is not there
// or the host does not answer; `id` is then left alone.
platform::hostapi::ErrorCode filterInstanceId(HostCall& call, int64_t& id);

}  // namespace brelka
