/*
 * Checks Metal-style compute dispatches that run on OpenCL, comparing results with the same
 * kernels launched directly and provoking failures whose text is then searched. The fixture opens
 * a device, library and queue; its encode helper turns a kernel name, an argument-filling callback
 * and a resource list into one recorded dispatch. Results and errors are looked at only after the
 * command buffer is committed and waited for. Counters, injections and the dispatch trace outlive
 * a single test, so tests compare differences or undo what they set. The closing tests damage the
 * serialized library image, through a device and through the reader alone.
 */
#include "platform/metal/metal_library_format.h"
#include "platform/metal/metal_opencl_p.h"
#include "platform/metal/metal_test_fixture.h"
#include "platform/metal/test_library.h"

#include <cmath>
#include <functional>

namespace platform::metal {
namespace {

using Status = CommandBufferStatus;

// One device for the whole suite, so the test library is compiled once (the device keeps its
// built programs); each test still releases everything it made.
class MetalCompute : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This runs once for the suite and not before each test, so counter values can carry over
        // between tests; a test that counts something takes a baseline first and compares the
        // difference.
        testing::reset();
        Configuration configuration;
        DeviceDescription d;
        d.name = "Stand-in compute GPU";
        d.memoryBytes = 256ull << 20;
        // The group-size cases rely on these limits: {16, 32, 1} multiplies to 512 threads, over
        // the 256 a pipeline reports, while {1, 1, 128} stays under 256 in total but exceeds the
        // depth of 64.
        d.maxThreadsPerThreadgroup = {256, 256, 64};
        configuration.devices.push_back(d);
        setConfiguration(configuration);
    }
    static void TearDownTestSuite() { testing::reset(); }

    void SetUp() override {
        // The handler captures this, so it must be removed before the fixture is destroyed. It
        // takes the same lock as diagnostics(), so a message may arrive on another thread while
        // the test reads the list.
        setDiagnosticHandler([this](const std::string& text) {
            std::lock_guard<std::mutex> guard(mutex_);
            diagnostics_.push_back(text);
        });
        device_ = createSystemDefaultDevice();
        // A skip or fatal failure here leaves out the test body, but TearDown still runs and must
        // cope with members that were never filled.
        if (!device_) GTEST_SKIP() << "no OpenCL device";
        const auto data = testLibraryData();
        std::string error;
        library_ = device_->newLibraryWithData(data.data(), data.size(), &error);
        ASSERT_TRUE(library_) << error;
        queue_ = device_->newCommandQueue();
    }

    void TearDown() override {
        // Every handle the fixture holds has to go before the counters are checked, or the objects
        // it caches would themselves be counted as alive. Handles local to the test body are
        // already gone by now.
        pipelines_.clear();
        functions_.clear();
        library_.reset();
        queue_.reset();
        device_.reset();
        testing::setDispatchTrace(false);
        EXPECT_EQ(testing::counters().liveObjects, 0);
        EXPECT_EQ(testing::counters().workerThreads, 0);
        // Comes last so that messages from the releases above still reach diagnostics_, and before
        // the fixture that the handler points to goes away.
        setDiagnosticHandler(nullptr);
    }

    // Returns a copy made under the lock, so callers can walk it freely. Two calls may give
    // different snapshots; take one copy when several checks must agree.
    std::vector<std::string> diagnostics() {
        std::lock_guard<std::mutex> guard(mutex_);
        return diagnostics_;
    }

    // Builds the pipeline on first use and then answers from the cache. It also stores the
    // function under the same name, which encode needs for its argument encoder. A missing
    // function is not cached, so asking again looks it up again.
    std::shared_ptr<ComputePipelineState> pipeline(const std::string& name) {
        if (pipelines_.count(name)) return pipelines_[name];
        auto function = library_->newFunctionWithName(name);
        EXPECT_TRUE(function) << name;
        if (!function) return nullptr;
        std::string error;
        auto state = device_->newComputePipelineStateWithFunction(function, &error);
        EXPECT_TRUE(state) << error;
        functions_[name] = function;
        return pipelines_[name] = state;
    }

    // The size is in bytes, so callers multiply the element count by the element size: 1000 floats
    // are passed as 4000.
    std::shared_ptr<Buffer> shared(const void* bytes, size_t size) {
        return device_->newBufferWithBytes(bytes, size, kResourceStorageModeShared);
    }

    // Reads the entire buffer, including elements a kernel should have left alone, so comparisons
    // also notice stray writes. The division drops a trailing partial element. Call it only after
    // the dispatches writing the buffer have completed.
    template <typename T>
    static std::vector<T> read(const Buffer& buffer) {
        const auto* p = static_cast<const T*>(buffer.contents());
        return {p, p + buffer.length() / sizeof(T)};
    }

    // One useResource declaration. A buffer named in the arguments must be declared here as well,
    // or the command buffer fails; these tests pass 3 for buffers the kernel writes and 1 for
    // those it only reads.
    struct Resource {
        std::shared_ptr<Buffer> buffer;
        uint32_t usage;
    };

    // Encodes one dispatch of `name` with a fresh argument buffer filled by `fill`; answers the
    // argument buffer.
    std::shared_ptr<Buffer> encode(CommandBuffer& commands, const std::string& name,
                                   const std::function<void(ArgumentEncoder&)>& fill,
                                   const std::vector<Resource>& resources, Size grid, Size group,
                                   std::shared_ptr<Buffer> arguments = nullptr) {
        // Must precede the next line, because pipeline() is what puts the function into
        // functions_; indexing the map without it would yield a null pointer.
        auto state = pipeline(name);
        auto encoder = functions_[name]->newArgumentEncoderWithBufferIndex(0);
        // Passing an existing argument buffer overwrites its contents, which also changes earlier
        // dispatches that use it and have not run yet. A new one is allocated write-combined, and
        // the injection test counts these allocations.
        if (!arguments) arguments = device_->newBuffer(encoder->encodedLength(), kResourceCPUCacheModeWriteCombined);
        encoder->setArgumentBuffer(arguments, 0);
        fill(*encoder);
        auto compute = commands.computeCommandEncoder();
        compute->setComputePipelineState(state);
        compute->setBuffer(arguments, 0, 0);
        for (const Resource& r : resources) compute->useResource(r.buffer, r.usage);
        // The grid counts threadgroups and the group counts threads, so {15, 1, 1} with {64, 1, 1}
        // runs 960 threads. The direct launch takes that product as its global size.
        compute->dispatchThreadgroups(grid, group);
        compute->endEncoding();
        return arguments;
    }

    // Copies exactly sizeof(T) bytes, so the argument's type must match the kernel parameter; that
    // is why literals are written as uint32_t{500}. The assertion only returns from this helper,
    // which skips the copy while the test itself goes on.
    template <typename T>
    static void setConstant(ArgumentEncoder& encoder, uint32_t index, T value) {
        void* slot = encoder.constantDataAtIndex(index);
        ASSERT_NE(slot, nullptr);
        std::memcpy(slot, &value, sizeof(value));
    }

    std::shared_ptr<Device> device_;
    std::shared_ptr<Library> library_;
    std::shared_ptr<CommandQueue> queue_;
    // Filled by pipeline() together with pipelines_ and keyed by the same kernel names.
    std::map<std::string, std::shared_ptr<Function>> functions_;
    std::map<std::string, std::shared_ptr<ComputePipelineState>> pipelines_;

private:
    std::mutex mutex_;
    std::vector<std::string> diagnostics_;
};

// The same kernels launched straight through OpenCL on the device the stand-in runs on.
class DirectOpenCL {
public:
    // Sets up a context, queue and program of its own, sharing no OpenCL objects with the fixture.
    // A constructor cannot use ASSERT, so the build result is kept in built_ and the test must
    // check it before running a kernel.
    DirectOpenCL() : cl_(*detail::clFunctions()) {
        cl_platform_id platform = nullptr;
        cl_.clGetPlatformIDs(1, &platform, nullptr);
        cl_.clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device_, nullptr);
        context_ = cl_.clCreateContext(nullptr, 1, &device_, nullptr, nullptr, nullptr);
        queue_ = cl_.clCreateCommandQueue(context_, device_, 0, nullptr);
        const std::string source = testLibraryImage().source;
        const char* text = source.c_str();
        const size_t length = source.size();
        program_ = cl_.clCreateProgramWithSource(context_, 1, &text, &length, nullptr);
        built_ = cl_.clBuildProgram(program_, 1, &device_, kLibraryBuildOptions, nullptr, nullptr) == CL_SUCCESS;
    }
    // Buffers returned by buffer() belong to this object and are released here, so callers keep
    // plain handles and must not release them or use them afterwards.
    ~DirectOpenCL() {
        for (cl_mem m : buffers_) cl_.clReleaseMemObject(m);
        cl_.clReleaseProgram(program_);
        cl_.clReleaseCommandQueue(queue_);
        cl_.clReleaseContext(context_);
    }
    bool built() const { return built_; }

    cl_mem buffer(const void* bytes, size_t size) {
        // CL_MEM_COPY_HOST_PTR copies the bytes during the call. The host data is not written to,
        // so one vector of zeros can seed several buffers, and the const_cast is harmless.
        cl_mem m = cl_.clCreateBuffer(context_, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size, const_cast<void*>(bytes),
                                      nullptr);
        buffers_.push_back(m);
        return m;
    }

    template <typename T>
    std::vector<T> read(cl_mem m, size_t count) {
        std::vector<T> out(count);
        // The map is blocking, so the data is ready once the pointer is returned. The copy has to
        // happen before the unmap, after which the pointer is no longer valid.
        void* p = cl_.clEnqueueMapBuffer(queue_, m, CL_TRUE, CL_MAP_READ, 0, count * sizeof(T), 0, nullptr, nullptr,
                                         nullptr);
        std::memcpy(out.data(), p, count * sizeof(T));
        cl_.clEnqueueUnmapMemObject(queue_, m, p, 0, nullptr, nullptr);
        cl_.clFinish(queue_);
        return out;
    }

    // Arguments as (size, pointer) in parameter order.
    void run(const char* name, const std::vector<std::pair<size_t, const void*>>& args, size_t global, size_t local) {
        cl_kernel kernel = cl_.clCreateKernel(program_, name, nullptr);
        // OpenCL copies the value during the call, so the pointers need to stay valid only until
        // run() returns. For a buffer the pointer refers to the cl_mem variable; a null pointer
        // there gives the kernel a null buffer.
        for (cl_uint i = 0; i < args.size(); ++i) cl_.clSetKernelArg(kernel, i, args[i].first, args[i].second);
        // Here global counts work-items, not groups, and must be a multiple of local: 15 groups of
        // 64 are passed as 960.
        cl_.clEnqueueNDRangeKernel(queue_, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr);
        cl_.clFinish(queue_);
        cl_.clReleaseKernel(kernel);
    }

private:
    // The stand-in's entry points are the only OpenCL this test links to.
    using ClFunctions = detail::ClFunctions;
    const ClFunctions& cl_;
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    cl_command_queue queue_ = nullptr;
    cl_program program_ = nullptr;
    bool built_ = false;
    std::vector<cl_mem> buffers_;
};

// Gives a repeatable, uneven sequence, so an element copied from the wrong place is likely to
// show. With seed 0.25, element 12 is 0.25 + 4.44 - 1 = 3.69.
std::vector<float> floats(size_t n, float seed) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = seed + 0.37f * static_cast<float>(i) - std::floor(static_cast<float>(i) / 7.0f);
    return v;
}

TEST_F(MetalCompute, DispatchesGiveTheBytesOfDirectLaunches) {
    DirectOpenCL direct;
    ASSERT_TRUE(direct.built());
    const float scale = 1.5f;
    // Deliberately no multiple of the group size: 15 groups of 64 launch 960 threads for 900
    // elements. Even a thread past the count stays within the buffers, as 40 + 960 is below 1100
    // and 12 + 960 is below 1000.
    const uint32_t count = 900;
    const cl_long dstOffset = 40, srcOffset = 12;
    const auto source = floats(1000, 0.25f);
    const std::vector<float> zeros(1100, 0.0f);

    auto src = shared(source.data(), source.size() * 4);
    auto dst = shared(zeros.data(), zeros.size() * 4);
    std::vector<int32_t> ints(600);
    // Values run from -40 to 56, so the sum sees both signs. Element 10 is 310 % 97 - 40 = -21,
    // the value the copied buffer is checked for below.
    for (size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<int32_t>(i * 31 % 97) - 40;
    const std::vector<int32_t> accZeros(8, 0);
    auto intSrc = shared(ints.data(), ints.size() * 4);
    auto acc = shared(accZeros.data(), accZeros.size() * 4);
    const std::vector<uint64_t> outZeros(8, 0);
    auto packed = shared(outZeros.data(), outZeros.size() * 8);
    // The four constants are 1, 2, 4 and 8 bytes wide. 200 does not fit a signed byte, two are
    // negative integers and d needs more than 32 bits, so a wrong width or sign extension changes
    // the packed words.
    const uint8_t a = 200;
    const int16_t b = -3;
    const float c = 2.5f;
    const int64_t d = -1234567890123;
    // Two groups of 32 threads write from element 4 on, so 64 + 4 elements just hold them and the
    // first four show whether the offset was applied.
    const std::vector<int32_t> markerZeros(64 + 4, 0);
    auto marked = shared(markerZeros.data(), markerZeros.size() * 4);
    auto copied = shared(markerZeros.data(), markerZeros.size() * 4);

    auto commands = queue_->commandBuffer();
    std::vector<std::shared_ptr<Buffer>> arguments;
    arguments.push_back(encode(*commands, "scaled_copy", [&](ArgumentEncoder& e) {
        // Offsets are given in bytes here but in elements in the direct launch: 40 * 4 = 160 bytes
        // must reach the kernel as 40. Member indices follow the kernel's parameter positions, and
        // the offset takes position 1, so the next buffer is member 2.
        e.setBuffer(dst, dstOffset * 4, 0);
        e.setBuffer(src, srcOffset * 4, 2);
        setConstant(e, 4, scale);
        setConstant(e, 5, count);
    }, {{dst, 3}, {src, 1}}, {15, 1, 1}, {64, 1, 1}));
    arguments.push_back(encode(*commands, "reduce_sum", [&](ArgumentEncoder& e) {
        e.setBuffer(acc, 3 * 4, 0);
        e.setBuffer(intSrc, 5 * 4, 2);
        setConstant(e, 4, uint32_t{500});
    }, {{acc, 3}, {intSrc, 1}}, {8, 1, 1}, {64, 1, 1}));
    arguments.push_back(encode(*commands, "pack_constants", [&](ArgumentEncoder& e) {
        e.setBuffer(packed, 2 * 8, 0);
        setConstant(e, 2, a);
        setConstant(e, 3, b);
        setConstant(e, 4, c);
        setConstant(e, 5, d);
    }, {{packed, 3}}, {1, 1, 1}, {1, 1, 1}));
    arguments.push_back(encode(*commands, "null_marker", [&](ArgumentEncoder& e) {
        e.setBuffer(marked, 4 * 4, 0);
        // A null buffer is bound explicitly and left out of the resource list; the direct launch
        // matches it with a null argument pointer.
        e.setBuffer(nullptr, 0, 2);
    }, {{marked, 3}}, {2, 1, 1}, {32, 1, 1}));
    arguments.push_back(encode(*commands, "null_marker", [&](ArgumentEncoder& e) {
        e.setBuffer(copied, 4 * 4, 0);
        e.setBuffer(intSrc, 0, 2);
    }, {{copied, 3}, {intSrc, 1}}, {2, 1, 1}, {32, 1, 1}));
    // The five dispatches share one command buffer but write to separate outputs, so their results
    // can be compared independently.
    commands->commit();
    commands->waitUntilCompleted();
    ASSERT_EQ(commands->status(), Status::Completed) << commands->errorDescription();

    cl_mem dDst = direct.buffer(zeros.data(), zeros.size() * 4), dSrc = direct.buffer(source.data(), source.size() * 4);
    direct.run("scaled_copy", {{sizeof(cl_mem), &dDst}, {8, &dstOffset}, {sizeof(cl_mem), &dSrc}, {8, &srcOffset},
                               {4, &scale}, {4, &count}}, 960, 64);
    EXPECT_EQ(read<float>(*dst), direct.read<float>(dDst, zeros.size()));
    // Equality with the direct launch would also hold if neither side had written anything, so
    // this pins one real value: element 12 of the source, 3.69, times 1.5 gives about 5.535 at
    // element 40.
    EXPECT_EQ(read<float>(*dst)[dstOffset], source[srcOffset] * scale);

    const cl_long three = 3, five = 5, two = 2, four = 4;
    const uint32_t n = 500;
    cl_mem dAcc = direct.buffer(accZeros.data(), 32), dInts = direct.buffer(ints.data(), ints.size() * 4);
    // The global size of 512 is the 8 groups of 64 used above, and the element offsets 3 and 5
    // stand for the byte offsets 12 and 20.
    direct.run("reduce_sum", {{sizeof(cl_mem), &dAcc}, {8, &three}, {sizeof(cl_mem), &dInts}, {8, &five}, {4, &n}}, 512, 64);
    EXPECT_EQ(read<int32_t>(*acc), direct.read<int32_t>(dAcc, 8));
    EXPECT_NE(read<int32_t>(*acc)[3], 0);

    cl_mem dPacked = direct.buffer(outZeros.data(), 64);
    direct.run("pack_constants", {{sizeof(cl_mem), &dPacked}, {8, &two}, {1, &a}, {2, &b}, {4, &c}, {8, &d}}, 1, 1);
    EXPECT_EQ(read<uint64_t>(*packed), direct.read<uint64_t>(dPacked, 8));
    // The offset of two words moves the output to elements 2 to 5, one for each constant, so the
    // last of them, d, is at element 5.
    EXPECT_EQ(read<uint64_t>(*packed)[5], static_cast<uint64_t>(d));

    cl_mem dMarked = direct.buffer(markerZeros.data(), markerZeros.size() * 4);
    direct.run("null_marker", {{sizeof(cl_mem), &dMarked}, {8, &four}, {sizeof(cl_mem), nullptr}}, 64, 32);
    EXPECT_EQ(read<int32_t>(*marked), direct.read<int32_t>(dMarked, markerZeros.size()));
    EXPECT_EQ(read<int32_t>(*marked)[4], kNullMarker);
    // With a real buffer bound the same kernel copies instead of writing the marker; the output
    // starts at element 4, so source element 10 lands at 14.
    EXPECT_EQ(read<int32_t>(*copied)[4 + 10], ints[10]);
}

TEST_F(MetalCompute, ArgumentsAreReadWhenTheDispatchRuns) {
    const std::vector<float> one(64, 1.0f);
    auto src = shared(one.data(), 256);
    const std::vector<float> zeros(64, 0.0f);
    auto first = shared(zeros.data(), 256);
    auto second = shared(zeros.data(), 256);
    auto fill = [&](float scale) {
        // The scale is captured by value because the returned lambda outlives the call that
        // received it; the buffers belong to the test and can be captured by reference.
        return [&, scale](ArgumentEncoder& e) {
            e.setBuffer(first, 0, 0);
            e.setBuffer(src, 0, 2);
            setConstant(e, 4, scale);
            setConstant(e, 5, uint32_t{64});
        };
    };
    const std::vector<Resource> resources{{first, 3}, {src, 1}};

    // Two argument buffers: each dispatch keeps its own arguments.
    auto commands = queue_->commandBuffer();
    auto a = encode(*commands, "scaled_copy", fill(2.0f), resources, {1, 1, 1}, {64, 1, 1});
    auto b = encode(*commands, "scaled_copy", [&](ArgumentEncoder& e) {
        e.setBuffer(second, 0, 0);
        e.setBuffer(src, 0, 2);
        setConstant(e, 4, 3.0f);
        setConstant(e, 5, uint32_t{64});
    }, {{second, 3}, {src, 1}}, {1, 1, 1}, {64, 1, 1});
    commands->commit();
    commands->waitUntilCompleted();
    ASSERT_EQ(commands->status(), Status::Completed);
    EXPECT_EQ(read<float>(*first), std::vector<float>(64, 2.0f));
    EXPECT_EQ(read<float>(*second), std::vector<float>(64, 3.0f));

    // One argument buffer rewritten after the first encode: both dispatches see the rewrite.
    testing::setDispatchTrace(true);
    commands = queue_->commandBuffer();
    // The first dispatch declares second as well, although its own arguments name first. By the
    // time it runs, the shared argument buffer has been rewritten to point at second, and an
    // undeclared buffer would fail the command buffer.
    auto sharedArguments = encode(*commands, "scaled_copy", fill(5.0f), {{first, 3}, {second, 3}, {src, 1}},
                                  {1, 1, 1}, {64, 1, 1});
    encode(*commands, "scaled_copy", [&](ArgumentEncoder& e) {
        e.setBuffer(second, 0, 0);
        e.setBuffer(src, 0, 2);
        setConstant(e, 4, 7.0f);
        setConstant(e, 5, uint32_t{64});
    }, {{second, 3}, {src, 1}}, {1, 1, 1}, {64, 1, 1}, sharedArguments);
    // The commit comes after the rewrite; that order is what makes both dispatches see scale 7.
    commands->commit();
    commands->waitUntilCompleted();
    ASSERT_EQ(commands->status(), Status::Completed) << commands->errorDescription();
    EXPECT_EQ(read<float>(*first), std::vector<float>(64, 2.0f));  // never written by scale 5
    EXPECT_EQ(read<float>(*second), std::vector<float>(64, 7.0f));
    const auto trace = testing::dispatchTrace();
    ASSERT_EQ(trace.size(), 2u);
    // Member 0 is the destination. Comparing it in both trace entries shows that the first
    // dispatch really used the rewritten arguments, which the buffer contents alone could not
    // tell.
    for (const auto& t : trace) ASSERT_EQ(t.members.at(0).buffer, second.get());
}

TEST_F(MetalCompute, BadBindingsAndGroupsFailTheCommandBuffer) {
    const std::vector<float> data(256, 1.0f);
    auto src = shared(data.data(), 1024);
    auto dst = shared(data.data(), 1024);
    auto standard = [&](uint64_t dstByteOffset) {
        // The offset is copied into the lambda because the cases are run long after this call has
        // returned.
        return [&, dstByteOffset](ArgumentEncoder& e) {
            e.setBuffer(dst, dstByteOffset, 0);
            e.setBuffer(src, 0, 2);
            setConstant(e, 4, 1.0f);
            setConstant(e, 5, uint32_t{16});
        };
    };
    struct Case {
        const char* what;
        std::function<void(ArgumentEncoder&)> fill;
        std::vector<Resource> resources;
        Size group;
        const char* text;
    };
    // Each case breaks one rule and keeps the rest valid, so the expected text identifies the
    // check. An offset of 6 bytes is one and a half floats, and 16 * 32 = 512 threads exceed the
    // pipeline's 256.
    const std::vector<Case> cases = {
        {"undeclared", standard(0), {{src, 1}}, {16, 1, 1}, "index 0 is not declared"},
        {"partial element", standard(6), {{dst, 3}, {src, 1}}, {16, 1, 1}, "not a whole number of 4-byte elements"},
        {"above the pipeline", standard(0), {{dst, 3}, {src, 1}}, {16, 32, 1}, "pipeline's maximum of 256"},
        {"above the device", standard(0), {{dst, 3}, {src, 1}}, {1, 1, 128}, "device's maximum"},
        {"empty group", standard(0), {{dst, 3}, {src, 1}}, {0, 1, 1}, "threadgroup is empty"},
    };
    for (const Case& c : cases) {
        // A new command buffer for each case keeps one case's status and error text from showing
        // up in the next.
        auto commands = queue_->commandBuffer();
        encode(*commands, "scaled_copy", c.fill, c.resources, {1, 1, 1}, c.group);
        commands->commit();
        commands->waitUntilCompleted();
        EXPECT_EQ(commands->status(), Status::Error) << c.what;
        EXPECT_NE(commands->errorDescription().find(c.text), std::string::npos) << c.what << ": " << commands->errorDescription();
        // Calling rfind with position 0 can match only at the start, so this checks that the
        // description begins with the kernel's name.
        EXPECT_EQ(commands->errorDescription().rfind("scaled_copy: ", 0), 0u) << c.what;
    }
    EXPECT_EQ(read<float>(*dst), data);

    // An offset on a member without an offset parameter, a released buffer, an empty grid.
    auto commands = queue_->commandBuffer();
    encode(*commands, "null_marker", [&](ArgumentEncoder& e) {
        e.setBuffer(dst, 0, 0);
        // Four bytes is a whole element, so the partial-element check is not what refuses it; the
        // layout has no parameter through which this member's offset could reach the kernel.
        e.setBuffer(src, 4, 2);
    }, {{dst, 3}, {src, 1}}, {1, 1, 1}, {16, 1, 1});
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_NE(commands->errorDescription().find("takes no offset"), std::string::npos) << commands->errorDescription();

    commands = queue_->commandBuffer();
    {
        // The only handle ends with this block, before the commit. The argument buffer names gone
        // without keeping it alive, and useResource is left out for it, so the dispatch finds it
        // released when it runs.
        auto gone = device_->newBuffer(64, kResourceStorageModeShared);
        encode(*commands, "null_marker", [&](ArgumentEncoder& e) {
            e.setBuffer(dst, 0, 0);
            e.setBuffer(gone, 0, 2);
        }, {{dst, 3}}, {1, 1, 1}, {16, 1, 1});
    }
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_NE(commands->errorDescription().find("was released"), std::string::npos) << commands->errorDescription();

    commands = queue_->commandBuffer();
    // Encoding an empty grid is accepted; the error appears on the command buffer once it has run.
    encode(*commands, "scaled_copy", standard(0), {{dst, 3}, {src, 1}}, {0, 1, 1}, {16, 1, 1});
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_NE(commands->errorDescription().find("grid is empty"), std::string::npos);
}

TEST_F(MetalCompute, NullMemberReachesTheKernelUnboundAndUndeclared) {
    const std::vector<int32_t> zeros(32, 0);
    auto out = shared(zeros.data(), 128);
    testing::setDispatchTrace(true);
    auto commands = queue_->commandBuffer();
    encode(*commands, "null_marker", [&](ArgumentEncoder& e) {
        e.setBuffer(out, 0, 0);
        e.setBuffer(nullptr, 0, 2);
    }, {{out, 3}}, {1, 1, 1}, {32, 1, 1});
    commands->commit();
    commands->waitUntilCompleted();
    ASSERT_EQ(commands->status(), Status::Completed) << commands->errorDescription();
    // One group of 32 threads covers the 32 elements exactly, so each of them must carry the
    // marker.
    EXPECT_EQ(read<int32_t>(*out), std::vector<int32_t>(32, kNullMarker));
    const auto trace = testing::dispatchTrace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].function, "null_marker");
    EXPECT_EQ(trace[0].grid.width, 1u);
    EXPECT_EQ(trace[0].group.width, 32u);
    ASSERT_EQ(trace[0].members.size(), 2u);
    EXPECT_EQ(trace[0].members[0].buffer, out.get());
    // The trace lists members by position and gives their binding index separately: the second
    // entry has index 2. A member bound to null is still listed, with a null buffer.
    EXPECT_EQ(trace[0].members[1].index, 2u);
    EXPECT_EQ(trace[0].members[1].buffer, nullptr);
    ASSERT_EQ(trace[0].resources.size(), 1u);
    EXPECT_EQ(trace[0].resources[0].buffer, out.get());
    EXPECT_EQ(trace[0].resources[0].usage, 3u);
}

TEST_F(MetalCompute, PipelineLimitsAndInjections) {
    EXPECT_EQ(pipeline("scaled_copy")->maxTotalThreadsPerThreadgroup(), 256u);  // the device's, below PoCL's

    const auto data = testLibraryData();
    std::string error;
    // Affects one call only: the next library creation fails with this text and the one after it
    // succeeds with the same data.
    testing::failNextLibrary("injected library failure");
    EXPECT_EQ(device_->newLibraryWithData(data.data(), data.size(), &error), nullptr);
    EXPECT_EQ(error, "injected library failure");
    EXPECT_TRUE(device_->newLibraryWithData(data.data(), data.size(), &error));

    // Works by function name and stays in force until clearInjections; other functions of the
    // library can still be made.
    testing::failFunction("reduce_sum");
    EXPECT_EQ(library_->newFunctionWithName("reduce_sum"), nullptr);
    EXPECT_TRUE(library_->newFunctionWithName("null_marker"));

    testing::failPipeline("null_marker", "injected pipeline failure");
    // Calls the device directly because the pipeline() helper would report the intended failure as
    // a test failure and could answer from its cache.
    EXPECT_EQ(device_->newComputePipelineStateWithFunction(library_->newFunctionWithName("null_marker"), &error), nullptr);
    EXPECT_EQ(error, "injected pipeline failure");
    testing::clearInjections();
    EXPECT_TRUE(library_->newFunctionWithName("reduce_sum"));
}

// Dispatch injections count compute encoders from the call on: a refused one is null and
// encodes nothing; a faulted one ends its command buffer in error where it stands, after the
// dispatches before it ran and without those after it; clearInjections ends the rule.
TEST_F(MetalCompute, InjectedDispatchFailuresHitTheirEncoder) {
    const std::vector<float> ones(64, 1.0f), zeros(64, 0.0f);
    auto src = shared(ones.data(), 256);
    std::vector<std::shared_ptr<Buffer>> targets;
    for (int i = 0; i < 3; ++i) targets.push_back(shared(zeros.data(), 256));
    // Each call opens one compute encoder and allocates one argument buffer, which the counting
    // below depends on. A successful copy turns the target's zeros into 1.0 * 2.0 = 2.0.
    auto copy = [&](CommandBuffer& commands, size_t target) {
        return encode(commands, "scaled_copy", [&](ArgumentEncoder& e) {
            e.setBuffer(targets[target], 0, 0);
            e.setBuffer(src, 0, 2);
            setConstant(e, 4, 2.0f);
            setConstant(e, 5, uint32_t{64});
        }, {{targets[target], 3}, {src, 1}}, {1, 1, 1}, {64, 1, 1});
    };
    pipeline("scaled_copy");
    const int64_t before = testing::counters().computeEncoders;

    // The first number picks the encoder, counted from this call, and the second says how many
    // fail. With 2 and 1 the first encoder works, the second is refused and the third works again.
    testing::failDispatches(2, 1, testing::DispatchFailure::Refused, "unused");
    auto commands = queue_->commandBuffer();
    auto first = commands->computeCommandEncoder();
    ASSERT_TRUE(first);
    first->endEncoding();
    EXPECT_EQ(commands->computeCommandEncoder(), nullptr);
    auto third = commands->computeCommandEncoder();  // the refusal left no encoder open
    ASSERT_TRUE(third);
    third->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Completed);
    // A refused encoder is counted too, so two usable ones and one null make three.
    EXPECT_EQ(testing::counters().computeEncoders - before, 3);

    // Counting starts afresh with this call, and -1 sets no upper limit, so the rule still holds
    // for later command buffers.
    testing::failDispatches(2, -1, testing::DispatchFailure::Faulted, "injected execution fault");
    commands = queue_->commandBuffer();
    std::vector<std::shared_ptr<Buffer>> arguments;
    const int64_t writeCombined = testing::counters().devices.at(0).writeCombinedAllocations;
    for (size_t t = 0; t < targets.size(); ++t) arguments.push_back(copy(*commands, t));
    EXPECT_EQ(testing::counters().devices.at(0).writeCombinedAllocations - writeCombined, 3)
        << "the argument buffers, not the shared buffers";
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Error);
    EXPECT_EQ(commands->errorDescription(), "injected execution fault");
    EXPECT_EQ(read<float>(*targets[0]), std::vector<float>(64, 2.0f));
    EXPECT_EQ(read<float>(*targets[1]), zeros);
    EXPECT_EQ(read<float>(*targets[2]), zeros);
    // Every encoder from the second on fails until the rule ends.
    commands = queue_->commandBuffer();
    arguments.push_back(copy(*commands, 1));
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Error);

    testing::failDispatches(1, -1, testing::DispatchFailure::Refused, "unused", device_.get());
    commands = queue_->commandBuffer();
    EXPECT_EQ(commands->computeCommandEncoder(), nullptr);
    testing::clearInjections();
    // Uses the command buffer whose encoder was just refused: a refusal does not put it in error,
    // so it can still complete.
    arguments.push_back(copy(*commands, 1));
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), Status::Completed);
    EXPECT_EQ(read<float>(*targets[1]), std::vector<float>(64, 2.0f));
    // Injected failures show up as null encoders or command buffer errors and are not also sent to
    // the diagnostic handler.
    EXPECT_TRUE(diagnostics().empty());
}

TEST_F(MetalCompute, SecondLibraryFromTheSameDataBuildsNothing) {
    // Taken after SetUp has already made a library from this data, so any further build would
    // raise the count.
    const int64_t builds = testing::counters().libraryBuilds;
    const auto data = testLibraryData();
    std::string error;
    auto again = device_->newLibraryWithData(data.data(), data.size(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->functionNames(), (std::vector<std::string>{"scaled_copy", "reduce_sum", "pack_constants", "null_marker"}));
    EXPECT_EQ(testing::counters().libraryBuilds, builds);
}

TEST_F(MetalCompute, MissingFunctionsAndMismatchedLayoutsGiveNone) {
    EXPECT_EQ(library_->newFunctionWithName("no_such_kernel"), nullptr);
    ASSERT_FALSE(diagnostics().empty());
    // diagnostics() returns a temporary copy, which lives until the end of this expression, so the
    // reference from back() stays valid for the search.
    EXPECT_NE(diagnostics().back().find("no_such_kernel"), std::string::npos);

    struct Case {
        const char* what;
        std::function<void(FunctionLayout&)> damage;
        const char* text;
    };
    // Members 0 to 3 of scaled_copy are dst, src, scale and count, at parameters 0, 2, 4 and 5;
    // parameters 1 and 3 take the offsets, and -1 means no offset parameter. Pointing src's offset
    // at parameter 1 therefore feeds dstOffset twice.
    const std::vector<Case> cases = {
        {"constant of the wrong size", [](FunctionLayout& f) { f.members[2].size = 8; }, "parameter 4 (scale)"},
        {"buffer on a scalar", [](FunctionLayout& f) { f.members[3] = {5, ArgumentMember::Kind::Buffer, 4, -1}; }, "parameter 5 (count)"},
        {"offset on a float", [](FunctionLayout& f) { f.members[0].offsetParameter = 4; }, "parameter 4 (scale)"},
        {"parameter fed twice", [](FunctionLayout& f) { f.members[1].offsetParameter = 1; }, "parameter 1 (dstOffset) is fed 2 times"},
        {"parameter not fed", [](FunctionLayout& f) { f.members.pop_back(); }, "parameter 5 (count) is fed 0 times"},
        {"member beyond the kernel", [](FunctionLayout& f) { f.members.push_back({9, ArgumentMember::Kind::Constant, 4, -1}); }, "member 9"},
    };
    for (const Case& c : cases) {
        LibraryImage image = testLibraryImage();
        c.damage(image.functions[0]);
        const auto data = writeLibraryImage(image);
        std::string error;
        auto library = device_->newLibraryWithData(data.data(), data.size(), &error);
        // The damaged layout is still a well-formed image, so the library loads. The mismatch with
        // the kernel's parameters is found only when the function is requested, and the other
        // functions remain usable.
        ASSERT_TRUE(library) << error;
        EXPECT_EQ(library->newFunctionWithName("scaled_copy"), nullptr) << c.what;
        EXPECT_TRUE(library->newFunctionWithName("reduce_sum")) << c.what;
        const auto d = diagnostics();
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(d.back().rfind("function scaled_copy: ", 0), 0u) << d.back();
        EXPECT_NE(d.back().find(c.text), std::string::npos) << c.what << ": " << d.back();
    }
}

TEST_F(MetalCompute, CompileErrorDescriptionStartsWithTheBuildLog) {
    LibraryImage image;
    image.source = "kernel void broken(global int* out) { out[0] = undefined_name; }\n";
    image.functions = {{"broken", {{0, ArgumentMember::Kind::Buffer, 4, -1}}}};
    const auto data = writeLibraryImage(image);
    std::string error;
    EXPECT_EQ(device_->newLibraryWithData(data.data(), data.size(), &error), nullptr);
    // The name occurs only in the kernel source, so finding it shows that the compiler's own
    // message was passed on.
    EXPECT_NE(error.find("undefined_name"), std::string::npos) << error;
    EXPECT_NE(error.find("error"), std::string::npos);
    // The summary must begin right after the last line break, with the log before it. For "ab\nthe
    // build failed" the break is at 2 and the summary at 3.
    EXPECT_EQ(error.find("the build failed"), error.rfind('\n') + 1) << "the log comes first: " << error;
}

TEST_F(MetalCompute, DamagedImagesNeverCrash) {
    const auto good = testLibraryData();
    const LibraryImage image = testLibraryImage();
    const int64_t builds = testing::counters().libraryBuilds;
    // Accepts either outcome for a damaged image: no library but an error text, or a library in
    // which each listed function is either refused or yields a working pipeline.
    auto tryImage = [&](const std::vector<uint8_t>& data) {
        std::string error;
        auto library = device_->newLibraryWithData(data.data(), data.size(), &error);
        if (!library) {
            EXPECT_FALSE(error.empty());
            return;
        }
        for (const std::string& name : library->functionNames()) {
            auto function = library->newFunctionWithName(name);
            if (function) {
                EXPECT_TRUE(device_->newComputePipelineStateWithFunction(function, &error)) << error;
            }
        }
    };
    // Tries each proper prefix, from no bytes up to one byte short; the complete image is excluded
    // because it must load.
    for (size_t size = 0; size < good.size(); ++size) {
        std::string error;
        EXPECT_FALSE(readLibraryImage({good.data(), size}, &error)) << size;
        EXPECT_EQ(error.rfind("damaged library image: ", 0), 0u);
    }
    // The source text starts at byte 16, and four bytes lie between its end and the options. With
    // 1000 bytes of source and 20 of options, the source ends at 1016 and the table starts at
    // 1040.
    const size_t sourceEnd = 8 + 4 + 4 + image.source.size();
    const size_t tableStart = sourceEnd + 4 + image.options.size();
    std::vector<size_t> positions;
    for (size_t i = 0; i < 16; ++i) positions.push_back(i);
    for (size_t i = tableStart; i < good.size(); ++i) positions.push_back(i);
    for (const size_t at : positions) {
        // XOR with a nonzero value changes the byte in every case: the lowest bit, the highest bit
        // or all eight. Each attempt starts from a fresh copy, so only one byte is wrong at a
        // time.
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            auto damaged = good;
            damaged[at] ^= flip;
            tryImage(damaged);
        }
    }
    // Damage to the header and the table never reaches the compiler: the source is unchanged.
    EXPECT_EQ(testing::counters().libraryBuilds, builds);
}

// Uses no fixture because reading and writing an image needs no device.
TEST(MetalLibraryFormat, WrittenImagesReadBack) {
    const LibraryImage image = testLibraryImage();
    std::string error;
    const auto back = readLibraryImage(writeLibraryImage(image), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, image);

    struct Case {
        const char* what;
        std::function<void(LibraryImage&)> damage;
        const char* text;
    };
    // These faults are visible in the image itself, so the reader refuses them without looking at
    // the kernel source. The writer does not stop them, which is how the test gets such images.
    const std::vector<Case> cases = {
        {"constant size 3", [](LibraryImage& i) { i.functions[0].members[2].size = 3; }, "constant size 3"},
        {"repeated index", [](LibraryImage& i) { i.functions[0].members[1].index = 0; }, "repeats member index 0"},
        {"repeated name", [](LibraryImage& i) { i.functions[1].name = "scaled_copy"; }, "listed twice"},
        {"empty name", [](LibraryImage& i) { i.functions[1].name.clear(); }, "has no name"},
        {"zero element size", [](LibraryImage& i) { i.functions[0].members[0].size = 0; }, "element size 0"},
        {"constant with offset", [](LibraryImage& i) { i.functions[0].members[2].offsetParameter = 1; }, "offset parameter"},
    };
    for (const Case& c : cases) {
        LibraryImage damaged = image;
        c.damage(damaged);
        // Cleared so that text left from the previous case cannot satisfy the search.
        error.clear();
        EXPECT_FALSE(readLibraryImage(writeLibraryImage(damaged), &error)) << c.what;
        EXPECT_NE(error.find(c.text), std::string::npos) << c.what << ": " << error;
    }
    auto trailing = writeLibraryImage(image);
    // The reader must use up its input exactly; a single extra byte makes the image invalid.
    trailing.push_back(0);
    EXPECT_FALSE(readLibraryImage(trailing, &error));
}

}  // namespace
}  // namespace platform::metal
