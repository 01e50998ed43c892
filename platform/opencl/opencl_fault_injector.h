// A wrapper around an OpenCL function table that counts the calls of every entry point and
// makes chosen calls fail with a given code: the fault injection of the OpenCL tests on a
// real device. Installing the injector puts its table in place of the process-wide one;
// destroying it puts the previous table back. One injector at a time.
#pragma once

#include "platform/opencl/opencl_functions.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace platform::opencl {

class OpenCLFaultInjector {
public:
    // Wraps `real` (it must stay valid while the injector lives) and installs the wrapper.
    explicit OpenCLFaultInjector(const OpenCLFunctions& real);
    ~OpenCLFaultInjector();
    OpenCLFaultInjector(const OpenCLFaultInjector&) = delete;
    OpenCLFaultInjector& operator=(const OpenCLFaultInjector&) = delete;

    // The nth call from now on (1 = the next one) of the entry point answers `code` without
    // reaching the real entry point; with `times` > 1 the following calls fail too, with
    // times < 0 every call from the nth on. An entry point that creates an object answers
    // null and stores the code in its error argument.
    void failCall(OpenCLEntry entry, int32_t code, int nth = 1, int times = 1);
    void clearFailures();

    // Calls of the entry point since the injector was made (failed calls included).
    int64_t calls(OpenCLEntry entry) const;
    // Calls that were made to fail.
    int64_t failures(OpenCLEntry entry) const;

    const OpenCLFunctions& table() const { return wrapped_; }

private:
    OpenCLFunctions wrapped_;
    const OpenCLFunctions* previous_ = nullptr;
};

}  // namespace platform::opencl
