// Plane transfers between images and device buffers, and the sample conversions on the
// device: an upload copies an image plane's raw samples (1, 2 or 4 bytes by bit depth) into a
// packed device plane; the conversion kernels of set B turn raw planes into float planes on
// the engine's 0..255 scale and back with the CPU's rules, so that a round trip through the
// device equals the CPU conversion bit for bit; a download copies raw planes back.
//
// Routes: a whole plane goes in one copy; a rectangle of a larger image (a job) goes as a
// pitched copy (the back end's rectangle copy where it has one, else one copy per row); the
// staged variants pack the samples into a host buffer first and copy that in one piece (the
// OpenCL back end pins no host memory, so this is its route for host buffers of a worker's
// memory stack). The back end's copies may end after a call returns: the host image must
// stay valid until the device has passed them (a synchronisation), and a downloaded image is
// read only after one.
//
//   GPUBuffer raw[3], planes[3];                       // from the memory stack
//   uploadImagePlanes(api, image, raw);
//   convertInputPlanes(raw, planes, image.bitDepth(), image.width() * image.height());
//   ... kernels on planes ...
//   downloadImage(api, planes, raw, output);
#pragma once

#include "engine/core/image_types.h"
#include "engine/gpu/gpu_api.h"
#include "engine/gpu/gpu_types.h"

#include <cstdint>
#include <span>

namespace brelka {

class Image;

// Bytes per sample of a bit-depth code: 1, 2, 4 for codes 0, 1, 2; code 3 (the half-float
// precision of the planning) is sized like code 1, any other code like code 0.
uint64_t gpuBytesPerSample(int32_t bitDepthCode);

// A rectangle of an image plane; an empty one (width or height 0) is the whole plane.
struct GPUPlaneRect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// Copies the samples of colour plane `plane` (or its rectangle) into `destination`, packed
// (row pitch = rectangle width). A plane the image does not have, or a rectangle outside it,
// is reported and raised as GPUError.
void uploadImagePlane(GPUApi& api, const Image& image, int plane, const GPUBuffer& destination,
                      const GPUPlaneRect& rect = {});
// The image's colour planes; for a mono image plane 0 is uploaded and copied on the device
// into planes 1 and 2.
void uploadImagePlanes(GPUApi& api, const Image& image, std::span<const GPUBuffer, 3> destination,
                       const GPUPlaneRect& rect = {});
// The same through `staging` (at least the rectangle's bytes). Copies may end after the
// call returns: the single-plane form leaves `staging` to the device until the caller
// synchronises; the three-plane form synchronises after each plane.
void uploadImagePlaneStaged(GPUApi& api, const Image& image, int plane, const GPUBuffer& destination,
                            std::span<uint8_t> staging, const GPUPlaneRect& rect = {});
void uploadImagePlanesStaged(GPUApi& api, const Image& image, std::span<const GPUBuffer, 3> destination,
                             std::span<uint8_t> staging, const GPUPlaneRect& rect = {});

// Raw planes of `depth` into float planes, `count` samples each (set B slots 61, 59, 35).
void convertInputPlanes(std::span<const GPUBuffer> raw, std::span<const GPUBuffer> floats, ImageBitDepth depth,
                        uint64_t count);
// Float planes into raw planes of `depth` (slots 10, 29, 57).
void convertOutputPlanes(std::span<const GPUBuffer> floats, std::span<const GPUBuffer> raw, ImageBitDepth depth,
                         uint64_t count);

// Raw packed device planes into the image's colour planes (or their rectangle). Without
// `staging` the copies may end after the call returns (synchronise before reading the
// image); through `staging` each plane is complete when the call returns.
void downloadImagePlanes(GPUApi& api, std::span<const GPUBuffer> raw, Image& image, const GPUPlaneRect& rect = {},
                         std::span<uint8_t> staging = {});
// Float planes converted into `raw` (scratch of the image's sample size) and downloaded.
void downloadImage(GPUApi& api, std::span<const GPUBuffer> floats, std::span<const GPUBuffer> raw, Image& image,
                   const GPUPlaneRect& rect = {});

// Copies a width x height rectangle of samples of `bytesPerSample` from each source plane
// (row pitch in samples, starting at sample (x, y)) into packed destination planes, on the
// device (set B slot 18 for 4-byte samples, slot 30 for the others, bytewise).
void copyDevicePlanes(std::span<const GPUBuffer> source, uint64_t sourcePitch, uint64_t x, uint64_t y,
                      std::span<const GPUBuffer> destination, uint64_t width, uint64_t height,
                      uint64_t bytesPerSample);
// Copies a width x height rectangle of samples between two pitched device planes (pitches
// in samples), each starting at its buffer's offset (set B slot 18 or 30).
void copyDeviceRect(const GPUBuffer& source, uint64_t sourcePitch, const GPUBuffer& destination,
                    uint64_t destinationPitch, uint64_t width, uint64_t height, uint64_t bytesPerSample);
// Mirrors k rows and columns of the width x height picture at `origin` (pitch in samples)
// into its border, as PaddedPlane::mirrorBorders does: rows first (sample -j takes sample
// j), then the columns over the picture's rows and the mirrored ones. The border must hold
// k samples on every side; k must be smaller than both sides of the picture.
void mirrorDeviceBorders(const GPUBuffer& origin, uint64_t pitch, uint64_t width, uint64_t height, uint64_t k,
                         uint64_t bytesPerSample);

}  // namespace brelka
