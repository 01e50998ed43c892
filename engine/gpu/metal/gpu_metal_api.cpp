/*
 * Runs the Metal back end's device list, device queries and pinned host memory, beside a
 * process-wide list of program providers. init comes first: it records the devices, marks the
 * object initialised and offers it to the host allocator as the pinning registrar. pinMemory then
 * locks pages and wraps them in one Metal buffer per device, findPinned maps a host address to
 * such a buffer and an offset, and unpinMemory undoes the pin. checkDevice consults the provider
 * list before it accepts a device. The providers and the pinned ranges each have a lock of their
 * own.
 */
#include "engine/gpu/metal/gpu_metal_api.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/system_info.h"
#include "engine/gpu/gpu_device_models.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/pinned_memory_caps.h"
#include "platform/host_memory.h"

#include <algorithm>
#include <limits>

namespace brelka {
namespace {

namespace mtl = platform::metal;

constexpr size_t kNameLength = kGPUDeviceNameCapacity - 1;
constexpr int kMetalPinnedInterface = 2;

struct ProviderTable {
    std::mutex lock;
    std::vector<MetalProgramProvider> providers;
};

ProviderTable& providerTable() {
    // Never deleted, so a provider that unregisters while static objects are being destroyed still
    // finds a live mutex and vector.
    static ProviderTable* instance = new ProviderTable;  // lives to the end of the process
    return *instance;
}

// The device's name as the record keeps it: ASCII only, at most 127 characters.
std::string asciiName(const std::string& name) {
    std::string text;
    for (const char c : name) {
        if (text.size() == kNameLength) break;
        text += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    }
    return text;
}

// macOS 10.15 or later: the virtual-memory statistics describe unified memory.
bool systemReportsUnifiedMemory() {
    int major = 0, minor = 0, patch = 0;
    osVersion(major, minor, patch);
    return major > 10 || (major == 10 && minor >= 15);
}

}  // namespace

bool registerMetalProgramProvider(const MetalProgramProvider& provider) {
    ProviderTable& table = providerTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Tested under the same lock as the push, so two threads cannot both take the last place.
    // Duplicates are not filtered out.
    if (table.providers.size() >= kMaxMetalProgramProviders) {
        reportFatal(kTitleAssertion, "Too many Metal program providers",
                    "registerMetalProgramProvider", __LINE__, 0x6A0C7401, table.providers.size());
        return false;
    }
    table.providers.push_back(provider);
    return true;
}

void unregisterMetalProgramProvider(const MetalProgramProvider& provider) {
    ProviderTable& table = providerTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Removes every entry equal to the given one, so a provider registered twice is gone after one
    // call; finding no match is not an error.
    std::erase(table.providers, provider);
}

std::vector<MetalProgramProvider> registeredMetalProgramProviders() {
    ProviderTable& table = providerTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // A copy made under the lock: callers can run the providers' hooks without holding it.
    return table.providers;
}

int32_t getMetalFamilyCode(const char* deviceName) {
    return findGPUDeviceModel(deviceName) ? kMetalFamilyKnown : kMetalFamilyUnknown;
}

int32_t getMetalWavefrontWidth(const char* deviceName) {
    const GPUDeviceModel* model = findGPUDeviceModel(deviceName);
    // Generation 10 gives 64 and generation 11 gives 32; a name without a model also gets 32.
    if (!model || model->generation >= 11) return 32;
    return 64;
}

bool initMetal(std::string* report, bool& keepHooks) {
    keepHooks = false;
    if (!isMetalAvailable(report)) return false;
    if (!mtl::createSystemDefaultDevice()) return false;  // the device is released at once
    if (report) *report += "Metal initialized successfully.\n";
    return true;
}

GPUBackEndEntry metalBackEndEntry() {
    GPUBackEndEntry entry;
    entry.index = kGPUBackEndMetal;
    entry.startUp = initMetal;
    entry.create = [] { return std::make_unique<GPUMetalApi>(); };
    return entry;
}

// The cast is unchecked, so `api` must be the Metal back end.
MetalQueue& currentMetalQueue(GPUApi& api) { return static_cast<GPUMetalApi&>(api).currentQueue(); }

// --- devices ---

GPUMetalApi::GPUMetalApi() = default;

GPUMetalApi::~GPUMetalApi() {
    // The allocator stops handing blocks to this back end before its ranges go.
    if (registrarInstalled_) setPinnedMemoryRegistrar(kMetalPinnedInterface, nullptr);
    destroyDetachedContexts();
    releasePinnedRanges();
    // The devices go last, after the pinned buffers that were made from them.
    devices_.clear();
}

GPUMetalApi::DeviceInfo& GPUMetalApi::getDeviceInfo(uint8_t device) {
    requireDevice(device, "getDeviceInfo");
    return devices_[device];
}

const GPUMetalApi::DeviceInfo& GPUMetalApi::getDeviceInfo(uint8_t device) const {
    requireDevice(device, "getDeviceInfo");
    return devices_[device];
}

void GPUMetalApi::init(std::string* /*report*/) {
    if (isInitialised()) {
        reportFatal(kTitleAssertion, "Metal back end initialised twice", "init", __LINE__,
                    0x6A0C7402, 0);
        raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "Initialised", "init");
    }
    const std::vector<std::shared_ptr<mtl::Device>> all = mtl::copyAllDevices();
    // Device numbers end at 254, because 255 is kNoGPUDevice; devices beyond that are left out.
    const size_t count = std::min<size_t>(all.size(), kNoGPUDevice);
    devices_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        DeviceInfo record;
        record.name = asciiName(all[i]->name());
        record.index = static_cast<uint8_t>(i);
        record.metalIndex = static_cast<uint8_t>(i);
        // A device without a model keeps the record's default family, generation and architecture
        // code. It is still listed here; checkDevice is what refuses an unknown family or
        // generation 0.
        if (const GPUDeviceModel* model = findGPUDeviceModel(record.name->c_str())) {
            record.familyCode = kMetalFamilyKnown;
            record.generation = model->generation;
            record.archCode = model->archCode;
        }
        record.device = all[i];
        // Limited before the cast, so that a huge width cannot turn negative.
        record.maxThreadGroupWidth = static_cast<int64_t>(
            std::min<uint64_t>(all[i]->maxThreadsPerThreadgroup().width,
                               std::numeric_limits<int64_t>::max()));
        devices_.push_back(std::move(record));
    }
    makeUniqueDeviceNames(*this);
    markInitialised();
    // Comes last because pinMemory raises until the object is marked initialised, and it needs the
    // full device list to make its buffers. The result tells the destructor whether there is a
    // registrar to remove.
    registrarInstalled_ = setPinnedMemoryRegistrar(kMetalPinnedInterface, this);
}

bool GPUMetalApi::checkDevice(uint8_t device, const std::string& temporaryFolder,
                              std::string& report) {
    if (!GPUApi::checkDevice(device, temporaryFolder, report)) return false;
    const DeviceInfo& info = devices_[device];
    if (info.device->isLowPower()) {
        report += "Integrated GPUs are not supported\n";
        return false;
    }
    const char* name = info.name ? info.name->c_str() : "";
    // Every provider with a hasBinary hook must accept the name; one without the hook is passed
    // over, and an empty list refuses nothing.
    for (const MetalProgramProvider& provider : registeredMetalProgramProviders()) {
        if (provider.hasBinary && !provider.hasBinary(name)) {
            report += "No binary found for this device\n";
            return false;
        }
    }
    if (info.familyCode == kMetalFamilyUnknown || info.generation == 0) {
        report += "This device is not supported\n";
        return false;
    }
    return true;
}

bool GPUMetalApi::getDeviceMemory(uint8_t device, bool& limited32Bit, uint64_t& total,
                                  uint64_t& available, bool /*noThrow*/) {
    requireDevice(device, "getDeviceMemory");
    const mtl::Device& metal = *devices_[device].device;
    total = metal.recommendedMaxWorkingSetSize();
    limited32Bit = false;
    // This value stays when the system is older than 10.15, the memory is not unified or the page
    // statistics cannot be read; the function returns true all the same.
    available = kUnknownMemory;
    if (systemReportsUnifiedMemory() && metal.hasUnifiedMemory()) {
        if (const std::optional<platform::PageStatistics> pages = platform::pageStatistics()) {
            // Page counts of a 64-bit system cannot overflow 64 bits once multiplied out,
            // but a damaged reading could: saturate instead of wrapping.
            const uint64_t sum = pages->freePages + pages->inactivePages + pages->purgeablePages;
            const uint64_t limit = std::numeric_limits<uint64_t>::max() / platform::kStatisticsPageSize;
            const uint64_t bytes = sum > limit ? std::numeric_limits<uint64_t>::max()
                                               : sum * platform::kStatisticsPageSize;
            available = std::min(total, bytes);
        }
    }
    return true;
}

uint64_t GPUMetalApi::getDeviceUIDAt(uint8_t device) const {
    requireDevice(device, "getDeviceUIDAt");
    return devices_[device].device->registryID();
}

uint64_t GPUMetalApi::getDeviceUID(GPUStream stream) {
    const auto* queue = static_cast<const MetalQueue*>(stream);
    // A null stream and a queue object without a native queue both end as a null device, which is
    // raised as an error.
    std::shared_ptr<mtl::Device> device = queue && queue->queue() ? queue->queue()->device() : nullptr;
    if (!device) raise(kNoGPUDevice, GPUErrorKind::NativeError, 0, "No queue", "getDeviceUID");
    return device->registryID();
}

uint64_t GPUMetalApi::getNativeDeviceUID(GPUNativeDevice device) const {
    return device ? static_cast<const mtl::Device*>(device)->registryID() : 0;
}

uint8_t GPUMetalApi::findDeviceByUID(uint64_t uid) const {
    for (const DeviceInfo& device : devices_) {
        if (device.device->registryID() == uid) return device.index;
    }
    return kNoGPUDevice;
}

int32_t GPUMetalApi::getDeviceArchCode(uint8_t device) const {
    requireDevice(device, "getDeviceArchCode");
    return devices_[device].archCode;
}

int32_t GPUMetalApi::getCurrentDeviceArchCode() {
    return devices_[current("getCurrentDeviceArchCode").device].archCode;
}

int32_t GPUMetalApi::getMaxThreadsPerGroup() {
    const int64_t width = devices_[current("getMaxThreadsPerGroup").device].maxThreadGroupWidth;
    return static_cast<int32_t>(std::min<int64_t>(width, std::numeric_limits<int32_t>::max()));
}

uint8_t GPUMetalApi::getCurrentDevice() { return current("getCurrentDevice").device; }

// --- pinned memory ---

bool GPUMetalApi::pinMemory(void* address, uint64_t bytes) {
    if (!isInitialised()) {
        reportFatal(kTitleAssertion, "Metal memory pinned before init", "pinMemory", __LINE__,
                    0x6A0C7403, 0);
        raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "Not initialised", "pinMemory");
    }
    if (!address || bytes == 0) return false;
    if (!platform::lockPages(address, bytes)) return false;
    PinnedRange range;
    range.start = static_cast<const uint8_t*>(address);
    range.length = bytes;
    // Buffers are added in devices_ order, so findPinned can index them by device number. It is
    // all or nothing: if one device refuses, the buffers made so far are dropped and the pages
    // unlocked.
    for (const DeviceInfo& device : devices_) {
        auto buffer = device.device->newBufferNoCopy(address, bytes, mtl::kResourceStorageModeShared);
        if (!buffer) {
            range.buffers.clear();
            platform::unlockPages(address, bytes);
            return false;
        }
        range.buffers.push_back(std::move(buffer));
    }
    LockGuard<CriticalSection> guard(pinnedLock_);
    pinned_.push_back(std::move(range));
    return true;
}

void GPUMetalApi::unpinMemory(void* address) {
    PinnedRange range;
    {
        LockGuard<CriticalSection> guard(pinnedLock_);
        // Only the exact start address of a range matches; an address inside a range, or an
        // unknown one, leaves everything pinned.
        const auto found = std::find_if(pinned_.begin(), pinned_.end(), [&](const PinnedRange& r) {
            return r.start == static_cast<const uint8_t*>(address);
        });
        if (found == pinned_.end()) return;
        range = std::move(*found);
        pinned_.erase(found);
    }
    // The range has already left the list, so findPinned can no longer return it. Its buffers are
    // dropped before the pages they wrap are unlocked, and neither step holds the lock.
    range.buffers.clear();
    platform::unlockPages(range.start, range.length);
}

size_t GPUMetalApi::pinnedRangeCount() const {
    LockGuard<CriticalSection> guard(pinnedLock_);
    return pinned_.size();
}

bool GPUMetalApi::findPinned(const void* address, uint64_t bytes, uint8_t device,
                             PinnedHit& hit) const {
    const auto* start = static_cast<const uint8_t*>(address);
    LockGuard<CriticalSection> guard(pinnedLock_);
    for (const PinnedRange& range : pinned_) {
        if (start < range.start) continue;
        // With a length of 4096, offset 4000 leaves 96 bytes, so a copy of 200 does not fit and
        // the search moves on. Testing the offset first keeps length - offset from wrapping.
        const uint64_t offset = static_cast<uint64_t>(start - range.start);
        // The whole copy must lie inside the range: a blit past its buffer would fail.
        if (offset >= range.length || bytes > range.length - offset) continue;
        if (device >= range.buffers.size()) return false;
        hit.buffer = range.buffers[device];
        hit.offset = offset;
        return true;
    }
    return false;
}

void GPUMetalApi::releasePinnedRanges() {
    std::vector<PinnedRange> ranges;
    {
        LockGuard<CriticalSection> guard(pinnedLock_);
        // The swap empties the list under the lock; the slower release then runs without it.
        ranges.swap(pinned_);
    }
    for (PinnedRange& range : ranges) {
        range.buffers.clear();
        platform::unlockPages(range.start, range.length);
    }
}

size_t GPUMetalApi::pinnedLimit() const {
    const int64_t cap = pinnedMemoryCap(kMetalPinnedInterface);
    // A negative cap becomes 0. The clamp below takes effect only where size_t is narrower than 64
    // bits.
    if (cap < 0) return 0;
    return static_cast<uint64_t>(cap) > std::numeric_limits<size_t>::max()
               ? std::numeric_limits<size_t>::max()
               : static_cast<size_t>(cap);
}

bool GPUMetalApi::pinPages(void* start, size_t size) {
    // Here a GPUError from pinMemory, such as the one for pinning before init, becomes a plain
    // false for the caller.
    try {
        return pinMemory(start, size);
    } catch (const GPUError&) {
        return false;
    }
}

// The size is not needed: unpinMemory finds the range by its start and unlocks the length stored
// with it.
void GPUMetalApi::unpinPages(void* start, size_t /*size*/) { unpinMemory(start); }

}  // namespace brelka
