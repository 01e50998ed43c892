// The GPU error record, thrown by value as the exception of every device failure.
#pragma once

#include "engine/gpu/gpu_types.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace brelka {

enum class GPUErrorKind : int32_t {
    Success = 0,
    NativeError = 1,          // an error code of the back end's own interface
    NoSourceToLoad = 3,
    NoDeviceFound = 5,
    GetModuleFailed = 14,     // no program binary for the device
    InitModuleFailed = 16,    // a kernel set could not be set up on the device
    OutOfPinnedBuffers = 18,
    CouldNotCreateTempFile = 19,
    TooManyStreams = 20,
};

// "gekSuccess", "gekNativeError"...; "?" for a kind without a name.
const char* gpuErrorKindText(int32_t kind);

class GPUError : public std::exception {
public:
    static constexpr size_t kDetailLength = 50;
    static constexpr size_t kOperationLength = 80;
    static constexpr size_t kMessageCapacity = 339;  // message plus terminator

    GPUError() = default;
    GPUError(int32_t backEnd, uint8_t device, int32_t kind, int32_t code, const char* detail,
             const char* operation) {
        set(backEnd, device, kind, code, detail, operation);
    }
    GPUError(int32_t backEnd, uint8_t device, GPUErrorKind kind, int32_t code,
             const char* detail, const char* operation)
        : GPUError(backEnd, device, static_cast<int32_t>(kind), code, detail, operation) {}

    // Fills the record; a null text leaves that text empty, longer texts are cut.
    void set(int32_t backEnd, uint8_t device, int32_t kind, int32_t code, const char* detail,
             const char* operation);

    // The message shown to people (at most kMessageCapacity - 1 characters). It names the
    // device and the back end's error text through the back-end table.
    std::string formatMessage() const;

    const char* what() const noexcept override { return "GPU error"; }

    int32_t backEnd = 0;
    uint8_t device = kNoGPUDevice;
    int32_t kind = 0;
    int32_t code = 0;
    char detail[kDetailLength + 1] = {};
    char operation[kOperationLength + 1] = {};
};

// Appends the message and "\n" to `report`; with a null report, to the device-check report
// while the device manager is building it, otherwise nothing.
void reportGPUError(const GPUError& error, std::string* report);

// Throws a copy of the record.
[[noreturn]] void throwGPUError(const GPUError& error);

// Writes the message to the engine error log; an out-of-memory code of the back end adds
// the advice to lower the GPU memory use.
void logGPUError(const GPUError& error);

inline constexpr const char* kGPUOutOfMemoryAdvice =
    "GPU failed to allocate the requested amount of memory.\n"
    "Try to reduce the amount of used GPU memory in Preferences > Performance.";

// The device-check report that reportGPUError(error, nullptr) appends to. The device
// manager sets it while it builds the report and clears it afterwards.
void setGPUReportCollector(std::string* report);

}  // namespace brelka
