// Test controls of the Metal stand-in: failure injection, holding execution, counters, reset.
#pragma once

#include "platform/metal/metal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::metal::testing {

// The next `count` buffer allocations (any device) answer null.
void failBufferAllocations(int count);
// Limits what a device may allocate, in bytes (counting its live buffers).
void setDeviceMemoryLimit(const Device& device, uint64_t bytes);
// Makes event creation answer null (true) or work again (false).
void failEventCreation(bool fail);
// The `first`-th command buffer committed on the device from now on (1 = the next) and the
// `count` - 1 after it end in error with `description`, running none of their commands; the
// other command buffers of their queues run as usual.
void failCommandBuffers(const Device& device, uint64_t first, uint64_t count,
                        const std::string& description);

// How an injected dispatch failure shows.
enum class DispatchFailure {
    // The compute encoder that would encode the dispatch answers null (nothing is encoded).
    Refused,
    // The dispatch is encoded, but when it is reached its command buffer ends in error with
    // the description: the commands before it have run, it and those after it do not.
    Faulted,
};
// The `nth` compute encoder made from now on (1 = the next one) on `device` (null: any
// device), and the `times` - 1 after it (times < 0: every one from the nth on), fail as `how`
// says. The GPU layer makes one compute encoder per kernel launch, so this fails chosen
// launches. A later call replaces the rule; one with nth < 1 or times 0 ends it.
void failDispatches(int nth, int times, DispatchFailure how, const std::string& description,
                    const Device* device = nullptr);

// The next library made from data fails with `description`.
void failNextLibrary(const std::string& description);
// Asking a library for the function of this name answers null.
void failFunction(const std::string& name);
// Making a pipeline from the function of this name fails with `description`.
void failPipeline(const std::string& functionName, const std::string& description);

// Ends the buffer, event, dispatch, library, function and pipeline injections above.
void clearInjections();

// While held, a device's or a queue's committed command buffers wait before they start (they
// stay Committed). Holds nest; release ends one hold.
void holdDevice(const Device& device);
void releaseDevice(const Device& device);
void holdQueue(const CommandQueue& queue);
void releaseQueue(const CommandQueue& queue);

struct DeviceCounters {
    int64_t liveBuffers = 0;
    int64_t liveBufferBytes = 0;
    int64_t bufferAllocations = 0;  // buffers made on the device since it was configured
    // Those of them made write-combined (the GPU layer makes only its argument buffers so).
    int64_t writeCombinedAllocations = 0;
};

struct Counters {
    std::vector<DeviceCounters> devices;  // configuration order
    int64_t liveObjects = 0;              // buffers, queues, command buffers, events
    int64_t workerThreads = 0;
    int64_t commandBuffersCommitted = 0;
    int64_t commandBuffersCompleted = 0;
    int64_t commandBuffersFailed = 0;
    int64_t computeEncoders = 0;  // asked for, refused ones included
    int64_t libraryBuilds = 0;  // OpenCL programs compiled
};
Counters counters();

// What each dispatch bound, recorded as it runs while tracing is on.
struct TracedMember {
    uint32_t index = 0;
    const Buffer* buffer = nullptr;  // null: unbound
    uint64_t byteOffset = 0;
};
struct TracedResource {
    const Buffer* buffer = nullptr;
    uint32_t usage = 0;
};
struct TracedDispatch {
    std::string function;
    Size grid, group;
    std::vector<TracedMember> members;  // the buffer members, by index
    std::vector<TracedResource> resources;
};
// Switches tracing on or off; both clear what was recorded.
void setDispatchTrace(bool on);
std::vector<TracedDispatch> dispatchTrace();

// Ends every pending event wait and hold (their command buffers end in error), clears the
// injections, the cumulative counters and the configuration (no devices). Objects still held
// stay valid. Also runs at process exit, so no queue waits for ever.
void reset();

}  // namespace platform::metal::testing
