#include "platform/opencl/opencl_fault_injector.h"

#include <mutex>
#include <tuple>
#include <type_traits>

namespace platform::opencl {
namespace {

using AnyFunction = void (*)();

struct Rule {
    int32_t code = CL_SUCCESS;
    int64_t firstCall = 0;  // 0: no rule
    int64_t lastCall = 0;   // -1: no end
};

// The state of the one injector that may exist; the trampolines read it.
struct InjectorState {
    std::mutex lock;
    std::array<AnyFunction, kOpenCLEntryCount> real{};
    std::array<Rule, kOpenCLEntryCount> rules{};
    std::array<std::atomic<int64_t>, kOpenCLEntryCount> calls{};
    std::array<std::atomic<int64_t>, kOpenCLEntryCount> failures{};
    bool active = false;
};

InjectorState& injector() {
    static InjectorState* instance = new InjectorState;  // completion threads may still call
    return *instance;
}

// Counts the call and answers the code it must fail with, or CL_SUCCESS.
int32_t injectedCode(size_t index) {
    InjectorState& s = injector();
    const int64_t call = s.calls[index].fetch_add(1) + 1;
    std::lock_guard<std::mutex> guard(s.lock);
    const Rule& rule = s.rules[index];
    if (rule.firstCall == 0 || call < rule.firstCall) return CL_SUCCESS;
    if (rule.lastCall >= 0 && call > rule.lastCall) return CL_SUCCESS;
    s.failures[index].fetch_add(1);
    return rule.code;
}

template <OpenCLEntry E, class R, class... Args>
R CL_API_CALL trampoline(Args... args) {
    constexpr size_t index = static_cast<size_t>(E);
    const int32_t code = injectedCode(index);
    if (code != CL_SUCCESS) {
        if constexpr (std::is_pointer_v<R>) {
            // Creating entry points report their code through their last argument.
            cl_int* error = std::get<sizeof...(Args) - 1>(std::forward_as_tuple(args...));
            if (error) *error = code;
            return nullptr;
        } else {
            return static_cast<R>(code);
        }
    }
    auto* real = reinterpret_cast<R(CL_API_CALL*)(Args...)>(injector().real[index]);
    return real(args...);
}

template <OpenCLEntry E, class R, class... Args>
auto wrap(R(CL_API_CALL*)(Args...)) -> R(CL_API_CALL*)(Args...) {
    return &trampoline<E, R, Args...>;
}

}  // namespace

OpenCLFaultInjector::OpenCLFaultInjector(const OpenCLFunctions& real) {
    InjectorState& s = injector();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.active = true;
        s.rules.fill(Rule{});
        for (auto& count : s.calls) count.store(0);
        for (auto& count : s.failures) count.store(0);
#define BRELKA_OPENCL_WRAP(name)                                                           \
    s.real[static_cast<size_t>(OpenCLEntry::name)] = reinterpret_cast<AnyFunction>(real.name); \
    wrapped_.name = real.name ? wrap<OpenCLEntry::name>(real.name) : nullptr;
        BRELKA_OPENCL_ENTRY_POINTS(BRELKA_OPENCL_WRAP)
#undef BRELKA_OPENCL_WRAP
    }
    previous_ = installOpenCLFunctions(&wrapped_);
}

OpenCLFaultInjector::~OpenCLFaultInjector() {
    installOpenCLFunctions(previous_);
    clearFailures();
    // The real entry points stay recorded: a completion thread of the implementation may
    // still be inside a wrapped call.
}

void OpenCLFaultInjector::failCall(OpenCLEntry entry, int32_t code, int nth, int times) {
    InjectorState& s = injector();
    const auto index = static_cast<size_t>(entry);
    if (index >= kOpenCLEntryCount || nth < 1 || times == 0) return;
    std::lock_guard<std::mutex> guard(s.lock);
    const int64_t first = s.calls[index].load() + nth;
    s.rules[index] = Rule{code, first, times < 0 ? -1 : first + times - 1};
}

void OpenCLFaultInjector::clearFailures() {
    InjectorState& s = injector();
    std::lock_guard<std::mutex> guard(s.lock);
    s.rules.fill(Rule{});
}

int64_t OpenCLFaultInjector::calls(OpenCLEntry entry) const {
    const auto index = static_cast<size_t>(entry);
    return index < kOpenCLEntryCount ? injector().calls[index].load() : 0;
}

int64_t OpenCLFaultInjector::failures(OpenCLEntry entry) const {
    const auto index = static_cast<size_t>(entry);
    return index < kOpenCLEntryCount ? injector().failures[index].load() : 0;
}

}  // namespace platform::opencl
