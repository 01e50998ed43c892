// Libraries, functions, argument encoders, compute pipelines and compute dispatch of the
// stand-in. A library is an OpenCL program built from the image's source; a function is one
// of its kernels, checked against the image's argument layout; a pipeline owns a kernel
// object; a dispatch reads its argument buffer when it runs and launches one range.
#include "platform/metal/metal_library_format.h"
#include "platform/metal/metal_p.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace platform::metal::detail {
namespace {

// A buffer member's slot holds the buffer's id and the byte offset.
constexpr uint64_t kBufferSlotBytes = 16;

// A member paired with its computed place, used both when the argument encoder writes and when a
// dispatch reads, so the two sides agree on the bytes.
struct MemberSlot {
    ArgumentMember member;
    uint64_t offset = 0;  // in the argument buffer
};

struct ArgumentLayout {
    std::vector<MemberSlot> slots;  // by member index
    uint64_t encodedLength = 0;

    // Searches by the member's own index, since indices may have gaps and then differ from
    // positions in the vector. Null means that no member has this index.
    const MemberSlot* find(uint32_t index) const {
        for (const MemberSlot& slot : slots)
            if (slot.member.index == index) return &slot;
        return nullptr;
    }
};

// Works for any non-zero alignment, not just powers of two: alignUp(20, 8) is 27 / 8 * 8 = 24, and
// alignUp(24, 8) stays 24.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Places the members in index order, whatever order they arrive in. For a buffer, a 4-byte
// constant and an 8-byte constant, the slots start at 0, 16 and 24: the buffer takes 16 bytes, the
// first constant ends at 20, and the next is aligned up to 24. The end, 32, is already a multiple
// of 16 and becomes the length.
ArgumentLayout layoutOf(std::vector<ArgumentMember> members) {
    std::sort(members.begin(), members.end(),
              [](const ArgumentMember& a, const ArgumentMember& b) { return a.index < b.index; });
    ArgumentLayout layout;
    uint64_t end = 0;
    for (const ArgumentMember& m : members) {
        const bool buffer = m.kind == ArgumentMember::Kind::Buffer;
        // A buffer slot is two 64-bit words and so starts on 8 bytes. A constant is aligned to its
        // own size, which must not be 0 because alignUp divides by it.
        const uint64_t offset = alignUp(end, buffer ? 8 : m.size);
        layout.slots.push_back({m, offset});
        end = offset + (buffer ? kBufferSlotBytes : m.size);
    }
    // Never 0: callers allocate a buffer of this length.
    layout.encodedLength = std::max<uint64_t>(16, alignUp(end, 16));
    return layout;
}

// Asks for the length first and the text second. Any failure gives an empty log, so the caller
// still reports the OpenCL error code alone. OpenCL counts the terminating zero in the size, which
// is why trailing zeros are stripped along with newlines.
std::string buildLog(const ClFunctions& cl, cl_program program, cl_device_id device) {
    size_t size = 0;
    if (cl.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string log(size, '\0');
    if (cl.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr) != CL_SUCCESS)
        return {};
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// The byte size of an OpenCL scalar type name; 0 for anything else.
uint32_t scalarSize(const std::string& type) {
    // Both spellings of the unsigned types are listed. Vector and pointer types are absent, so a
    // float4 parameter gets 0 and does not match a 16-byte constant.
    static constexpr std::pair<const char*, uint32_t> sizes[] = {
        {"char", 1},  {"uchar", 1},  {"unsigned char", 1},  {"short", 2}, {"ushort", 2}, {"unsigned short", 2},
        {"half", 2},  {"int", 4},    {"uint", 4},           {"unsigned int", 4}, {"float", 4}, {"long", 8},
        {"ulong", 8}, {"unsigned long", 8}, {"double", 8}};
    for (const auto& [name, size] : sizes)
        if (type == name) return size;
    return 0;
}

struct ParameterInfo {
    std::string name, type;
    cl_kernel_arg_address_qualifier address = 0;
};

// Reads one parameter's declaration. The address qualifier and type are required for the layout
// check, so failing to read either gives nullopt; the name serves only in messages and may stay
// empty. OpenCL can lack this information for a program that was not built to retain it.
std::optional<ParameterInfo> parameterInfo(const ClFunctions& cl, cl_kernel kernel, cl_uint index) {
    ParameterInfo info;
    // One byte more than the size passed to OpenCL, so the text is terminated even when the answer
    // fills the buffer.
    char text[256] = {};
    if (cl.clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof(info.address), &info.address,
                              nullptr) != CL_SUCCESS ||
        cl.clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_TYPE_NAME, sizeof(text) - 1, text, nullptr) != CL_SUCCESS)
        return std::nullopt;
    info.type = text;
    // Cleared so that no part of the type name can remain behind the parameter name.
    std::memset(text, 0, sizeof(text));
    if (cl.clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_NAME, sizeof(text) - 1, text, nullptr) == CL_SUCCESS)
        info.name = text;
    return info;
}

// Checks a function's layout against its kernel's parameters: every parameter fed exactly
// once, buffers on global pointers, element offsets on 64-bit integers, constants on scalars
// of their size. Answers what is wrong, empty when nothing is.
std::string checkLayout(const ClFunctions& cl, cl_kernel kernel, const FunctionLayout& layout) {
    cl_uint count = 0;
    if (cl.clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr) != CL_SUCCESS)
        return "its parameters cannot be read";
    std::vector<ParameterInfo> params(count);
    for (cl_uint i = 0; i < count; ++i) {
        const auto info = parameterInfo(cl, kernel, i);
        if (!info) return "parameter " + std::to_string(i) + " cannot be read";
        params[i] = *info;
    }
    auto describe = [&](uint32_t i) { return "parameter " + std::to_string(i) + " (" + params[i].name + ")"; };
    // Counts how often each parameter gets a value. For a kernel taking a pointer, a long and a
    // uint, a buffer member 0 with offset parameter 1 and a 4-byte constant member 2 give 1, 1, 1.
    // Without the constant the last count is 0 and the function is refused.
    std::vector<int> fed(count, 0);
    for (const ArgumentMember& m : layout.members) {
        // Must precede the indexing of fed and params below.
        if (m.index >= count)
            return "member " + std::to_string(m.index) + " feeds no parameter (the kernel has " + std::to_string(count) + ")";
        ++fed[m.index];
        const ParameterInfo& p = params[m.index];
        if (m.kind == ArgumentMember::Kind::Buffer) {
            // A buffer in the device or the constant address space (a kernel's read-only tables).
            const bool deviceMemory = p.address == CL_KERNEL_ARG_ADDRESS_GLOBAL || p.address == CL_KERNEL_ARG_ADDRESS_CONSTANT;
            if (!deviceMemory || p.type.empty() || p.type.back() != '*')
                return describe(m.index) + " is not a global or constant pointer";
            if (m.offsetParameter == kNoOffsetParameter) continue;
            const auto op = static_cast<uint32_t>(m.offsetParameter);
            if (op >= count) return "the offset of member " + std::to_string(m.index) + " feeds no parameter";
            // An offset counts as feeding its parameter, so a constant member aimed at the same
            // parameter raises the count to 2 and is caught at the end.
            ++fed[op];
            if (params[op].address != CL_KERNEL_ARG_ADDRESS_PRIVATE || (params[op].type != "long" && params[op].type != "ulong"))
                return describe(op) + " is not a 64-bit integer for an element offset";
        } else if (p.address != CL_KERNEL_ARG_ADDRESS_PRIVATE || scalarSize(p.type) != m.size) {
            return describe(m.index) + " is not a " + std::to_string(m.size) + "-byte scalar";
        }
    }
    // This is what lets a dispatch set all kernel arguments from the layout alone: no parameter is
    // left unset and none is set twice.
    for (cl_uint i = 0; i < count; ++i)
        if (fed[i] != 1) return describe(i) + " is fed " + std::to_string(fed[i]) + " times";
    return {};
}

class LibraryImpl;

// A checked kernel name with its computed argument layout. It holds no kernel object; each
// pipeline made from it creates its own.
class FunctionImpl final : public Function, public std::enable_shared_from_this<FunctionImpl>, private Tracked {
public:
    FunctionImpl(std::shared_ptr<const LibraryImpl> library, std::shared_ptr<DeviceImpl> device, cl_program program,
                 const FunctionLayout& layout)
        : library_(std::move(library)),
          device_(std::move(device)),
          program_(program),
          name_(layout.name),
          layout_(layoutOf(layout.members)) {}

    const std::string& name() const override { return name_; }
    std::shared_ptr<Device> device() const override { return device_; }
    std::shared_ptr<ArgumentEncoder> newArgumentEncoderWithBufferIndex(uint32_t index) override;

    DeviceImpl* deviceImpl() const { return device_.get(); }
    cl_program program() const { return program_; }
    const ArgumentLayout& layout() const { return layout_; }

private:
    std::shared_ptr<const LibraryImpl> library_;  // keeps the program's owner alive
    std::shared_ptr<DeviceImpl> device_;
    // A plain handle without a retain of its own, released neither here nor in the library.
    cl_program program_;
    std::string name_;
    ArgumentLayout layout_;
};

class LibraryImpl final : public Library, public std::enable_shared_from_this<LibraryImpl>, private Tracked {
public:
    LibraryImpl(std::shared_ptr<DeviceImpl> device, cl_program program, std::vector<FunctionLayout> functions)
        : device_(std::move(device)), program_(program), functions_(std::move(functions)) {}

    std::shared_ptr<Device> device() const override { return device_; }

    // Names come from the image's function table and not from the built program, so a listed name
    // can still be refused by newFunctionWithName.
    std::vector<std::string> functionNames() const override {
        std::vector<std::string> names;
        for (const FunctionLayout& f : functions_) names.push_back(f.name);
        return names;
    }

    std::shared_ptr<Function> newFunctionWithName(const std::string& name) override {
        {
            Runtime& rt = runtime();
            std::lock_guard<std::mutex> guard(rt.mutex);
            // A name in this set fails on each request while it stays there, and without a
            // diagnostic.
            if (rt.failFunctions.count(name)) return nullptr;
        }
        const auto layout = std::find_if(functions_.begin(), functions_.end(),
                                         [&](const FunctionLayout& f) { return f.name == name; });
        if (layout == functions_.end()) {
            diagnose("function " + name + ": not in the library's function table");
            return nullptr;
        }
        const ClFunctions& cl = device_->cl();
        cl_int status = CL_SUCCESS;
        // This kernel exists only to read the parameters and is released right after the check,
        // before the result is examined, so neither path leaks it.
        cl_kernel kernel = cl.clCreateKernel(program_, name.c_str(), &status);
        if (!kernel) {
            diagnose("function " + name + ": the program has no such kernel (OpenCL error " + std::to_string(status) + ")");
            return nullptr;
        }
        const std::string problem = checkLayout(cl, kernel, *layout);
        cl.clReleaseKernel(kernel);
        if (!problem.empty()) {
            diagnose("function " + name + ": " + problem);
            return nullptr;
        }
        return std::make_shared<FunctionImpl>(shared_from_this(), device_, program_, *layout);
    }

private:
    std::shared_ptr<DeviceImpl> device_;
    cl_program program_;  // owned by the device's program cache
    std::vector<FunctionLayout> functions_;
};

// Writes directly into the host memory of the current argument buffer, which it keeps alive. The
// same encoder can fill several buffers in turn by calling setArgumentBuffer between them.
class ArgumentEncoderImpl final : public ArgumentEncoder, private Tracked {
public:
    explicit ArgumentEncoderImpl(std::shared_ptr<FunctionImpl> function) : function_(std::move(function)) {}

    uint64_t encodedLength() const override { return function_->layout().encodedLength; }

    void setArgumentBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset) override {
        // Dropped before the checks, so after a refused call the next write reports that no buffer
        // is set instead of changing the previous one.
        buffer_.reset();
        if (!buffer) return;
        // The length is compared with what remains after the offset. For an encoded length of 32
        // in a 64-byte buffer, offset 32 is accepted and offset 40 is refused, as only 24 bytes
        // remain.
        if (!buffer->contents() || offset > buffer->length() || encodedLength() > buffer->length() - offset) {
            diagnose("setArgumentBuffer: the buffer is not shared or too short for " + function_->name());
            return;
        }
        buffer_ = buffer;
        offset_ = offset;
    }

    void setBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t index) override {
        uint8_t* slot = slotFor(index, ArgumentMember::Kind::Buffer, "setBuffer");
        if (!slot) return;
        // Stores the buffer's id and not its address, and takes no ownership. Dispatch::resolve
        // later looks the id up among the declared resources, so the caller must also pass the
        // buffer to useResource. Id 0 stands for unbound, and the offset is then 0 as well.
        const uint64_t words[2] = {buffer ? std::static_pointer_cast<BufferImpl>(buffer)->id() : 0,
                                   buffer ? offset : 0};
        // Copied bytewise because the caller's offset may leave the slot unaligned.
        std::memcpy(slot, words, sizeof(words));
    }

    void* constantDataAtIndex(uint32_t index) override {
        return slotFor(index, ArgumentMember::Kind::Constant, "constantDataAtIndex");
    }

private:
    // Finds the address a member is written to, or reports why there is none. The kind must match
    // as well: a constant written over a buffer slot would later be read as an id and an offset.
    uint8_t* slotFor(uint32_t index, ArgumentMember::Kind kind, const char* what) {
        const MemberSlot* slot = function_->layout().find(index);
        if (!slot || slot->member.kind != kind) {
            diagnose(std::string(what) + ": " + function_->name() + " has no such member at index " + std::to_string(index));
            return nullptr;
        }
        if (!buffer_) {
            diagnose(std::string(what) + ": no argument buffer is set");
            return nullptr;
        }
        // With an argument buffer offset of 64 and a slot offset of 16 the result is contents +
        // 80. It stays usable only while the buffer lives.
        return static_cast<uint8_t*>(buffer_->contents()) + offset_ + slot->offset;
    }

    std::shared_ptr<FunctionImpl> function_;
    std::shared_ptr<Buffer> buffer_;
    uint64_t offset_ = 0;
};

std::shared_ptr<ArgumentEncoder> FunctionImpl::newArgumentEncoderWithBufferIndex(uint32_t index) {
    if (index != 0) {
        diagnose("newArgumentEncoderWithBufferIndex: only buffer index 0 exists");
        return nullptr;
    }
    return std::make_shared<ArgumentEncoderImpl>(shared_from_this());
}

// Takes ownership of the kernel it is given and releases it on destruction. Dispatches share the
// pipeline, so the kernel lives at least as long as the recorded work.
class PipelineImpl final : public ComputePipelineState, private Tracked {
public:
    PipelineImpl(std::shared_ptr<FunctionImpl> function, cl_kernel kernel, uint64_t maxThreads)
        : function_(std::move(function)), kernel_(kernel), maxThreads_(maxThreads) {}
    // The destructor body runs before the members go, so function_ still provides the device's
    // entry points here.
    ~PipelineImpl() override { function_->deviceImpl()->cl().clReleaseKernel(kernel_); }

    std::shared_ptr<Device> device() const override { return function_->device(); }
    uint64_t maxTotalThreadsPerThreadgroup() const override { return maxThreads_; }

    const FunctionImpl& function() const { return *function_; }
    cl_kernel kernel() const { return kernel_; }
    // Kernel arguments are state of the kernel object, and a pipeline may run on several
    // queues: setting them and enqueueing the range happen under this lock.
    std::mutex& lock() { return mutex_; }

private:
    std::shared_ptr<FunctionImpl> function_;
    cl_kernel kernel_;
    uint64_t maxThreads_;
    std::mutex mutex_;
};

// The buffer is what matters for running: it is kept alive, handed to the device and searched by
// id. The usage goes only into the trace.
struct DeclaredResource {
    std::shared_ptr<BufferImpl> buffer;
    uint32_t usage = 0;
};
using ResourceList = std::vector<DeclaredResource>;

bool tracing() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.traceMutex);
    return rt.tracing;
}

// One recorded launch, checked when it runs and not when it is encoded. It passes through size
// checks, a copy of the argument bytes and the translation of those bytes into kernel arguments,
// then enqueues; a failure in an early step leaves the later ones untouched and ends the command
// buffer.
class Dispatch final : public Command {
public:
    // A `fault` makes the dispatch end its command buffer in error with that description.
    Dispatch(std::shared_ptr<PipelineImpl> pipeline, std::shared_ptr<BufferImpl> arguments, uint64_t argumentOffset,
             std::shared_ptr<const ResourceList> resources, Size grid, Size group, std::optional<std::string> fault)
        : fault_(std::move(fault)),
          pipeline_(std::move(pipeline)),
          arguments_(std::move(arguments)),
          argumentOffset_(argumentOffset),
          resources_(std::move(resources)),
          grid_(grid),
          group_(group) {}

    // Covers the declared resources only. The argument buffer is not added on its own account,
    // since readArguments reads it through its host pointer. A buffer declared twice appears twice
    // and is reduced to one by the caller.
    void collectBuffers(std::vector<BufferImpl*>& out) const override {
        for (const DeclaredResource& r : *resources_)
            if (r.buffer->hostVisible()) out.push_back(r.buffer.get());
    }

    bool execute(ExecutionContext& context, std::string& error) override {
        if (fault_) {
            error = *fault_;
            return false;
        }
        if (!pipeline_) {
            error = "dispatchThreadgroups: no pipeline state is set";
            return false;
        }
        const std::string& name = pipeline_->function().name();
        // Comes before the global sizes are computed, as their products are known not to overflow
        // only after this check.
        if (!checkSizes(context.device, error)) {
            error = name + ": " + error;
            return false;
        }
        // Must outlive the clSetKernelArg calls, because constant bindings point into these bytes.
        std::vector<uint8_t> values;
        if (!readArguments(context.device, values, error)) {
            error = name + ": " + error;
            return false;
        }
        std::vector<Binding> bindings;
        testing::TracedDispatch trace{name, grid_, group_, {}, {}};
        if (!resolve(context.device, values, bindings, trace, error)) {
            error = name + ": " + error;
            return false;
        }
        const ClFunctions& cl = context.device.cl();
        // OpenCL counts threads where the caller counts threadgroups: a grid of 4 x 2 x 1 with
        // groups of 8 x 8 x 1 gives 32 x 16 x 1. The result is a multiple of the group size in
        // each dimension.
        const size_t global[3] = {grid_.width * group_.width, grid_.height * group_.height, grid_.depth * group_.depth};
        const size_t local[3] = {group_.width, group_.height, group_.depth};
        {
            // Two queues running the same pipeline would otherwise mix their arguments. The lock
            // can be dropped after the enqueue, since OpenCL takes the argument values at that
            // moment.
            std::lock_guard<std::mutex> guard(pipeline_->lock());
            for (const Binding& b : bindings) {
                const cl_int status = cl.clSetKernelArg(pipeline_->kernel(), b.index, b.size, b.value);
                if (status != CL_SUCCESS) {
                    error = name + ": parameter " + std::to_string(b.index) + " refused (OpenCL error " +
                            std::to_string(status) + ")";
                    return false;
                }
            }
            // The fewest dimensions that cover the grid: the same range as a direct launch.
            const cl_uint dimensions = global[2] > 1 ? 3 : global[1] > 1 ? 2 : 1;
            // Global sizes of 32 x 16 x 1 launch as two dimensions. A dimension is dropped only if
            // its global size is 1, and its group size is then 1 too, so no threads are lost.
            const cl_int status = cl.clEnqueueNDRangeKernel(context.queue, pipeline_->kernel(), dimensions, nullptr,
                                                            global, local, 0, nullptr, nullptr);
            if (status != CL_SUCCESS) {
                error = name + ": the launch failed (OpenCL error " + std::to_string(status) + ")";
                return false;
            }
        }
        // Reached only after a successful launch, so refused dispatches leave no record. The first
        // test avoids copying the resource list when tracing is off.
        if (tracing()) {
            for (const DeclaredResource& r : *resources_) trace.resources.push_back({r.buffer.get(), r.usage});
            Runtime& rt = runtime();
            std::lock_guard<std::mutex> guard(rt.traceMutex);
            // Asked again under the lock because tracing may have been switched off since the
            // first test.
            if (rt.tracing) rt.trace.push_back(std::move(trace));
        }
        return true;
    }

private:
    // One clSetKernelArg; `value` points into `storage` of the resolution or the values.
    struct Binding {
        // A buffer or offset binding carries its own value in `memory` or `elementOffset`, and
        // `value` then points into the same object. Such a binding must not be copied or moved
        // once `value` is set.
        cl_uint index;
        size_t size;
        const void* value;
        cl_mem memory = nullptr;
        cl_long elementOffset = 0;
    };

    // Zero sizes are refused first because the later checks divide by them.
    bool checkSizes(const DeviceImpl& device, std::string& error) const {
        const Size limit = device.maxThreadsPerThreadgroup();
        if (grid_.width == 0 || grid_.height == 0 || grid_.depth == 0) {
            error = "the grid is empty";
            return false;
        }
        if (group_.width == 0 || group_.height == 0 || group_.depth == 0) {
            error = "the threadgroup is empty";
            return false;
        }
        if (group_.width > limit.width || group_.height > limit.height || group_.depth > limit.depth) {
            error = "the threadgroup exceeds the device's maximum in a dimension";
            return false;
        }
        const uint64_t max = pipeline_->maxTotalThreadsPerThreadgroup();
        // Compares width * height * depth with the maximum without forming a product that could
        // overflow. For a maximum of 256 and a group of 16 x 16 x 2, the height passes with 16 <=
        // 16, then the depth fails with 2 > 256 / 256. The last divisor is at most `max`, as the
        // height test has passed.
        if (group_.width > max || group_.height > max / group_.width ||
            group_.depth > max / (group_.width * group_.height)) {
            error = "the threadgroup exceeds the pipeline's maximum of " + std::to_string(max) + " threads";
            return false;
        }
        for (const auto& [g, n] : {std::pair{grid_.width, group_.width}, std::pair{grid_.height, group_.height},
                                   std::pair{grid_.depth, group_.depth}}) {
            // Keeps g * n within size_t, the type of the global sizes passed to OpenCL.
            if (g > SIZE_MAX / n) {
                error = "the grid is too large";
                return false;
            }
        }
        return true;
    }

    // Takes a private copy of the argument bytes as they stand when the dispatch runs, so what the
    // host wrote after encoding but before this point is seen.
    bool readArguments(const DeviceImpl& device, std::vector<uint8_t>& values, std::string& error) const {
        const ArgumentLayout& layout = pipeline_->function().layout();
        values.assign(layout.encodedLength, 0);
        // A kernel without members needs no argument buffer, so a missing one is no error here.
        if (layout.slots.empty()) return true;
        if (!arguments_) {
            error = "no argument buffer is bound at index 0";
            return false;
        }
        if (arguments_->deviceImpl() != &device) {
            error = "the argument buffer belongs to another device";
            return false;
        }
        if (!arguments_->hostVisible() || argumentOffset_ > arguments_->length() ||
            layout.encodedLength > arguments_->length() - argumentOffset_) {
            error = "the argument buffer is not shared or too short";
            return false;
        }
        std::memcpy(values.data(), static_cast<const uint8_t*>(arguments_->contents()) + argumentOffset_,
                    layout.encodedLength);
        return true;
    }

    // Turns the copied bytes into one binding per kernel parameter. Constants point straight into
    // `values`; a buffer id becomes a cl_mem, plus an element offset if the member has a parameter
    // for it. Both vectors must stay unchanged until the arguments are set.
    bool resolve(const DeviceImpl& device, const std::vector<uint8_t>& values, std::vector<Binding>& bindings,
                 testing::TracedDispatch& trace, std::string& error) const {
        const ArgumentLayout& layout = pipeline_->function().layout();
        // A member adds two bindings at most, so the vector never grows past this and the
        // self-pointers hold.
        bindings.reserve(layout.slots.size() * 2);  // stable addresses for the values below
        for (const MemberSlot& slot : layout.slots) {
            const ArgumentMember& m = slot.member;
            if (m.kind == ArgumentMember::Kind::Constant) {
                bindings.push_back({m.index, m.size, values.data() + slot.offset});
                continue;
            }
            uint64_t words[2];
            std::memcpy(words, values.data() + slot.offset, sizeof(words));
            const std::string where = "the buffer at index " + std::to_string(m.index);
            // With `value` left null and the size of a cl_mem, OpenCL receives a null memory
            // object, which is how an unbound buffer reaches the kernel.
            Binding& pointer = bindings.emplace_back(Binding{m.index, sizeof(cl_mem), nullptr});
            const BufferImpl* buffer = nullptr;
            cl_long elementOffset = 0;
            if (words[0] != 0) {
                buffer = declared(words[0]);
                if (!buffer) {
                    // Both cases lack a declared buffer, but the message differs: the id may
                    // belong to a buffer that is gone, or to one the encoder was not told about.
                    error = where + (released(words[0]) ? " was released" : " is not declared in its encoder");
                    return false;
                }
                if (buffer->deviceImpl() != &device) {
                    error = where + " belongs to another device";
                    return false;
                }
                const uint64_t byteOffset = words[1];
                // For a buffer member, size is the element size, since the kernel is given an
                // offset in elements: byte offset 64 with 4-byte elements becomes 16, and 66 is
                // refused.
                if (byteOffset % m.size != 0) {
                    error = where + " has byte offset " + std::to_string(byteOffset) + ", not a whole number of " +
                            std::to_string(m.size) + "-byte elements";
                    return false;
                }
                // Without an offset parameter the kernel would silently start at the buffer's
                // beginning.
                if (byteOffset != 0 && m.offsetParameter == kNoOffsetParameter) {
                    error = where + " has byte offset " + std::to_string(byteOffset) + " but its kernel takes no offset";
                    return false;
                }
                // An offset equal to the length is accepted and leaves no bytes after it.
                if (byteOffset > buffer->length()) {
                    error = where + " has byte offset " + std::to_string(byteOffset) + " beyond its length";
                    return false;
                }
                pointer.memory = buffer->memory();
                pointer.value = &pointer.memory;
                elementOffset = static_cast<cl_long>(byteOffset / m.size);
            }
            // The trace keeps the byte offset as written, not the element offset, and a null
            // buffer for an unbound member.
            trace.members.push_back({m.index, buffer, buffer ? words[1] : 0});
            // Bound for an unbound buffer too, with offset 0, because the kernel's parameter still
            // needs a value.
            if (m.offsetParameter != kNoOffsetParameter) {
                Binding& offset = bindings.emplace_back(
                    Binding{static_cast<cl_uint>(m.offsetParameter), sizeof(cl_long), nullptr});
                offset.elementOffset = elementOffset;
                offset.value = &offset.elementOffset;
            }
        }
        return true;
    }

    const BufferImpl* declared(uint64_t id) const {
        for (const DeclaredResource& r : *resources_)
            if (r.buffer->id() == id) return r.buffer.get();
        return nullptr;
    }

    static bool released(uint64_t id) {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.bufferMutex);
        // An id below the next one to be issued has been given out before; if it is no longer
        // live, its buffer is gone. Arbitrary bytes forming a larger id are therefore reported as
        // undeclared and not as released.
        return id < rt.nextBufferID && !rt.liveBufferIDs.count(id);
    }

    std::optional<std::string> fault_;
    std::shared_ptr<PipelineImpl> pipeline_;
    std::shared_ptr<BufferImpl> arguments_;
    uint64_t argumentOffset_;
    std::shared_ptr<const ResourceList> resources_;
    Size grid_, group_;
};

// Collects the current state and copies it into each dispatch, so changing the pipeline or
// argument buffer affects later dispatches only. The resource list is the exception: the
// dispatches share it with the encoder.
class ComputeEncoderImpl final : public ComputeCommandEncoder, private Tracked {
public:
    ComputeEncoderImpl(std::shared_ptr<CommandBufferImpl> buffer, std::optional<std::string> fault)
        : buffer_(std::move(buffer)), fault_(std::move(fault)) {}

    void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& state) override {
        // A null state is accepted here and makes a later dispatch fail when it runs.
        if (open("setComputePipelineState")) pipeline_ = std::static_pointer_cast<PipelineImpl>(state);
    }

    void setBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t index) override {
        if (!open("setBuffer")) return;
        if (index != 0) {
            diagnose("setBuffer: only the argument buffer at index 0 is supported");
            return;
        }
        arguments_ = std::static_pointer_cast<BufferImpl>(buffer);
        argumentOffset_ = offset;
    }

    void useResource(const std::shared_ptr<Buffer>& buffer, uint32_t usage) override {
        if (!open("useResource") || !buffer) return;
        // Because the list is shared, a resource declared after a dispatch still counts for that
        // dispatch, as long as this happens before endEncoding and commit.
        resources_->push_back({std::static_pointer_cast<BufferImpl>(buffer), usage});
    }

    void dispatchThreadgroups(Size grid, Size group) override {
        if (!open("dispatchThreadgroups")) return;
        buffer_->append(
            std::make_unique<Dispatch>(pipeline_, arguments_, argumentOffset_, resources_, grid, group, fault_),
            "dispatchThreadgroups");
    }

    void endEncoding() override {
        // Guarded so that repeated calls release the command buffer's single encoder place once.
        if (!ended_) buffer_->endEncoder();
        ended_ = true;
    }

private:
    bool open(const char* what) {
        // Relies on the status values rising in order: Committed and all later states compare
        // greater than Enqueued. Refusing calls from then on also keeps the shared resource list
        // still while the worker reads it.
        if (ended_ || buffer_->status() > CommandBufferStatus::Enqueued) {
            diagnose(std::string(what) + " after endEncoding or commit is ignored");
            return false;
        }
        return true;
    }

    std::shared_ptr<CommandBufferImpl> buffer_;
    std::optional<std::string> fault_;  // an injected fault of this encoder's dispatches
    std::shared_ptr<PipelineImpl> pipeline_;
    std::shared_ptr<BufferImpl> arguments_;
    uint64_t argumentOffset_ = 0;
    // Declared resources apply to every dispatch of the encoder.
    std::shared_ptr<ResourceList> resources_ = std::make_shared<ResourceList>();
    bool ended_ = false;
};

}  // namespace

std::shared_ptr<ComputeCommandEncoder> CommandBufferImpl::computeCommandEncoder() {
    if (!beginEncoder("computeCommandEncoder")) return nullptr;
    testing::DispatchFailure how = testing::DispatchFailure::Refused;
    std::string description;
    // A configured failure takes one of two forms: no encoder at all, or a normal encoder whose
    // dispatches end the command buffer in error with the description.
    if (!takeDispatchFailure(*core_->device, how, description)) {
        return std::make_shared<ComputeEncoderImpl>(shared_from_this(), std::nullopt);
    }
    if (how == testing::DispatchFailure::Refused) {
        // beginEncoder has already taken the encoder place. It is given back here, or each later
        // encoder on this command buffer would be refused.
        endEncoder();
        return nullptr;
    }
    return std::make_shared<ComputeEncoderImpl>(shared_from_this(), std::move(description));
}

// Parses the image, then reuses or builds its program. Programs are cached per device by source
// and options, so loading the same image again skips the compiler, while each call returns a new
// library object with its own function table.
std::shared_ptr<Library> DeviceImpl::newLibraryWithData(const void* data, size_t size, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<Library> {
        if (error) *error = reason;
        return nullptr;
    };
    {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.mutex);
        if (rt.failNextLibrary) {
            // Copied before the reset destroys it. This failure applies to one call only.
            const std::string description = *rt.failNextLibrary;
            rt.failNextLibrary.reset();
            return fail(description);
        }
    }
    if (!data) return fail("no library data");
    std::string reason;
    auto image = readLibraryImage({static_cast<const uint8_t*>(data), size}, &reason);
    if (!image) return fail(reason);

    // Held through the build, so two threads loading the same source compile it once; the second
    // finds the finished program. Other library loads on this device wait meanwhile.
    std::lock_guard<std::mutex> guard(programMutex_);
    // The zero byte separates the parts, so source "ab" with options "c" and source "a" with
    // options "bc" get different keys.
    const std::string key = image->source + '\0' + image->options;
    cl_program program = nullptr;
    if (const auto found = programs_.find(key); found != programs_.end()) {
        program = found->second;
    } else {
        const char* source = image->source.c_str();
        const size_t length = image->source.size();
        cl_int status = CL_SUCCESS;
        program = cl_.clCreateProgramWithSource(context_, 1, &source, &length, &status);
        if (!program) return fail("the program cannot be made (OpenCL error " + std::to_string(status) + ")");
        std::string options = kLibraryBuildOptions;
        if (!image->options.empty()) options += " " + image->options;
        // With no callback given, the call returns only when the build is finished, so the status
        // is final.
        status = cl_.clBuildProgram(program, 1, &clDevice_, options.c_str(), nullptr, nullptr);
        // Counts failed builds too, but not cache hits.
        runtime().libraryBuilds.fetch_add(1);
        if (status != CL_SUCCESS) {
            const std::string log = buildLog(cl_, program, clDevice_);
            // A failed program is released and not cached, so a later attempt with the same image
            // compiles again.
            cl_.clReleaseProgram(program);
            return fail((log.empty() ? "" : log + "\n") + "the build failed (OpenCL error " + std::to_string(status) + ")");
        }
        // From here the cache owns the program; the library receives only the plain handle.
        programs_.emplace(key, program);
    }
    return std::make_shared<LibraryImpl>(shared_from_this(), program, std::move(image->functions));
}

std::shared_ptr<ComputePipelineState> DeviceImpl::newComputePipelineStateWithFunction(
    const std::shared_ptr<Function>& function, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<ComputePipelineState> {
        if (error) *error = reason;
        return nullptr;
    };
    if (!function) return fail("no function");
    auto f = std::static_pointer_cast<FunctionImpl>(function);
    if (f->deviceImpl() != this) return fail("the function belongs to another device");
    {
        Runtime& rt = runtime();
        std::lock_guard<std::mutex> guard(rt.mutex);
        // Unlike the library failure above, this entry is not removed and applies to each pipeline
        // made for that name.
        if (const auto found = rt.failPipelines.find(f->name()); found != rt.failPipelines.end())
            return fail(found->second);
    }
    cl_int status = CL_SUCCESS;
    // A fresh kernel per pipeline keeps argument state apart, so two pipelines of one function can
    // be set up at the same time.
    cl_kernel kernel = cl_.clCreateKernel(f->program(), f->name().c_str(), &status);
    if (!kernel) return fail("the kernel cannot be made (OpenCL error " + std::to_string(status) + ")");
    size_t groupSize = 0;
    status = cl_.clGetKernelWorkGroupInfo(kernel, clDevice_, CL_KERNEL_WORK_GROUP_SIZE, sizeof(groupSize), &groupSize,
                                          nullptr);
    if (status != CL_SUCCESS || groupSize == 0) {
        cl_.clReleaseKernel(kernel);
        return fail("the kernel's work-group size cannot be read (OpenCL error " + std::to_string(status) + ")");
    }
    // The stricter limit counts: a device width of 1024 and a kernel work-group size of 256 give
    // 256. Dispatch::checkSizes holds the product of the group's dimensions to this number.
    const uint64_t maxThreads = std::min<uint64_t>(description_.maxThreadsPerThreadgroup.width, groupSize);
    return std::make_shared<PipelineImpl>(std::move(f), kernel, maxThreads);
}

}  // namespace platform::metal::detail
