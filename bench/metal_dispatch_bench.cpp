// Dispatch through the Metal stand-in against the same kernel launched straight through
// OpenCL on the same device: a 1920x1080 float plane, and a one-thread kernel that shows the
// per-dispatch overhead (command buffer, argument buffer read, worker hand-off, completion).
#include "platform/metal/metal.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_library_format.h"
#include "platform/metal/metal_opencl_p.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform::metal;

// Both fixtures compile this source, fill a plane of floats once and then run the kernel
// repeatedly. StandIn packs the source into a library image and passes parameters through an
// argument buffer; Direct sets them one by one on an OpenCL kernel. Each dispatch waits for
// completion, so an iteration covers the full round trip. The fixtures are built on first use,
// outside the timed loop, and reused by later runs.
constexpr const char* kSource = R"(
kernel void scale_plane(global float* dst, long dstOffset, global const float* src, long srcOffset,
                        float scale, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) dst[dstOffset + i] = src[srcOffset + i] * scale + 1.0f;
}
)";
constexpr uint32_t kPlane = 1920 * 1080;
// The plane holds 2,073,600 floats, exactly 8100 groups of 256, so a full-plane dispatch starts no
// surplus threads.
constexpr size_t kGroup = 256;

LibraryImage image() {
    LibraryImage i;
    i.source = kSource;
    // The first number of each entry is the position in scale_plane's parameter list, and the last
    // names the parameter that takes a buffer's offset: 1 for dst, 3 for src. Positions 0, 2, 4
    // and 5 are used again in dispatch, so a change to the kernel's signature has to be made in
    // both places.
    i.functions = {{"scale_plane",
                    {{0, ArgumentMember::Kind::Buffer, 4, 1},
                     {2, ArgumentMember::Kind::Buffer, 4, 3},
                     {4, ArgumentMember::Kind::Constant, 4, kNoOffsetParameter},
                     {5, ArgumentMember::Kind::Constant, 4, kNoOffsetParameter}}}};
    return i;
}

struct StandIn {
    StandIn() {
        Configuration configuration;
        DeviceDescription d;
        d.name = "Benchmark GPU";
        d.memoryBytes = 1ull << 30;
        configuration.devices.push_back(d);
        setConfiguration(configuration);
        device = createSystemDefaultDevice();
        // Leaves pipeline empty, which BM_StandInDispatch checks before it dispatches.
        if (!device) return;
        const auto data = writeLibraryImage(image());
        std::string error;
        library = device->newLibraryWithData(data.data(), data.size(), &error);
        function = library->newFunctionWithName("scale_plane");
        pipeline = device->newComputePipelineStateWithFunction(function, &error);
        queue = device->newCommandQueue();
        std::vector<float> plane(kPlane, 0.5f);
        src = device->newBufferWithBytes(plane.data(), plane.size() * 4, kResourceStorageModePrivate);
        dst = device->newBuffer(plane.size() * 4, kResourceStorageModePrivate);
        encoder = function->newArgumentEncoderWithBufferIndex(0);
        arguments = device->newBuffer(encoder->encodedLength(), kResourceCPUCacheModeWriteCombined);
    }

    void dispatch(uint32_t count) {
        // The encoder writes into the buffer attached here, so this comes before the setters. The
        // one argument buffer is overwritten on every call, which works because the previous call
        // waited for its commands.
        encoder->setArgumentBuffer(arguments, 0);
        encoder->setBuffer(dst, 0, 0);
        encoder->setBuffer(src, 0, 2);
        const float scale = 2.0f;
        std::memcpy(encoder->constantDataAtIndex(4), &scale, 4);
        std::memcpy(encoder->constantDataAtIndex(5), &count, 4);
        auto commands = queue->commandBuffer();
        auto compute = commands->computeCommandEncoder();
        compute->setComputePipelineState(pipeline);
        compute->setBuffer(arguments, 0, 0);
        // The kernel reaches both planes through the argument buffer, not through direct bindings,
        // so the encoder is told of them explicitly.
        compute->useResource(src, kResourceUsageRead);
        compute->useResource(dst, kResourceUsageRead | kResourceUsageWrite);
        const uint64_t group = count < kGroup ? 1 : kGroup;
        // Rounds up to whole groups: 1 gives one group of one thread, 300 would give (300 + 255) /
        // 256 = 2 groups, or 512 threads. The kernel's i < count test keeps the surplus threads
        // from writing.
        compute->dispatchThreadgroups({(count + group - 1) / group, 1, 1}, {group, 1, 1});
        compute->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
    }

    std::shared_ptr<Device> device;
    std::shared_ptr<Library> library;
    std::shared_ptr<Function> function;
    std::shared_ptr<ComputePipelineState> pipeline;
    std::shared_ptr<CommandQueue> queue;
    std::shared_ptr<Buffer> src, dst, arguments;
    std::shared_ptr<ArgumentEncoder> encoder;
};

struct Direct {
    Direct() : cl(detail::clFunctions()) {
        if (!cl) return;
        cl_platform_id platform = nullptr;
        cl->clGetPlatformIDs(1, &platform, nullptr);
        cl->clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
        context = cl->clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
        queue = cl->clCreateCommandQueue(context, device, 0, nullptr);
        const char* text = kSource;
        program = cl->clCreateProgramWithSource(context, 1, &text, nullptr, nullptr);
        cl->clBuildProgram(program, 1, &device, kLibraryBuildOptions, nullptr, nullptr);
        kernel = cl->clCreateKernel(program, "scale_plane", nullptr);
        std::vector<float> plane(kPlane, 0.5f);
        // The data is copied during creation, so the local vector may go when the constructor
        // ends.
        src = cl->clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, plane.size() * 4, plane.data(), nullptr);
        dst = cl->clCreateBuffer(context, CL_MEM_READ_WRITE, plane.size() * 4, nullptr, nullptr);
    }
    ~Direct() {
        if (!cl) return;
        cl->clReleaseMemObject(src);
        cl->clReleaseMemObject(dst);
        cl->clReleaseKernel(kernel);
        cl->clReleaseProgram(program);
        cl->clReleaseCommandQueue(queue);
        cl->clReleaseContext(context);
    }

    void dispatch(uint32_t count) {
        const cl_long zero = 0;
        const float scale = 2.0f;
        // OpenCL copies each value during the call, so pointers to locals are enough. The offsets
        // are long in the kernel, hence 8 bytes.
        cl->clSetKernelArg(kernel, 0, sizeof(cl_mem), &dst);
        cl->clSetKernelArg(kernel, 1, 8, &zero);
        cl->clSetKernelArg(kernel, 2, sizeof(cl_mem), &src);
        cl->clSetKernelArg(kernel, 3, 8, &zero);
        cl->clSetKernelArg(kernel, 4, 4, &scale);
        cl->clSetKernelArg(kernel, 5, 4, &count);
        const size_t group = count < kGroup ? 1 : kGroup;
        // OpenCL takes a thread count where the Metal call takes groups, so the group count is
        // multiplied back: 300 would give 512. This also keeps the global size a multiple of the
        // local size.
        const size_t global = (count + group - 1) / group * group;
        cl->clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &group, 0, nullptr, nullptr);
        cl->clFinish(queue);
    }

    const detail::ClFunctions* cl;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    cl_mem src = nullptr, dst = nullptr;
};

StandIn& standIn() {
    static StandIn* s = new StandIn;  // kept to the end: worker threads must not outlive it
    return *s;
}

Direct& direct() {
    static Direct d;
    return d;
}

void BM_StandInDispatch(benchmark::State& state) {
    StandIn& s = standIn();
    if (!s.pipeline) return state.SkipWithError("no OpenCL device");
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) s.dispatch(count);
    // Items are the kernel threads that write, so with argument 1 the rate is dispatches per
    // second.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DirectOpenCLDispatch(benchmark::State& state) {
    Direct& d = direct();
    if (!d.cl) return state.SkipWithError("no OpenCL device");
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) d.dispatch(count);
    state.SetItemsProcessed(state.iterations() * count);
}

// A whole plane, then a single thread (the overhead of one dispatch).
BENCHMARK(BM_StandInDispatch)->Arg(kPlane)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DirectOpenCLDispatch)->Arg(kPlane)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
