/*
 * Pairs each successful suite acquisition with one release, reports failures on the call, and
 * reads the instance id through such a scope.
 */
#include "host/host_suites.h"

namespace brelka {

namespace api = platform::hostapi;

SuiteUse::SuiteUse(HostCall& call, const char* name, int32_t version)
    : call_(call), name_(name), version_(version) {
    const api::BasicSuite* basic = call.basicSuite();
    const void* table = nullptr;
    if (basic && basic->AcquireSuite && basic->AcquireSuite(name, version, &table) == api::kErrNone &&
        table) {
        table_ = table;
    } else {
        call_.suiteFailed(kSuiteAcquireFailedText);
    }
}

void SuiteUse::release() {
    if (!table_) return;
    // Cleared before the host is asked, so a failed release is not tried again by the destructor.
    table_ = nullptr;
    const api::BasicSuite* basic = call_.basicSuite();
    if (!basic->ReleaseSuite || basic->ReleaseSuite(name_, version_) != api::kErrNone) {
        call_.suiteFailed(kSuiteReleaseFailedText);
    }
}

api::ErrorCode filterInstanceId(HostCall& call, int64_t& id) {
    UtilitySuite suite(call);
    if (!suite || !suite->GetFilterInstanceID) return api::kErrBadCallbackParam;
    api::FilterInstanceId value = 0;
    if (suite->GetFilterInstanceID(call.in().effect_ref, &value) != api::kErrNone) {
        return api::kErrBadCallbackParam;
    }
    id = value;
    // The suite is released after this result is set, so a failed release shows only on the call.
    return api::kErrNone;
}

}  // namespace brelka
