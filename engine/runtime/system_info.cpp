/*
 * Answers processor, memory, system-version and backtrace queries. The processor part is a
 * process-wide record behind a mutex: detect() builds it, InfoState holds it, and whichever
 * accessor comes first fills it. The detected copy stays as measured, while restrictSystemFeatures
 * narrows the current copy that systemInfo() returns. The other queries bypass that record and ask
 * the platform anew on each call.
 */
#include "engine/runtime/system_info.h"

#include "platform/process_info.h"
#include "platform/sysctl.h"

#include <cpuid.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace brelka {
namespace {

// The member order matters: detect() copies all 16 bytes as text, and the brand string runs
// through EAX, EBX, ECX, EDX.
struct CpuidWords {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidWords cpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidWords w;
    __cpuid_count(leaf, subleaf, w.eax, w.ebx, w.ecx, w.edx);
    return w;
}

// The instruction faults unless the OSXSAVE bit is set, so detect() tests that bit first.
uint64_t readXcr0() {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

SystemInfo detect() {
    SystemInfo info;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info.logicalProcessors = online > 0 ? static_cast<int>(online) : 1;
    // A failed query becomes 0 here, which the clamp turns into the logical count.
    info.physicalProcessors = clampPhysicalProcessors(
        platform::sysctlInteger("hw.physicalcpu").value_or(0), info.logicalProcessors);

    const uint32_t maxLeaf = cpuid(0, 0).eax;
    if (maxLeaf >= 1) {
        const CpuidWords l1 = cpuid(1, 0);
        constexpr uint32_t kSse41 = 1u << 19, kFma = 1u << 12, kOsxsave = 1u << 27,
                           kAvx = 1u << 28, kF16c = 1u << 29;
        info.sse41 = (l1.ecx & kSse41) != 0;
        // Both the XMM and the YMM state bits must be set: 0x7 passes, 0x3 leaves 0x2 and fails.
        // Every wider feature below hangs on this result.
        const bool osSavesYmm = (l1.ecx & kOsxsave) && (readXcr0() & 0x6) == 0x6;
        info.avx = osSavesYmm && (l1.ecx & kAvx);
        info.fma = info.avx && (l1.ecx & kFma);
        info.f16c = info.avx && (l1.ecx & kF16c);
        // Leaf 7 is read only if the processor reports it; beyond the highest leaf the answer
        // would not describe these features.
        if (maxLeaf >= 7) info.avx2 = info.avx && (cpuid(7, 0).ebx & (1u << 5));
    }
    if (cpuid(0x80000000u, 0).eax >= 0x80000004u) {
        // Three leaves of 16 bytes fill 48 characters; the last byte stays 0 and ends the string.
        char brand[49] = {};
        for (uint32_t i = 0; i < 3; ++i) {
            const CpuidWords w = cpuid(0x80000002u + i, 0);
            std::memcpy(brand + 16 * i, &w, 16);
        }
        info.brand = brand;
    }
    return info;
}

// Function-local so the record is usable from other files' static initialisers.
struct InfoState {
    std::mutex mutex;
    SystemInfo detected;
    SystemInfo current;
    bool filled = false;

    // The caller holds the mutex. Refilling resets current as well, so systemInfoInit() drops
    // earlier restrictions.
    void fillLocked() {
        detected = detect();
        current = detected;
        filled = true;
    }
};

InfoState& state() {
    static InfoState s;
    return s;
}

}  // namespace

// With 8 logical processors, 16 queried gives 8, 4 gives 4 and 0 gives 8. The minimum is taken in
// 64 bits, before the narrowing cast.
int clampPhysicalProcessors(int64_t queried, int logical) {
    if (logical < 1) logical = 1;
    if (queried < 1) return logical;
    return static_cast<int>(std::min<int64_t>(queried, logical));
}

void systemInfoInit() {
    InfoState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fillLocked();
}

const SystemInfo& systemInfo() {
    InfoState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.filled) s.fillLocked();
    return s.current;
}

// Flags are derived from detected, so a later call can allow again what an earlier one withheld.
// AVX comes first because AVX2, FMA and F16C also go off with it.
void restrictSystemFeatures(bool allowAvx, bool allowAvx2, bool allowFma, bool allowSse41) {
    InfoState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.filled) s.fillLocked();
    s.current.avx = s.detected.avx && allowAvx;
    s.current.avx2 = s.detected.avx2 && allowAvx2 && s.current.avx;
    s.current.fma = s.detected.fma && allowFma && s.current.avx;
    s.current.f16c = s.detected.f16c && s.current.avx;
    s.current.sse41 = s.detected.sse41 && allowSse41;
}

uint32_t cpuidLeaf(uint32_t leaf, uint32_t subleaf) { return cpuid(leaf, subleaf).eax; }

uint64_t physicalMemoryBytes() {
    return static_cast<uint64_t>(platform::sysctlInteger("hw.memsize").value_or(0));
}

void osVersion(int& major, int& minor, int& patch) {
    major = minor = patch = 0;
    const platform::ProcessInfo& info = platform::processInfo();
    if (!info.answersOperatingSystemVersion()) {
        const platform::OperatingSystemVersion v = info.legacySystemVersion();
        major = v.major, minor = v.minor, patch = v.patch;
        return;
    }
    const platform::OperatingSystemVersion v = info.operatingSystemVersion();
    major = v.major, minor = v.minor, patch = v.patch;
    // A process built against an old SDK sees macOS 11 and later as 10.16; the real major
    // version then comes from the build version ("20x" is 11, "21x" is 12, ...).
    if (major == 10 && minor > 15 && !info.environmentVariable("SYSTEM_VERSION_COMPAT")) {
        const auto build = info.propertyListString(
            "/System/Library/CoreServices/SystemVersion.plist", "ProductBuildVersion");
        if (build && build->size() >= 2 && std::isdigit(static_cast<unsigned char>((*build)[0])) &&
            std::isdigit(static_cast<unsigned char>((*build)[1]))) {
            // Build "22..." gives 2 * 10 + 2 - 9 = 13. The digits tell only the major version, so
            // minor and patch become 0.
            major = ((*build)[0] - '0') * 10 + ((*build)[1] - '0') - 9;
            minor = patch = 0;
        }
    }
}

// The address of this very function identifies the module. loadAddress is set even when no frames
// are requested.
int captureBacktrace(void** frames, int max, uintptr_t& loadAddress) {
    loadAddress = 0;
    Dl_info dl{};
    if (dladdr(reinterpret_cast<void*>(&captureBacktrace), &dl) != 0)
        loadAddress = reinterpret_cast<uintptr_t>(dl.dli_fbase);
    if (max <= 0 || frames == nullptr) return 0;
    return backtrace(frames, max);
}

}  // namespace brelka
