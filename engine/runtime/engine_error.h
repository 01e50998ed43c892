// The internal engine error: thrown by a call site that has reported a failure through
// reportFatal and must not go on. The host boundary and the GPU roads catch it and turn it
// into an error code or a CPU fallback.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brelka {

class EngineError : public std::runtime_error {
public:
    EngineError(std::string title, const std::string& message, uint64_t id1, uint64_t id2);

    const std::string& title() const noexcept { return title_; }
    uint64_t id1() const noexcept { return id1_; }
    uint64_t id2() const noexcept { return id2_; }

private:
    std::string title_;
    uint64_t id1_;
    uint64_t id2_;
};

// Reports the failure (the alert returns) and then throws EngineError with the same texts.
[[noreturn]] void reportAndThrow(const char* title, const char* message, const char* function,
                                 int64_t line, uint64_t id1, uint64_t id2);

}  // namespace brelka
