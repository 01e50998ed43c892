/*
 * Finds the OpenCL platforms and devices, records what each can do, and decides whether a device
 * may be used. init walks the platforms through queryPlatform, which adds a platform record and
 * then has queryDevice fill one record per device; the later calls read those records by device
 * index, so init has to come first. Failures inside one platform or device are reported and leave
 * a flag unset, and checkDevice turns those flags into messages. A separate mutex-guarded table
 * holds the kernel modules, whose probes checkDevice consults. checkOpenCLSupport repeats the
 * platform tests as a text report without needing a back end object.
 */
#include "engine/gpu/opencl/gpu_opencl_api.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/system_info.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_models.h"
#include "engine/gpu/opencl/opencl_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace brelka {
namespace {

using platform::opencl::OpenCLFunctions;

constexpr uint64_t k4GiB = uint64_t{4} << 30;
// queryDevice cuts longer device names to this length.
constexpr size_t kNameLength = kGPUDeviceNameCapacity - 1;

// Gives the cl_ reference something to bind to when no OpenCL library could be loaded. Its entries
// are null, which init tests before the first call.
const OpenCLFunctions& missingFunctions() {
    static const OpenCLFunctions none{};
    return none;
}

// The table an OpenCL back end made without one uses.
const OpenCLFunctions& chooseTable(const OpenCLFunctions* table) {
    // An explicit table wins over the process-wide one. The result is kept by reference in the
    // back end, so it has to outlive it; the empty fallback is static for that reason.
    if (table) return *table;
    if (const OpenCLFunctions* loaded = platform::opencl::openCLFunctions()) return *loaded;
    return missingFunctions();
}

// The lock guards the vector; the three functions that use the table take it for their whole body.
struct ModuleTable {
    std::mutex lock;
    std::vector<OpenCLKernelModule> modules;
};

ModuleTable& moduleTable() {
    // Never deleted, so a module that unregisters while static objects are being destroyed still
    // finds a live mutex and vector.
    static ModuleTable* instance = new ModuleTable;  // lives to the end of the process
    return *instance;
}

// macOS 10.13 or later: the memory query and the device count are available.
bool systemHasModernOpenCL() {
    int major = 0, minor = 0, patch = 0;
    osVersion(major, minor, patch);
    // 10.12 fails, 10.13 passes on the minor number, and 11.0 passes on the major number alone,
    // whatever its minor number is.
    return major > 10 || (major == 10 && minor >= 13);
}

cl_device_type acceptedDeviceTypes() {
    // The counting call and the filling call in queryPlatform have to use the same mask, or the
    // count would not fit the list.
    return CL_DEVICE_TYPE_GPU | (acceptCPUOpenCLDevices() ? CL_DEVICE_TYPE_CPU : 0);
}

// A text property: the size query, then the text (kept shorter than `limit` when given).
template <class Query>
cl_int queryText(Query query, std::string& text, bool& sizeFailed) {
    // sizeFailed tells the caller which of the two calls failed, so that it can report a different
    // detail letter for each.
    size_t size = 0;
    cl_int error = query(0, nullptr, &size);
    sizeFailed = error != CL_SUCCESS;
    if (error != CL_SUCCESS) return error;
    // The extra zero byte ends the text even if the driver returns one without a terminator, and
    // it keeps the buffer non-empty when the size is 0.
    std::vector<char> buffer(size + 1, '\0');
    error = query(size, buffer.data(), nullptr);
    if (error != CL_SUCCESS) return error;
    // OpenCL counts the terminating zero in the size. Stopping at the first zero keeps it out of
    // the string, where it would break comparisons such as the one with "FULL_PROFILE".
    text.assign(buffer.data(), strnlen(buffer.data(), size));
    return CL_SUCCESS;
}

cl_int platformText(const OpenCLFunctions& cl, cl_platform_id id, cl_platform_info what,
                    std::string& text) {
    bool sizeFailed = false;
    return queryText(
        [&](size_t size, void* value, size_t* returned) {
            return cl.clGetPlatformInfo(id, what, size, value, returned);
        },
        text, sizeFailed);
}

// T has to be exactly the type OpenCL defines for the property, since its size is passed as the
// buffer size. That is why callers read into cl_uint or cl_ulong locals and convert afterwards.
template <class T>
cl_int deviceValue(const OpenCLFunctions& cl, cl_device_id id, cl_device_info what, T& value) {
    return cl.clGetDeviceInfo(id, what, sizeof value, &value, nullptr);
}

// Matches whole words of a space-separated list. Looking for "cl_khr_fp64" in "cl_khr_fp64_ext
// cl_khr_fp64", the hit at 0 is followed by an underscore and is passed over; the hit at 16 ends
// at 27, the end of the text, and counts. The name must not be empty, because the search moves on
// by its length.
bool hasExtension(const std::string& extensions, std::string_view name) {
    size_t at = 0;
    while ((at = extensions.find(name, at)) != std::string::npos) {
        const size_t end = at + name.size();
        const bool startsWord = at == 0 || extensions[at - 1] == ' ';
        const bool endsWord = end == extensions.size() || extensions[end] == ' ';
        if (startsWord && endsWord) return true;
        at = end;
    }
    return false;
}

const char kFailedToInitialize[] =
    "Failed to initialize OpenCL.\nIf you use an AMD card, please make sure that you are "
    "running Mac OS X 10.13.6 or later.\n";

}  // namespace

OpenCLVendorRule platformOpenCLVendorRule() {
#ifdef __APPLE__
    return OpenCLVendorRule::AppleOnly;
#else
    return OpenCLVendorRule::AnyVendor;
#endif
}

bool openCLVendorAccepted(std::string_view vendor, OpenCLVendorRule rule) {
    // The comparison is exact, including case.
    return rule == OpenCLVendorRule::AnyVendor || vendor == "Apple";
}

void registerOpenCLKernelModule(const OpenCLKernelModule& module) {
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Duplicates are not filtered: a module registered twice is listed twice until unregistering
    // removes both entries.
    table.modules.push_back(module);
}

void unregisterOpenCLKernelModule(const OpenCLKernelModule& module) {
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    std::erase(table.modules, module);
}

std::vector<OpenCLKernelModule> registeredOpenCLKernelModules() {
    ModuleTable& table = moduleTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Returns a copy made under the lock, so callers run the module callbacks without holding it,
    // and a callback may itself register or unregister without deadlock.
    return table.modules;
}

// 64 and 32 give "LLVMIR_addr64_wf32". A device of unknown model has width 0 and gets a name
// ending in "wf0". Modules receive this text in their probe, so its form must agree with the names
// they know.
std::string openCLProgramVariant(int32_t addressBits, int32_t wavefrontWidth) {
    char name[128];
    std::snprintf(name, sizeof name, "LLVMIR_addr%d_wf%d", addressBits, wavefrontWidth);
    return name;
}

// --- set-up and device records ---

GPUOpenCLApi::GPUOpenCLApi(OpenCLVendorRule rule, const OpenCLFunctions* table)
    : vendorRule_(rule), cl_(chooseTable(table)) {}

GPUOpenCLApi::~GPUOpenCLApi() {
    // Done here rather than left to the base destructor, because by then the members of this class
    // are gone and virtual calls no longer reach its overrides.
    destroyDetachedContexts();
}

// Adds the back end's index to the error and passes it on. The enumeration code relies on control
// coming back, so that one bad platform or device does not end the search.
void GPUOpenCLApi::report(uint8_t device, GPUErrorKind kind, int32_t code, const char* detail,
                          const char* operation, std::string* target) const {
    reportGPUError(GPUError(getApiIndex(), device, kind, code, detail, operation), target);
}

GPUOpenCLApi::DeviceInfo& GPUOpenCLApi::getDeviceInfo(uint8_t device) {
    requireDevice(device, "getDeviceInfo");
    // The reference points into devices_, which grows only while init runs.
    return devices_[device];
}

const GPUOpenCLApi::DeviceInfo& GPUOpenCLApi::getDeviceInfo(uint8_t device) const {
    requireDevice(device, "getDeviceInfo");
    return devices_[device];
}

void GPUOpenCLApi::init(std::string* target) {
    // A second run would append the same platforms and devices to the records again.
    if (isInitialised()) {
        reportFatal(kTitleAssertion, "OpenCL back end initialised twice", "init", __LINE__,
                    0x6A0C7301, 0);
        raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "Initialised", "init");
    }
    // Failing to list the platforms ends init with an exception, unlike the failures within a
    // platform. The detail text tells which step failed.
    const auto fail = [&](cl_int code, const char* detail) {
        const GPUError error(getApiIndex(), kNoGPUDevice, GPUErrorKind::NativeError, code, detail,
                             "init");
        reportGPUError(error, target);
        throwGPUError(error);
    };
    // The enumeration needs only the query entry points (a loaded table has them all).
    if (!cl_.clGetPlatformIDs || !cl_.clGetPlatformInfo || !cl_.clGetDeviceIDs ||
        !cl_.clGetDeviceInfo) {
        fail(CL_INVALID_PLATFORM, "1");
    }

    cl_uint count = 0;
    cl_int error = cl_.clGetPlatformIDs(0, nullptr, &count);
    if (error != CL_SUCCESS) fail(error, "1");
    std::vector<cl_platform_id> ids(count);
    // No platform at all is not an error: init then completes with an empty device list.
    if (count > 0) {
        error = cl_.clGetPlatformIDs(count, ids.data(), nullptr);
        if (error != CL_SUCCESS) fail(error, "2");
    }
    for (cl_platform_id id : ids) queryPlatform(id, target);

    // Runs after the last platform, since equal names can come from different platforms. The
    // initialised mark comes last, so an exception further up leaves it unset.
    makeUniqueDeviceNames(*this);
    markInitialised();
}

// A platform whose vendor cannot be read or is not accepted leaves no record. One that fails the
// profile or version test is still recorded with its devices, so they stay visible in the device
// list and checkDevice can say why they are refused.
void GPUOpenCLApi::queryPlatform(cl_platform_id id, std::string* target) {
    PlatformInfo platform;
    platform.id = id;
    cl_int error = platformText(cl_, id, CL_PLATFORM_VENDOR, platform.vendor);
    if (error != CL_SUCCESS) {
        report(kNoGPUDevice, GPUErrorKind::NativeError, error, "3", "init", target);
        return;
    }
    // A platform of a vendor that the rule does not accept is skipped without a message.
    if (!openCLVendorAccepted(platform.vendor, vendorRule_)) return;

    bool accepted = true;
    std::string profile;
    error = platformText(cl_, id, CL_PLATFORM_PROFILE, profile);
    if (error != CL_SUCCESS) {
        report(kNoGPUDevice, GPUErrorKind::NativeError, error, "4", "init", target);
        accepted = false;
    } else if (profile != "FULL_PROFILE") {
        report(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "5", "init", target);
        accepted = false;
    }
    if (accepted) {
        std::string versionText;
        error = platformText(cl_, id, CL_PLATFORM_VERSION, versionText);
        OpenCLVersion version;
        if (error != CL_SUCCESS) {
            report(kNoGPUDevice, GPUErrorKind::NativeError, error, "6", "init", target);
            accepted = false;
        } else {
            parseOpenCLVersion(versionText.c_str(), version);
            platform.version = version.version;
            platform.driverDate = version.date;
            platform.driverTime = version.time;
            // Versions are major * 100 + minor, so 1.0 gives 100 and is refused, while 1.1 gives
            // 101 and passes.
            if (version.version < 101) {
                report(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "7", "init", target);
                accepted = false;
            }
        }
    }
    platform.accepted = accepted;

    cl_uint count = 0;
    error = cl_.clGetDeviceIDs(id, acceptedDeviceTypes(), 0, nullptr, &count);
    // OpenCL returns this code when a platform has no device of the requested types, so it counts
    // as an empty list and is not reported.
    if (error == CL_DEVICE_NOT_FOUND) {
        count = 0;
    } else if (error != CL_SUCCESS) {
        report(kNoGPUDevice, GPUErrorKind::NativeError, error, "B", "init", target);
        count = 0;
    }
    std::vector<cl_device_id> ids(count);
    if (count > 0) {
        error = cl_.clGetDeviceIDs(id, acceptedDeviceTypes(), count, ids.data(), nullptr);
        if (error != CL_SUCCESS) {
            report(kNoGPUDevice, GPUErrorKind::NativeError, error, "C", "init", target);
            // After a failed call the handles cannot be relied on, so none may reach the loop
            // below.
            ids.clear();
        }
    }
    platform.devicesQueried = true;
    platform.deviceCount = static_cast<uint32_t>(ids.size());
    // The record has to be stored before the devices are built, because they take its position as
    // their platform index. With one record already present, this one lands at 1 and its devices
    // carry 1. The local object is moved from and must not be read afterwards.
    platforms_.push_back(std::move(platform));

    for (cl_device_id deviceId : ids) {
        // Index 255 names no device.
        if (devices_.size() >= kNoGPUDevice) break;
        DeviceInfo device;
        device.index = static_cast<uint8_t>(devices_.size());
        device.id = deviceId;
        device.platform = static_cast<int32_t>(platforms_.size() - 1);
        // The record is appended even if a query failed, which keeps a device's index equal to its
        // position in devices_.
        queryDevice(device, target);
        devices_.push_back(std::move(device));
    }
}

// Fills the record step by step. The first query that fails is reported with its own letter and
// ends the function; fields set up to then keep their values and initialised stays false.
void GPUOpenCLApi::queryDevice(DeviceInfo& device, std::string* target) {
    const auto failed = [&](cl_int error, const char* detail) {
        report(device.index, GPUErrorKind::NativeError, error, detail, "init", target);
    };
    std::string name;
    bool sizeFailed = false;
    cl_int error = queryText(
        [&](size_t size, void* value, size_t* returned) {
            return cl_.clGetDeviceInfo(device.id, CL_DEVICE_NAME, size, value, returned);
        },
        name, sizeFailed);
    if (error != CL_SUCCESS) return failed(error, sizeFailed ? "D" : "E");
    if (name.size() > kNameLength) name.resize(kNameLength);

    cl_device_type type = 0;
    if ((error = deviceValue(cl_, device.id, CL_DEVICE_TYPE, type)) != CL_SUCCESS) {
        return failed(error, "H");
    }
    // A device that reports both type bits is treated as a GPU and looked up by name.
    device.cpu = (type & CL_DEVICE_TYPE_CPU) != 0 && (type & CL_DEVICE_TYPE_GPU) == 0;

    cl_uint addressBits = 0;
    if ((error = deviceValue(cl_, device.id, CL_DEVICE_ADDRESS_BITS, addressBits)) != CL_SUCCESS) {
        return failed(error, "F");
    }
    device.addressBits = static_cast<int32_t>(addressBits);
    // A device that reports 32 address bits and 8 GiB of memory is raised to 64; with exactly 4
    // GiB it stays at 32. On older systems the reported width is taken as it is.
    if (systemHasModernOpenCL()) {
        cl_ulong memory = 0;
        if ((error = deviceValue(cl_, device.id, CL_DEVICE_GLOBAL_MEM_SIZE, memory)) != CL_SUCCESS) {
            return failed(error, "G");
        }
        // More memory than 32-bit addresses reach: the device runs the 64-bit programs.
        if (memory > k4GiB) device.addressBits = 64;
    }
    (device.addressBits == 64 ? some64Bit_ : some32Bit_) = true;
    device.name = name;
    device.fullName = name;

    // The lookup uses the name as already cut to length. Without a match, generation stays 0,
    // which checkDevice refuses, and the wavefront width stays 0 too.
    const GPUDeviceModel* model = device.cpu ? &kCPUDeviceModel : findGPUDeviceModel(name.c_str());
    if (model) {
        device.generation = model->generation;
        device.archCode = model->archCode;
        device.wavefrontWidth = model->wavefrontWidth;
    }

    size_t groupSize = 0;
    if ((error = deviceValue(cl_, device.id, CL_DEVICE_MAX_WORK_GROUP_SIZE, groupSize)) != CL_SUCCESS) {
        return failed(error, "I");
    }
    device.maxWorkGroupSize = groupSize;

    std::string text;
    // Shares sizeFailed with the name query above; the extension query uses it to choose between
    // "L" and "M".
    const auto deviceText = [&](cl_device_info what, std::string& out) {
        return queryText(
            [&](size_t size, void* value, size_t* returned) {
                return cl_.clGetDeviceInfo(device.id, what, size, value, returned);
            },
            out, sizeFailed);
    };
    if ((error = deviceText(CL_DEVICE_VERSION, text)) != CL_SUCCESS) return failed(error, "J");
    OpenCLVersion version;
    parseOpenCLVersion(text.c_str(), version);
    device.version = version.version;
    if ((error = deviceText(CL_DRIVER_VERSION, text)) != CL_SUCCESS) return failed(error, "K");
    OpenCLDriverVersion driver;
    parseDriverVersion(text.c_str(), driver);
    device.driverMajor = driver.major;
    device.driverMinor = driver.minor;
    device.driverLC = driver.lc;
    device.mayCopyHtoDRect = true;
    device.mayCopyDtoHRect = false;
    if ((error = deviceText(CL_DEVICE_EXTENSIONS, text)) != CL_SUCCESS) {
        return failed(error, sizeFailed ? "L" : "M");
    }
    device.byteAddressableStore = hasExtension(text, "cl_khr_byte_addressable_store");
    device.amdAttributeQuery = hasExtension(text, "cl_amd_device_attribute_query");
    // Set only after the last query has succeeded, so the flag vouches for all the fields above.
    device.initialised = true;
}

bool GPUOpenCLApi::checkDevice(uint8_t device, const std::string& temporaryFolder,
                               std::string& text) {
    requireDevice(device, "checkDevice");
    // The base class check comes first, and its refusal ends the function. After that the first
    // failed test adds one line to text and returns, so at most one of the messages below appears.
    if (!GPUApi::checkDevice(device, temporaryFolder, text)) return false;
    const DeviceInfo& info = devices_[device];
    // The range test covers the default index of -1 before it is used as a subscript.
    const bool platformAccepted =
        info.platform >= 0 && static_cast<size_t>(info.platform) < platforms_.size() &&
        platforms_[static_cast<size_t>(info.platform)].accepted;
    if (!platformAccepted) {
        text += "Unsupported OpenCL platform.\n";
        return false;
    }
    if (!info.initialised) {
        text += "Device initialization failed.\n";
        return false;
    }
    // Also refuses a record whose version is still 0.
    if (info.version <= 100) {
        text += "This device does not support OpenCL 1.1\n";
        return false;
    }
    const std::string variant = openCLProgramVariant(info.addressBits, info.wavefrontWidth);
    // Every registered module must have a program for the variant; one without it, or without a
    // probe, refuses the device. With no modules registered the loop passes.
    for (const OpenCLKernelModule& module : registeredOpenCLKernelModules()) {
        if (!module.probe || !module.probe(variant.c_str())) {
            text += "No binary found for this device\n";
            return false;
        }
    }
    if (info.generation == 0) {
        text += "This device is not supported\n";
        return false;
    }
    return true;
}

// On failure total is left unwritten. With noThrow the error is only reported and the result is
// false.
bool GPUOpenCLApi::getDeviceMemory(uint8_t device, bool& limited32Bit, uint64_t& total,
                                   uint64_t& available, bool noThrow) {
    requireDevice(device, "getDeviceMemory");
    limited32Bit = false;
    // Standard OpenCL has no query for free memory, so this value is reported as unknown even on
    // success.
    available = kUnknownMemory;
    cl_ulong memory = 0;
    const cl_int error = deviceValue(cl_, devices_[device].id, CL_DEVICE_GLOBAL_MEM_SIZE, memory);
    if (error != CL_SUCCESS) {
        if (!noThrow) raise(device, GPUErrorKind::NativeError, error, "3", "getDeviceMemory");
        report(device, GPUErrorKind::NativeError, error, "3", "getDeviceMemory");
        return false;
    }
    total = memory;
    return true;
}

uint64_t GPUOpenCLApi::getDeviceUIDAt(uint8_t device) const {
    requireDevice(device, "getDeviceUIDAt");
    // The id is the device handle itself taken as a number. All the UID functions here use the
    // same conversion, so their results can be compared, but the value means nothing in another
    // process.
    return reinterpret_cast<uint64_t>(devices_[device].id);
}

uint64_t GPUOpenCLApi::getDeviceUID(GPUStream stream) {
    cl_command_queue queue = static_cast<cl_command_queue>(stream);
    // A null stream stands for the calling thread's current queue.
    if (!queue) queue = currentQueue();
    cl_device_id id = nullptr;
    const cl_int error =
        cl_.clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof id, &id, nullptr);
    if (error != CL_SUCCESS) {
        raise(kNoGPUDevice, GPUErrorKind::NativeError, error, "1", "getDeviceUID");
    }
    return reinterpret_cast<uint64_t>(id);
}

uint64_t GPUOpenCLApi::getNativeDeviceUID(GPUNativeDevice device) const {
    return reinterpret_cast<uint64_t>(device);
}

uint8_t GPUOpenCLApi::findDeviceByUID(uint64_t uid) const {
    for (const DeviceInfo& device : devices_) {
        if (reinterpret_cast<uint64_t>(device.id) == uid) return device.index;
    }
    // Callers must test for this value before using the result as an index.
    return kNoGPUDevice;
}

int32_t GPUOpenCLApi::getDeviceArchCode(uint8_t device) const {
    requireDevice(device, "getDeviceArchCode");
    return devices_[device].archCode;
}

int32_t GPUOpenCLApi::getCurrentDeviceArchCode() {
    return devices_[current("getCurrentDeviceArchCode").device].archCode;
}

const char* GPUOpenCLApi::getErrorString(int32_t code) const { return openCLErrorString(code); }

// --- the start-up check ---

bool checkOpenCLSupport(std::string* text, OpenCLVendorRule rule) {
    const auto add = [&](const char* line) {
        if (text) *text += line;
    };
    const OpenCLFunctions* cl = platform::opencl::openCLFunctions();
    cl_uint count = 0;
    std::vector<cl_platform_id> ids;
    // The null test comes first, so nothing is called when the library is absent.
    bool readable = cl != nullptr && cl->clGetPlatformIDs(0, nullptr, &count) == CL_SUCCESS;
    if (readable && count > 0) {
        ids.resize(count);
        readable = cl->clGetPlatformIDs(count, ids.data(), nullptr) == CL_SUCCESS;
    }
    if (!readable) {
        add(kFailedToInitialize);
        return false;
    }

    bool errors = false;
    char line[160];
    for (size_t i = 0; i < ids.size(); ++i) {
        std::snprintf(line, sizeof line, "Checking OpenCL platform %d", static_cast<int>(i) + 1);
        add(line);
        std::string vendor;
        if (platformText(*cl, ids[i], CL_PLATFORM_VENDOR, vendor) != CL_SUCCESS) {
            add("\n");
            add(kFailedToInitialize);
            errors = true;
            continue;
        }
        // Completes the line begun above, for example "Checking OpenCL platform 1 (Apple):". The
        // vendor has no fixed length, so it is appended as a string and does not go through the
        // 160-byte line buffer.
        if (text) *text += " (" + vendor + "):\n";
        if (!openCLVendorAccepted(vendor, rule)) {
            add("The platform is not supported.\n");
            // A platform of another vendor is passed over without counting as an error, as in
            // queryPlatform.
            continue;
        }
        std::string profile;
        if (platformText(*cl, ids[i], CL_PLATFORM_PROFILE, profile) != CL_SUCCESS ||
            profile != "FULL_PROFILE") {
            add(kFailedToInitialize);
            errors = true;
            continue;
        }
        std::string versionText;
        if (platformText(*cl, ids[i], CL_PLATFORM_VERSION, versionText) != CL_SUCCESS) {
            errors = true;
            continue;
        }
        OpenCLVersion version;
        parseOpenCLVersion(versionText.c_str(), version);
        std::snprintf(line, sizeof line, "OpenCL driver version: %d.%d\n", version.date,
                      version.time);
        add(line);
        if (version.version < 101) {
            add(kFailedToInitialize);
            errors = true;
            continue;
        }
        if (!systemHasModernOpenCL()) {
            add("This version of OpenCL framework is not supported.\nIf you use an AMD card, "
                "please make sure that you are running Mac OS X 10.13.6 or later.\n");
            continue;
        }
        cl_uint devices = 0;
        // Asks only for the number of devices. Finding none gets its own message and does not set
        // errors.
        const cl_int error =
            cl->clGetDeviceIDs(ids[i], acceptedDeviceTypes(), 0, nullptr, &devices);
        if (error != CL_SUCCESS && error != CL_DEVICE_NOT_FOUND) {
            add("Failed to get device count.\nIf you use an AMD card, please make sure that you "
                "are running Mac OS X 10.13.6 or later.\n");
            errors = true;
        } else if (error == CL_DEVICE_NOT_FOUND || devices == 0) {
            add("No devices found.\nIf you use an AMD card, please make sure that you are "
                "running Mac OS X 10.13.6 or later.\n");
        }
    }
    if (ids.empty()) {
        add("No OpenCL platforms found.\n");
    } else {
        add(errors ? "OpenCL initialized with errors.\n" : "OpenCL initialized successfully.\n");
    }
    return true;
}

GPUBackEndEntry openCLBackEndEntry() {
    GPUBackEndEntry entry;
    entry.index = kGPUBackEndOpenCL;
    entry.startUp = [](std::string* text, bool& /*keepHooks*/) { return checkOpenCLSupport(text); };
    entry.create = []() -> std::unique_ptr<GPUApi> {
        // Without a loaded library there is no back end object at all, so callers must expect
        // null.
        if (!platform::opencl::openCLFunctions()) return nullptr;
        return std::make_unique<GPUOpenCLApi>();
    };
    return entry;
}

}  // namespace brelka
