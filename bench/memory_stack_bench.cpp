// Scratch memory: a cached push/pop group against fresh engine blocks.
#include "engine/runtime/allocator.h"
#include "engine/runtime/memory_stack.h"

#include <benchmark/benchmark.h>

namespace {

using namespace brelka;

// The stack is built outside the loop and the scope inside it, so each iteration pushes a group of
// three blocks and pops it at the closing brace, and later iterations can reuse the memory. The
// second benchmark handles one block per iteration, so its times cover a third of the requests.
void BM_StackGroupReuse(benchmark::State& state) {
    GrowingMemoryStack stack;
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        float* a = nullptr;
        float* b = nullptr;
        float* c = nullptr;
        MemoryStackScope scope(stack, 0x1, {{&a, size}, {&b, size}, {&c, size}});
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_StackGroupReuse)->Arg(4096)->Arg(1 << 22);

void BM_EngineAllocateFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = engineAllocate(size, 0x2);
        benchmark::DoNotOptimize(block);
        engineFree(block);
    }
}
BENCHMARK(BM_EngineAllocateFree)->Arg(4096)->Arg(1 << 22);

}  // namespace
