// The test kernel module's program: adds one to each of the first `count` words.
__kernel void add_one(__global uint* data, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) data[i] += 1u;
}
