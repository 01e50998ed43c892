// The reciprocal weight sums of compensated-frame synthesis: for every pixel of the frame,
// the reciprocal of the sum of the tent-window weights that the block grid lays over it
// (8-bit frames: 16-bit 65664 / sum; 16-bit frames: 32-bit 2 (2147483712 / sum); float
// frames: 1 / sum). Rows with the same bytes share one row, so the table holds one pointer
// per frame row.
#pragma once

#include "engine/runtime/allocator.h"
#include "engine/filter/motion/motion_geometry.h"
#include "engine/filter/planes/padded_plane.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brelka {

class SynthesisWeights {
public:
    // Builds the sums of the geometry's frame size and bit depth by laying every block's
    // window (zero vectors) over a plane of ones with the synthesis kernels. The plane has
    // a border of 8; samples of 2 bytes (alignment 16) for 8-bit frames, else 4 (alignment 32).
    void build(const MotionGeometry& geometry, bool gpuVisibleMemory);
    void release();

    bool built() const { return !rows_.empty(); }
    template <class Reciprocal>
    const Reciprocal* row(int64_t r) const {
        return reinterpret_cast<const Reciprocal*>(rows_[static_cast<size_t>(r)]);
    }
    int64_t distinctRows() const { return distinctRows_; }
    const PaddedPlane& plane() const { return plane_; }

private:
    struct EngineBlockFree {
        void operator()(uint8_t* block) const noexcept { engineFree(block); }
    };

    PaddedPlane plane_;
    std::unique_ptr<uint8_t, EngineBlockFree> memory_;
    std::vector<const uint8_t*> rows_;
    int64_t distinctRows_ = 0;
};

}  // namespace brelka
