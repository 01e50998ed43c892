// Kernel set A: the block-matching (SAD) stage's kernels.
#pragma OPENCL FP_CONTRACT OFF

#define kUnmeasured 2147483647u
#define kPatternHalf 3840

// The mean of the source at the pattern's displacements inside the frame, summed in the
// displacements' order.
__kernel void pattern_mean(__global float* estimate, ulong eo, __global const float* source,
                           ulong so, __constant int* patterns, uint width, uint height,
                           uint entry, uint count, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n || width == 0) return;
    const long x = (long)(i % width), y = (long)(i / width);
    float sum = 0.0f;
    float inside = 0.0f;
    for (uint m = 0; m < count; ++m) {
        const long dx = patterns[entry + m], dy = patterns[kPatternHalf + entry + m];
        const long sx = x + dx, sy = y + dy;
        if (sx < 0 || sx >= (long)width || sy < 0 || sy >= (long)height) continue;
        sum += source[so + sy * width + sx];
        inside += 1.0f;
    }
    estimate[eo + i] = inside > 0.0f ? sum / inside : 0.0f;
}

// The grid position of block (bx, by): steps of n / 2, the last pulled back inside, then n / 4
// to the left and up; relative to the plane's (-n / 4, -n / 4) that is the unshifted position.
inline long block_origin(long b, long step, long size) {
    return b * step < size - step ? b * step : size - step;
}

inline void block_sads(__global const uchar* plane, __global uint* sads,
                       __global const int* table, long pitch, long stride, long width,
                       long height, uint count, uint capacity, long n) {
    const long step = n / 2, border = n / 4;
    const long columns = (width + step - 1) / step;
    const long bx = get_group_id(0), by = get_group_id(1);
    if (bx >= columns || by >= (height + step - 1) / step) return;
    // Plane coordinates are counted from the shifted origin (-border, -border).
    const long x = block_origin(bx, step, width), y = block_origin(by, step, height);
    const long maxX = width - n + border, maxY = height - n + border;
    __global uint* out = sads + (by * columns + bx) * stride;
    __global const uchar* block = plane + y * pitch + x;
    for (uint i = get_local_id(0); i < count; i += get_local_size(0)) {
        const long dx = table[i], dy = table[capacity + i];
        const long cx = x - border + dx, cy = y - border + dy;
        if (cx < -border || cx > maxX || cy < -border || cy > maxY) {
            out[i] = kUnmeasured;
            continue;
        }
        __global const uchar* candidate = block + dy * pitch + dx;
        uint sum = 0;
        for (long r = 0; r < n; ++r) {
            for (long c = 0; c < n; ++c) {
                sum += abs((int)block[r * pitch + c] - (int)candidate[r * pitch + c]);
            }
        }
        out[i] = sum;
    }
}

__kernel void block_sads16(__global const uchar* plane, ulong po, __global uint* sads, ulong so,
                           __global const int* table, ulong to, long pitch, long stride,
                           uint width, uint height, uint count, uint capacity) {
    block_sads(plane + po, sads + so, table + to, pitch, stride, width, height, count, capacity, 16);
}

__kernel void block_sads32(__global const uchar* plane, ulong po, __global uint* sads, ulong so,
                           __global const int* table, ulong to, long pitch, long stride,
                           uint width, uint height, uint count, uint capacity) {
    block_sads(plane + po, sads + so, table + to, pitch, stride, width, height, count, capacity, 32);
}
