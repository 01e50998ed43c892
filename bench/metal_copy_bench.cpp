// Host <-> device copies of the Metal back end on a stand-in device: from pinned memory (a
// blit from the range's buffer), from unpinned memory with the pages locked and wrapped, and
// through the copying fallback when locking is refused. 4 MiB each way per iteration.
#include "engine/gpu/gpu_types.h"
#include "engine/gpu/metal/gpu_metal_api.h"
#include "platform/host_memory.h"
#include "platform/metal/metal_configuration.h"
#include "platform/process_info.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace brelka;

// Sets up a whole back end for each run: a fixed system version and one configured device, then
// the API object, a context, a host block and a device buffer. The timed loop copies the block to
// the device and back, and the teardown undoes the set-up in roughly reverse order. The three
// benchmarks differ only in whether the block is pinned and whether page locking is made to fail.
constexpr size_t kBytes = size_t{4} << 20;

class Version12 final : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
};

enum class Road { Pinned, Locked, Copying };

void copies(benchmark::State& state, Road road) {
    auto previous = platform::setProcessInfo(std::make_unique<Version12>());
    platform::metal::Configuration configuration;
    platform::metal::DeviceDescription device;
    device.name = "AMD Radeon Pro Vega 56";
    device.memoryBytes = 256ull << 20;
    configuration.devices.push_back(device);
    // The version and the device list are process-wide and have to be in place before the api is
    // initialised and asked for its device count.
    platform::metal::setConfiguration(configuration);
    {
        GPUMetalApi api;
        setGPUBackEnd(kGPUBackEndMetal, &api);
        api.init(nullptr);
        if (api.getDeviceCount() == 0) {
            state.SkipWithError("no OpenCL device");
            setGPUBackEnd(kGPUBackEndMetal, nullptr);
            platform::setProcessInfo(std::move(previous));
            return;
        }
        api.createContext(0, 0, "/tmp/", false);
        // aligned_alloc wants a size that is a multiple of the alignment: 4 MiB is 1024 blocks of
        // 4096 bytes. The memset then touches the pages before timing starts.
        auto* host = static_cast<uint8_t*>(std::aligned_alloc(4096, kBytes));
        std::memset(host, 7, kBytes);
        if (road == Road::Pinned) api.pinMemory(host, kBytes);
        platform::setPageLockFailure(road == Road::Copying);
        GPUBufferHandle buffer = api.mallocGPU(kBytes);
        for (auto _ : state) {
            api.memcpyHtoD(host, buffer, 0, kBytes);
            api.memcpyDtoH(buffer, 0, host, kBytes);
            benchmark::DoNotOptimize(host[kBytes - 1]);
        }
        // Each iteration copies both ways, so it counts 2 x 4,194,304 = 8,388,608 bytes.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(kBytes));
        platform::setPageLockFailure(false);
        api.freeGPU(buffer);
        if (road == Road::Pinned) api.unpinMemory(host);
        api.destroyContext();
        std::free(host);
        // The back end was registered by pointer to the local api, so it is cleared before the
        // closing brace destroys that object.
        setGPUBackEnd(kGPUBackEndMetal, nullptr);
    }
    platform::metal::setConfiguration({});
    platform::setProcessInfo(std::move(previous));
}

void BM_MetalCopyPinned(benchmark::State& state) { copies(state, Road::Pinned); }
void BM_MetalCopyLocked(benchmark::State& state) { copies(state, Road::Locked); }
void BM_MetalCopyCopying(benchmark::State& state) { copies(state, Road::Copying); }

BENCHMARK(BM_MetalCopyPinned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetalCopyLocked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetalCopyCopying)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
