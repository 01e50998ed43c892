/*
 * Plays an OpenCL installation from a script of platforms and devices, without any driver. While a
 * FakeOpenCL object lives, its table of four query functions replaces the installed one; the
 * destructor puts the former table back. Each query turns its handle into a script entry and
 * copies the scripted value out under OpenCL's size rules, or returns a scripted error. All
 * functions work on one global state, so only one object may exist at a time and the functions
 * must not be called outside its life. Nothing here is locked.
 */
#include "engine/gpu/opencl/support/fake_opencl.h"

#include <cstring>
#include <map>

namespace brelka::test {
namespace {

struct FakeState {
    FakeCLScript script;
    std::map<cl_device_info, int64_t> queries;
};

// Global because these OpenCL query functions have no parameter through which a test could pass
// its own data. Null whenever no FakeOpenCL exists.
FakeState* state = nullptr;

// Handles are 1-based positions: platform p is (p + 1); device d of platform p is
// ((p + 1) << 16 | (d + 1)).
cl_platform_id platformHandle(size_t p) { return reinterpret_cast<cl_platform_id>(p + 1); }
// Device 1 of platform 0 becomes 0x10002. The lower 16 bits hold the device, which limits a
// platform to 65535 devices. Counting from 1 keeps null from being a valid handle.
cl_device_id deviceHandle(size_t p, size_t d) {
    return reinterpret_cast<cl_device_id>((p + 1) << 16 | (d + 1));
}
FakeCLPlatform* platformOf(cl_platform_id id) {
    const auto p = reinterpret_cast<uintptr_t>(id);
    // Null and positions past the end give null, which the callers turn into an invalid-handle
    // code.
    if (p == 0 || p > state->script.platforms.size()) return nullptr;
    return &state->script.platforms[p - 1];
}
FakeCLDevice* deviceOf(cl_device_id id) {
    const auto value = reinterpret_cast<uintptr_t>(id);
    // The upper bits are themselves a platform handle. A platform handle passed by mistake, such
    // as 1, has 0 there and is refused.
    FakeCLPlatform* platform = platformOf(reinterpret_cast<cl_platform_id>(value >> 16));
    const uintptr_t d = value & 0xFFFF;
    if (!platform || d == 0 || d > platform->devices.size()) return nullptr;
    return &platform->devices[d - 1];
}

cl_int answer(const void* data, size_t size, size_t capacity, void* value, size_t* returned) {
    // The size is reported before anything else, so a caller can ask for it with a null buffer and
    // then call again with enough room. A buffer that is too small is left untouched.
    if (returned) *returned = size;
    if (!value) return CL_SUCCESS;
    if (capacity < size) return CL_INVALID_VALUE;
    std::memcpy(value, data, size);
    return CL_SUCCESS;
}
cl_int answerText(const std::string& text, size_t capacity, void* value, size_t* returned) {
    // The size includes the terminating zero, as in OpenCL: "abc" reports 4.
    return answer(text.c_str(), text.size() + 1, capacity, value, returned);
}
// The reported size is that of the script field's C++ type, so changing a field's type also
// changes what callers see.
template <class T>
cl_int answerValue(const T& v, size_t capacity, void* value, size_t* returned) {
    return answer(&v, sizeof v, capacity, value, returned);
}

cl_int CL_API_CALL getPlatformIDs(cl_uint entries, cl_platform_id* platforms, cl_uint* count) {
    if (state->script.platformsFail) return CL_OUT_OF_HOST_MEMORY;
    const size_t n = state->script.platforms.size();
    // The count is the total, not the number copied: three platforms with room for one handle give
    // a count of 3.
    if (count) *count = static_cast<cl_uint>(n);
    for (size_t i = 0; platforms && i < n && i < entries; ++i) platforms[i] = platformHandle(i);
    return CL_SUCCESS;
}

cl_int CL_API_CALL getPlatformInfo(cl_platform_id id, cl_platform_info what, size_t capacity,
                                   void* value, size_t* returned) {
    const FakeCLPlatform* platform = platformOf(id);
    if (!platform) return CL_INVALID_PLATFORM;
    switch (what) {
        case CL_PLATFORM_VENDOR:
            if (platform->vendorFails) return CL_OUT_OF_HOST_MEMORY;
            return answerText(platform->vendor, capacity, value, returned);
        case CL_PLATFORM_PROFILE: return answerText(platform->profile, capacity, value, returned);
        case CL_PLATFORM_VERSION: return answerText(platform->version, capacity, value, returned);
        default: return CL_INVALID_VALUE;
    }
}

cl_int CL_API_CALL getDeviceIDs(cl_platform_id id, cl_device_type type, cl_uint entries,
                                cl_device_id* devices, cl_uint* count) {
    const FakeCLPlatform* platform = platformOf(id);
    if (!platform) return CL_INVALID_PLATFORM;
    if (platform->deviceCountFails) return CL_OUT_OF_RESOURCES;
    // Cannot wrap below zero, since platformOf has already refused handle 0.
    const size_t p = reinterpret_cast<uintptr_t>(id) - 1;
    cl_uint found = 0;
    for (size_t d = 0; d < platform->devices.size(); ++d) {
        // The type is a bit mask. Skipped devices still use up their position, so a GPU listed
        // after a CPU is returned first but keeps the handle of device 1.
        if ((platform->devices[d].type & type) == 0) continue;
        if (devices && found < entries) devices[found] = deviceHandle(p, d);
        ++found;
    }
    if (count) *count = found;
    // OpenCL treats an empty match as an error; the count of 0 has been written by then.
    return found == 0 ? CL_DEVICE_NOT_FOUND : CL_SUCCESS;
}

cl_int CL_API_CALL getDeviceInfo(cl_device_id id, cl_device_info what, size_t capacity,
                                 void* value, size_t* returned) {
    const FakeCLDevice* device = deviceOf(id);
    if (!device) return CL_INVALID_DEVICE;
    // Counted before the scripted failure, so failing queries are included, while those with an
    // invalid handle are not.
    ++state->queries[what];
    if (device->failingQuery == what) return device->failingCode;
    switch (what) {
        case CL_DEVICE_NAME: return answerText(device->name, capacity, value, returned);
        case CL_DEVICE_TYPE: return answerValue(device->type, capacity, value, returned);
        case CL_DEVICE_ADDRESS_BITS: return answerValue(device->addressBits, capacity, value, returned);
        case CL_DEVICE_GLOBAL_MEM_SIZE: return answerValue(device->memory, capacity, value, returned);
        case CL_DEVICE_MAX_WORK_GROUP_SIZE:
            return answerValue(device->maxWorkGroupSize, capacity, value, returned);
        case CL_DEVICE_VERSION: return answerText(device->version, capacity, value, returned);
        case CL_DRIVER_VERSION: return answerText(device->driver, capacity, value, returned);
        case CL_DEVICE_EXTENSIONS: return answerText(device->extensions, capacity, value, returned);
        default: return CL_INVALID_VALUE;
    }
}

}  // namespace

FakeOpenCL::FakeOpenCL(FakeCLScript script) {
    // The state must exist before the table is installed, because each function dereferences it.
    state = new FakeState{std::move(script), {}};
    table_.clGetPlatformIDs = getPlatformIDs;
    table_.clGetPlatformInfo = getPlatformInfo;
    table_.clGetDeviceIDs = getDeviceIDs;
    table_.clGetDeviceInfo = getDeviceInfo;
    previous_ = platform::opencl::installOpenCLFunctions(&table_);
}

FakeOpenCL::~FakeOpenCL() {
    // The former table returns first, so that no call through the installed table can reach the
    // state once it is deleted.
    platform::opencl::installOpenCLFunctions(previous_);
    delete state;
    state = nullptr;
}

// Gives access to the live script: a change made through it shows in the next query.
FakeCLScript& FakeOpenCL::script() { return state->script; }

int64_t FakeOpenCL::deviceQueries(cl_device_info what) const {
    const auto found = state->queries.find(what);
    // A kind of query that was never made has no entry and counts as 0.
    return found == state->queries.end() ? 0 : found->second;
}

}  // namespace brelka::test
