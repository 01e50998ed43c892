// Processor, memory and operating-system queries, filled once at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace brelka {

struct SystemInfo {
    int logicalProcessors = 1;
    int physicalProcessors = 1;
    bool sse41 = false;
    bool avx = false;   // AVX with operating-system support for the YMM state
    bool fma = false;   // AVX with FMA
    bool avx2 = false;
    bool f16c = false;
    std::string brand;  // up to 48 characters from the extended identification leaves
};

// Fills the process-wide record; safe to call more than once.
void systemInfoInit();
// The record (filled on first use when systemInfoInit has not run).
const SystemInfo& systemInfo();

// Kernel dispatch reads the feature flags through this; tests may narrow them to force
// the 4-wide or scalar paths (flags the processor lacks are never switched on).
void restrictSystemFeatures(bool allowAvx, bool allowAvx2, bool allowFma, bool allowSse41);

// Physical-processor count clamped to [1, logical]; a failed query gives the logical count.
int clampPhysicalProcessors(int64_t queried, int logical);

// First result word (EAX) of the processor identification instruction.
uint32_t cpuidLeaf(uint32_t leaf, uint32_t subleaf = 0);

uint64_t physicalMemoryBytes();

// Operating-system version through the process-information object (see osversion rules in
// the implementation); 0.0.0 when nothing answers.
void osVersion(int& major, int& minor, int& patch);

// Up to `max` return addresses of the calling stack and the load address of this module.
int captureBacktrace(void** frames, int max, uintptr_t& loadAddress);

}  // namespace brelka
