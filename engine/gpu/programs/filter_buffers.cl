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

// Sample conversions between raw image samples and float planes on the 0..255 scale; the
// rules are those of the CPU's row converters, bit for bit.

// Slot 61: 8-bit samples to floats.
__kernel void bytes_to_floats(__global const uchar* in, ulong inOffset, __global float* out, ulong outOffset,
                              uint count) {
    const size_t i = get_global_id(0);
    if (i < count) out[outOffset + i] = (float)in[inOffset + i];
}

// Slot 59: 16-bit samples to floats, times 1/257 in single precision.
__kernel void words_to_floats(__global const ushort* in, ulong inOffset, __global float* out, ulong outOffset,
                              uint count) {
    const size_t i = get_global_id(0);
    if (i < count) out[outOffset + i] = (float)in[inOffset + i] * 0.0038910506f;
}

// Slot 35: float samples copied as they are (bit for bit, NaN included).
__kernel void copy_floats_in(__global const uint* in, ulong inOffset, __global uint* out, ulong outOffset,
                             uint count) {
    const size_t i = get_global_id(0);
    if (i < count) out[outOffset + i] = in[inOffset + i];
}

// Slot 10: floats to 8-bit: clamped to 0..255 first (NaN fails both tests and gives 0), then
// rounded to nearest with ties to even.
__kernel void floats_to_bytes(__global const float* in, ulong inOffset, __global uchar* out, ulong outOffset,
                              uint count) {
    const size_t i = get_global_id(0);
    if (i >= count) return;
    float v = in[inOffset + i];
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    out[outOffset + i] = (uchar)rint(v);
}

// Slot 29: floats to 16-bit: rint(v x 257) clamped to 0..65535; NaN gives 0.
__kernel void floats_to_words(__global const float* in, ulong inOffset, __global ushort* out, ulong outOffset,
                              uint count) {
    const size_t i = get_global_id(0);
    if (i >= count) return;
    float x = in[inOffset + i] * 257.0f;
    x = x > 0.0f ? x : 0.0f;
    x = x < 65535.0f ? x : 65535.0f;
    out[outOffset + i] = (ushort)rint(x);
}

// Slot 57: floats copied out as they are.
__kernel void copy_floats_out(__global const uint* in, ulong inOffset, __global uint* out, ulong outOffset,
                              uint count) {
    const size_t i = get_global_id(0);
    if (i < count) out[outOffset + i] = in[inOffset + i];
}

// Slot 18: a width x height rectangle of 4-byte elements between pitched planes.
__kernel void copy_rect_words(__global const uint* in, ulong inOffset, uint inPitch, __global uint* out,
                              ulong outOffset, uint outPitch, uint width, uint height) {
    const size_t i = get_global_id(0);
    if (i >= (size_t)width * height) return;
    const size_t y = i / width, x = i - y * width;
    out[outOffset + y * outPitch + x] = in[inOffset + y * inPitch + x];
}

// Slot 30: the same for bytes.
__kernel void copy_rect_bytes(__global const uchar* in, ulong inOffset, uint inPitch, __global uchar* out,
                              ulong outOffset, uint outPitch, uint width, uint height) {
    const size_t i = get_global_id(0);
    if (i >= (size_t)width * height) return;
    const size_t y = i / width, x = i - y * width;
    out[outOffset + y * outPitch + x] = in[inOffset + y * inPitch + x];
}

// The float of entry `entry` of noise-table block `block` in the constants buffer, unmasked
// (table_masks.h): for the kernels that read the noise tables.
inline float brelka_table_value(__global const uint2* table, uint block, uint entry) {
    const uint2 pair = table[block * BRELKA_TABLE_ENTRIES + entry];
    return as_float(pair.x ^ pair.y);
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

// Slot 39: nearest-neighbour 2x expansion of a coarseWidth x coarseHeight float map (values
// that cannot be interpolated, such as direction indices): every value fills a 2 x 2 block,
// the extra column and row (flags 1 and 2) repeat the ones before them. An empty map expands
// to zeros. One work item per fine value.
__kernel void expand_weights(__global float* fine, ulong fo, __global const float* coarse, ulong co,
                             uint coarseWidth, uint coarseHeight, uint flags) {
    const size_t outWidth = 2 * (size_t)coarseWidth + (flags & 1u);
    const size_t outHeight = 2 * (size_t)coarseHeight + ((flags >> 1) & 1u);
    const size_t i = get_global_id(0);
    if (i >= outWidth * outHeight) return;
    if (coarseWidth == 0 || coarseHeight == 0) {
        fine[fo + i] = 0.0f;
        return;
    }
    const size_t column = min(i % outWidth, 2 * (size_t)coarseWidth - 1) >> 1;
    const size_t row = min(i / outWidth, 2 * (size_t)coarseHeight - 1) >> 1;
    fine[fo + i] = coarse[co + row * coarseWidth + column];
}

// ---- the directional stages of the plane filter ----

// The line steps are rounded from i x slope + 0.26 exactly as the CPU line sets form them
// (one product, one sum, no fused multiply-add).
#pragma OPENCL FP_CONTRACT OFF

inline int brelka_line_step(int i, float slope) {
    const float p = (float)i * slope;
    const float q = p + 0.26f;
    return (int)rint(q);
}

// The sum over the window of radius r along the digital line through the pixel at position
// `along` on its line (`length` positions) and `across` on the other axis (`breadth`
// positions): the line's offset on the other axis is the step of its position, plus the shift
// that puts the pixel on it; samples beyond the plane are left out, `mirrored` runs the
// positions backwards. `perColumn`: one sample per column (along = column), else one per row.
inline float brelka_line_sum(__global const float* x, ulong xo, uint width, int along, int across, int length,
                             int breadth, int r, float slope, bool mirrored, bool perColumn) {
    const int j = mirrored ? length - 1 - along : along;
    const int shift = across - brelka_line_step(j, slope);
    float sum = 0.0f;
    for (int k = max(j - r, 0); k <= min(j + r, length - 1); ++k) {
        const int other = shift + brelka_line_step(k, slope);
        if (other < 0 || other >= breadth) continue;
        const int position = mirrored ? length - 1 - k : k;
        sum += perColumn ? x[xo + (size_t)other * width + position] : x[xo + (size_t)position * width + other];
    }
    return sum;
}

// Slot 4: box mean of radius r along the digital lines of one direction, samples outside the
// plane counting as zero (the sum over the window divided by 2 r + 1). `kind`: 0 rows, 1
// columns, 2 lines with one sample per column (row = shift + step(i)), 3 one sample per row
// (column = shift + step(i)); + 4 mirrored (the sample index runs backwards). One work item
// per pixel.
__kernel void box_lines(__global float* d, ulong dOff, __global const float* x, ulong xo, uint width,
                        uint height, uint radius, uint kind, float slope) {
    const size_t i = get_global_id(0);
    if (i >= (size_t)width * height) return;
    const int w = (int)width, h = (int)height, r = (int)radius;
    const int px = (int)(i % width), py = (int)(i / width);
    float sum = 0.0f;
    const uint shape = kind & 3u;
    const bool mirrored = (kind & 4u) != 0;
    if (shape == 0u) {
        for (int j = max(px - r, 0); j <= min(px + r, w - 1); ++j) sum += x[xo + (size_t)py * width + j];
    } else if (shape == 1u) {
        for (int j = max(py - r, 0); j <= min(py + r, h - 1); ++j) sum += x[xo + (size_t)j * width + px];
    } else if (shape == 2u) {
        sum = brelka_line_sum(x, xo, width, px, py, w, h, r, slope, mirrored, true);
    } else {
        sum = brelka_line_sum(x, xo, width, py, px, h, w, r, slope, mirrored, false);
    }
    d[dOff + i] = sum * (1.0f / (2.0f * (float)r + 1.0f));
}

// Slot 51: direction k's energy E and estimate e into the per-pixel largest energy (emax),
// its direction (index, as a float) and estimate (e1); a tie goes to the later direction,
// direction 0 starts the planes. With `carried` set, where the carried direction map equals
// k, Ej and ej take E and e.
__kernel void direction_max(__global float* emax, ulong mo, __global float* index, ulong io, __global float* e1,
                            ulong eo, __global float* Ej, ulong jo, __global float* ej, ulong so,
                            __global const float* E, ulong Eo, __global const float* e, ulong eio,
                            __global const float* direction, ulong dio, uint k, uint carried, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float energy = E[Eo + i];
    if (k == 0u || energy >= emax[mo + i]) {
        emax[mo + i] = energy;
        index[io + i] = (float)k;
        e1[eo + i] = e[eio + i];
    }
    if (carried != 0u && direction[dio + i] == (float)k) {
        Ej[jo + i] = energy;
        ej[so + i] = e[eio + i];
    }
}

// Slot 67: the memory of the coarser level: where (c w + 1) Ej beats the largest energy, it
// becomes the largest energy and ej its estimate.
__kernel void memory_select(__global float* emax, ulong mo, __global float* e1, ulong eo,
                            __global const float* c, ulong co, __global const float* w, ulong wo,
                            __global const float* Ej, ulong jo, __global const float* ej, ulong so, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float p = c[co + i] * w[wo + i];
    const float g = (p + 1.0f) * Ej[jo + i];
    if (g > emax[mo + i]) {
        emax[mo + i] = g;
        e1[eo + i] = ej[so + i];
    }
}

// Slot 64: the mask of structure found at coarser levels (floats 0 or 1). With flag 1 the
// complement is zeroed where the carried mask is 0; with flag 2 the mask becomes 1 where it
// was carried as 1 (flag 4: the mask holds a coarser level's values) or where the structure
// weight s reaches 0.5, else 0.
__kernel void structure_mask(__global float* mask, ulong mo, __global float* comp, ulong co,
                             __global const float* s, ulong so, uint flags, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const bool carried = (flags & 4u) != 0;
    const float m = mask[mo + i];
    if ((flags & 1u) != 0 && carried && m == 0.0f) comp[co + i] = 0.0f;
    if ((flags & 2u) != 0) mask[mo + i] = ((carried && m != 0.0f) || s[so + i] >= 0.5f) ? 1.0f : 0.0f;
}

#pragma OPENCL FP_CONTRACT ON

// The luma picture of the motion search: (plane0 + 2 plane1 + plane2) / 4 in 8 bits from three
// dense width x height planes into a padded 8-bit plane (offset of its first picture sample,
// stride in bytes). One work item per sample: x across the row, y the row.

// Slot 33: 8-bit samples, the sum shifted right by 2.
__kernel void luma_fill_bytes(__global const uchar* a, ulong ao, __global const uchar* b, ulong bo,
                              __global const uchar* c, ulong co, __global uchar* luma, ulong lo,
                              uint width, uint height, uint stride) {
    const size_t x = get_global_id(0), y = get_global_id(1);
    if (x >= width || y >= height) return;
    const size_t i = y * (size_t)width + x;
    const uint sum = (uint)a[ao + i] + 2u * b[bo + i] + c[co + i];
    luma[lo + y * (size_t)stride + x] = (uchar)(sum >> 2);
}

// Slot 26: 16-bit samples, the sum shifted right by 10 and limited to 255.
__kernel void luma_fill_words(__global const ushort* a, ulong ao, __global const ushort* b, ulong bo,
                              __global const ushort* c, ulong co, __global uchar* luma, ulong lo,
                              uint width, uint height, uint stride) {
    const size_t x = get_global_id(0), y = get_global_id(1);
    if (x >= width || y >= height) return;
    const size_t i = y * (size_t)width + x;
    const uint sum = ((uint)a[ao + i] + 2u * b[bo + i] + c[co + i]) >> 10;
    luma[lo + y * (size_t)stride + x] = (uchar)min(sum, 255u);
}

// Slot 62: float samples, ((a + (b + b)) + c) x 0.25 clamped to 0..255 (NaN to 0) and rounded
// to nearest even, one rounding per operation as the CPU's scalar path does.
__kernel void luma_fill_floats(__global const float* a, ulong ao, __global const float* b, ulong bo,
                               __global const float* c, ulong co, __global uchar* luma, ulong lo,
                               uint width, uint height, uint stride) {
    const size_t x = get_global_id(0), y = get_global_id(1);
    if (x >= width || y >= height) return;
    const size_t i = y * (size_t)width + x;
    const float bb = b[bo + i] + b[bo + i];
    const float ab = a[ao + i] + bb;
    float v = (ab + c[co + i]) * 0.25f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    luma[lo + y * (size_t)stride + x] = (uchar)(int)rint(v);
}

// ---- element-wise passes, reductions and the 8-bit normalisation of the SAD stage ----
// Products and sums round separately, as the CPU's scalar paths do.
#pragma OPENCL FP_CONTRACT OFF

// Slot 2: d = a + b. The spare buffer and its word count belong to the four-float form and
// are not read here.
__kernel void add_planes(__global float* d, ulong dOff, __global const float* a, ulong ao,
                         __global const float* b, ulong bo, __global float* spare,
                         ulong spareWords, uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = a[ao + i] + b[bo + i];
}

// Slot 50: d = a - b.
__kernel void subtract_planes(__global float* d, ulong dOff, __global const float* a, ulong ao,
                              __global const float* b, ulong bo, uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = a[ao + i] - b[bo + i];
}

// Slot 32: d = p a + q b.
__kernel void blend_planes(__global float* d, ulong dOff, __global const float* a, ulong ao,
                           __global const float* b, ulong bo, float p, float q, uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = p * a[ao + i] + q * b[bo + i];
}

// Slot 48: d = a / (b + k).
__kernel void divide_offset_planes(__global float* d, ulong dOff, __global const float* a,
                                   ulong ao, __global const float* b, ulong bo, float k,
                                   uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = a[ao + i] / (b[bo + i] + k);
}

// Slot 74: d = w x clamp(start + slope (v - x0), lo, hi), start the clamp bound at x0 (lo for a
// rising ramp, hi for a falling one); a NaN takes the lower bound, as the CPU's ramps do.
__kernel void remap_weighted(__global float* d, ulong dOff, __global const float* v, ulong vo,
                             __global const float* w, ulong wo, float x0, float slope, float lo,
                             float hi, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float start = slope < 0.0f ? hi : lo;
    float r = start + slope * (v[vo + i] - x0);
    r = r > lo ? r : lo;
    r = r < hi ? r : hi;
    d[dOff + i] = w[wo + i] * r;
}

// Brings the minimum of the group's `size` values in lows to lows[0] and the maximum of those
// in highs to highs[0], halving the reach from 128 (at most 256 work items). Every work item of
// the group calls it after writing its own pair.
inline void reduce_min_max(__local float* lows, __local float* highs, size_t item, size_t size) {
    barrier(CLK_LOCAL_MEM_FENCE);
    for (size_t reach = 128; reach > 0; reach >>= 1) {
        if (item < reach && item + reach < size) {
            lows[item] = lows[item + reach] < lows[item] ? lows[item + reach] : lows[item];
            highs[item] = highs[item + reach] > highs[item] ? highs[item + reach] : highs[item];
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
}

// Slot 41: the first stage of the minimum and maximum of n floats. Group k of the g groups
// strides over the vector and writes its minimum to partials[k] and its maximum to
// partials[g + k]. At most 256 work items per group.
__kernel void minmax_partial(__global const float* x, ulong xo, __global float* partials, ulong po,
                             uint n) {
    __local float lows[256];
    __local float highs[256];
    const size_t item = get_local_id(0), size = get_local_size(0);
    const size_t group = get_group_id(0), groups = get_num_groups(0);
    float lo = 3.4028235e38f, hi = -3.4028235e38f;
    for (size_t i = group * size + item; i < n; i += groups * size) {
        const float v = x[xo + i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    lows[item] = lo;
    highs[item] = hi;
    reduce_min_max(lows, highs, item, size);
    if (item == 0) {
        partials[po + group] = lows[0];
        partials[po + groups + group] = highs[0];
    }
}

// Slot 9: the second stage: record[0] = the minimum of the n partial minima, record[1] = the
// maximum of the n partial maxima. One group of at most 256 work items.
__kernel void minmax_final(__global const float* lows, ulong lo, __global const float* highs,
                           ulong ho, __global float* record, ulong ro, uint n) {
    __local float mins[256];
    __local float maxs[256];
    const size_t item = get_local_id(0), size = get_local_size(0);
    float a = 3.4028235e38f, b = -3.4028235e38f;
    for (size_t i = item; i < n; i += size) {
        const float l = lows[lo + i], h = highs[ho + i];
        a = l < a ? l : a;
        b = h > b ? h : b;
    }
    mins[item] = a;
    maxs[item] = b;
    reduce_min_max(mins, maxs, item, size);
    if (item == 0) {
        record[ro] = mins[0];
        record[ro + 1] = maxs[0];
    }
}

// The mirror of coordinate c into 0 .. size - 1: -j is j, size - 1 + j is size - 1 - j.
inline long mirror_coordinate(long c, long size) {
    if (c < 0) return -c;
    if (c >= size) return 2 * (size - 1) - c;
    return c;
}

// Slot 65: the 8-bit normalisation of a width x height float picture (rows `stride` floats
// apart) into a padded 8-bit plane (offset at pixel (0, 0), `pitch` bytes per row) with its
// border of k mirrored, in one pass: one work item per pixel of the (width + 2k) x
// (height + 2k) rectangle. With the minimum and maximum of record[0], record[1]: the byte is
// (v - min) 255 / (max - min) rounded to the nearest even, as fma(s, v, -min s) clamped to
// 0..255; a constant picture (max not above min) gives 128. geometry = pitch | k << 24.
__kernel void normalise_bytes(__global uchar* d, ulong dOff, __global const float* x, ulong xo,
                              uint stride, __global const float* record, ulong ro, uint width,
                              uint height, uint geometry) {
    const long pitch = geometry & 0xFFFFFF, k = geometry >> 24;
    const long px = (long)get_global_id(0) - k, py = (long)get_global_id(1) - k;
    if (px >= (long)width + k || py >= (long)height + k) return;
    const float mn = record[ro], mx = record[ro + 1];
    uchar value = 128;
    if (mx > mn) {
        const float s = 255.0f / (mx - mn);
        const float t = -mn * s;
        const long sx = mirror_coordinate(px, width), sy = mirror_coordinate(py, height);
        float v = fma(s, x[xo + sy * (long)stride + sx], t);
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        value = (uchar)(int)rint(v);
    }
    d[(long)dOff + py * pitch + px] = value;
}

// ---- temporal weight passes and frame differences ----

// Slot 21: d = clamp(start + slope (x - x0), lo, hi), start = hi for a falling ramp, else lo;
// a NaN takes the lower bound.
__kernel void linear_remap(__global float* d, ulong dOff, __global const float* x, ulong xo,
                           float x0, float slope, float lo, float hi, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float start = slope < 0.0f ? hi : lo;
    float r = start + slope * (x[xo + i] - x0);
    r = r > lo ? r : lo;
    d[dOff + i] = r < hi ? r : hi;
}

// Slot 6: the level kernel: the mean of the 3 x 3 samples `step` apart around each pixel of a
// width x height plane (edges replicated), of |x| when `absolute` is set. Rows, then columns,
// summed in order.
__kernel void level_mean(__global float* d, ulong dOff, __global const float* x, ulong xo,
                         uint width, uint height, uint step, uint absolute) {
    const size_t i = get_global_id(0);
    if (i >= (size_t)width * height) return;
    const long w = width, h = height, s = step;
    const long px = (long)(i % width), py = (long)(i / width);
    float sum = 0.0f;
    for (long j = -1; j <= 1; ++j) {
        const long y = clamp(py + j * s, 0L, h - 1);
        for (long k = -1; k <= 1; ++k) {
            const long cx = clamp(px + k * s, 0L, w - 1);
            const float v = x[xo + y * w + cx];
            sum += absolute ? fabs(v) : v;
        }
    }
    d[dOff + i] = sum * (1.0f / 9.0f);
}

// Slot 5: the finishing kernel: a local mean absolute difference of two frames into the scale
// of one frame's noise sigma (E|a - b| = 2 sigma / sqrt(pi) for Gaussian noise), x sqrt(pi) / 2.
__kernel void level_finish(__global float* d, ulong dOff, __global const float* x, ulong xo,
                           uint n) {
    const size_t i = get_global_id(0);
    if (i < n) d[dOff + i] = x[xo + i] * 0.88622693f;
}

// The three planes of the second frame at the pixel of item i, shifted by (dx, dy) and
// clamped to the job; the absolute differences of the first frame's corrected samples
// (gain x sample + offset, per plane) against them.
inline float3 corrected_differences(__global const float* a0, __global const float* a1,
                                    __global const float* a2, __global const float* b0,
                                    __global const float* b1, __global const float* b2, size_t i,
                                    int dx, int dy, int width, int height, float g0, float o0,
                                    float g1, float o1, float g2, float o2) {
    const long px = (long)(i % (size_t)width), py = (long)(i / (size_t)width);
    const long sx = clamp(px + dx, 0L, (long)width - 1), sy = clamp(py + dy, 0L, (long)height - 1);
    const size_t j = (size_t)(sy * width + sx);
    return (float3)(fabs((g0 * a0[j] + o0) - b0[i]), fabs((g1 * a1[j] + o1) - b1[i]),
                    fabs((g2 * a2[j] + o2) - b2[i]));
}

#define DIFFERENCE_PLANES                                                                       \
    __global const float *a0, ulong ao0, __global const float *a1, ulong ao1,                  \
        __global const float *a2, ulong ao2, __global const float *b0, ulong bo0,              \
        __global const float *b1, ulong bo1, __global const float *b2, ulong bo2, int dx,      \
        int dy, int width, int height
#define DIFFERENCE_FLOATS float g0, float o0, float g1, float o1, float g2, float o2, float r0, float r1
#define DIFFERENCE_AT(i)                                                                        \
    corrected_differences(a0 + ao0, a1 + ao1, a2 + ao2, b0 + bo0, b1 + bo1, b2 + bo2, i, dx, dy, \
                          width, height, g0, o0, g1, o1, g2, o2)

// Pair differences (the first frame corrected into the second's brightness scale).
// Slot 3, difference mode 0: the mean of the three planes' absolute differences.
__kernel void pair_difference3(DIFFERENCE_PLANES, __global float* out, ulong oo, uint n,
                               DIFFERENCE_FLOATS) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float3 e = DIFFERENCE_AT(i);
    out[oo + i] = (e.x + e.y + e.z) * (1.0f / 3.0f);
}

// Slot 14, the other modes: the first plane's absolute difference.
__kernel void pair_difference1(DIFFERENCE_PLANES, __global float* out, ulong oo, uint n,
                               DIFFERENCE_FLOATS) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    out[oo + i] = DIFFERENCE_AT(i).x;
}

// Frame differences of a side frame (first) against the central frame (second): the
// difference plane and the colour weight planes A and B.
// Slot 8, mode 0: the mean of the three planes; A, B the second and third planes'.
__kernel void frame_difference3(DIFFERENCE_PLANES, __global float* difference, ulong dOff,
                                __global float* weightA, ulong ao, __global float* weightB,
                                ulong bo, uint n, DIFFERENCE_FLOATS) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float3 e = DIFFERENCE_AT(i);
    difference[dOff + i] = (e.x + e.y + e.z) * (1.0f / 3.0f);
    weightA[ao + i] = e.y;
    weightB[bo + i] = e.z;
}

// Slot 16, mode 1: the first plane's; A, B the second and third planes'.
__kernel void frame_difference1(DIFFERENCE_PLANES, __global float* difference, ulong dOff,
                                __global float* weightA, ulong ao, __global float* weightB,
                                ulong bo, uint n, DIFFERENCE_FLOATS) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float3 e = DIFFERENCE_AT(i);
    difference[dOff + i] = e.x;
    weightA[ao + i] = e.y;
    weightB[bo + i] = e.z;
}

// Slot 47, any other mode: the first plane's; A and B both the mean of the two colour
// planes' (the colour channels weigh alike).
__kernel void frame_difference_equal(DIFFERENCE_PLANES, __global float* difference, ulong dOff,
                                     __global float* weightA, ulong ao, __global float* weightB,
                                     ulong bo, uint n, DIFFERENCE_FLOATS) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float3 e = DIFFERENCE_AT(i);
    const float colour = (e.y + e.z) * 0.5f;
    difference[dOff + i] = e.x;
    weightA[ao + i] = colour;
    weightB[bo + i] = colour;
}

// Slot 52: the 2 x 2 mean of a fineWidth x fineHeight plane into floor(fineWidth / 2) x
// floor(fineHeight / 2): the last column and row of an odd plane join the last block (blocks
// of 2 x 3, 3 x 2 or 3 x 3 there). Rows, then columns, summed in order.
__kernel void reduce_mean2(__global float* coarse, ulong co, __global const float* fine, ulong fo,
                           uint fineWidth, uint fineHeight) {
    const size_t cw = fineWidth / 2, ch = fineHeight / 2;
    const size_t i = get_global_id(0);
    if (i >= cw * ch) return;
    const size_t cx = i % cw, cy = i / cw;
    const size_t x1 = cx + 1 == cw ? fineWidth : 2 * cx + 2;
    const size_t y1 = cy + 1 == ch ? fineHeight : 2 * cy + 2;
    float sum = 0.0f;
    for (size_t y = 2 * cy; y < y1; ++y)
        for (size_t x = 2 * cx; x < x1; ++x) sum += fine[fo + y * fineWidth + x];
    coarse[co + i] = sum / (float)((x1 - 2 * cx) * (y1 - 2 * cy));
}

// Slot 58: the exponent of a weight plane: d = max(x, 0) ^ e (0 stays 0, a NaN gives 0).
__kernel void power_weights(__global float* d, ulong dOff, __global const float* x, ulong xo, float e,
                            uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float v = x[xo + i];
    d[dOff + i] = v > 0.0f ? pow(v, e) : 0.0f;
}

// Slot 36: the accumulation of one frame into the temporal average: with t = k w,
// acc_c += t x_c for the three planes and sum += t.
__kernel void accumulate_weighted(__global float* acc0, ulong a0, __global float* acc1, ulong a1,
                                  __global float* acc2, ulong a2, __global float* sum, ulong so,
                                  __global const float* x0, ulong x0o, __global const float* x1, ulong x1o,
                                  __global const float* x2, ulong x2o, __global const float* w, ulong wo,
                                  float k, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float t = k * w[wo + i];
    acc0[a0 + i] += t * x0[x0o + i];
    acc1[a1 + i] += t * x1[x1o + i];
    acc2[a2 + i] += t * x2[x2o + i];
    sum[so + i] += t;
}

// Slot 56: the colour transforms of the tile pass over three planes of n floats (outputs may
// be the inputs), in the CPU kernels' operation order. Mode 1: RGB to weighted YCrCb, 2: to
// equal-weight YCrCb, 5 and 6: back from them; any other mode copies the planes.
__kernel void colour_transform(__global float* o0, ulong o0o, __global float* o1, ulong o1o,
                               __global float* o2, ulong o2o, __global const float* i0, ulong i0o,
                               __global const float* i1, ulong i1o, __global const float* i2,
                               ulong i2o, uint mode, uint n) {
    const size_t i = get_global_id(0);
    if (i >= n) return;
    const float a = i0[i0o + i], b = i1[i1o + i], c = i2[i2o + i];
    float x = a, y = b, z = c;
    if (mode == 1u) {
        const float luma = 0.1145f * c + (0.5866f * b + 0.2989f * a);
        x = luma;
        y = (a - luma) * 0.7131650f;
        z = (c - luma) * 0.5646527f;
    } else if (mode == 2u) {
        const float luma = ((b + a) + c) / 3.0f;
        x = luma;
        y = (a - luma) * 0.75f;
        z = (c - luma) * 0.75f;
    } else if (mode == 5u) {
        x = a + 1.4022f * b;
        y = (a - 0.3456f * c) - 0.7145f * b;
        z = a + 1.771f * c;
    } else if (mode == 6u) {
        x = a + b * 4.0f / 3.0f;
        z = a + c * 4.0f / 3.0f;
        y = a - (b + c) * 4.0f / 3.0f;
    }
    o0[o0o + i] = x;
    o1[o1o + i] = y;
    o2[o2o + i] = z;
}

// Slot 34: the per-pixel noise of each colour-space channel at one pyramid level of a tile:
// guide_c = sqrt(max(sum_p V[c][p] var_p(v_p), 0)), var_p the noise table of colour plane p
// for the level's band at the plane's 8-bit level v_p (rounded to nearest even, clamped to
// 0..256, not a number: 0), V the forward variance matrix. `tables` holds, per plane and band,
// the 257 words of the table scrambled as the tile pass stores them (variant
// BRELKA_NOISE_TWIN(plane, band)), then V as nine floats at word BRELKA_GUIDE_MATRIX. The
// first work item of a group undoes the band's tables into local memory; with one plane
// only plane 0 is read and V is 1.
__kernel void tile_noise_guide(__global float* g0, ulong g0o, __global float* g1, ulong g1o,
                               __global float* g2, ulong g2o, __global const float* x0, ulong x0o,
                               __global const float* x1, ulong x1o, __global const float* x2,
                               ulong x2o, __global const uint* tables, ulong to, uint band,
                               uint planes, uint n) {
    __local uint variance[3 * BRELKA_NOISE_WORDS];
    if (get_local_id(0) == 0) {
        for (uint p = 0; p < planes; ++p) {
            uint words[BRELKA_NOISE_WORDS];
            const ulong start = to + (ulong)(p * BRELKA_GUIDE_BANDS + band) * BRELKA_NOISE_WORDS;
            for (int k = 0; k < BRELKA_NOISE_WORDS; ++k) words[k] = tables[start + k];
            const int twin = BRELKA_NOISE_TWIN(p, band);
            brelka_unscramble_noise_table(words, twin != 0 ? BRELKA_NOISE_SEED_B : BRELKA_NOISE_SEED_A, twin);
            for (int k = 0; k < BRELKA_NOISE_WORDS; ++k) variance[p * BRELKA_NOISE_WORDS + k] = words[k];
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const size_t i = get_global_id(0);
    if (i >= n) return;
    float v[3] = {0.0f, 0.0f, 0.0f};
    const float s[3] = {x0[x0o + i], planes == 3u ? x1[x1o + i] : 0.0f, planes == 3u ? x2[x2o + i] : 0.0f};
    for (uint p = 0; p < planes; ++p) {
        const float level = s[p];
        const int index = isfinite(level) ? clamp((int)rint(level), 0, BRELKA_NOISE_WORDS - 1) : 0;
        v[p] = as_float(variance[p * BRELKA_NOISE_WORDS + index]);
    }
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (uint c = 0; c < planes; ++c)
        for (uint p = 0; p < planes; ++p) {
            const float m = planes == 3u ? as_float(tables[to + BRELKA_GUIDE_MATRIX + 3 * c + p]) : 1.0f;
            sums[c] += m * v[p];
        }
    g0[g0o + i] = sqrt(fmax(sums[0], 0.0f));
    if (planes == 3u) {
        g1[g1o + i] = sqrt(fmax(sums[1], 0.0f));
        g2[g2o + i] = sqrt(fmax(sums[2], 0.0f));
    }
}
