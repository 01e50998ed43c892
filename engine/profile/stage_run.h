// What the tile stages of a filtering job read and report to, gathered by the filter
// instance for the job (FilterInstance::stageRun) and passed in, so that a stage sees the
// validated settings, the noise data, the job's frame set, and progress and cancellation,
// and nothing else of the instance.
//
//   const StageRun run = instance.stageRun(&context);
//   filterTilesOnCpu(run, source, nullptr, destination, {}, false, tree, stack);
#pragma once

#include "engine/core/plane_filter_settings.h"
#include "engine/core/validated_settings.h"
#include "engine/filter/job_progress.h"
#include "engine/profile/derived_noise_model.h"

#include <span>

namespace brelka {

class StageContext;

struct StageRun {
    // The validated settings view; null while the instance has no settings record.
    const ValidatedSettings* settings;
    // The noise model the instance derived from its profile, and the plane parameters and
    // noise tables derived from it and the settings.
    const DerivedNoiseModel& noise;
    std::span<const PlaneFilterSettings, 3> planes;
    std::span<const PlaneNoiseTable, 3> noiseTables;
    // The job's progress (stages add their shares) and cancellation.
    JobProgress& job;
    // The job's frame set and its pattern analysis (may be null: the block-matching stage
    // then passes the channels through).
    const StageContext* frames = nullptr;
};

}  // namespace brelka
