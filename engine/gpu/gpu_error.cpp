/*
 * Fills GPU error records, turns them into messages and sends those to a caller's string, the
 * shared collector or the log. A record holds only numbers and cut texts; the device name and the
 * native error text are looked up through the back-end table when the message is made. One lock
 * guards the collector pointer, which the device manager sets while it builds its report and
 * clears afterwards.
 */
#include "engine/gpu/gpu_error.h"

#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_log_p.h"

#include <cstdio>
#include <cstring>

namespace brelka {
namespace {

void copyCut(char* destination, size_t capacity, const char* source) {
    if (!source) {
        destination[0] = '\0';
        return;
    }
    // Reads at most capacity - 1 characters, which leaves room for the terminator: a detail of 60
    // characters keeps its first 50.
    const size_t length = strnlen(source, capacity - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

struct ReportCollector {
    CriticalSection lock;
    std::string* report = nullptr;
};

ReportCollector& collector() {
    // Never destroyed, so that an error reported while static objects are torn down still finds a
    // valid lock.
    static ReportCollector* instance = new ReportCollector;  // lives to the end of the process
    return *instance;
}

}  // namespace

const char* gpuErrorKindText(int32_t kind) {
    switch (static_cast<GPUErrorKind>(kind)) {
        case GPUErrorKind::Success: return "gekSuccess";
        case GPUErrorKind::NativeError: return "gekNativeError";
        case GPUErrorKind::NoSourceToLoad: return "gekNoSourceToLoad";
        case GPUErrorKind::NoDeviceFound: return "gekNoDeviceFound";
        case GPUErrorKind::GetModuleFailed: return "gekGetModuleFailed";
        case GPUErrorKind::InitModuleFailed: return "gekInitModuleFailed";
        case GPUErrorKind::OutOfPinnedBuffers: return "gekOutOfPinnedBuffers";
        case GPUErrorKind::CouldNotCreateTempFile: return "gekCouldNotCreateTempFile";
        case GPUErrorKind::TooManyStreams: return "gekTooManyStreams";
    }
    return "?";
}

void GPUError::set(int32_t backEndIndex, uint8_t deviceIndex, int32_t errorKind,
                   int32_t errorCode, const char* detailText, const char* operationName) {
    backEnd = backEndIndex;
    device = deviceIndex;
    kind = errorKind;
    code = errorCode;
    copyCut(detail, sizeof detail, detailText);
    copyCut(operation, sizeof operation, operationName);
}

std::string GPUError::formatMessage() const {
    const GPUApi* api = gpuBackEnd(backEnd);
    std::string deviceText;
    char buffer[kMessageCapacity];
    if (device == kNoGPUDevice) {
        deviceText = "?";
    } else if (api && device < api->getDeviceCount()) {
        deviceText = getDeviceNameText(*api, device, GPUDeviceNameKind::Display);
    } else {
        // For an unknown back end or an index past its device count the text is built from the
        // number, such as "? device 3".
        std::snprintf(buffer, sizeof buffer, "%s device %d", api ? api->getName() : "?",
                      static_cast<int>(device));
        // Copied out because buffer is used again for the whole message, and snprintf may not read
        // from the array it writes.
        deviceText = buffer;
    }
    if (kind == static_cast<int32_t>(GPUErrorKind::NativeError)) {
        const char* text = api ? api->getErrorString(code) : nullptr;
        std::snprintf(buffer, sizeof buffer, "GPU error on %s: %s (%d) in %s(%s)",
                      deviceText.c_str(), text ? text : "?", code, operation, detail);
    } else {
        // This form prints the kind in the brackets and leaves the code out.
        std::snprintf(buffer, sizeof buffer, "Internal GPU error on %s: %s (%d) in %s(%s)",
                      deviceText.c_str(), gpuErrorKindText(kind), kind, operation, detail);
    }
    return buffer;
}

void reportGPUError(const GPUError& error, std::string* report) {
    if (report) {
        *report += error.formatMessage();
        *report += '\n';
        return;
    }
    ReportCollector& c = collector();
    // Held until the text is appended, so setGPUReportCollector cannot take the string away in the
    // middle.
    LockGuard<CriticalSection> guard(c.lock);
    if (c.report) {
        *c.report += error.formatMessage();
        *c.report += '\n';
    }
}

void setGPUReportCollector(std::string* report) {
    ReportCollector& c = collector();
    LockGuard<CriticalSection> guard(c.lock);
    c.report = report;
}

void throwGPUError(const GPUError& error) {
    throw error;
}

void logGPUError(const GPUError& error) {
    gpuLog(error.formatMessage());
    // Only for this kind is the code one of the back end's own, which isOutOfMemoryError can
    // judge.
    if (error.kind == static_cast<int32_t>(GPUErrorKind::NativeError)) {
        const GPUApi* api = gpuBackEnd(error.backEnd);
        if (api && api->isOutOfMemoryError(error.code)) gpuLog(kGPUOutOfMemoryAdvice);
    }
}

}  // namespace brelka
