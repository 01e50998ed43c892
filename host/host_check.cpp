/*
 * Decides whether the calling application is served and remembers the verdict in three atomics.
 * checkHost tests the application id on each call, then takes the stored verdict without locking
 * if there is one; otherwise one thread asks the app-info suite under checkLock while others wait.
 */
#include "host/host_check.h"

#include "engine/runtime/locks.h"
#include "host/host_suites.h"

#include <atomic>

namespace brelka {

namespace api = platform::hostapi;

namespace {

std::atomic<bool> checkDone{false};
std::atomic<bool> accepted{false};
std::atomic<bool> elements{false};

CriticalSection& checkLock() {
    static CriticalSection lock;
    return lock;
}

// Asks the app-info suite; false when the suite or an answer is missing.
bool askApplication(HostCall& call, uint32_t& appCode, int32_t& version) {
    if (!call.basicSuite()) return false;
    AppInfoSuite suite(call);
    if (!suite || !suite->GetAppInfo) return false;
    // Answers go to locals first, so the caller's variables change only when both queries succeed.
    int32_t v = 0;
    uint32_t code = 0;
    if (suite->GetAppInfo(api::kAppInfoVersion, &v) != api::kErrNone) return false;
    if (suite->GetAppInfo(api::kAppInfoAppCode, &code) != api::kErrNone) return false;
    appCode = code;
    version = v;
    return true;
}

}  // namespace

bool hostApplicationAccepted(uint32_t appCode, int32_t version, bool& homeEditor) {
    // Set before the version is judged, so it is right for a refused home editor too.
    homeEditor = appCode == api::kAppCodeHomeEditor;
    if (appCode == api::kAppCodeEditor || appCode == api::kAppCodeEncoder) {
        return version >= kMinEditorVersion;
    }
    if (homeEditor) return version >= kMinHomeEditorVersion;
    return false;
}

bool checkHost(HostCall& call) {
    if (call.in().appl_id != api::kApplIdVideoHost) return false;
    if (checkDone.load(std::memory_order_acquire)) return accepted.load(std::memory_order_acquire);

    LockGuard<CriticalSection> guard(checkLock());
    // Tested again under the lock, since another thread may have finished the check while this one
    // waited.
    if (!checkDone.load(std::memory_order_acquire)) {
        uint32_t appCode = 0;
        int32_t version = 0;
        bool homeEditor = false;
        // A failed query counts as a refusal and is stored like any other verdict, so it is not
        // retried.
        const bool known = askApplication(call, appCode, version);
        const bool ok = known && hostApplicationAccepted(appCode, version, homeEditor);
        elements.store(homeEditor, std::memory_order_release);
        accepted.store(ok, std::memory_order_release);
        // Stored last: a thread that sees true on the lock-free path is then sure to see the other
        // two values as well.
        checkDone.store(true, std::memory_order_release);
    }
    return accepted.load(std::memory_order_acquire);
}

bool hostIsElements() { return elements.load(std::memory_order_acquire); }

}  // namespace brelka
