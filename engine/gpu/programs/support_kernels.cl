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
