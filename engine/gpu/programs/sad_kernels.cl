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

// ---- spread selection ----

inline long count_at_most(__global const uint* v, uint n, long t) {
    long c = 0;
    for (uint i = 0; i < n; ++i) c += (long)v[i] <= t;
    return c;
}
inline long count_at_least(__global const uint* v, uint n, long t) {
    long c = 0;
    for (uint i = 0; i < n; ++i) c += (long)v[i] >= t;
    return c;
}
// Largest v <= t, or t + 1 when none qualifies; smallest v >= t, or t - 1.
inline long nearest_at_most(__global const uint* v, uint n, long t) {
    long best = t + 1;
    int found = 0;
    for (uint i = 0; i < n; ++i) {
        const long x = v[i];
        if (x <= t && (!found || x > best)) {
            best = x;
            found = 1;
        }
    }
    return best;
}
inline long nearest_at_least(__global const uint* v, uint n, long t) {
    long best = t - 1;
    int found = 0;
    for (uint i = 0; i < n; ++i) {
        const long x = v[i];
        if (x >= t && (!found || x < best)) {
            best = x;
            found = 1;
        }
    }
    return best;
}

// The value of rank `target` in ascending (descending) order, by bisection over low..high as
// the engine's level search does it.
inline long order_statistic(__global const uint* v, uint n, long target, long low, long high,
                            int descending) {
    if (low >= high) return low;
    const long wanted = target + 1;
    long lo = low, hi = high;
    if (!descending) {
        while (lo < hi) {
            const long mid = lo + (hi - lo) / 2;
            const long c = count_at_most(v, n, mid);
            if (c == wanted) return max(nearest_at_most(v, n, mid), low);
            if (c < wanted) lo = mid + 1;
            else hi = mid;
        }
    } else {
        while (lo < hi) {
            const long mid = lo + (hi - lo + 1) / 2;
            const long c = count_at_least(v, n, mid);
            if (c == wanted) return min(nearest_at_least(v, n, mid), high);
            if (c < wanted) hi = mid - 1;
            else lo = mid;
        }
    }
    return lo;
}

__kernel void spread_selection(__global const uint* sads, ulong so, __global char* lists, ulong lo,
                               __global ulong* sums, ulong su, __global const int* table, ulong to,
                               long sadStride, long listStride, long r0, long r1, uint K, uint M,
                               uint radius, uint blocks, uint count, uint capacity) {
    const size_t j = get_global_id(0);
    if (j >= blocks) return;
    __global const uint* v = sads + so + j * sadStride;
    __global char* out = lists + lo + 2 * j * listStride;
    __global const int* dx = table + to;
    __global const int* dy = table + to + capacity;
    K = min(K, 32u);
    ulong sumBest = 0, sumWorst = 0;
    if (count == 0) {
        for (uint k = 0; k < K; ++k) out[2 * k] = out[2 * k + 1] = 0;
        sums[su + 2 * j] = 0;
        sums[su + 2 * j + 1] = 0;
        return;
    }
    long unmeasured = 0, maxSad = 0;
    for (uint i = 0; i < count; ++i) {
        if (v[i] >= kUnmeasured) ++unmeasured;
        else maxSad = max(maxSad, (long)v[i]);
    }
    // The sum of the M largest measured SADs, ties at the threshold counted as often as needed.
    const long worst = order_statistic(v, count, unmeasured + (long)M - 1, 0, maxSad, 1);
    long atLeast = 0;
    for (uint i = 0; i < count; ++i) {
        if (v[i] < kUnmeasured && (long)v[i] >= worst) {
            sumWorst += v[i];
            ++atLeast;
        }
    }
    if (atLeast > (long)M) sumWorst -= (ulong)worst * (ulong)(atLeast - (long)M);

    // The K smallest, earlier candidates first among equals.
    const long g = K > 0 ? order_statistic(v, count, (long)K - 1, 0, maxSad, 0) : 0;
    uint written = 0;
    long below = 0;
    for (uint i = 0; i < count && written < K; ++i) {
        if ((long)v[i] < g) {
            out[2 * written] = (char)dx[i];
            out[2 * written + 1] = (char)dy[i];
            ++written;
            sumBest += v[i];
            ++below;
        }
    }
    for (uint i = 0; i < count && written < K; ++i) {
        if ((long)v[i] == g) {
            out[2 * written] = (char)dx[i];
            out[2 * written + 1] = (char)dy[i];
            ++written;
        }
    }
    sumBest += (ulong)g * (ulong)((long)K - below);
    for (; written < K; ++written) out[2 * written] = out[2 * written + 1] = 0;
    sums[su + 2 * j] = sumBest;
    sums[su + 2 * j + 1] = sumWorst;
}

// ---- block weights ----

// The contrast of a block's best matches against its worst, ramped between the thresholds.
__kernel void contrast_weights(__global const ulong* sums, ulong su, __global float* weights,
                               ulong wo, long K, long M, float low, float high, float strength,
                               uint blocks) {
    const size_t j = get_global_id(0);
    if (j >= blocks) return;
    float weight = 0.0f;
    if (high != low) {
        const float c = (float)K * (float)sums[su + 2 * j + 1] / ((float)sums[su + 2 * j] + 1e-5f) /
                        (float)M / strength;
        weight = (min(max(c, low), high) - low) / (high - low);
    }
    weights[wo + j] = weight >= 0.0f ? weight : 0.0f;  // a strength of 0 or below gives 0, not NaN
}

// The clamped ramp from (lo, 0) to (hi, 1).
inline float unit_ramp(float x, float lo, float hi) {
    const float v = (x - lo) / (hi - lo);
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// A block keeps its weight where its neighbourhood carries weight or agrees on its direction.
// Work item (a, b) of the group loads neighbour (bx + a - r, by + b - r); the first one sums
// them in row order, as the CPU does.
__kernel void weight_agreement(__global const float* in, ulong io, __global const int* directions,
                               ulong dOff, __global float* out, ulong oo, float limit,
                               float agreementLow, float agreementHigh, float tolerance,
                               uint columns, uint rows) {
    __local float weight[64];
    __local int direction[64];
    __local int inside[64];
    const int side = (int)get_local_size(0), r = (side - 1) / 2;
    const int bx = (int)get_group_id(0), by = (int)get_group_id(1);
    const int a = (int)get_local_id(0), b = (int)get_local_id(1);
    const int slot = b * side + a;
    const int nx = bx + a - r, ny = by + b - r;
    const int valid = bx < (int)columns && by < (int)rows;
    const int there = valid && nx >= 0 && nx < (int)columns && ny >= 0 && ny < (int)rows;
    if (slot < 64) {
        inside[slot] = there;
        weight[slot] = there ? in[io + (size_t)ny * columns + nx] : 0.0f;
        direction[slot] = there ? directions[dOff + (size_t)ny * columns + nx] : 0;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (slot != 0 || !valid) return;
    const int centre = r * side + r;
    int neighbours = 0;
    float sumWeights = 0.0f, sumAgreement = 0.0f;
    for (int k = 0; k < side * side && k < 64; ++k) {
        if (!inside[k] || k == centre) continue;
        ++neighbours;
        sumWeights += weight[k];
        const float difference = (float)abs(direction[centre] - direction[k]);
        sumAgreement += (1.0f - min(difference / tolerance, 1.0f)) * weight[k];
    }
    const float own = weight[centre];
    const float meanWeight = (own + sumWeights) / (float)(neighbours + 1);
    const float agreement = neighbours > 0 ? sumAgreement / (float)neighbours : 0.0f;
    const float keep = max(unit_ramp(meanWeight, limit / 2.0f, limit),
                           unit_ramp(agreement, agreementLow, agreementHigh));
    out[oo + (size_t)by * columns + bx] = own * keep;
}

// ---- directional selection ----

// The same level search over a bin's entries, read through its near-list indices.
inline long bin_count_at_most(__global const uint* v, __global const int* bin, long n, long t) {
    long c = 0;
    for (long i = 0; i < n; ++i) c += (long)v[bin[i]] <= t;
    return c;
}
inline long bin_nearest_at_most(__global const uint* v, __global const int* bin, long n, long t) {
    long best = t + 1;
    int found = 0;
    for (long i = 0; i < n; ++i) {
        const long x = v[bin[i]];
        if (x <= t && (!found || x > best)) {
            best = x;
            found = 1;
        }
    }
    return best;
}
inline long bin_order_statistic(__global const uint* v, __global const int* bin, long n, long target,
                                long low, long high) {
    if (low >= high) return low;
    const long wanted = target + 1;
    long lo = low, hi = high;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        const long c = bin_count_at_most(v, bin, n, mid);
        if (c == wanted) return max(bin_nearest_at_most(v, bin, n, mid), low);
        if (c < wanted) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

__kernel void direction_selection(__global const uint* sads, ulong so, __global char* lists, ulong lo,
                                  __global int* directions, ulong dOff, __global const int* bins,
                                  ulong bo, __global const int* table, ulong to,
                                  __constant int* binCounts, long sadStride, long listStride,
                                  long binBase, long binRow, uint K, uint dirBins, uint blocks,
                                  uint capacity) {
    const size_t j = get_global_id(0);
    if (j >= blocks) return;
    __global const uint* v = sads + so + j * sadStride;
    __global char* out = lists + lo + 2 * j * listStride;
    __global const int* dx = table + to;
    __global const int* dy = table + to + capacity;
    for (int k = 0; k < 64; ++k) out[k] = 0;  // kept when no direction qualifies
    K = min(K, 32u);
    int direction = -1;
    if (K > 0) {
        ulong best = kUnmeasured;
        long bestThreshold = 0;
        for (uint e = 0; e < dirBins; ++e) {
            __global const int* bin = bins + bo + e * binRow;
            const long entries = binCounts[binBase + e];
            long unmeasured = 0, maxSad = 0;
            for (long i = 0; i < entries; ++i) {
                const uint x = v[bin[i]];
                if (x >= kUnmeasured) ++unmeasured;
                else maxSad = max(maxSad, (long)x);
            }
            // Each displacement comes with its opposite: at least 2K measured entries.
            if ((entries - unmeasured) / 2 < (long)K) continue;
            const long t = bin_order_statistic(v, bin, entries, (long)K - 1, 0, maxSad);
            ulong score = 0;
            long atMost = 0;
            for (long i = 0; i < entries; ++i) {
                const uint x = v[bin[i]];
                if ((long)x <= t) {
                    score += x;
                    ++atMost;
                }
            }
            if (atMost > (long)K) score -= (ulong)t * (ulong)(atMost - (long)K);
            if (score < best) {
                best = score;
                direction = (int)e;
                bestThreshold = t;
            }
        }
        if (direction >= 0) {
            __global const int* bin = bins + bo + direction * binRow;
            const long entries = binCounts[binBase + direction];
            uint written = 0;
            for (long i = 0; i < entries && written < K; ++i) {
                if ((long)v[bin[i]] < bestThreshold) {
                    out[2 * written] = (char)dx[bin[i]];
                    out[2 * written + 1] = (char)dy[bin[i]];
                    ++written;
                }
            }
            for (long i = 0; i < entries && written < K; ++i) {
                if ((long)v[bin[i]] == bestThreshold) {
                    out[2 * written] = (char)dx[bin[i]];
                    out[2 * written + 1] = (char)dy[bin[i]];
                    ++written;
                }
            }
        }
    }
    directions[dOff + j] = direction;
}

// ---- block accumulation ----

// One work item per frame pixel (x, y) of a padded float plane (pitch floats per row, the
// offsets at pixel (0, 0)): destination = norm x the sum, over the blocks of the pass's grid
// that cover the pixel, of weight x tent x source at the pixel displaced by each of the
// block's first `count` pairs. Blocks and pairs are taken in the order of the CPU's
// accumulation (block rows, then columns, then the list), so the sums round alike. A pair
// whose displaced block would leave the source's border is skipped, and counted once per
// block into refused[0]. code = n | count << 8 | weighted << 16 | source border << 24.
inline float accumulate_block(__global const float* source, long pitch, long x, long y, long x0,
                              long y0, long n, long count, long sourceBorder, long width,
                              long height, __global const float* tent,
                              __global const char* list, float weight, __global uint* refused,
                              bool counts, float sum) {
    const float w = weight * tent[(y - y0) * n + (x - x0)];
    const long highestX = width + sourceBorder - n, highestY = height + sourceBorder - n;
    uint outside = 0;
    for (long i = 0; i < count; ++i) {
        const long dx = list[2 * i], dy = list[2 * i + 1];
        const long bx = x0 + dx, by = y0 + dy;
        if (bx < -sourceBorder || bx > highestX || by < -sourceBorder || by > highestY) {
            ++outside;
            continue;
        }
        sum += w * source[(y + dy) * pitch + x + dx];
    }
    if (counts && outside > 0) atomic_add(refused, outside);
    return sum;
}

// Adds the block columns that cover x in row `by` (block origin y0).
inline float accumulate_row(__global const float* source, long pitch, long x, long y, long by,
                            long y0, long columns, long step, long border, long n, long count,
                            long sourceBorder, long width, long height,
                            __global const float* tent, __global const char* lists,
                            __global const float* weights, bool weighted, __global uint* refused,
                            float acc) {
    // The unshifted columns c - 1 and c cover x; the last column is pulled back inside.
    const long c = (x + border) / step;
    const long firstY = max(y0, 0L);
    for (long bx = max(c - 1, 0L); bx <= c && bx < columns - 1; ++bx) {
        const long j = by * columns + bx;
        const float weight = weighted ? weights[j] : 1.0f;
        if (weight == 0.0f) continue;
        const long x0 = bx * step - border;
        const bool counts = x == max(x0, 0L) && y == firstY;
        acc = accumulate_block(source, pitch, x, y, x0, y0, n, count, sourceBorder, width, height,
                               tent, lists + j * 64, weight, refused, counts, acc);
    }
    const long last = columns - 1;
    const long x0 = (last * step < width - step ? last * step : width - step) - border;
    if (x >= x0 && x < x0 + n) {
        const long j = by * columns + last;
        const float weight = weighted ? weights[j] : 1.0f;
        if (weight != 0.0f) {
            const bool counts = x == max(x0, 0L) && y == firstY;
            acc = accumulate_block(source, pitch, x, y, x0, y0, n, count, sourceBorder, width,
                                   height, tent, lists + j * 64, weight, refused, counts, acc);
        }
    }
    return acc;
}

__kernel void block_accumulate(__global float* destination, ulong dOff,
                               __global const float* source, ulong sOff, uint width,
                               uint height, uint pitch, uint code, __global const float* tent,
                               ulong to, __global const char* lists, ulong lo,
                               __global const float* weights, ulong wo,
                               __global const float* norm, ulong no, __global uint* refused,
                               ulong ro) {
    const long x = get_global_id(0), y = get_global_id(1);
    if (x >= width || y >= height) return;
    const long n = code & 0xFF, count = (code >> 8) & 0xFF, sourceBorder = (code >> 24) & 0xFF;
    const bool weighted = ((code >> 16) & 0xFF) != 0;
    const long step = n / 2, border = n / 4;
    const long columns = (width + step - 1) / step, rows = (height + step - 1) / step;
    __global const float* s = source + sOff;
    __global const float* t = tent + to;
    __global const char* l = lists + lo;
    __global const float* w = weights + wo;
    __global uint* r = refused + ro;
    float acc = 0.0f;
    const long c = (y + border) / step;
    for (long by = max(c - 1, 0L); by <= c && by < rows - 1; ++by) {
        acc = accumulate_row(s, pitch, x, y, by, by * step - border, columns, step, border, n,
                             count, sourceBorder, width, height, t, l, w, weighted, r, acc);
    }
    const long last = rows - 1;
    const long y0 = (last * step < (long)height - step ? last * step : (long)height - step) - border;
    if (y >= y0 && y < y0 + n) {
        acc = accumulate_row(s, pitch, x, y, last, y0, columns, step, border, n, count,
                             sourceBorder, width, height, t, l, w, weighted, r, acc);
    }
    destination[dOff + y * (long)pitch + x] = acc * norm[no + y * (long)width + x];
}
