// Kernel set D: support kernels of the luma cache slots. The luma pyramid planes hold 8-bit
// samples; a plane is addressed by the offset of its first picture sample and its stride in
// bytes, its borders lie before and after. Every work item guards its range. Float products
// and sums round one operation at a time, as the CPU's do.
#pragma OPENCL FP_CONTRACT OFF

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

// One entry of a noise table of `count` words as the motion passes store it: the running
// generator's mask of the entry (its (count - k)-th state), after undoing the chain over the
// first three words (table_masks.h).
inline uint motion_table_entry(__global const uint* table, uint count, uint k) {
    uint word = table[k];
    if (k == 0) word ^= BRELKA_MOTION_MASK0;
    if (k == 1) word ^= table[0] ^ BRELKA_MOTION_MASK1;
    if (k == 2) word ^= table[1] ^ BRELKA_MOTION_MASK2;
    uint state = BRELKA_MOTION_SEED;
    for (uint i = count; i > k; --i) state = BRELKA_TABLE_NEXT(state);
    return word ^ state;
}

inline uint motion_table_index(float level) {
    if (!(level >= 0.0f)) return 0;
    if (level >= 256.0f) return 256;
    return (uint)rint(level);
}

// Slot 4: the per-level kernel of the motion passes, in the three whole-pyramid arrays of
// block means and the array of block noise (each passed at the level's first element): with
// fineX > 0 the level's means are first made from the finer level's, which lies just before
// it (rounded up to 4 floats), as the mean of the 2 x 2 finer blocks with the right and lower
// ones clamped to the finer grid; then every block's noise sigma comes from the level's noise
// tables (three tables of 257 variances and a table of the three plane weights, each
// scrambled as the motion passes store them, from word tableOffset):
// sqrt(max(w2 t2[m2] + w0 t0[m0] + w1 t1[m1], 0) / (w2 + w1 + w0)), 0 without a positive sum.
// Two-dimensional over the level's blocks.
__kernel void level_block_noise(__global float* m0, ulong o0, __global float* m1, ulong o1,
                                  __global float* m2, ulong o2, __global float* noise, ulong nso,
                                  __global const uint* tables, uint fineX, uint fineY, ulong tableOffset,
                                  uint blocksX, uint blocksY) {
    const size_t j = get_global_id(0);
    const size_t i = get_global_id(1);
    if (j >= blocksX || i >= blocksY) return;
    const long index = (long)i * blocksX + (long)j;
    __global float* levels[3] = {m0 + o0, m1 + o1, m2 + o2};
    float mean[3];
    for (int p = 0; p < 3; ++p) {
        if (fineX > 0 && fineY > 0) {
            const long top = min(2 * (long)i, (long)fineY - 1);
            const long bottom = min(2 * (long)i + 1, (long)fineY - 1);
            const long left = min(2 * (long)j, (long)fineX - 1);
            const long right = min(2 * (long)j + 1, (long)fineX - 1);
            __global const float* fine = levels[p] - ((long)fineX * (long)fineY + 3) / 4 * 4;
            const float sum = fine[top * (long)fineX + left] + fine[top * (long)fineX + right] +
                              fine[bottom * (long)fineX + left] + fine[bottom * (long)fineX + right];
            levels[p][index] = sum * 0.25f;
        }
        mean[p] = levels[p][index];
    }
    __global const uint* t = tables + tableOffset;
    const float w0 = as_float(motion_table_entry(t + 3 * 257, 3, 0));
    const float w1 = as_float(motion_table_entry(t + 3 * 257, 3, 1));
    const float w2 = as_float(motion_table_entry(t + 3 * 257, 3, 2));
    const float denominator = (w2 + w1) + w0;
    float sigma = 0.0f;
    if (denominator > 0.0f) {
        const float v0 = as_float(motion_table_entry(t, 257, motion_table_index(mean[0])));
        const float v1 = as_float(motion_table_entry(t + 257, 257, motion_table_index(mean[1])));
        const float v2 = as_float(motion_table_entry(t + 2 * 257, 257, motion_table_index(mean[2])));
        const float numerator = (w2 * v2 + w0 * v0) + w1 * v1;
        sigma = sqrt(max(numerator, 0.0f) / denominator);
    }
    noise[nso + index] = sigma;
}

// ---- the block search of the motion analysis ----
// Block records hold 17 words in the order of the CPU's MotionBlock: 0 x, 1 y, 2-3 vector,
// 4-7 candidates x, 8-11 candidates y, 12-13 smoothed vector, 14 tolerance, 15 cost, 16 the
// flag bytes (refined, reliable, and a third byte that marks a block for refinement between
// the two search kernels of a level). Vectors round to the nearest integer, ties to even.

#ifdef cl_khr_fp64
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
typedef double motion_wide;
#else
typedef float motion_wide;
#endif

#define MOTION_RECORD_WORDS 17
#define MOTION_INVALID_SAD 2147483647u
#define MOTION_REFINE_MARK 0x10000u

__constant int kMotionPatternX[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
__constant int kMotionPatternY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The block of a launch with 2^shift work items per block: its index from both group
// components (the grid may have been rebalanced), or -1 for the work items after the first.
inline long motion_block_index(uint shift) {
    const size_t group = get_group_id(0) * get_local_size(1) + get_local_id(1);
    const size_t item = group * get_local_size(0) + get_local_id(0);
    if ((item & (((size_t)1 << shift) - 1)) != 0) return -1;
    return (long)(item >> shift);
}

inline int round_vector(float v) { return (int)rint(v); }

inline bool motion_inside16(long x, long y, uint width, uint height) {
    return x >= -8 && x <= (long)width - 8 && y >= -8 && y <= (long)height - 8;
}
inline bool motion_inside32(long x, long y, uint width, uint height) {
    return x >= -8 && x <= (long)width - 24 && y >= -8 && y <= (long)height - 24;
}

inline uint motion_sad(__global const uchar* a, long ai, __global const uchar* b, long bi, uint stride, int n) {
    uint sum = 0;
    for (int r = 0; r < n; ++r) {
        const long ar = ai + r * (long)stride;
        const long br = bi + r * (long)stride;
        for (int k = 0; k < n; ++k) sum += abs_diff(a[ar + k], b[br + k]);
    }
    return sum;
}

inline long motion_at(ulong origin, long x, long y, uint stride) { return (long)origin + y * (long)stride + x; }

typedef struct {
    uint startCost;
    int bestX;
    int bestY;
    uint bestCost;
} MotionTwoStep;

// The two-step search (steps 2 then 1) around (sx, sy); the earlier pattern position wins
// ties and a move needs a strictly smaller cost.
inline MotionTwoStep motion_two_step(__global const uchar* c, long ci, __global const uchar* n, ulong no,
                                     uint stride, uint width, uint height, int sx, int sy) {
    MotionTwoStep r;
    r.startCost = MOTION_INVALID_SAD;
    r.bestX = 0;
    r.bestY = 0;
    r.bestCost = MOTION_INVALID_SAD;
    if (!motion_inside16(sx, sy, width, height)) return r;
    r.startCost = motion_sad(c, ci, n, motion_at(no, sx, sy, stride), stride, 16);
    r.bestX = sx;
    r.bestY = sy;
    r.bestCost = r.startCost;
    for (int step = 2; step >= 1; --step) {
        int best = -1;
        uint bestCost = MOTION_INVALID_SAD;
        for (int p = 0; p < 8; ++p) {
            const int x = r.bestX + step * kMotionPatternX[p];
            const int y = r.bestY + step * kMotionPatternY[p];
            const uint cost = motion_inside16(x, y, width, height)
                                  ? motion_sad(c, ci, n, motion_at(no, x, y, stride), stride, 16)
                                  : MOTION_INVALID_SAD;
            if (best < 0 || cost < bestCost) {
                best = p;
                bestCost = cost;
            }
        }
        if (bestCost < r.bestCost) {
            r.bestX += step * kMotionPatternX[best];
            r.bestY += step * kMotionPatternY[best];
            r.bestCost = bestCost;
        }
    }
    return r;
}

inline long motion_window_origin(long block, uint size) { return clamp(block - 8, 0L, (long)size - 32); }

// Slot 6 (and its twin, slot 23): one level's block search. Per block: the prediction and
// the four candidates from the parent level (the four nearest parents doubled, mixed 9:3:3:1;
// none at the top level), a two-step search around the prediction and one around the
// cheapest candidate far from it, and the decision: a better match replaces the prediction
// only when it beats it by more than twice the block's noise times the level's search
// scale; a kept prediction is marked for refinement when the level holds a 32 x 32 window.
// 32 work items per block, the first works.
#define MOTION_SEARCH_ARGUMENTS                                                                    \
    __global const uchar *central, ulong co, __global const uchar *neighbour, ulong no, uint stride, \
        uint width, uint height, uint blocksX, uint blocksY, __global uint *blocks, ulong bo,       \
        __global const uint *parents, ulong po, __global const float *noise, ulong nso, ulong parentsY, \
        ulong refine, uint parentsX, ulong unused0, ulong unused1, ulong unused2, ulong unused3,   \
        ulong unused4, ulong unused5, ulong unused6, ulong unused7, ulong unused8, ulong unused9,   \
        float searchScale

inline void motion_level_search(MOTION_SEARCH_ARGUMENTS) {
    const long b = motion_block_index(5);
    if (b < 0 || b >= (long)blocksX * (long)blocksY) return;
    const long i = b / blocksX, j = b % blocksX;
    __global uint* rec = blocks + bo + b * MOTION_RECORD_WORDS;
    const int bx = (int)min(16 * j, (long)width - 16);
    const int by = (int)min(16 * i, (long)height - 16);
    float candX[4] = {0.0f, 0.0f, 0.0f, 0.0f}, candY[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float vx = 0.0f, vy = 0.0f;
    if (parentsX > 0) {
        const long pY = (long)parentsY, pX = (long)parentsX;
        const long g = min(i / 2, pY - 1);
        const long h = (i & 1) ? min(g + 1, pY - 1) : max(g - 1, 0L);
        const long c = min(j / 2, pX - 1);
        const long d = (j & 1) ? min(c + 1, pX - 1) : max(c - 1, 0L);
        const long source[4] = {g * pX + c, g * pX + d, h * pX + c, h * pX + d};
        for (int k = 0; k < 4; ++k) {
            __global const uint* p = parents + po + source[k] * MOTION_RECORD_WORDS;
            candX[k] = 2.0f * as_float(p[2]);
            candY[k] = 2.0f * as_float(p[3]);
        }
        vx = (9.0f * candX[0] + 3.0f * candX[1] + 3.0f * candX[2] + candX[3]) / 16.0f;
        vy = (9.0f * candY[0] + 3.0f * candY[1] + 3.0f * candY[2] + candY[3]) / 16.0f;
    }
    for (int k = 0; k < 4; ++k) {
        rec[4 + k] = as_uint(candX[k]);
        rec[8 + k] = as_uint(candY[k]);
    }
    rec[0] = (uint)bx;
    rec[1] = (uint)by;
    rec[12] = as_uint(0.0f);
    rec[13] = as_uint(0.0f);
    rec[14] = as_uint(0.0f);
    rec[15] = MOTION_INVALID_SAD;
    rec[16] = 0;

    const long ci = motion_at(co, bx, by, stride);
    const int px = round_vector(vx), py = round_vector(vy);
    const MotionTwoStep first = motion_two_step(central, ci, neighbour, no, stride, width, height, bx + px, by + py);
    uint m = first.bestCost;
    int bestX = first.bestX, bestY = first.bestY;

    uint candidateCost = MOTION_INVALID_SAD;
    int cx = 0, cy = 0;
    bool found = false;
    for (int k = 0; k < 4; ++k) {
        const int rx = round_vector(candX[k]), ry = round_vector(candY[k]);
        if (abs(rx - px) < 4 && abs(ry - py) < 4) continue;
        const int x = bx + rx, y = by + ry;
        if (!motion_inside16(x, y, width, height)) continue;
        const uint cost = motion_sad(central, ci, neighbour, motion_at(no, x, y, stride), stride, 16);
        if (!found || cost < candidateCost) {
            candidateCost = cost;
            cx = x;
            cy = y;
            found = true;
        }
    }
    if (found) {
        const MotionTwoStep second = motion_two_step(central, ci, neighbour, no, stride, width, height, cx, cy);
        if (second.bestCost < m) {
            m = second.bestCost;
            bestX = second.bestX;
            bestY = second.bestY;
        }
    }
    if (m == MOTION_INVALID_SAD) {
        rec[2] = as_uint(vx);
        rec[3] = as_uint(vy);
        return;
    }
    const uint c0 = first.startCost;
    const motion_wide level = (motion_wide)2.0 * (motion_wide)searchScale * (motion_wide)noise[nso + b];
    if (c0 != MOTION_INVALID_SAD && level + (motion_wide)m >= (motion_wide)c0) {
        rec[2] = as_uint(vx);
        rec[3] = as_uint(vy);
        rec[15] = c0;
        if (refine != 0) rec[16] = MOTION_REFINE_MARK;
    } else {
        rec[2] = as_uint((float)(bestX - bx));
        rec[3] = as_uint((float)(bestY - by));
        rec[15] = m;
    }
}

__kernel void motion_level_search_a(MOTION_SEARCH_ARGUMENTS) {
    motion_level_search(central, co, neighbour, no, stride, width, height, blocksX, blocksY, blocks, bo, parents,
                        po, noise, nso, parentsY, refine, parentsX, unused0, unused1, unused2, unused3, unused4,
                        unused5, unused6, unused7, unused8, unused9, searchScale);
}
__kernel void motion_level_search_b(MOTION_SEARCH_ARGUMENTS) {
    motion_level_search(central, co, neighbour, no, stride, width, height, blocksX, blocksY, blocks, bo, parents,
                        po, noise, nso, parentsY, refine, parentsX, unused0, unused1, unused2, unused3, unused4,
                        unused5, unused6, unused7, unused8, unused9, searchScale);
}

// Slot 27 (and its twin, slot 29): the sub-pixel refinement of the predictions kept by the
// search. The block's tolerance is its noise times the level's refine scale; around the
// integer vector, on the 32 x 32 window about the block (kept inside the level), the centre
// and its eight pattern neighbours are weighted 1 - 0.66 (cost - smallest) / (1.1 tolerance
// + 0.01), 0 from a ratio of 1.5151515 on, and their weighted mean offset is added. The cost
// becomes the smallest 32 x 32 cost / 4. 64 work items per block, the first works.
#define MOTION_REFINE_ARGUMENTS                                                                     \
    __global const uchar *central, ulong co, __global const uchar *neighbour, ulong no,              \
        __global uint *blocks, ulong bo, uint stride, uint width, uint height, uint blocksX,        \
        uint blocksY, __global const float *noise, ulong nso, ulong unused0, ulong unused1,         \
        ulong unused2, ulong unused3, ulong unused4, ulong unused5, ulong unused6, ulong unused7,  \
        ulong unused8, ulong unused9, uint unused10, ulong unused11, ulong unused12, ulong unused13, \
        ulong unused14, float refineScale

inline void motion_refine(MOTION_REFINE_ARGUMENTS) {
    const long b = motion_block_index(6);
    if (b < 0 || b >= (long)blocksX * (long)blocksY) return;
    __global uint* rec = blocks + bo + b * MOTION_RECORD_WORDS;
    if ((rec[16] & MOTION_REFINE_MARK) == 0) return;
    rec[16] &= ~MOTION_REFINE_MARK;
    const float tolerance = noise[nso + b] * refineScale;
    rec[14] = as_uint(tolerance);
    const long wx = motion_window_origin((long)rec[0], width);
    const long wy = motion_window_origin((long)rec[1], height);
    const long cx = wx + round_vector(as_float(rec[2]));
    const long cy = wy + round_vector(as_float(rec[3]));
    if (!motion_inside32(cx, cy, width, height)) return;
    const long wi = motion_at(co, wx, wy, stride);
    uint costs[9];
    int dx[9], dy[9];
    dx[0] = 0;
    dy[0] = 0;
    costs[0] = motion_sad(central, wi, neighbour, motion_at(no, cx, cy, stride), stride, 32);
    for (int p = 0; p < 8; ++p) {
        dx[p + 1] = kMotionPatternX[p];
        dy[p + 1] = kMotionPatternY[p];
        const long x = cx + kMotionPatternX[p], y = cy + kMotionPatternY[p];
        costs[p + 1] = motion_inside32(x, y, width, height)
                           ? motion_sad(central, wi, neighbour, motion_at(no, x, y, stride), stride, 32)
                           : MOTION_INVALID_SAD;
    }
    uint smallest = costs[0];
    for (int p = 1; p < 9; ++p) smallest = min(smallest, costs[p]);
    const float denominator = tolerance * 1.1f + 0.01f;
    float sumW = 0.0f, sumX = 0.0f, sumY = 0.0f;
    for (int p = 0; p < 9; ++p) {
        const float ratio = (float)(costs[p] - smallest) / denominator;
        const float w = ratio < 1.5151515f ? 1.0f - 0.66f * ratio : 0.0f;
        sumW += w;
        sumX += w * (float)dx[p];
        sumY += w * (float)dy[p];
    }
    if (!(sumW > 0.0f)) return;
    rec[2] = as_uint(((float)cx + sumX / sumW) - (float)wx);
    rec[3] = as_uint(((float)cy + sumY / sumW) - (float)wy);
    rec[15] = smallest >> 2;
    rec[16] |= 1u;
}

__kernel void motion_refine_a(MOTION_REFINE_ARGUMENTS) {
    motion_refine(central, co, neighbour, no, blocks, bo, stride, width, height, blocksX, blocksY, noise, nso,
                  unused0, unused1, unused2, unused3, unused4, unused5, unused6, unused7, unused8, unused9, unused10,
                  unused11, unused12, unused13, unused14, refineScale);
}
__kernel void motion_refine_b(MOTION_REFINE_ARGUMENTS) {
    motion_refine(central, co, neighbour, no, blocks, bo, stride, width, height, blocksX, blocksY, noise, nso,
                  unused0, unused1, unused2, unused3, unused4, unused5, unused6, unused7, unused8, unused9, unused10,
                  unused11, unused12, unused13, unused14, refineScale);
}

// Slot 2: one phase of the smoothing at level 0. Phase 1 (factor 1) reads the vectors and
// writes its proposals into the smoothed vectors, phase 2 (factor 2) reads those and writes
// the vectors: a refined block moves to the mean of the valid vectors within 2 pixels of its
// own among the 5 x 5 blocks around it, when at least four of them lie on each side, and
// the mean either rounds to its own vector or its 32 x 32 cost stays below factor x
// tolerance + 4 x cost. 32 work items per block, the first works.
__kernel void motion_smooth(__global const uchar* central, ulong co, __global const uchar* neighbour, ulong no,
                            __global uint* blocks, ulong bo, ulong unused0, ulong unused1, ulong unused2,
                            ulong unused3, ulong unused4, ulong unused5, ulong unused6, ulong unused7, uint stride,
                            uint width, uint height, uint blocksX, uint blocksY, ulong unused8, ulong unused9,
                            ulong unused10, ulong unused11, float factor) {
    const long b = motion_block_index(5);
    if (b < 0 || b >= (long)blocksX * (long)blocksY) return;
    const bool first = factor < 1.5f;
    const int from = first ? 2 : 12;  // the vector read
    const int to = first ? 12 : 2;    // the vector written
    __global uint* rec = blocks + bo + b * MOTION_RECORD_WORDS;
    const float ownX = as_float(rec[from]), ownY = as_float(rec[from + 1]);
    float outX = ownX, outY = ownY;
    const long i = b / blocksX, j = b % blocksX;
    if ((rec[16] & 1u) != 0) {
        int above = 0, below = 0, left = 0, right = 0, counted = 0;
        float sumX = 0.0f, sumY = 0.0f;
        for (long r = max(i - 2, 0L); r <= min(i + 2, (long)blocksY - 1); ++r)
            for (long c = max(j - 2, 0L); c <= min(j + 2, (long)blocksX - 1); ++c) {
                __global const uint* q = blocks + bo + (r * blocksX + c) * MOTION_RECORD_WORDS;
                const float qx = as_float(q[from]), qy = as_float(q[from + 1]);
                if (q[15] == MOTION_INVALID_SAD || fabs(qx - ownX) > 2.0f || fabs(qy - ownY) > 2.0f) continue;
                sumX += qx;
                sumY += qy;
                ++counted;
                above += r < i ? 1 : 0;
                below += r > i ? 1 : 0;
                left += c < j ? 1 : 0;
                right += c > j ? 1 : 0;
            }
        if (min(min(above, below), min(left, right)) >= 4) {
            const float px = sumX / (float)counted, py = sumY / (float)counted;
            const int rx = round_vector(px), ry = round_vector(py);
            if (rx == round_vector(ownX) && ry == round_vector(ownY)) {
                outX = px;
                outY = py;
            } else {
                const long wx = motion_window_origin((long)rec[0], width);
                const long wy = motion_window_origin((long)rec[1], height);
                if (motion_inside32(wx + rx, wy + ry, width, height)) {
                    const uint cost = motion_sad(central, motion_at(co, wx, wy, stride), neighbour,
                                                 motion_at(no, wx + rx, wy + ry, stride), stride, 32);
                    if ((motion_wide)cost < (motion_wide)factor * (motion_wide)as_float(rec[14]) +
                                                (motion_wide)4.0 * (motion_wide)rec[15]) {
                        outX = px;
                        outY = py;
                    }
                }
            }
        }
    }
    // Phase 2 reads the smoothed vectors of the blocks around, so the vectors it writes are
    // read by no other block of the phase.
    rec[to] = as_uint(outX);
    rec[to + 1] = as_uint(outY);
}

// ---- the compensated neighbour (Pass B) ----
// Planes are dense rows of width samples of the precision's type (0 bytes, 1 16-bit words,
// 2 floats). A block at its origin (x, y) lays the 32 x 32 window of the neighbour at its
// rounded vector, origin (x + vx - 8, y + vy - 8), over the output rows y - 8 .. y + 23 and
// columns x - 8 .. x + 23 with the tent weights u(r) u(c), u(k) = k below 16, else 32 - k:
// a / 16 for integer samples, a / 256 for floats. A window inside the plane is read as it
// is; one overlapping it (origin within [-16, size - 16]) reads mirrored samples; one wholly
// outside adds nothing, or the central block's mean with `fill`.

inline int blend_tent(int k) { return k < 16 ? k : 32 - k; }
inline long mirrored_index(long r, long size) {
    if (r < 0) r = -r;
    if (r >= size) r = 2 * size - 2 - r;
    return clamp(r, 0L, size - 1);
}
inline float plane_sample(__global const uchar* plane, uint precision, long index) {
    if (precision == 0) return (float)plane[index];
    if (precision == 1) return (float)((__global const ushort*)plane)[index];
    return ((__global const float*)plane)[index];
}

// The blend plane of a compensated plane: 2 n words, n = width x height, from word `bo`: the
// windowed sums of the samples, then the window weights that become their reciprocals.
// 8-bit planes keep 16-bit sums and weights, 16-bit planes 32-bit ones, float planes floats
// (as their bits). One work item per sample, the index from both group components (the
// grid may be rebalanced).
inline size_t plane_item(void) {
    const size_t group = get_group_id(0) * get_local_size(1) + get_local_id(1);
    return group * get_local_size(0) + get_local_id(0);
}

// The first block row and column whose window may cover row y or column x.
inline long first_covering(long at) { return max(0L, (at - 23) / 16 - 1); }

// Slot 20: the windowed sum at one sample, the windows that cover it added in the CPU's
// block order (block rows, then blocks in a row). mode: the precision, and 16 for the fill
// of blocks wholly outside.
__kernel void compensate_plane(__global const uchar* neighbour, ulong no, __global uint* blend, ulong bo,
                               __global const uint* blocks, ulong ro, __global const float* centralMeans,
                               ulong cmo, ulong unused0, ulong unused1, ulong unused2, ulong unused3,
                               ulong unused4, ulong unused5, ulong unused6, ulong unused7, ulong unused8,
                               ulong unused9, ulong unused10, ulong unused11, ulong unused12, ulong unused13,
                               uint width, uint height, uint blocksX, uint blocksY, uint mode) {
    const size_t item = plane_item();
    const long w = (long)width, h = (long)height;
    if (item >= (size_t)(w * h)) return;
    const long x = (long)(item % (size_t)w), y = (long)(item / (size_t)w);
    const uint precision = mode & 3u;
    const bool fill = (mode & 16u) != 0;
    const long sourceBase = (long)no;

    uint sumInt = 0;
    float sumFloat = 0.0f;
    for (long j = first_covering(y); j < (long)blocksY; ++j) {
        const long by = min(16 * j, h - 16);
        if (by - 8 > y) break;
        if (by + 23 < y) continue;
        const long r = y - (by - 8);
        for (long i = first_covering(x); i < (long)blocksX; ++i) {
            const long bx = min(16 * i, w - 16);
            if (bx - 8 > x) break;
            if (bx + 23 < x) continue;
            const long c = x - (bx - 8);
            const int a = blend_tent((int)r) * blend_tent((int)c);
            const long index = j * (long)blocksX + i;
            __global const uint* rec = blocks + ro + index * MOTION_RECORD_WORDS;
            const long ox = bx + round_vector(as_float(rec[2])) - 8;
            const long oy = by + round_vector(as_float(rec[3])) - 8;
            float sample;
            if (ox >= 0 && ox <= w - 32 && oy >= 0 && oy <= h - 32) {
                sample = plane_sample(neighbour, precision, sourceBase + (oy + r) * w + ox + c);
            } else if (ox >= -16 && ox <= w - 16 && oy >= -16 && oy <= h - 16) {
                sample = plane_sample(neighbour, precision,
                                      sourceBase + mirrored_index(oy + r, h) * w + mirrored_index(ox + c, w));
            } else if (fill) {
                const float mean = centralMeans[cmo + index];
                if (precision == 0) sample = (float)(uchar)clamp(mean, 0.0f, 255.0f);
                else if (precision == 1) sample = (float)(ushort)clamp(mean * 256.0f, 0.0f, 65535.0f);
                else sample = mean;
            } else {
                continue;
            }
            if (precision == 0) sumInt = (sumInt + (uint)sample * (uint)(a / 16)) & 0xFFFFu;
            else if (precision == 1) sumInt += (uint)sample * (uint)(a / 16);
            else sumFloat = sumFloat + sample * ((float)a / 256.0f);
        }
    }
    blend[bo + item] = precision == 2 ? as_uint(sumFloat) : sumInt;
}

// Slot 13: the weight at one sample, the block grid's windows (zero vectors) laid over a
// plane of ones in slot 20's order: a / 16 for integer planes (16-bit sums for 8-bit
// planes), a / 256 for floats; into the second half of the blend plane.
__kernel void blend_weights(__global uint* blend, ulong bo, ulong unused0, ulong unused1, uint width,
                            uint height, uint blocksX, uint blocksY, uint precision, ulong unused2,
                            ulong unused3) {
    const size_t item = plane_item();
    const long w = (long)width, h = (long)height;
    if (item >= (size_t)(w * h)) return;
    const long x = (long)(item % (size_t)w), y = (long)(item / (size_t)w);
    uint weightInt = 0;
    float weightFloat = 0.0f;
    for (long j = first_covering(y); j < (long)blocksY; ++j) {
        const long by = min(16 * j, h - 16);
        if (by - 8 > y) break;
        if (by + 23 < y) continue;
        const long r = y - (by - 8);
        for (long i = first_covering(x); i < (long)blocksX; ++i) {
            const long bx = min(16 * i, w - 16);
            if (bx - 8 > x) break;
            if (bx + 23 < x) continue;
            const int a = blend_tent((int)r) * blend_tent((int)(x - (bx - 8)));
            if (precision == 0) weightInt = (weightInt + (uint)(a / 16)) & 0xFFFFu;
            else if (precision == 1) weightInt += (uint)(a / 16);
            else weightFloat = weightFloat + 1.0f * ((float)a / 256.0f);
        }
    }
    blend[bo + (ulong)(w * h) + item] = precision == 2 ? as_uint(weightFloat) : weightInt;
}

// Slot 28: each weight w of the second half of the blend plane (n = samples) becomes its
// reciprocal: 8-bit min(65664 / w, 65535), 16-bit min(2 (2147483712 / w), 2^32 - 1), float
// 1 / w; 0 where no window lies.
__kernel void blend_reciprocals(__global uint* blend, ulong bo, ulong samples, ulong unused0, uint precision) {
    const size_t item = plane_item();
    if (item >= samples) return;
    __global uint* weight = blend + bo + samples + item;
    const uint w = *weight;
    if (precision == 0) {
        *weight = w == 0 ? 0u : min(65664u / w, 65535u);
    } else if (precision == 1) {
        *weight = w == 0 ? 0u : (uint)min(2ul * (2147483712ul / (ulong)w), 0xFFFFFFFFul);
    } else {
        const float f = as_float(w);
        *weight = as_uint(f > 0.0f ? 1.0f / f : 0.0f);
    }
}

// Slot 11: output = sum x reciprocal: 8-bit ((int16) sum x (int16) r) >> 16 clamped to
// 0..255, 16-bit (sum x r) >> 32 clamped, floats sum x r.
__kernel void normalise_plane(__global uchar* output, ulong oo, uint precision, __global const uint* blend,
                              ulong bo, uint samples) {
    const size_t item = plane_item();
    if (item >= (size_t)samples) return;
    const uint sum = blend[bo + item];
    const uint reciprocal = blend[bo + samples + item];
    const ulong at = oo + item;
    if (precision == 0) {
        const int product = (int)(short)sum * (int)(short)reciprocal;
        output[at] = (uchar)clamp(product >> 16, 0, 255);
    } else if (precision == 1) {
        const ulong v = ((ulong)sum * (ulong)reciprocal) >> 32;
        ((__global ushort*)output)[at] = (ushort)min(v, (ulong)65535);
    } else {
        ((__global float*)output)[at] = as_float(sum) * as_float(reciprocal);
    }
}

// Slot 22: per block, the mean of the 16 x 16 core of its window in 8-bit units when the
// block is reliable and its window lies inside the plane, else -1: sixteen work items per
// block sum one column each and fold as slot 21 does.
__kernel void compensated_means(__global const uchar* neighbour, ulong no, __global const uint* blocks, ulong bo,
                                __global float* means, ulong mo, uint width, uint height, ulong unused0,
                                ulong unused1, ulong unused2, ulong unused3, ulong unused4, ulong unused5,
                                ulong unused6, ulong unused7, ulong unused8, ulong unused9, ulong unused10,
                                ulong unused11, ulong unused12, ulong unused13, uint blocksX, uint precision) {
    __local float columns[256];
    const size_t item = get_global_id(0);
    const size_t here = get_local_id(0);
    const long w = (long)width, h = (long)height;
    const long blocks16 = (long)blocksX * ((h + 15) / 16);
    const long block = (long)(item / 16);
    const int column = (int)(item % 16);
    bool inside = block < blocks16 && here < 256;
    long ox = 0, oy = 0;
    if (inside) {
        __global const uint* rec = blocks + bo + block * MOTION_RECORD_WORDS;
        const long bx = min(16 * (block % (long)blocksX), w - 16);
        const long by = min(16 * (block / (long)blocksX), h - 16);
        ox = bx + round_vector(as_float(rec[2])) - 8;
        oy = by + round_vector(as_float(rec[3])) - 8;
        const bool reliable = ((rec[16] >> 8) & 0xFFu) != 0;
        inside = reliable && ox >= 0 && ox <= w - 32 && oy >= 0 && oy <= h - 32;
    }
    float sum = 0.0f;
    if (inside) sum = block_column_sum(neighbour, no, precision, width, ox + 8 + column, oy + 8);
    if (here < 256) columns[here] = sum;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int apart = 8; apart >= 1; apart /= 2) {
        if (here < 256 && column < apart) columns[here] += columns[here + apart];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (column != 0 || block >= blocks16 || here >= 256) return;
    const float scale = precision == 1 ? 1.0f / 65536.0f : 1.0f / 256.0f;
    means[mo + block] = inside ? columns[here] * scale : -1.0f;
}

// ---- Pass B's reductions and the neighbour's result record ----
// The first kernel of each pair runs at most 256 groups (of at most 256 work items) whose
// work items stride over the elements and leaves one partial per group; the second folds
// the partials. Sums of costs are exact (64-bit integers); the fit sums are in the widest
// float the device has, as the CPU's are in double.

#define REDUCE_ITEMS 256

// Partials of the fit sums travel as 64-bit elements whatever the device's widest float.
#ifdef cl_khr_fp64
inline ulong wide_bits(motion_wide v) { return as_ulong(v); }
inline motion_wide wide_value(ulong bits) { return as_double(bits); }
#else
inline ulong wide_bits(motion_wide v) { return (ulong)as_uint(v); }
inline motion_wide wide_value(ulong bits) { return as_float((uint)bits); }
#endif

inline size_t reduce_group(void) { return get_group_id(0); }

// The total of every work item's value; all items of the group receive it.
inline ulong reduce_ulong(__local ulong* v, ulong mine) {
    const size_t here = get_local_id(0), size = get_local_size(0);
    v[here] = mine;
    for (size_t apart = REDUCE_ITEMS / 2; apart >= 1; apart /= 2) {
        barrier(CLK_LOCAL_MEM_FENCE);
        if (here < apart && here + apart < size) v[here] += v[here + apart];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const ulong total = v[0];
    barrier(CLK_LOCAL_MEM_FENCE);
    return total;
}

inline motion_wide reduce_wide(__local motion_wide* v, motion_wide mine) {
    const size_t here = get_local_id(0), size = get_local_size(0);
    v[here] = mine;
    for (size_t apart = REDUCE_ITEMS / 2; apart >= 1; apart /= 2) {
        barrier(CLK_LOCAL_MEM_FENCE);
        if (here < apart && here + apart < size) v[here] += v[here + apart];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const motion_wide total = v[0];
    barrier(CLK_LOCAL_MEM_FENCE);
    return total;
}

// Slot 15: per group the sum of the valid level-0 costs and their number (two 64-bit words
// per group).
__kernel void reliability_sums(__global const uint* blocks, ulong bo, __global ulong* partials, ulong po,
                               ulong unused0, ulong unused1, uint count) {
    __local ulong v[REDUCE_ITEMS];
    ulong sum = 0, valid = 0;
    for (size_t b = get_global_id(0); b < count; b += get_global_size(0)) {
        const uint sad = blocks[bo + b * MOTION_RECORD_WORDS + 15];
        if (sad != MOTION_INVALID_SAD) {
            sum += sad;
            ++valid;
        }
    }
    sum = reduce_ulong(v, sum);
    valid = reduce_ulong(v, valid);
    if (get_local_id(0) == 0) {
        partials[po + 2 * reduce_group()] = sum;
        partials[po + 2 * reduce_group() + 1] = valid;
    }
}

// Slot 25: the mean cost c of the valid blocks from the partials of `groups` groups; a block
// is reliable when it is valid and its cost lies strictly between (long)(0.1 c) and
// (long)(1.66 c). Writes the reliable byte (byte 1 of word 16) of every block.
__kernel void reliability_marks(__global uint* blocks, ulong bo, __global const ulong* partials, ulong po,
                                ulong groups, ulong unused0, uint count) {
    ulong sum = 0, valid = 0;
    for (ulong g = 0; g < groups; ++g) {
        sum += partials[po + 2 * g];
        valid += partials[po + 2 * g + 1];
    }
    const motion_wide c = valid > 0 ? (motion_wide)sum / (motion_wide)valid : (motion_wide)0;
    const long low = (long)(c * (motion_wide)0.1);
    const long high = (long)(c * (motion_wide)1.66);
    for (size_t b = get_global_id(0); b < count; b += get_global_size(0)) {
        __global uint* rec = blocks + bo + b * MOTION_RECORD_WORDS;
        const uint sad = rec[15];
        const bool reliable = sad != MOTION_INVALID_SAD && low < (long)sad && (long)sad < high;
        rec[16] = (rec[16] & ~0xFF00u) | (reliable ? 0x100u : 0u);
    }
}

// Slot 14: per group and plane the number of blocks with a compensated mean (not -1), the
// sum of those means and the sum of the central means there: nine values per group, plane
// after plane.
__kernel void fit_sums(__global const float* h0, ulong ho0, __global const float* h1, ulong ho1,
                       __global const float* h2, ulong ho2, __global const float* s0, ulong so0,
                       __global const float* s1, ulong so1, __global const float* s2, ulong so2,
                       __global ulong* partials, ulong po, ulong unused0, ulong unused1, ulong unused2,
                       ulong unused3, ulong unused4, ulong unused5, ulong unused6, ulong unused7, ulong unused8,
                       ulong unused9, ulong unused10, ulong unused11, ulong unused12, ulong unused13,
                       ulong unused14, ulong unused15, ulong unused16, ulong unused17, ulong unused18,
                       ulong unused19, ulong unused20, ulong unused21, ulong unused22, ulong unused23,
                       ulong unused24, ulong unused25, ulong unused26, ulong unused27, uint count) {
    __local motion_wide v[REDUCE_ITEMS];
    for (int p = 0; p < 3; ++p) {
        __global const float* h = p == 0 ? h0 + ho0 : p == 1 ? h1 + ho1 : h2 + ho2;
        __global const float* s = p == 0 ? s0 + so0 : p == 1 ? s1 + so1 : s2 + so2;
        motion_wide n = 0, sumH = 0, sumS = 0;
        for (size_t b = get_global_id(0); b < count; b += get_global_size(0)) {
            if (h[b] == -1.0f) continue;
            sumH += (motion_wide)h[b];
            sumS += (motion_wide)s[b];
            n += 1;
        }
        n = reduce_wide(v, n);
        sumH = reduce_wide(v, sumH);
        sumS = reduce_wide(v, sumS);
        if (get_local_id(0) == 0) {
            __global ulong* out = partials + po + 9 * reduce_group() + 3 * p;
            out[0] = wide_bits(n);
            out[1] = wide_bits(sumH);
            out[2] = wide_bits(sumS);
        }
    }
}

// Slot 8, one group: each plane's brightness fit central ~ gain x compensated + offset from
// the partials of `groups` groups of slot 14, into words 5p .. 5p + 4 of the neighbour's
// result record (reliable share in percent, gain, offset, the mean absolute errors before and
// after); words 15 to 17 are cleared. With 30 % or fewer blocks, or compensated means that
// are all the same, the fit is gain 1, offset 0, errors 0. The gain is the least-squares
// slope from the centred sums, clamped to [0.66, 1.5]; the offset is clamped to [-64, 64].
__kernel void fit_record(__global const float* h0, ulong ho0, __global const float* h1, ulong ho1,
                         __global const float* h2, ulong ho2, __global const float* s0, ulong so0,
                         __global const float* s1, ulong so1, __global const float* s2, ulong so2,
                         __global const ulong* partials, ulong po, __global uint* record, ulong ro,
                         ulong unused0, ulong unused1, ulong unused2, ulong unused3, ulong unused4,
                         ulong unused5, ulong unused6, ulong unused7, ulong unused8, ulong unused9,
                         ulong unused10, ulong unused11, ulong unused12, ulong unused13, ulong unused14,
                         ulong unused15, ulong unused16, ulong unused17, ulong unused18, ulong unused19,
                         ulong unused20, ulong unused21, ulong unused22, ulong unused23, ulong unused24,
                         ulong unused25, ulong unused26, ulong unused27, ulong unused28, ulong unused29,
                         ulong unused30, ulong unused31, ulong unused32, ulong unused33, uint count,
                         uint groups) {
    __local motion_wide v[REDUCE_ITEMS];
    const bool first = get_local_id(0) == 0;
    __global uint* out = record + ro;
    for (int p = 0; p < 3; ++p) {
        __global const float* h = p == 0 ? h0 + ho0 : p == 1 ? h1 + ho1 : h2 + ho2;
        __global const float* s = p == 0 ? s0 + so0 : p == 1 ? s1 + so1 : s2 + so2;
        motion_wide n = 0, sumH = 0, sumS = 0;
        for (uint g = 0; g < groups; ++g) {
            n += wide_value(partials[po + 9 * g + 3 * p]);
            sumH += wide_value(partials[po + 9 * g + 3 * p + 1]);
            sumS += wide_value(partials[po + 9 * g + 3 * p + 2]);
        }
        const float percent = count > 0 ? (float)((motion_wide)100 * n / (motion_wide)count) : 0.0f;
        if (first) {
            out[5 * p] = as_uint(percent);
            out[5 * p + 1] = as_uint(1.0f);
            out[5 * p + 2] = as_uint(0.0f);
            out[5 * p + 3] = as_uint(0.0f);
            out[5 * p + 4] = as_uint(0.0f);
        }
        if (!(percent > 30.0f) || n == 0) continue;  // the same answer in every work item

        const motion_wide meanH = sumH / n, meanS = sumS / n;
        motion_wide shh = 0, shs = 0;
        for (size_t b = get_local_id(0); b < count; b += get_local_size(0)) {
            if (h[b] == -1.0f) continue;
            const motion_wide dh = (motion_wide)h[b] - meanH;
            shh += dh * dh;
            shs += dh * ((motion_wide)s[b] - meanS);
        }
        shh = reduce_wide(v, shh);
        shs = reduce_wide(v, shs);
        if (!(shh > (motion_wide)1e-9 * n)) continue;
        const motion_wide gain = clamp(shs / shh, (motion_wide)0.66, (motion_wide)1.5);
        const motion_wide offset = clamp((sumS - gain * sumH) / n, (motion_wide)-64, (motion_wide)64);
        motion_wide before = 0, after = 0;
        for (size_t b = get_local_id(0); b < count; b += get_local_size(0)) {
            if (h[b] == -1.0f) continue;
            const motion_wide hv = (motion_wide)h[b], sv = (motion_wide)s[b];
            before += fabs(hv - sv);
            after += fabs(gain * hv + offset - sv);
        }
        before = reduce_wide(v, before);
        after = reduce_wide(v, after);
        if (first) {
            out[5 * p + 1] = as_uint((float)gain);
            out[5 * p + 2] = as_uint((float)offset);
            out[5 * p + 3] = as_uint((float)(before / n));
            out[5 * p + 4] = as_uint((float)(after / n));
        }
    }
    if (first) out[15] = out[16] = out[17] = 0u;
}

// Slot 17: per group the sum of the 16 x 16 zero-motion costs between two level-0 detail
// planes (8-bit, the same stride) over the blocks at min(16 i, width - 16),
// min(16 j, height - 16).
__kernel void temporal_block_sads(__global const uchar* a, ulong ao, __global const uchar* b, ulong bo,
                                  __global ulong* partials, ulong po, ulong stride, ulong width, ulong height,
                                  ulong blocksX, ulong unused0, ulong unused1, ulong unused2, ulong unused3,
                                  ulong unused4, ulong unused5, ulong unused6, ulong unused7, ulong unused8,
                                  ulong unused9, ulong unused10, ulong unused11, ulong unused12, ulong unused13,
                                  ulong unused14, ulong unused15, ulong unused16, ulong unused17, ulong unused18,
                                  ulong unused19, ulong unused20, ulong unused21, ulong unused22, ulong unused23,
                                  ulong unused24, ulong unused25, uint count) {
    __local ulong v[REDUCE_ITEMS];
    ulong sum = 0;
    for (size_t k = get_global_id(0); k < count; k += get_global_size(0)) {
        const long x = min(16L * (long)(k % blocksX), (long)width - 16);
        const long y = min(16L * (long)(k / blocksX), (long)height - 16);
        const long at = y * (long)stride + x;
        uint sad = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const long i = at + r * (long)stride + c;
                sad += abs_diff(a[ao + i], b[bo + i]);
            }
        sum += sad;
    }
    sum = reduce_ulong(v, sum);
    if (get_local_id(0) == 0) partials[po + reduce_group()] = sum;
}

// Slot 5: word 18 of the neighbour's result record, the mean zero-motion cost of `count`
// blocks from the partials of `groups` groups of slot 17 (integer division).
__kernel void temporal_difference(__global const ulong* partials, ulong po, __global uint* record, ulong ro,
                                  ulong count, ulong unused0, ulong unused1, ulong unused2, ulong unused3,
                                  ulong unused4, ulong unused5, ulong unused6, ulong unused7, ulong unused8,
                                  ulong unused9, ulong unused10, ulong unused11, ulong unused12, ulong unused13,
                                  ulong unused14, ulong unused15, ulong unused16, ulong unused17, ulong unused18,
                                  ulong unused19, ulong unused20, uint groups) {
    if (get_global_id(0) != 0) return;
    ulong sum = 0;
    for (uint g = 0; g < groups; ++g) sum += partials[po + g];
    record[ro + 18] = count > 0 ? (uint)(sum / count) : 0u;
}
