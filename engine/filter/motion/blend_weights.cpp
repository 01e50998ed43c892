/*
 * Fills the three blend tables from one product of two tents and hands them out from a single
 * static holder.
 */
#include "engine/filter/motion/blend_weights.h"

#include "engine/runtime/zk_static.h"

namespace brelka {
namespace {

constinit ZkStatic<BlendWeightFuncs> blendWeightsHolder{50, 0xB1E0D701u};

}  // namespace

BlendWeightFuncs::BlendWeightFuncs() {
    for (int i = 0; i < kBlendWindow; ++i)
        for (int j = 0; j < kBlendWindow; ++j) {
            // For (20, 10) the product is 12 * 10 = 120, stored as 7 in the integer tables, which
            // drop the remainder, and as 0.46875 in the float table.
            const int32_t a = blendTent(i) * blendTent(j);
            table8[i * kBlendWindow + j] = static_cast<uint16_t>(a / 16);
            table16[i * kBlendWindow + j] = static_cast<uint32_t>(a / 16);
            tableF[i * kBlendWindow + j] = static_cast<float>(a) / 256.0f;
        }
}

const BlendWeightFuncs& blendWeightFuncs() { return blendWeightsHolder.get(); }

}  // namespace brelka
