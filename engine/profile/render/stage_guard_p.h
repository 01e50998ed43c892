// The error handling every stage worker shares: a stop request ends the worker quietly, a
// GPU failure is reported and raises the instance's gpuFailed (through the stage handle) so
// the render tries again, an engine error
// was reported where it was raised. The body answers whether its work succeeded.
#pragma once

#include "engine/runtime/engine_error.h"
#include "engine/filter/job_progress.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/profile/stage_handle.h"

namespace brelka {

template <class Body>
bool guardedStage(StageHandle handle, Body&& body) {
    if (handle.gpuFailed()) return false;
    try {
        return body();
    } catch (const ProcessingStop&) {
        return false;
    } catch (const GPUError& error) {
        if (GPUManager* manager = gpuLayerManager()) reportGPUError(*manager, error);
        handle.setGpuFailed();
        return false;
    } catch (const EngineError&) {
        return false;
    }
}

}  // namespace brelka
