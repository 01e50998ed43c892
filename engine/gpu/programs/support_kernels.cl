// Kernel set D: support kernels of the luma cache slots. The luma pyramid planes hold 8-bit
// samples; a plane is addressed by the offset of its first picture sample and its stride in
// bytes, its borders lie before and after. Every work item guards its range.

// The reciprocal of a box window of radius r in 16-bit fixed point, as the CPU forms it.
inline uint window_reciprocal(uint radius) { return 65536u / (2u * radius + 1u); }

inline long sample_index(ulong offset, long row, long column, uint stride) {
    return (long)offset + row * (long)stride + column;
}

// Slot 9: 2 x 2 averaging with truncation into the next level of the pyramid.
__kernel void luma_halve(__global uchar* coarse, ulong co, __global const uchar* fine, ulong fo,
                         uint fineStride, uint coarseStride, uint coarseWidth,
                         uint coarseHeight) {
    const size_t x = get_global_id(0);
    const size_t y = get_global_id(1);
    if (x >= coarseWidth || y >= coarseHeight) return;
    const long a = sample_index(fo, 2 * (long)y, 2 * (long)x, fineStride);
    const long b = a + fineStride;
    const uint sum = (uint)fine[a] + fine[a + 1] + fine[b] + fine[b + 1];
    coarse[sample_index(co, (long)y, (long)x, coarseStride)] = (uchar)(sum >> 2);
}

// Slot 18: the horizontal box mean of radius r around every picture sample; the source's
// side borders (mirrored before) are read.
__kernel void luma_row_mean(__global uchar* d, ulong dOff, __global const uchar* x, ulong xo,
                            uint stride, uint width, uint height, uint radius) {
    const size_t column = get_global_id(0);
    const size_t row = get_global_id(1);
    if (column >= width || row >= height) return;
    const long centre = sample_index(xo, (long)row, (long)column, stride);
    uint sum = 0;
    for (long j = -(long)radius; j <= (long)radius; ++j) sum += x[centre + j];
    d[sample_index(dOff, (long)row, (long)column, stride)] =
        (uchar)((sum * window_reciprocal(radius)) >> 16);
}

// Slot 19: the top and bottom borders of c rows mirrored about the first and last picture
// rows, picture columns only; one work item per column.
__kernel void luma_mirror_rows(__global uchar* p, ulong po, uint stride, uint width,
                               uint height, uint c) {
    const size_t column = get_global_id(0);
    if (column >= width) return;
    const long h = (long)height;
    for (long j = 1; j <= (long)c; ++j) {
        p[sample_index(po, -j, (long)column, stride)] = p[sample_index(po, j, (long)column, stride)];
        p[sample_index(po, h - 1 + j, (long)column, stride)] =
            p[sample_index(po, h - 1 - j, (long)column, stride)];
    }
}

// Slot 24: the left and right borders of c columns mirrored about the first and last picture
// columns, over rows -c to h + c - 1. Work item (i, r): i < c writes left column -(i + 1),
// otherwise right column w + (i - c); r counts from row -c.
__kernel void luma_mirror_columns(__global uchar* p, ulong po, uint stride, uint width,
                                  uint height, uint c) {
    const size_t i = get_global_id(0);
    const size_t r = get_global_id(1);
    if (i >= 2 * (size_t)c || r >= (size_t)height + 2 * (size_t)c) return;
    const long row = (long)r - (long)c;
    const long w = (long)width;
    if (i < c) {
        const long j = (long)i + 1;
        p[sample_index(po, row, -j, stride)] = p[sample_index(po, row, j, stride)];
    } else {
        const long j = (long)(i - c) + 1;
        p[sample_index(po, row, w - 1 + j, stride)] = p[sample_index(po, row, w - 1 - j, stride)];
    }
}

// Slot 26: the detail of every picture sample of a level, clamp(128 + m - p, 0, 255), with m
// the vertical box mean of radius r of the row means (their top and bottom borders mirrored
// before). Each work item runs down one column of a tile of tileRows rows with a running
// window sum, as the CPU does down the whole column.
__kernel void luma_detail_tiles(__global uchar* level, ulong lo, __global const uchar* means,
                                ulong mo, uint stride, uint width, uint height, uint radius,
                                uint tileRows) {
    const size_t column = get_global_id(0);
    const long first = (long)get_global_id(1) * (long)tileRows;
    if (column >= width || first >= (long)height || tileRows == 0) return;
    const long last = min(first + (long)tileRows, (long)height);
    const long c = (long)column;
    const long r = (long)radius;
    const uint reciprocal = window_reciprocal(radius);
    uint sum = 0;
    for (long j = -r; j <= r; ++j) sum += means[sample_index(mo, first + j, c, stride)];
    for (long y = first;; ++y) {
        const int m = (int)((sum * reciprocal) >> 16);
        const long at = sample_index(lo, y, c, stride);
        level[at] = (uchar)clamp(128 + m - (int)level[at], 0, 255);
        if (y + 1 == last) break;
        sum += means[sample_index(mo, y + r + 1, c, stride)];
        sum -= means[sample_index(mo, y - r, c, stride)];
    }
}

// ---- block means of the motion search ----

// The sum of one column of 16 samples of a block, top to bottom, in the plane's precision
// (0 bytes, 1 16-bit words, 2 floats); integer sums are exact in a float.
inline float block_column_sum(__global const uchar* plane, ulong offset, uint precision, uint stride,
                              long x, long y) {
    if (precision == 0) {
        __global const uchar* p = plane + offset + y * (long)stride + x;
        uint sum = 0;
        for (int r = 0; r < 16; ++r) sum += p[r * (long)stride];
        return (float)sum;
    }
    if (precision == 1) {
        __global const ushort* p = (__global const ushort*)plane + offset + y * (long)stride + x;
        uint sum = 0;
        for (int r = 0; r < 16; ++r) sum += p[r * (long)stride];
        return (float)sum;
    }
    __global const float* p = (__global const float*)plane + offset + y * (long)stride + x;
    float sum = 0.0f;
    for (int r = 0; r < 16; ++r) sum += p[r * (long)stride];
    return sum;
}

inline long block_origin(long index, long size) { return min(16 * index, size - 16); }

// Slot 21: the mean of every 16 x 16 block of the three planes at level 0 (blocks of the
// last row and column moved inside the picture), in 8-bit units. Sixteen work items per
// block, one per column, then the column sums are folded in halves (8, 4, 2, 1 apart), the
// order in which the CPU adds a float block. The second launch dimension is the plane.
// Work groups hold whole blocks, at most 16 of them.
__kernel void block_means(__global const uchar* p0, ulong o0, __global const uchar* p1, ulong o1,
                          __global const uchar* p2, ulong o2, uint width, uint height,
                          __global float* m0, ulong mo0, __global float* m1, ulong mo1,
                          __global float* m2, ulong mo2, uint precision, uint stride) {
    __local float columns[256];
    const uint plane = (uint)get_global_id(1);
    const size_t item = get_global_id(0);
    const size_t here = get_local_id(0);
    const long blocksX = ((long)width + 15) / 16;
    const long blocks = blocksX * (((long)height + 15) / 16);
    const long block = (long)(item / 16);
    const int column = (int)(item % 16);
    const bool inside = block < blocks && plane < 3 && width >= 16 && height >= 16 && here < 256;

    float sum = 0.0f;
    if (inside) {
        __global const uchar* source = plane == 0 ? p0 : plane == 1 ? p1 : p2;
        const ulong offset = plane == 0 ? o0 : plane == 1 ? o1 : o2;
        const long x = block_origin(block % blocksX, (long)width) + column;
        const long y = block_origin(block / blocksX, (long)height);
        sum = block_column_sum(source, offset, precision, stride, x, y);
    }
    if (here < 256) columns[here] = sum;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int apart = 8; apart >= 1; apart /= 2) {
        if (here < 256 && column < apart) columns[here] += columns[here + apart];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (!inside || column != 0) return;
    const float scale = precision == 1 ? 1.0f / 65536.0f : 1.0f / 256.0f;
    __global float* means = plane == 0 ? m0 + mo0 : plane == 1 ? m1 + mo1 : m2 + mo2;
    means[block] = columns[here] * scale;
}

// Slot 4: the block means of a coarser level from the level below it, in the three
// whole-pyramid arrays (a level's means follow the finer level's): each coarse block is the
// mean of the 2 x 2 finer blocks below it, the right and lower ones clamped to the finer
// grid. Two-dimensional over the coarse blocks. Arguments 7 and 11 are not read.
__kernel void block_means_coarser(__global float* m0, ulong o0, __global float* m1, ulong o1,
                                  __global float* m2, ulong o2, ulong fineStart, ulong coarseStart,
                                  ulong unused0, uint fineX, uint fineY, ulong unused1,
                                  uint coarseX, uint coarseY) {
    const size_t j = get_global_id(0);
    const size_t i = get_global_id(1);
    if (j >= coarseX || i >= coarseY || fineX == 0 || fineY == 0) return;
    const long top = min(2 * (long)i, (long)fineY - 1);
    const long bottom = min(2 * (long)i + 1, (long)fineY - 1);
    const long left = min(2 * (long)j, (long)fineX - 1);
    const long right = min(2 * (long)j + 1, (long)fineX - 1);
    for (int p = 0; p < 3; ++p) {
        __global float* means = p == 0 ? m0 + o0 : p == 1 ? m1 + o1 : m2 + o2;
        __global const float* fine = means + fineStart;
        const float sum = fine[top * (long)fineX + left] + fine[top * (long)fineX + right] +
                          fine[bottom * (long)fineX + left] + fine[bottom * (long)fineX + right];
        means[coarseStart + (long)i * coarseX + (long)j] = sum * 0.25f;
    }
}
