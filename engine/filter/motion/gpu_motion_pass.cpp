#include "engine/filter/motion/gpu_motion_pass.h"

#include "engine/filter/motion/motion_estimation.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/programs/table_masks.h"

#include <bit>
#include <pthread.h>
#include <sched.h>

namespace brelka {

void GpuPriorityBoost::on() {
    if (boosted_) return;
    sched_param parameters{};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &parameters) != 0) return;
    const int maximum = sched_get_priority_max(policy);
    if (maximum < 0 || parameters.sched_priority >= maximum) return;
    policy_ = policy;
    priority_ = parameters.sched_priority;
    sched_param raised = parameters;
    raised.sched_priority = parameters.sched_priority + 1;
    boosted_ = pthread_setschedparam(pthread_self(), policy, &raised) == 0;
}

void GpuPriorityBoost::off() {
    if (!boosted_) return;
    sched_param parameters{};
    parameters.sched_priority = priority_;
    pthread_setschedparam(pthread_self(), policy_, &parameters);
    boosted_ = false;
}

void scrambleMotionNoiseTable(std::span<uint32_t> words) {
    if (words.size() < 3) return;
    uint32_t state = BRELKA_MOTION_SEED;
    for (size_t i = words.size(); i > 0; --i) {
        state = BRELKA_TABLE_NEXT(state);
        words[i - 1] ^= state;
    }
    words[0] ^= BRELKA_MOTION_MASK0;
    words[1] ^= words[0] ^ BRELKA_MOTION_MASK1;
    words[2] ^= words[1] ^ BRELKA_MOTION_MASK2;
}

void unscrambleMotionNoiseTable(std::span<uint32_t> words) {
    if (words.size() < 3) return;
    brelka_unscramble_motion_table(words.data(), static_cast<unsigned int>(words.size()));
}

void convertDeviceMotionRecord(std::span<const uint32_t, kDeviceMotionRecordWords> device,
                               NeighbourMotionResult& host) {
    for (int p = 0; p < 3; ++p) {
        const uint32_t* d = device.data() + 5 * p;
        PlaneBrightnessFit& fit = host.fit[p];
        fit.gain = std::bit_cast<float>(d[1]);
        fit.offset = std::bit_cast<float>(d[2]);
        fit.errorBefore = std::bit_cast<float>(d[3]);
        fit.errorAfter = std::bit_cast<float>(d[4]);
        fit.reliablePercent = std::bit_cast<float>(d[0]);
    }
    host.meanSad = 2147483648.0f;
    host.meanVectorX = 0.0f;
    host.meanVectorY = 0.0f;
    host.temporalDifference = host.wantTemporalDifference != 0 ? static_cast<int64_t>(device[18]) : -1;
}

std::vector<uint64_t> motionRecordStarts(const MotionGeometry& geometry) {
    std::vector<uint64_t> starts(static_cast<size_t>(geometry.levelCount) + 1, 0);
    for (int64_t l = 0; l < geometry.levelCount; ++l)
        starts[static_cast<size_t>(l) + 1] =
            starts[static_cast<size_t>(l)] + static_cast<uint64_t>(motionBlockCount(geometry, l)) * kGPUMotionRecordWords;
    return starts;
}

void searchDeviceMotion(MotionInstance& instance, const MotionGeometry& geometry, const DeviceMotionSearch& search,
                        int64_t topLevel) {
    const size_t levels = static_cast<size_t>(geometry.levelCount);
    if (topLevel < 0 || topLevel >= geometry.levelCount || search.central.size() < levels ||
        search.neighbour.size() < levels)
        raiseGPUInvariant("Device motion search without the pyramid levels", "searchDeviceMotion", 0x6A0C5101,
                          static_cast<uint64_t>(geometry.levelCount));
    const ValidatedSettings& settings = instance.filterSettings();
    const MotionNoiseFloors& floors = instance.motionNoiseFloors();
    const std::vector<uint64_t> records = motionRecordStarts(geometry);
    const std::vector<uint64_t> noise =
        blockMeanStarts(std::span(geometry.blocksX.data(), levels), std::span(geometry.blocksY.data(), levels));
    const auto at = [](const GPUBuffer& base, uint64_t elements) {
        GPUBuffer b = base;
        b.elementOffset += static_cast<int64_t>(elements);
        return b;
    };

    for (int64_t l = topLevel; l >= 0; --l) {
        const size_t i = static_cast<size_t>(l);
        const GPULumaPlane& central = search.central[i];
        const GPULumaPlane& neighbour = search.neighbour[i];
        if (central.stride != neighbour.stride || central.width != neighbour.width ||
            central.height != neighbour.height)
            raiseGPUInvariant("Pyramid levels of different geometry", "searchDeviceMotion", 0x6A0C5102,
                              static_cast<uint64_t>(l));
        const GPUBuffer blocks = at(search.records, records[i]);
        GPUMotionLevel level;
        level.central = central.buffer;
        level.centralOrigin = central.origin;
        level.neighbour = neighbour.buffer;
        level.neighbourOrigin = neighbour.origin;
        level.stride = central.stride;
        level.width = central.width;
        level.height = central.height;
        level.blocksX = static_cast<uint32_t>(geometry.blocksX[i]);
        level.blocksY = static_cast<uint32_t>(geometry.blocksY[i]);
        level.records = blocks.buffer;
        level.recordsOffset = static_cast<int64_t>(blocks.byteOffset() / 4);

        const MotionThresholds thresholds = motionThresholds(settings, floors, l);
        const bool refine = central.width >= 32 && central.height >= 32;
        const GPUBuffer levelNoise = at(search.noise, noise[i]);
        const bool top = l == topLevel;
        launchCoreKernelC(level, top ? blocks : at(search.records, records[i + 1]),
                          top ? 0 : static_cast<uint32_t>(geometry.blocksX[i + 1]),
                          top ? 0 : static_cast<uint32_t>(geometry.blocksY[i + 1]), levelNoise, refine,
                          thresholds.searchScale);
        if (refine) launchCoreKernelD(level, levelNoise, thresholds.refineScale);
        if (l == 0 && settings.motionSmoothing != 0) {
            launchCoreKernelG(level, 1.0f);
            launchCoreKernelG(level, 2.0f);
        }
    }
}

}  // namespace brelka
