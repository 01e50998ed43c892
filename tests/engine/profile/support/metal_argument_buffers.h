// How many Metal argument buffers the kernel sets hold, checked against what the dispatches
// of one frame can have in flight at once.
//
// A kernel slot writes an argument buffer again once the command buffer that used it has
// finished, and makes a new one only while every buffer it holds is still in flight. How many
// are in flight inside a frame depends on how far the device's worker lags the encoding
// thread, so on a loaded machine a later frame may legitimately need one more buffer than the
// first frames did. What does not depend on timing: every frame ends with its work done, so a
// slot never needs more buffers than its kernel has dispatches in one frame. A slot that makes
// or keeps a buffer per frame passes that bound within a few frames.
#pragma once

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/metal/gpu_filter_kernels_metal.h"
#include "engine/gpu/metal/gpu_plane_kernels_metal.h"
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"
#include "engine/gpu/metal/gpu_support_kernels_metal.h"
#include "engine/gpu/metal/metal_kernel_set.h"
#include "platform/metal/metal_testing.h"

#include <algorithm>
#include <map>
#include <string>

namespace brelka::test {

class ArgumentBufferBound {
public:
    // Starts recording dispatches (and clears what was recorded).
    ArgumentBufferBound() { platform::metal::testing::setDispatchTrace(true); }
    ~ArgumentBufferBound() { platform::metal::testing::setDispatchTrace(false); }

    // Takes the dispatches made since the last call (one frame's) into the per-kernel maxima.
    void endFrame() {
        std::map<std::string, size_t> frame;
        for (const auto& dispatch : platform::metal::testing::dispatchTrace()) ++frame[dispatch.function];
        platform::metal::testing::setDispatchTrace(true);
        for (const auto& [function, count] : frame) mostInOneFrame_[function] = std::max(mostInOneFrame_[function], count);
    }

    // The argument buffers held by every kernel slot of every context (each slot's in-flight
    // list; the sets never drop one before they are released, so this is also the count made)
    // and the slots holding more than their kernel's dispatches in one frame, as
    // "name: held > most" lines.
    struct Held {
        size_t held = 0;
        std::string overBound;
    };
    Held held() const {
        Held result;
        add(sadKernelSets(), result);
        add(filterKernelSets(), result);
        add(planeKernelSets(), result);
        add(supportKernelSets(), result);
        return result;
    }

private:
    template <class Set>
    void add(const GPUKernelSetTable<Set>& table, Held& result) const {
        for (size_t slot = 0; slot < kGPUKernelSetSlots; ++slot) {
            const auto* object = dynamic_cast<const MetalKernelObject*>(table.at(slot));
            if (object == nullptr) continue;
            for (size_t k = 0; k < table.at(slot)->kernelCount(); ++k) {
                const MetalKernelSlot& kernel = object->kernelSlot(k);
                const size_t held = kernel.argumentBuffers.size();
                result.held += held;
                if (held == 0 || !kernel.function) continue;
                const auto most = mostInOneFrame_.find(kernel.function->name());
                const size_t bound = most == mostInOneFrame_.end() ? 0 : most->second;
                if (held > bound)
                    result.overBound += kernel.function->name() + ": " + std::to_string(held) + " > " +
                                        std::to_string(bound) + "\n";
            }
        }
    }

    std::map<std::string, size_t> mostInOneFrame_;
};

}  // namespace brelka::test
