// The GPU side of the spatial filter stage: a worker bound to a device of the job's lease
// takes the large tiles of the stage's TileTree that fit its device, filters each on the
// device (the same road as filterTile on the CPU) and writes the tile's own area into the
// destination; the CPU workers take the finest tiles beside it.
//
//   // on a worker bound to a leased device (ScopedGpuBinding), inside the stage's guard:
//   filterTilesOnGpu(run, source, original, destination, noise, lumaOnly, tree,
//                    GpuTileDevice{devices, &control}, stack);
#pragma once

#include "engine/core/tile_tree.h"
#include "engine/filter/gpu_thread_binding.h"
#include "engine/profile/render/cpu_tile_filter.h"
#include "engine/profile/stage_run.h"

#include <cstdint>

namespace brelka {

class GrowingMemoryStack;
class Image;

// The largest padded tile a device takes (pixels of each plane buffer).
inline constexpr int64_t kGpuTileCapacity = int64_t{1} << 20;

// True when the device can serve the job: its planes' settings are within the device plane
// filter's range, and noise images (if any) are the luma-only kind (the three-plane ones carry
// the CPU filter's structure plane).
bool gpuTilesServe(const StageRun& run, const Image& source, TileNoiseImages noiseImages, bool lumaOnly);

// True when the calling thread's device holds the kernel sets the tile pass launches (filter
// and plane kernels, and the SAD kernels for block matching); a device without them leaves
// its tiles to the CPU.
bool deviceHoldsTileKernels();

// The tiles of a tile tree the device takes: larger than a finest tile (a frame of one finest
// tile is the CPU workers') and at most kGpuTileCapacity pixels.
int64_t gpuTileMinimum(TileTree& tree);

// The device side of a spatial stage worker: the job's lease and the run's failure control
// (may be null).
struct GpuTileDevice {
    const GpuDeviceSet& devices;
    GpuRunControl* control = nullptr;
};

// Filters the tiles the device takes from `tree` until none is left for it, on the device
// the calling thread is bound to (through the lease's manager), as filterTilesOnCpu does on
// the CPU. Cancellation, or a failed device of the run (the control, asked through
// shouldStop before every tile), throws ProcessingStop; device failures pass as GPUError, with the
// tile's area left unwritten. `stack` is the worker's CPU scratch stack (the tile's host
// planes). Answers the number of tiles filtered.
int64_t filterTilesOnGpu(const StageRun& run, const Image& source, const Image* secondSource, Image& destination,
                         TileNoiseImages noiseImages, bool lumaOnly, TileTree& tree, GpuTileDevice device,
                         GrowingMemoryStack& stack);

}  // namespace brelka
