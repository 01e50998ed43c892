// Kernel set B: buffer kernels and element-wise passes. Each work item handles one element
// and guards the range.

// Slot 22: zeroes `count` 16-byte words.
__kernel void zero_words16(__global uint4* data, ulong offset, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[offset + i] = (uint4)(0u);
}

// Slot 24: writes `value` into `count` floats.
__kernel void fill_floats(__global float* data, ulong offset, float value, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[offset + i] = value;
}

// Slot 28: zeroes `count` 4-byte words.
__kernel void zero_words4(__global uint* data, ulong offset, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[offset + i] = 0u;
}

// Slot 43: writes `value` into `count` groups of four floats.
__kernel void fill_float4(__global float4* data, ulong offset, float value, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[offset + i] = (float4)(value);
}

// Slot 11: the square root of max(x, 0) (a sum of squares a rounding below zero gives 0).
__kernel void clamped_root(__global float* d, ulong dOff, __global const float* x, ulong xo,
                           uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = sqrt(fmax(x[xo + i], 0.0f));
}

// Slot 20: x squared.
__kernel void square_values(__global float* d, ulong dOff, __global const float* x, ulong xo,
                            uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = x[xo + i] * x[xo + i];
}
