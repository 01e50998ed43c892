// The undo history of a profile with a full 512 x 512 sample: one push and one undo at
// history depths 10 and 1,000. Only the entries at the top of the stacks are ever
// uncompressed, so the time per operation should not grow with the depth.
#include "host/tasks/history.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

using brelka::DeviceNoiseProfileWithAttrs;

DeviceNoiseProfileWithAttrs sampleProfile() {
    constexpr int side = 512;
    DeviceNoiseProfileWithAttrs state;
    std::array<brelka::ByteBlock, 3> planes;
    uint32_t seed = 1;
    for (auto& plane : planes) {
        for (uint8_t& byte : plane.allocate(size_t(side) * side)) {
            seed = seed * 1664525u + 1013904223u;
            byte = uint8_t(seed >> 24);
        }
    }
    state.profile.setSample(side, side, std::move(planes));
    state.name = QStringLiteral("Camera.dnp");
    return state;
}

// The next equalizer edit.
void edit(DeviceNoiseProfileWithAttrs& state, int64_t step) {
    state.profile.matrices.matrices[step % 3].rows[step % brelka::kProfileBands].level += 0.125f;
    state.profile.invalidateHash();
}

void pushAndUndo(benchmark::State& state) {
    brelka::History<DeviceNoiseProfileWithAttrs> history;
    DeviceNoiseProfileWithAttrs current = sampleProfile();
    int64_t step = 0;
    for (; step < state.range(0); ++step) {
        history.push(current, QStringLiteral("Undo"), QStringLiteral("Redo"));
        edit(current, step);
    }
    for (auto _ : state) {
        history.push(current, QStringLiteral("Undo"), QStringLiteral("Redo"));
        edit(current, step++);
        current = history.undo(current);
        benchmark::DoNotOptimize(current.sampleFrame);
    }
    state.counters["depth"] = double(history.undoStack().size());
}

BENCHMARK(pushAndUndo)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
