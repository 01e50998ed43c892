/*
 * Checks how the active kernel table is chosen: tables have no null entry, the choice follows the
 * processor-feature flags, and it may change while other threads call kernels. Flags and active
 * table are shared by the whole process, so a test narrows them through a RestrictedFeatures scope
 * and reads the full choice before opening one. Kernels are compared by address: equal entries
 * mean that two tables picked the same function.
 */
#include "engine/kernels/kernel_table.h"
#include "engine/kernels/plane_kernels.h"

#include "engine/runtime/system_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace brelka {
namespace {

// Narrows the processor-feature flags and re-chooses the kernels; restores both on exit.
class RestrictedFeatures {
public:
    RestrictedFeatures(bool avx, bool avx2, bool fma, bool sse41) {
        restrictSystemFeatures(avx, avx2, fma, sse41);
        reselectKernels();
    }
    ~RestrictedFeatures() {
        // Lifts all four limits instead of restoring earlier ones, so these scopes must not nest:
        // the inner exit would end the outer restriction as well. True only permits a feature; the
        // processor still has to have it.
        restrictSystemFeatures(true, true, true, true);
        reselectKernels();
    }
};

bool allEntriesSet(const KernelTable& t) {
    using Entry = void (*)();
    // The table is read as a plain array of function pointers, so it may hold nothing else. The
    // assert checks the size alone: a pointer-sized member of another kind would pass it.
    static_assert(sizeof(KernelTable) % sizeof(Entry) == 0);
    Entry entries[sizeof(KernelTable) / sizeof(Entry)];
    std::memcpy(entries, &t, sizeof(KernelTable));
    for (Entry e : entries)
        if (e == nullptr) return false;
    return true;
}

TEST(KernelDispatch, EveryTableIsComplete) {
    EXPECT_TRUE(allEntriesSet(referenceKernelTable()));
    EXPECT_TRUE(allEntriesSet(kernels()));
    // The 32 masks are all settings of the five flags, including combinations such as 16, which
    // asks for AVX2 alone.
    for (int mask = 0; mask < 32; ++mask) {
        KernelFeatures f;
        f.vector = mask & 1;
        f.sse41 = mask & 2;
        f.avx = mask & 4;
        f.fma = mask & 8;
        f.avx2 = mask & 16;
        EXPECT_TRUE(allEntriesSet(makeKernelTable(f))) << mask;
    }
}

TEST(KernelDispatch, ActiveTableFollowsTheFeatureFlags) {
    const SystemInfo processor = systemInfo();
    const KernelFeatures full = activeKernelFeatures();
    EXPECT_TRUE(full.vector);
    EXPECT_EQ(full.avx, processor.avx);
    EXPECT_EQ(full.avx2, processor.avx2);
    EXPECT_EQ(full.fma, processor.fma);
    EXPECT_EQ(full.sse41, processor.sse41);
    EXPECT_EQ(kernels().AddPlanes, makeKernelTable(KernelFeatures{}).AddPlanes);
    {
        RestrictedFeatures sseOnly(false, false, false, true);
        const KernelFeatures f = activeKernelFeatures();
        EXPECT_FALSE(f.avx);
        EXPECT_FALSE(f.avx2);
        EXPECT_FALSE(f.fma);
        EXPECT_EQ(f.sse41, processor.sse41);
        KernelFeatures sse;
        sse.avx = sse.fma = sse.avx2 = false;
        EXPECT_EQ(kernels().SqrtAbsPlane, makeKernelTable(sse).SqrtAbsPlane);
        EXPECT_EQ(kernels().NearestIntAtMost, makeKernelTable(sse).NearestIntAtMost);
        // While restricted, no table may use what the flags forbid.
        EXPECT_EQ(makeKernelTable(KernelFeatures{}).AddPlanes, makeKernelTable(sse).AddPlanes);
    }
    {
        RestrictedFeatures noFma(true, true, false, true);
        EXPECT_FALSE(activeKernelFeatures().fma);
        EXPECT_EQ(activeKernelFeatures().avx, processor.avx);
    }
    EXPECT_EQ(activeKernelFeatures(), full);
    if (processor.avx) {
        KernelFeatures sse;
        sse.avx = false;
        EXPECT_NE(kernels().AddPlanes, makeKernelTable(sse).AddPlanes) << "the AVX form is active again";
    }
}

TEST(KernelDispatch, ReferenceTableIsDistinctFromTheVectorTables) {
    const KernelTable& ref = referenceKernelTable();
    EXPECT_NE(ref.AddPlanes, makeKernelTable(KernelFeatures{}).AddPlanes);
    KernelFeatures none;
    none.vector = false;
    EXPECT_EQ(makeKernelTable(none).AddPlanes, ref.AddPlanes);
}

// Kernels run from several threads while the table is re-chosen; every call finishes with
// a complete table.
TEST(KernelDispatch, CallsDuringReselectionStayValid) {
    std::vector<float> a(4096, 1.0f), b(4096, 2.0f);
    std::vector<std::thread> workers;
    std::atomic<bool> wrong{false};
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            std::vector<float> out(4096);
            for (int i = 0; i < 200; ++i) {
                AddPlanes(a.data(), b.data(), out.data(), 4096);
                for (float v : out)
                    if (v != 3.0f) wrong = true;
            }
        });
    }
    // Each pass re-chooses twice, on entry and on exit, so 50 passes make 100 switches, with AVX
    // permitted in the even passes.
    for (int i = 0; i < 50; ++i) {
        RestrictedFeatures narrowed(i % 2 == 0, false, false, true);
    }
    // The workers use a, b and wrong by reference, so they must end before wrong is read and
    // before these locals go away.
    for (auto& t : workers) t.join();
    EXPECT_FALSE(wrong);
}

}  // namespace
}  // namespace brelka
