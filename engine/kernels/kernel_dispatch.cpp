/*
 * Builds one kernel table for each of the 32 masks of five feature flags and keeps an atomic index
 * to the active one. A wanted feature set is narrowed to what the processor has, normalised and
 * turned into a mask, which is the index of its table. The tables are filled on first use and not
 * changed afterwards, so reselecting stores only an index and references already handed out stay
 * valid.
 */
#include "engine/kernels/kernel_install_p.h"
#include "engine/kernels/kernel_table.h"

#include "engine/runtime/system_info.h"

#include <atomic>

namespace brelka {
namespace {

constexpr int kVector = 1, kSse41 = 2, kAvx = 4, kFma = 8, kAvx2 = 16;
constexpr int kFeatureSets = 32;

// Drops what the processor lacks and what cannot go without something else.
KernelFeatures normalised(KernelFeatures f) {
    // This must come first: clearing avx here makes the next two lines clear fma and avx2, so
    // vector = false always ends as mask 0, the reference table.
    if (!f.vector) f.sse41 = f.avx = false;
    f.fma = f.fma && f.avx;
    f.avx2 = f.avx2 && f.avx;
    return f;
}

int maskOf(KernelFeatures f) {
    f = normalised(f);
    return (f.vector ? kVector : 0) | (f.sse41 ? kSse41 : 0) | (f.avx ? kAvx : 0) |
           (f.fma ? kFma : 0) | (f.avx2 ? kAvx2 : 0);
}

// Several masks can mean the same features: 8, fma without avx, normalises to nothing, so its
// table is filled like table 0.
KernelFeatures featuresOf(int mask) {
    KernelFeatures f;
    f.vector = (mask & kVector) != 0;
    f.sse41 = (mask & kSse41) != 0;
    f.avx = (mask & kAvx) != 0;
    f.fma = (mask & kFma) != 0;
    f.avx2 = (mask & kAvx2) != 0;
    return normalised(f);
}

KernelFeatures processorFeatures() {
    const SystemInfo& info = systemInfo();
    KernelFeatures f;
    f.vector = true;  // SSE2 is part of x86-64
    f.sse41 = info.sse41;
    f.avx = info.avx;
    f.fma = info.fma;
    f.avx2 = info.avx2;
    return normalised(f);
}

KernelFeatures available(KernelFeatures wanted) {
    const KernelFeatures cpu = processorFeatures();
    wanted.sse41 = wanted.sse41 && cpu.sse41;
    wanted.avx = wanted.avx && cpu.avx;
    wanted.fma = wanted.fma && cpu.fma;
    wanted.avx2 = wanted.avx2 && cpu.avx2;
    return normalised(wanted);
}

// Reference entries first, then each instruction set in increasing order replaces the
// entries it serves.
KernelTable build(KernelFeatures f) {
    using namespace simd;
    KernelTable t{};
    installPlaneReference(t);
    installNeighbourhoodReference(t);
    installPixelFormatReference(t);
    installColourReference(t);
    if (!f.vector) return t;
    installPlaneSse2(t);
    installNeighbourhoodSse2(t);
    installPixelFormatSse2(t);
    installColourSse2(t);
    if (f.sse41) installPlaneSse41(t);
    if (f.avx) {
        installPlaneAvx(t);
        installNeighbourhoodAvx(t);
        installColourAvx(t);
    }
    if (f.fma) {
        installPlaneFma(t);
        installNeighbourhoodFma(t);
        installColourFma(t);
    }
    if (f.avx2) {
        installPlaneAvx2(t);
        installPixelFormatAvx2(t);
    }
    // Either flag can be set without the other. Mask 23 (1 + 2 + 4 + 16) has avx2 but not fma, so
    // its NoiseSigmaFromLevels stays the reference form.
    if (f.avx2 && f.fma) {
        installPixelFormatAvx2Fma(t);
        installColourAvx2Fma(t);
    }
    return t;
}

// Every table is built once (building one runs none of its code, so tables for
// instruction sets the processor lacks are harmless); the active one is an index.
struct Registry {
    KernelTable tables[kFeatureSets];
    std::atomic<int> active{0};

    Registry() {
        for (int mask = 0; mask < kFeatureSets; ++mask) tables[mask] = build(featuresOf(mask));
        active.store(maskOf(available(KernelFeatures{})), std::memory_order_release);
    }
};

Registry& registry() {
    // The language runs this constructor once even when threads race to the first call, so none
    // sees a half-filled table.
    static Registry instance;
    return instance;
}

}  // namespace

// Returns a copy, which the caller may alter without affecting the registry.
KernelTable makeKernelTable(KernelFeatures wanted) {
    return registry().tables[maskOf(available(wanted))];
}

const KernelTable& referenceKernelTable() { return registry().tables[0]; }

const KernelTable& kernels() {
    Registry& r = registry();
    return r.tables[r.active.load(std::memory_order_acquire)];
}

KernelFeatures activeKernelFeatures() {
    return featuresOf(registry().active.load(std::memory_order_acquire));
}

void reselectKernels() {
    registry().active.store(maskOf(available(KernelFeatures{})), std::memory_order_release);
}

}  // namespace brelka
