#include "engine/filter/motion/gpu_motion_pass.h"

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

}  // namespace brelka
