// The error handling every stage worker shares: a stop request ends the worker quietly, a
// GPU failure is reported and marks the instance so the render tries again, an engine error
// was reported where it was raised. The body answers whether its work succeeded.
#pragma once

#include "engine/runtime/engine_error.h"
#include "engine/filter/job_progress.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/filter_instance.h"

namespace brelka {

template <class Body>
bool guardedStage(FilterInstance& instance, Body&& body) {
    if (instance.gpuFailed()) return false;
    try {
        return body();
    } catch (const ProcessingStop&) {
        return false;
    } catch (const GPUError& error) {
        if (GPUManager* manager = gpuLayerManager()) reportGPUError(*manager, error);
        instance.setGpuFailed();
        return false;
    } catch (const EngineError&) {
        return false;
    }
}

}  // namespace brelka
