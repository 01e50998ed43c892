// Kernel set C: plane and vector kernels. Every buffer comes with its element offset; each
// work item handles one element (or one column of a strip of rows) and guards its range.
// Products and sums round one operation at a time, as the engine's scalar kernels do.
#pragma OPENCL FP_CONTRACT OFF

#define GID0 get_global_id(0)
#define GID1 get_global_id(1)

// ---- element-wise passes ----

__kernel void plane_add(__global float* a, ulong ao, __global const float* b, ulong bo,
                        uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) a[ao + i] = a[ao + i] + b[bo + i];
}

__kernel void plane_subtract(__global float* a, ulong ao, __global const float* b, ulong bo,
                             uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) a[ao + i] = a[ao + i] - b[bo + i];
}

__kernel void plane_multiply(__global float* a, ulong ao, __global const float* b, ulong bo,
                             uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) a[ao + i] = a[ao + i] * b[bo + i];
}

// max(a, b) as the engine forms it: a NaN in a gives b.
__kernel void plane_max(__global float* a, ulong ao, __global const float* b, ulong bo,
                        uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) {
        const float x = a[ao + i], y = b[bo + i];
        a[ao + i] = x > y ? x : y;
    }
}

__kernel void plane_scale(__global float* d, ulong dOff, __global const float* x, ulong xo,
                          float k, uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = k * x[xo + i];
}

__kernel void reciprocal_offset(__global float* d, ulong dOff, __global const float* x, ulong xo,
                                float k, uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = 1.0f / (k + x[xo + i]);
}

__kernel void divide_offset(__global float* a, ulong ao, __global const float* b, ulong bo,
                            float k, uint r0, uint r1, uint n) {
    const size_t i = GID0;
    if (i < n) a[ao + i] = a[ao + i] / (k + b[bo + i]);
}

__kernel void linear_combination(__global float* a, ulong ao, __global const float* b, ulong bo,
                                 float p, float q, uint r0, uint r1, uint n) {
    const size_t i = GID0;
    if (i < n) a[ao + i] = p * a[ao + i] + q * b[bo + i];
}

// The clamp of the engine's ramps: a NaN takes the lower bound.
inline float clamp_like_cpu(float v, float lo, float hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

__kernel void plane_ramp(__global float* d, ulong dOff, __global const float* x, ulong xo,
                         float gain, float offset, float lo, float hi, uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = clamp_like_cpu(fma(gain, x[xo + i], offset), lo, hi);
}

__kernel void ramp_times(__global float* b, ulong bo, __global const float* a, ulong ao,
                         float gain, float offset, float lo, float hi, uint r0, uint r1, uint n) {
    const size_t i = GID0;
    if (i < n) b[bo + i] = clamp_like_cpu(fma(gain, a[ao + i], offset), lo, hi) * b[bo + i];
}

__kernel void clamped_affine_times(__global float* b, ulong bo, __global const float* a, ulong ao,
                                   float s, float t, float lo, float hi, uint r0, uint r1,
                                   uint n) {
    const size_t i = GID0;
    if (i < n) b[bo + i] = clamp_like_cpu(fma(s, a[ao + i], t), lo, hi) * b[bo + i];
}

// Float to 8 bits: s x + t, clamped to 0..255 (NaN to 0), rounded to the nearest even.
__kernel void plane_to_bytes(__global uchar* d, ulong dOff, __global const float* x, ulong xo,
                             float s, float t, uint r0, uint r1, uint r2, uint n) {
    const size_t i = GID0;
    if (i < n) {
        float v = fma(s, x[xo + i], t);
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        d[dOff + i] = (uchar)(int)rint(v);
    }
}

__kernel void copy_bytes(__global uchar* d, ulong dOff, __global const uchar* s, ulong so,
                         uint r0, uint r1, uint r2, uint r3, uint r4, uint r5, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = s[so + i];
}

// The four bytes of `value` repeated from the first byte on.
__kernel void fill_bytes(__global uchar* d, ulong dOff, __global const uchar* unused, ulong uo,
                         float value, uint r0, uint r1, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = (uchar)((as_uint(value) >> (8u * (uint)(i & 3))) & 0xFFu);
}

__kernel void scaled_product_add(__global float* d, ulong dOff, __global const float* a, ulong ao,
                                 __global const float* b, ulong bo, __global const float* c,
                                 ulong co, float k, uint reserved, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = k * a[ao + i] * b[bo + i] + c[co + i];
}

__kernel void affine_product_add(__global float* d, ulong dOff, __global const float* a, ulong ao,
                                 __global const float* b, ulong bo, __global const float* c,
                                 ulong co, float s, float t, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = (s * a[ao + i] + t) * b[bo + i] + c[co + i];
}

__kernel void weighted_sum3(__global float* d, ulong dOff, __global const float* a, ulong ao,
                            __global const float* b, ulong bo, __global const float* c, ulong co,
                            float w0, float w1, float w2, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = (w0 * a[ao + i] + w1 * b[bo + i]) + w2 * c[co + i];
}

__kernel void positive_part_times(__global float* d, ulong dOff, __global const float* a,
                                  ulong ao, __global const float* b, ulong bo,
                                  __global const float* c, ulong co, uint r0, uint r1, uint r2,
                                  uint n) {
    const size_t i = GID0;
    if (i < n) {
        const float x = a[ao + i], y = b[bo + i];
        d[dOff + i] = ((x > y ? x : y) - y) * c[co + i];
    }
}

// x / max(1, |m| / k): divided only where the ratio reaches 1.
inline float attenuated(float x, float m, float k) {
    const float e = fabs(m) / k;
    return e >= 1.0f ? x / e : x;
}

__kernel void attenuate_by_ratio3(__global float* x0, ulong o0, __global const float* m0, ulong p0,
                                  __global float* x1, ulong o1, __global const float* m1, ulong p1,
                                  __global float* x2, ulong o2, __global const float* m2, ulong p2,
                                  float k, uint n) {
    const size_t i = GID0;
    if (i < n) {
        x0[o0 + i] = attenuated(x0[o0 + i], m0[p0 + i], k);
        x1[o1 + i] = attenuated(x1[o1 + i], m1[p1 + i], k);
        x2[o2 + i] = attenuated(x2[o2 + i], m2[p2 + i], k);
    }
}

// The width-wide rows of a plane of `pitch` floats into a packed plane.
__kernel void copy_region(__global float* d, ulong dOff, __global const float* x, ulong xo,
                          uint width, uint pitch, uint n) {
    const size_t i = GID0;
    if (i < n) d[dOff + i] = x[xo + (i / width) * pitch + i % width];
}

// ---- box means (zero outside the plane) ----

enum { kPlain = 0, kDeviation = 2, kAbs = 3 };

inline float box_term(float v, int term, float k) {
    switch (term) {
        case kDeviation: return (v - k) * (v - k);
        case kAbs: return k * fabs(v);
        default: return v;
    }
}

// A radius word: bits 0 to 30 the radius, bit 31 set for replicated edges (values outside
// take the nearest edge value) instead of zeros.
#define kReplicateEdges 0x80000000u

// Mean of the 2 radius + 1 terms around `at` on a line of `length` values `step` apart.
inline float window_mean(__global const float* line, long step, long length, long at, uint word,
                         int term, float k) {
    const long radius = (long)(word & ~kReplicateEdges);
    float sum = 0.0f;
    if (word & kReplicateEdges) {
        for (long j = at - radius; j <= at + radius; ++j)
            sum += box_term(line[clamp(j, 0L, length - 1) * step], term, k);
    } else {
        const long first = max(at - radius, 0L);
        const long last = min(at + radius, length - 1);
        for (long j = first; j <= last; ++j) sum += box_term(line[j * step], term, k);
    }
    return sum * (1.0f / (float)(2 * radius + 1));
}

// The term of line position j, 0 outside the line unless the edges are replicated.
inline float term_at(__global const float* line, long step, long length, long j, uint word,
                     int term, float k) {
    if (word & kReplicateEdges) return box_term(line[clamp(j, 0L, length - 1) * step], term, k);
    return j >= 0 && j < length ? box_term(line[j * step], term, k) : 0.0f;
}

// Running window sums over `count` positions from `first` of a line: the window of the first
// position is summed whole, each next one adds the entering term and drops the leaving one.
// Sums restart every few positions (one strip per work item), so their rounding stays that of a
// short sum.
inline void running_means(__global float* out, long outStep, __global const float* line, long step,
                          long length, long first, long count, uint word, int term, float k) {
    const long radius = (long)(word & ~kReplicateEdges);
    const float scale = 1.0f / (float)(2 * radius + 1);
    float sum = 0.0f;
    for (long j = first - radius; j <= first + radius; ++j) sum += term_at(line, step, length, j, word, term, k);
    for (long at = first; at < first + count; ++at) {
        out[at * outStep] = sum * scale;
        sum += term_at(line, step, length, at + radius + 1, word, term, k) -
               term_at(line, step, length, at - radius, word, term, k);
    }
}

// Row passes: each work item covers kRowSegment positions of one row.
#define kRowSegment 16

inline void row_box(__global float* d, __global const float* x, uint word, uint width, uint n,
                    int term, float k) {
    const size_t i = GID0;
    if (width == 0) return;
    const size_t segments = (width + kRowSegment - 1) / kRowSegment;
    const size_t row = i / segments, first = (i % segments) * kRowSegment;
    if (row >= n / width) return;
    const long count = min((long)kRowSegment, (long)width - (long)first);
    running_means(d + row * width, 1, x + row * width, 1, width, (long)first, count, word, term, k);
}

__kernel void row_box_mean(__global float* d, ulong dOff, __global const float* x, ulong xo,
                           uint radius, uint width, uint n) {
    row_box(d + dOff, x + xo, radius, width, n, kPlain, 0.0f);
}

__kernel void row_box_mean_pass(__global float* d, ulong dOff, __global const float* x,
                                ulong xo, uint radius, uint width, uint n) {
    row_box(d + dOff, x + xo, radius, width, n, kPlain, 0.0f);
}

__kernel void row_box_mean_deviation(__global float* d, ulong dOff, __global const float* x,
                                     ulong xo, float k, uint radius, uint width, uint n) {
    row_box(d + dOff, x + xo, radius, width, n, kDeviation, k);
}

__kernel void row_box_mean_abs(__global float* d, ulong dOff, __global const float* x, ulong xo,
                               float k, uint radius, uint width, uint n) {
    row_box(d + dOff, x + xo, radius, width, n, kAbs, k);
}

__kernel void row_box_mean_2d(__global float* d, ulong dOff, __global const float* x, ulong xo,
                              uint radius, uint width, uint height) {
    const size_t column = GID0, row = GID1;
    if (column >= width || row >= height) return;
    d[dOff + row * width + column] =
        window_mean(x + xo + row * width, 1, width, (long)column, radius, kPlain, 0.0f);
}

__kernel void column_box_mean(__global float* d, ulong dOff, __global const float* x, ulong xo,
                              uint radius, uint width, uint height) {
    const size_t column = GID0, row = GID1;
    if (column >= width || row >= height) return;
    d[dOff + row * width + column] =
        window_mean(x + xo + column, width, height, (long)row, radius, kPlain, 0.0f);
}

__kernel void row_mean3(__global float* d, ulong dOff, __global const float* x, ulong xo,
                        uint width, uint height) {
    const size_t column = GID0, row = GID1;
    if (column >= width || row >= height) return;
    d[dOff + row * width + column] =
        window_mean(x + xo + row * width, 1, width, (long)column, 1, kPlain, 0.0f);
}

__kernel void column_mean3(__global float* d, ulong dOff, __global const float* x, ulong xo,
                           uint width, uint height) {
    const size_t column = GID0, row = GID1;
    if (column >= width || row >= height) return;
    d[dOff + row * width + column] =
        window_mean(x + xo + column, width, height, (long)row, 1, kPlain, 0.0f);
}

// Each work item covers `rows` rows of one column, with running sums.
__kernel void column_box_mean_strips(__global float* d, ulong dOff, __global const float* x,
                                     ulong xo, uint radius, uint width, uint height, uint rows) {
    const size_t column = GID0;
    if (column >= width) return;
    const size_t first = GID1 * rows;
    if (first >= height) return;
    const long count = min((long)rows, (long)height - (long)first);
    running_means(d + dOff + column, width, x + xo + column, width, height, (long)first, count, radius,
                  kPlain, 0.0f);
}

// |k| times the root mean square of the 3 x 3 neighbourhood; the sum of squares is clamped
// at 0 before the root.
__kernel void local_rms3x3(__global float* d, ulong dOff, __global const float* x, ulong xo,
                           float k, uint width, uint height) {
    const long column = GID0, row = GID1;
    if (column >= width || row >= height) return;
    float sum = 0.0f;
    for (long y = max(row - 1, 0L); y <= min(row + 1, (long)height - 1); ++y) {
        for (long c = max(column - 1, 0L); c <= min(column + 1, (long)width - 1); ++c) {
            const float v = x[xo + y * width + c];
            sum += v * v;
        }
    }
    const float value = fmax((0.11111111f * k * k) * sum, 0.0f);
    d[dOff + row * width + column] = sqrt(value);
}

// ---- pyramid resampling ----

__kernel void reduce2x2(__global float* coarse, ulong co, __global const float* fine, ulong fo,
                        uint fineWidth, uint fineHeight, uint reserved, uint rows) {
    const size_t width = fineWidth / 2, height = fineHeight / 2;
    const size_t column = GID0;
    if (column >= width) return;
    const size_t first = GID1 * rows;
    const size_t end = min(height, first + rows);
    for (size_t y = first; y < end; ++y) {
        __global const float* top = fine + fo + 2 * y * fineWidth + 2 * column;
        __global const float* bottom = top + fineWidth;
        coarse[co + y * width + column] = (((top[0] + top[1]) + bottom[0]) + bottom[1]) * 0.25f;
    }
}

// The 3 x 3 mean with replicated borders at (c, r) of a w x h plane.
inline float box3x3_replicated(__global const float* p, long w, long h, long c, long r) {
    float sum = 0.0f;
    for (long dy = -1; dy <= 1; ++dy) {
        const long y = clamp(r + dy, 0L, h - 1);
        const long left = clamp(c - 1, 0L, w - 1), right = clamp(c + 1, 0L, w - 1);
        sum += ((p[y * w + left] + p[y * w + c]) + p[y * w + right]) * 0.33333334f;
    }
    return sum * 0.33333334f;
}

__kernel void reduce3x3(__global float* coarse, ulong co, __global const float* fine, ulong fo,
                        float reservedF, uint fineWidth, uint fineHeight, uint reserved,
                        uint rows) {
    const size_t width = fineWidth / 2, height = fineHeight / 2;
    const size_t column = GID0;
    if (column >= width) return;
    const size_t first = GID1 * rows;
    const size_t end = min(height, first + rows);
    __global const float* p = fine + fo;
    for (size_t y = first; y < end; ++y) {
        const long c = 2 * (long)column, r = 2 * (long)y;
        const float a = box3x3_replicated(p, fineWidth, fineHeight, c, r);
        const float b = box3x3_replicated(p, fineWidth, fineHeight, c + 1, r);
        const float e = box3x3_replicated(p, fineWidth, fineHeight, c, r + 1);
        const float f = box3x3_replicated(p, fineWidth, fineHeight, c + 1, r + 1);
        coarse[co + y * width + column] = (((a + b) + e) + f) * 0.25f;
    }
}

// The bilinear 2x expansion at fine (x, y) of a cw x ch plane (half-pixel centres, clamped
// borders; the extra column and row repeat the last regular ones).
inline float expanded(__global const float* p, long cw, long ch, long x, long y) {
    if (cw == 0 || ch == 0) return 0.0f;
    x = min(x, 2 * cw - 1);
    y = min(y, 2 * ch - 1);
    const long r = y >> 1;
    const long other = (y & 1) ? min(r + 1, ch - 1) : max(r - 1, 0L);
    __global const float* row = p + r * cw;
    __global const float* near = p + other * cw;
#define V(c) (3.0f * row[c] + near[c])
    if (x == 0) return (4.0f * V(0)) * 0.0625f;
    if (x == 2 * cw - 1) return (4.0f * V(cw - 1)) * 0.0625f;
    if (x & 1) {
        const long c = (x - 1) >> 1;
        return (3.0f * V(c) + V(c + 1)) * 0.0625f;
    }
    const long c = (x - 2) >> 1;
    return (V(c) + 3.0f * V(c + 1)) * 0.0625f;
#undef V
}

__kernel void expand_add(__global float* fine, ulong fo, __global const float* coarse, ulong co,
                         float k, uint coarseWidth, uint coarseHeight, uint flags, uint rows) {
    const size_t width = 2 * (size_t)coarseWidth + (flags & 1u);
    const size_t height = 2 * (size_t)coarseHeight + ((flags >> 1) & 1u);
    const size_t column = GID0;
    if (column >= width) return;
    const size_t first = GID1 * rows;
    const size_t end = min(height, first + rows);
    for (size_t y = first; y < end; ++y) {
        const float e = expanded(coarse + co, coarseWidth, coarseHeight, (long)column, (long)y);
        fine[fo + y * width + column] = fine[fo + y * width + column] + k * e;
    }
}

__kernel void expand_mask(__global uchar* d, ulong dOff, __global const uchar* x, ulong xo,
                          uint width, uint height, uint flags) {
    const size_t outWidth = 2 * (size_t)width + (flags & 1u);
    const size_t outHeight = 2 * (size_t)height + ((flags >> 1) & 1u);
    const size_t i = GID0;
    if (i >= outWidth * outHeight) return;
    if (width == 0 || height == 0) {
        d[dOff + i] = 0;
        return;
    }
    const size_t column = min(i % outWidth, 2 * (size_t)width - 1) >> 1;
    const size_t row = min(i / outWidth, 2 * (size_t)height - 1) >> 1;
    d[dOff + i] = x[xo + row * width + column];
}

// ---- reductions ----

// A float sum carried with its rounding error (hi + lo).
typedef struct {
    float hi;
    float lo;
} sum2;

inline sum2 sum2_add(sum2 s, float v) {
    const float t = s.hi + v;
    const float e = (s.hi - (t - (t - s.hi))) + (v - (t - s.hi));
    s.lo += e;
    s.hi = t;
    return s;
}

inline sum2 sum2_merge(sum2 a, sum2 b) {
    sum2 s = sum2_add(a, b.hi);
    s.lo += b.lo;
    return s;
}

#define kReduceThreads 256

// Tree sum of the work group's partial sums (local size at most kReduceThreads).
inline float group_sum(sum2 s, __local float* hi, __local float* lo) {
    const size_t id = get_local_id(0), size = get_local_size(0);
    hi[id] = s.hi;
    lo[id] = s.lo;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (size_t stride = 1; stride < size; stride *= 2) {
        if (id % (2 * stride) == 0 && id + stride < size) {
            sum2 a = {hi[id], lo[id]};
            const sum2 b = {hi[id + stride], lo[id + stride]};
            a = sum2_merge(a, b);
            hi[id] = a.hi;
            lo[id] = a.lo;
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    const float total = hi[0] + lo[0];
    barrier(CLK_LOCAL_MEM_FENCE);
    return total;
}

inline float group_extreme(float v, int largest, __local float* values) {
    const size_t id = get_local_id(0), size = get_local_size(0);
    values[id] = v;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (size_t stride = 1; stride < size; stride *= 2) {
        if (id % (2 * stride) == 0 && id + stride < size) {
            values[id] = largest ? fmax(values[id], values[id + stride])
                                 : fmin(values[id], values[id + stride]);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    const float result = values[0];
    barrier(CLK_LOCAL_MEM_FENCE);
    return result;
}

#define SELECT5(k, p0, p1, p2, p3, p4) \
    ((k) == 0 ? (p0) : (k) == 1 ? (p1) : (k) == 2 ? (p2) : (k) == 3 ? (p3) : (p4))

// One work group per vector: {mean, RMS deviation about m, minimum, maximum}; NaNs are left
// out of the extremes. An empty vector gives {0, 0, +max, -max}.
__kernel void vector_statistics(
    __global const float* x0, ulong o0, __global const float* x1, ulong o1,
    __global const float* x2, ulong o2, __global const float* x3, ulong o3,
    __global const float* x4, ulong o4, __global float* r0, ulong q0, __global float* r1, ulong q1,
    __global float* r2, ulong q2, __global float* r3, ulong q3, __global float* r4, ulong q4,
    float m, uint count, uint reserved, uint n) {
    __local float hi[kReduceThreads], lo[kReduceThreads];
    // Every work item reaches the barriers of the group sums; only valid groups write.
    const uint k = min((uint)get_group_id(0), 4u);
    const int valid = get_group_id(0) < count && get_group_id(0) < 5;
    __global const float* x = SELECT5(k, x0 + o0, x1 + o1, x2 + o2, x3 + o3, x4 + o4);
    __global float* record = SELECT5(k, r0 + q0, r1 + q1, r2 + q2, r3 + q3, r4 + q4);
    sum2 sum = {0.0f, 0.0f}, squares = {0.0f, 0.0f};
    float smallest = 3.4028235e38f, largest = -3.4028235e38f;
    for (size_t i = get_local_id(0); i < n; i += get_local_size(0)) {
        const float v = x[i];
        sum = sum2_add(sum, v);
        squares = sum2_add(squares, (v - m) * (v - m));
        smallest = fmin(smallest, v);
        largest = fmax(largest, v);
    }
    const float total = group_sum(sum, hi, lo);
    const float squared = group_sum(squares, hi, lo);
    smallest = group_extreme(smallest, 0, hi);
    largest = group_extreme(largest, 1, hi);
    if (valid && get_local_id(0) == 0) {
        record[0] = n > 0 ? total / (float)n : 0.0f;
        record[1] = n > 0 ? sqrt(squared / (float)n) : 0.0f;
        record[2] = smallest;
        record[3] = largest;
    }
}

// One work item per 32 x 32 block of plane k: record {mean (in), sum, standard deviation
// about the mean, -}.
__kernel void block_statistics32(
    __global const float* x0, ulong o0, __global const float* x1, ulong o1,
    __global const float* x2, ulong o2, __global const float* x3, ulong o3,
    __global const float* x4, ulong o4, __global float* r0, ulong q0, __global float* r1, ulong q1,
    __global float* r2, ulong q2, __global float* r3, ulong q3, __global float* r4, ulong q4,
    uint count, uint pitch, uint blocksPerRow, uint blocks) {
    const size_t i = GID0;
    if (blocks == 0 || blocksPerRow == 0 || i >= (size_t)count * blocks) return;
    const uint k = (uint)(i / blocks);
    if (k >= 5) return;
    const size_t b = i % blocks;
    __global const float* x = SELECT5(k, x0 + o0, x1 + o1, x2 + o2, x3 + o3, x4 + o4);
    __global float* record = SELECT5(k, r0 + q0, r1 + q1, r2 + q2, r3 + q3, r4 + q4) + 4 * b;
    __global const float* block = x + (b / blocksPerRow) * 32 * (size_t)pitch + (b % blocksPerRow) * 32;
    const float m = record[0];
    sum2 sum = {0.0f, 0.0f}, squares = {0.0f, 0.0f};
    for (int y = 0; y < 32; ++y) {
        for (int c = 0; c < 32; ++c) {
            const float v = block[y * (size_t)pitch + c];
            sum = sum2_add(sum, v);
            squares = sum2_add(squares, (v - m) * (v - m));
        }
    }
    record[1] = sum.hi + sum.lo;
    record[2] = sqrt((squares.hi + squares.lo) * (1.0f / 1024.0f));
}

// One work group: out_j = sqrt(sum of (x - m_j)^2 / n) for the eight values m_j.
__kernel void rms_about_values(
    __global const float* x, ulong xo, __global float* d0, ulong p0, __global float* d1, ulong p1,
    __global float* d2, ulong p2, __global float* d3, ulong p3, __global float* d4, ulong p4,
    __global float* d5, ulong p5, __global float* d6, ulong p6, __global float* d7, ulong p7,
    float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, uint reserved,
    uint n) {
    __local float hi[kReduceThreads], lo[kReduceThreads];
    const int first = get_group_id(0) == 0;
    const float m[8] = {m0, m1, m2, m3, m4, m5, m6, m7};
    __global float* out[8] = {d0 + p0, d1 + p1, d2 + p2, d3 + p3, d4 + p4, d5 + p5, d6 + p6, d7 + p7};
    sum2 sums[8];
    for (int j = 0; j < 8; ++j) {
        sums[j].hi = 0.0f;
        sums[j].lo = 0.0f;
    }
    for (size_t i = get_local_id(0); i < n; i += get_local_size(0)) {
        const float v = x[xo + i];
        for (int j = 0; j < 8; ++j) sums[j] = sum2_add(sums[j], (v - m[j]) * (v - m[j]));
    }
    for (int j = 0; j < 8; ++j) {
        const float total = group_sum(sums[j], hi, lo);
        if (first && get_local_id(0) == 0) out[j][0] = n > 0 ? sqrt(total / (float)n) : 0.0f;
    }
}
