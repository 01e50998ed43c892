// The test kernel set's program: two kernels over 32-bit words. The 32-bit, 32-wide variant
// lacks the second kernel, so that a program without one of its set's kernels can be tried.
__kernel void add_one(__global uint* data, ulong offset, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[offset + i] += 1u;
}

#if !(BRELKA_ADDRESS_BITS == 32 && BRELKA_WAVEFRONT_WIDTH == 32)
__kernel void scale_by(__global uint* data, ulong offset, uint factor, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[offset + i] *= factor;
}
#endif
