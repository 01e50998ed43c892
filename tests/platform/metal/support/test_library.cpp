#include "platform/metal/test_library.h"

namespace platform::metal {
namespace {

constexpr const char* kSource = R"(
kernel void scaled_copy(global float* dst, long dstOffset, global const float* src, long srcOffset,
                        float scale, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) dst[dstOffset + i] = src[srcOffset + i] * scale;
}

kernel void reduce_sum(global int* acc, long accOffset, global const int* src, long srcOffset, uint count) {
    const size_t i = get_global_id(0);
    if (i < count) atomic_add(acc + accOffset, src[srcOffset + i]);
}

kernel void pack_constants(global ulong* out, long outOffset, uchar a, short b, float c, long d) {
    if (get_global_id(0) != 0) return;
    out[outOffset + 0] = a;
    out[outOffset + 1] = (ulong)(long)b;
    out[outOffset + 2] = as_uint(c);
    out[outOffset + 3] = (ulong)d;
}

kernel void null_marker(global int* out, long outOffset, global const int* optional) {
    const size_t i = get_global_id(0);
    out[outOffset + i] = optional ? optional[i] : -12345;
}
)";

ArgumentMember buffer(uint32_t index, uint32_t elementSize, int32_t offsetParameter) {
    return {index, ArgumentMember::Kind::Buffer, elementSize, offsetParameter};
}

ArgumentMember constant(uint32_t index, uint32_t size) {
    return {index, ArgumentMember::Kind::Constant, size, kNoOffsetParameter};
}

}  // namespace

LibraryImage testLibraryImage() {
    LibraryImage image;
    image.source = kSource;
    image.functions = {
        {"scaled_copy", {buffer(0, 4, 1), buffer(2, 4, 3), constant(4, 4), constant(5, 4)}},
        {"reduce_sum", {buffer(0, 4, 1), buffer(2, 4, 3), constant(4, 4)}},
        {"pack_constants", {buffer(0, 8, 1), constant(2, 1), constant(3, 2), constant(4, 4), constant(5, 8)}},
        {"null_marker", {buffer(0, 4, 1), buffer(2, 4, kNoOffsetParameter)}},
    };
    return image;
}

std::vector<uint8_t> testLibraryData() { return writeLibraryImage(testLibraryImage()); }

}  // namespace platform::metal
