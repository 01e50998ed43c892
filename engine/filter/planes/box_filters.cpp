#include "engine/filter/planes/box_filters.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/filter/planes/box_filters_p.h"
#include "engine/kernels/neighbourhood_kernels.h"
#include "engine/kernels/plane_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace brelka {
namespace {

constexpr float kOneThird = 0.33333334f;

EdgePolicy edgeOf(bool zeroOutside) { return zeroOutside ? EdgePolicy::Zero : EdgePolicy::Replicate; }

int64_t planeSize(const LineSet& set) { return set.width * set.height; }

void checkArguments(const char* function, const float* src, const float* dst, int radius) {
    if (radius < 0)
        reportAndThrow(kTitleAssertion, "Negative box radius", function, __LINE__, 0xB0C5F001,
                       static_cast<uint64_t>(static_cast<int64_t>(radius)));
    if (src == dst)
        reportAndThrow(kTitleAssertion, "Box mean into its own source", function, __LINE__, 0xB0C5F002, 0);
}

void checkTemporary(const char* function, const float* dst, const float* tmp) {
    if (dst == tmp)
        reportAndThrow(kTitleAssertion, "One buffer for result and temporary", function, __LINE__,
                       0xB0C5F003, 0);
}

void copyPlane(const LineSet& set, const float* src, float* dst) {
    if (src != dst) CopyBytes(dst, src, planeSize(set) * static_cast<int64_t>(sizeof(float)));
}

// The checks and trivial cases that the box means start with: answers true when nothing is
// left to do (an empty plane, or radius 0, where the mean is a copy).
bool settledTrivially(const char* function, const LineSet& set, const float* src, float* dst, int radius) {
    checkArguments(function, src, dst, radius);
    if (set.width <= 0 || set.height <= 0) return true;
    if (radius == 0) {
        copyPlane(set, src, dst);
        return true;
    }
    return false;
}

}  // namespace

namespace detail {

// Mean along every slanted line: the line is gathered, its windows are summed from prefix
// sums (in double, so long lines keep their precision), and the means are scattered back.
void boxSlantedLines(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside) {
    std::array<float, LineSet::kMaxSamples> values;
    std::array<double, LineSet::kMaxSamples + 1> prefix;
    const double full = 1.0 / (2.0 * radius + 1.0);
    const int64_t r = radius;
    for (int64_t k = 0; k < set.lineCount; ++k) {
        const LineSetLine& line = set.lines[k];
        const int64_t n = line.count;
        if (n <= 0) continue;
        const int64_t start = line.start;
        const uint32_t* offset = set.sampleOffset.data() + line.firstSample;
        prefix[0] = 0.0;
        for (int64_t j = 0; j < n; ++j) {
            values[j] = src[start + offset[j]];
            prefix[j + 1] = prefix[j] + values[j];
        }
        for (int64_t j = 0; j < n; ++j) {
            const int64_t lo = std::max<int64_t>(j - r, 0);
            const int64_t hi = std::min<int64_t>(j + r, n - 1);
            const double sum = prefix[hi + 1] - prefix[lo];
            const double mean = zeroOutside ? sum * full : sum / static_cast<double>(hi - lo + 1);
            dst[start + offset[j]] = static_cast<float>(mean);
        }
    }
}

namespace {

constexpr int kLanes = kGroupedLanes;
// Lanes may lag behind one another by up to kLanes - 1 samples (see LaneMap).
constexpr int64_t kGroupSteps = LineSet::kMaxSamples + kLanes;
constexpr int64_t kGroupRows = kGroupSteps + 2 * kGroupedMaxRadius;

// One group's samples, one lane per line: row t of `values` holds step lo - radius + t of
// every lane (zero outside its line), row j of `means` the mean at step lo + j.
struct GroupBuffers {
    alignas(64) float values[kGroupRows][kLanes];
    alignas(64) float means[kGroupSteps][kLanes];
};

// Which line of the group each lane holds, and how many samples it lags: lane m holds
// sample t - lag[m] of line line[m] at step t. Lines one column apart (the steep sets) lie
// side by side at every sample; on the diagonals, lines one row apart lie side by side
// when each lags one sample behind its neighbour. Where every lane is inside its line, a
// step's eight samples are then one contiguous run of the plane.
struct LaneMap {
    int line[kLanes];
    int64_t lag[kLanes];
    bool contiguous;  // the lanes of a step are one run of the plane
};

LaneMap laneMapOf(const LineSet& set, const int32_t* row, bool byBlocks, const LineSetLine* group, int lanes) {
    LaneMap map{};
    for (int m = 0; m < kLanes; ++m) map.line[m] = m;
    if (lanes != kLanes) return map;
    bool columnsApart = true, rowsApart = true;
    for (int l = 0; l < kLanes; ++l) {
        columnsApart = columnsApart && int64_t{group[l].start} == int64_t{group[0].start} + l;
        rowsApart = rowsApart && int64_t{group[l].start} == int64_t{group[0].start} + l * set.width;
    }
    if (columnsApart && !set.stepsAlongX) {
        map.contiguous = true;
        return map;
    }
    // A diagonal: every sample one row below the one before.
    const bool diagonal = byBlocks && rowsApart && set.sampleCount > 0 && row[set.sampleCount - 1] == set.sampleCount - 1;
    if (!diagonal) return map;
    // Left to right, line l + 1 at sample j lies one column left of line l at j + 1: the
    // lanes take the lines in reverse. Right to left (mirrored), one column right.
    const bool mirrored = set.sampleOffset[0] != 0;
    for (int m = 0; m < kLanes; ++m) {
        map.line[m] = mirrored ? m : kLanes - 1 - m;
        map.lag[m] = map.line[m];
    }
    map.contiguous = true;
    return map;
}

// The row of every prototype sample of a set whose samples step one column each (its
// lines are the prototype moved by whole rows); answers false for any other set, or one
// whose rows climb more than one row per column.
bool prototypeRows(const LineSet& set, int32_t* row) {
    if (!set.stepsAlongX || set.isHorizontal || set.width <= 0 || set.sampleCount != set.width) return false;
    const int64_t n = set.sampleCount, width = set.width;
    // The prototype runs right to left in the mirrored sets: its first sample is the last column.
    const bool mirrored = set.sampleOffset[0] != 0;
    int64_t d = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t along = mirrored ? n - 1 - i : i;
        const int64_t rest = int64_t{set.sampleOffset[i]} - along;
        while ((d + 1) * width <= rest) ++d;
        if (d * width != rest || (i > 0 && d - row[i - 1] > 1)) return false;
        row[i] = static_cast<int32_t>(d);
    }
    return true;
}

// A group of eight lines one row apart on a set whose samples step one column each, served
// by 8 x 8 blocks: eight columns of the eight lines are gathered into lanes with the
// transposing kernel (rows outside the plane read as zero), the running sums walk the lanes,
// and the means go back block by block. Columns after the last whole block go lane by lane.
void shallowGroup(const LineSet& set, const int32_t* row, const LineSetLine* group, int64_t lo, int64_t hi,
                  const float* src, float* dst, int radius, GroupBuffers& b, const KernelTable& table) {
    static constexpr float kZeros[kLanes] = {};
    const int64_t width = set.width, height = set.height, n = set.sampleCount;
    const bool mirrored = set.sampleOffset[0] != 0;
    const int64_t top = group[0].start / width;  // the row of lane 0 where the prototype has row 0
    const int64_t first = lo - lo % kLanes;       // the first block's sample
    const int64_t blocksEnd = std::min<int64_t>(hi + (kLanes - hi % kLanes) % kLanes, n - n % kLanes);
    const int64_t end = std::max(hi, blocksEnd);
    const int64_t span = end - first;
    // Rows the blocks leave alone: the window's padding and the samples after the blocks.
    const int64_t blockRows = std::max<int64_t>(blocksEnd - first, 0);
    std::memset(b.values, 0, static_cast<size_t>(radius) * sizeof(b.values[0]));
    std::memset(b.values[radius + blockRows], 0, static_cast<size_t>(span - blockRows + radius) * sizeof(b.values[0]));
    int32_t shift[kLanes];
    const float* in[2 * kLanes];
    float* out[2 * kLanes];
    auto blockAt = [&](int64_t i0, int64_t& column, int64_t& base) {
        for (int q = 0; q < kLanes; ++q) shift[q] = row[mirrored ? i0 + kLanes - 1 - q : i0 + q] - row[i0];
        column = mirrored ? n - kLanes - i0 : i0;
        base = top + row[i0];
    };
    for (int64_t i0 = first; i0 < blocksEnd; i0 += kLanes) {
        int64_t column = 0, base = 0;
        blockAt(i0, column, base);
        for (int t = 0; t < 2 * kLanes; ++t) {
            const int64_t y = base + t;
            in[t] = y >= 0 && y < height ? src + y * width + column : kZeros;
        }
        const int64_t at = mirrored ? i0 + kLanes - 1 - first + radius : i0 - first + radius;
        table.GatherSkewed8x8(in, shift, b.values[at], mirrored ? -kLanes : kLanes);
    }
    const uint32_t* offset = set.sampleOffset.data();
    const int64_t tail = std::max(first, blocksEnd);
    for (int l = 0; l < kLanes; ++l) {
        const int64_t start = group[l].start;
        const int64_t from = std::max<int64_t>(tail, group[l].firstSample), to = int64_t{group[l].firstSample} + group[l].count;
        for (int64_t j = from; j < to; ++j) b.values[j - first + radius][l] = src[start + offset[j]];
    }
    table.LaneBoxMean8(b.values[0], b.means[0], span, radius);
    for (int64_t i0 = first; i0 < blocksEnd; i0 += kLanes) {
        int64_t column = 0, base = 0;
        blockAt(i0, column, base);
        for (int t = 0; t < 2 * kLanes; ++t) {
            const int64_t y = base + t;
            out[t] = y >= 0 && y < height ? dst + y * width + column : nullptr;
        }
        const int64_t at = mirrored ? i0 + kLanes - 1 - first : i0 - first;
        table.ScatterSkewed8x8(b.means[at], mirrored ? -kLanes : kLanes, shift, out);
    }
    for (int l = 0; l < kLanes; ++l) {
        const int64_t start = group[l].start;
        const int64_t from = std::max<int64_t>(tail, group[l].firstSample), to = int64_t{group[l].firstSample} + group[l].count;
        for (int64_t j = from; j < to; ++j) dst[start + offset[j]] = b.means[j - first][l];
    }
}

}  // namespace

// The lines of a set are translates of one prototype, so a group of neighbouring lines
// shares the sample offsets and nearly the same inside range. Each group's samples are
// gathered into a zero-padded buffer of one lane per line, the running window sums walk
// all lanes together (in double, like the prefix sums above), and the means are scattered
// back. The lanes' sums do not wait on one another as the additions along a single line do.
void boxSlantedLinesGrouped(const LineSet& set, const float* src, float* dst, int radius) {
    if (radius < 1 || radius > kGroupedMaxRadius) {
        boxSlantedLines(set, src, dst, radius, true);
        return;
    }
    // The kernels of one call come from one table.
    const KernelTable& table = kernels();
    GroupBuffers b;
    int32_t row[LineSet::kMaxSamples];
    const bool byBlocks = prototypeRows(set, row);
    const int64_t window = 2 * static_cast<int64_t>(radius);
    const uint32_t* offset = set.sampleOffset.data();
    for (int64_t k0 = 0; k0 < set.lineCount; k0 += kLanes) {
        const int lanes = static_cast<int>(std::min<int64_t>(kLanes, set.lineCount - k0));
        const LineSetLine* group = set.lines.data() + k0;
        int64_t lo = LineSet::kMaxSamples, hi = 0;
        bool rowsApart = lanes == kLanes;
        for (int l = 0; l < lanes; ++l) {
            rowsApart = rowsApart && int64_t{group[l].start} == int64_t{group[0].start} + l * set.width;
            if (group[l].count <= 0) continue;
            lo = std::min<int64_t>(lo, group[l].firstSample);
            hi = std::max<int64_t>(hi, int64_t{group[l].firstSample} + group[l].count);
        }
        if (hi <= lo) continue;
        const LaneMap map = laneMapOf(set, row, byBlocks, group, lanes);
        if (byBlocks && rowsApart && !map.contiguous) {
            shallowGroup(set, row, group, lo, hi, src, dst, radius, b, table);
            continue;
        }
        // The steps of the lanes (their samples moved by the lags), and those where every
        // lane is inside its line: these read and write one contiguous run of eight
        // samples; the ends go lane by lane.
        int64_t t0 = kGroupSteps, t1 = 0, both0 = 0, both1 = kGroupSteps;
        for (int m = 0; m < lanes; ++m) {
            const LineSetLine& line = group[map.line[m]];
            const int64_t first = line.firstSample + map.lag[m], last = first + line.count;
            if (line.count > 0) {
                t0 = std::min(t0, first);
                t1 = std::max(t1, last);
            }
            both0 = std::max(both0, first);
            both1 = std::min(both1, line.count > 0 ? last : first);
        }
        if (!map.contiguous || both1 <= both0) both0 = both1 = t0;
        const int64_t span = t1 - t0;
        // Rows of the runs are copied whole; the others start at zero.
        const int64_t run0 = both0 - t0 + radius, run1 = both1 - t0 + radius;
        std::memset(b.values, 0, static_cast<size_t>(run0) * sizeof(b.values[0]));
        std::memset(b.values[run1], 0, static_cast<size_t>(span + window - run1) * sizeof(b.values[0]));
        // The run of step t starts at lane 0's sample.
        auto runAt = [&](int64_t t) { return int64_t{group[map.line[0]].start} + offset[t - map.lag[0]]; };
        for (int64_t t = both0; t < both1; ++t) std::memcpy(b.values[t - t0 + radius], src + runAt(t), sizeof(b.values[0]));
        for (int m = 0; m < lanes; ++m) {
            const LineSetLine& line = group[map.line[m]];
            const int64_t start = line.start, lag = map.lag[m];
            const int64_t first = line.firstSample, last = first + line.count;
            for (int64_t j = first; j < std::min(last, both0 - lag); ++j) b.values[j + lag - t0 + radius][m] = src[start + offset[j]];
            for (int64_t j = std::max(first, both1 - lag); j < last; ++j) b.values[j + lag - t0 + radius][m] = src[start + offset[j]];
        }
        table.LaneBoxMean8(b.values[0], b.means[0], span, radius);
        for (int64_t t = both0; t < both1; ++t) std::memcpy(dst + runAt(t), b.means[t - t0], sizeof(b.means[0]));
        for (int m = 0; m < lanes; ++m) {
            const LineSetLine& line = group[map.line[m]];
            const int64_t start = line.start, lag = map.lag[m];
            const int64_t first = line.firstSample, last = first + line.count;
            for (int64_t j = first; j < std::min(last, both0 - lag); ++j) dst[start + offset[j]] = b.means[j + lag - t0][m];
            for (int64_t j = std::max(first, both1 - lag); j < last; ++j) dst[start + offset[j]] = b.means[j + lag - t0][m];
        }
    }
}

// Each line's samples advance one row (steep sets) or one column (shallow sets) per step,
// and at every step the lines together cover one whole row or column of the plane. So the
// running sums of all lines advance together, one step at a time: a step adds the row (or
// column) that enters the windows, writes the means of the step's own one and drops the one
// that leaves, each sum in the same order as the grouped form's lanes (so the same bits).
// The plane is read and written row after row; the columns of the shallow sets go through
// eight at a time, transposed into a ring of rows and back.
void boxSlantedLinesByRows(const LineSet& set, const float* src, float* dst, int radius) {
    if (radius < 1 || radius > kGroupedMaxRadius) {
        boxSlantedLines(set, src, dst, radius, true);
        return;
    }
    const int64_t n = set.sampleCount, width = set.width, height = set.height;
    if (n <= 0 || set.lineCount <= 0) return;
    const KernelTable& table = kernels();
    const bool alongX = set.stepsAlongX != 0;
    const int64_t across = alongX ? height : width;
    // The prototype runs backwards in the mirrored sets: its first sample is the last row or column.
    const bool mirrored = set.sampleOffset[0] != 0;
    auto placeOf = [&](int64_t i) { return mirrored ? n - 1 - i : i; };
    // Line k lies at step i in column (or row) k - spread + shift[i] across the steps.
    int32_t shift[LineSet::kMaxSamples];
    for (int64_t i = 0; i < n; ++i) {
        const int64_t rest = int64_t{set.sampleOffset[i]} - (alongX ? placeOf(i) : width * placeOf(i));
        shift[i] = static_cast<int32_t>(alongX ? rest / width : rest);
    }
    const int64_t spread = set.lineCount - across;
    alignas(32) double sums[LineSet::kMaxLines];
    std::fill_n(sums, set.lineCount, 0.0);
    const double scale = 1.0 / (2.0 * radius + 1.0);
    const int64_t r = radius;
    auto at = [&](int64_t i) { return spread - shift[i]; };

    // Steps that are rows of the plane: step i is row rowOf(i), its sums start at sumAt(i).
    auto byRows = [&](int64_t steps, auto rowOf, auto sumAt) {
        for (int64_t t = -r; t < steps; ++t) {
            const int64_t e = t + r, l = t - r;
            table.LineSumsStep(sums, e < steps ? src + rowOf(e) * width : nullptr, e < steps ? sumAt(e) : 0,
                               t >= 0 ? dst + rowOf(t) * width : nullptr, t >= 0 ? sumAt(t) : 0,
                               l >= 0 ? src + rowOf(l) * width : nullptr, l >= 0 ? sumAt(l) : 0, width, scale);
        }
    };
    if (!alongX) {
        byRows(n, placeOf, at);
        return;
    }
    // The diagonal from the top left (every sample one row below and one column right of the
    // one before): each line advances one sample per row too, so rows can be the steps. The
    // line shifted by s holds column y - s of row y, and its sum sits at height - 1 - s.
    bool diagonal = !mirrored && n == width;
    for (int64_t i = 0; diagonal && i < n; ++i) diagonal = shift[i] == i;
    if (diagonal) {
        byRows(height, [](int64_t y) { return y; }, [&](int64_t y) { return height - 1 - y; });
        return;
    }

    // Step s reads column placeOf(s) as a row of `height` samples in ring slot s % ringRows,
    // eight columns at a time; the means of eight steps wait in `stage` and go back together.
    const int64_t ringRows = (2 * r + 9 + kLanes - 1) / kLanes * kLanes;
    thread_local std::vector<float> scratch;
    const size_t floats = static_cast<size_t>((ringRows + kLanes) * height);
    if (scratch.size() < floats) scratch.resize(floats);
    float* ring = scratch.data();
    float* stage = ring + ringRows * height;
    auto slot = [&](int64_t s) { return ring + (s % ringRows) * height; };
    int64_t read = 0;  // steps 0 ... read - 1 are in the ring
    auto readBlock = [&](int64_t s0) {
        if (s0 + kLanes <= n) {
            const int64_t column = mirrored ? n - kLanes - s0 : s0;
            table.StripToRows8(src + column, width, mirrored ? slot(s0 + kLanes - 1) : slot(s0),
                               mirrored ? -height : height, height);
            return;
        }
        for (int64_t s = s0; s < n; ++s) {
            float* row = slot(s);
            const float* from = src + placeOf(s);
            for (int64_t y = 0; y < height; ++y) row[y] = from[y * width];
        }
    };
    auto writeBlock = [&](int64_t s0, int64_t s1) {
        if (s1 - s0 == kLanes) {
            const int64_t column = mirrored ? n - kLanes - s0 : s0;
            table.RowsToStrip8(mirrored ? stage + (kLanes - 1) * height : stage, mirrored ? -height : height,
                               dst + column, width, height);
            return;
        }
        for (int64_t s = s0; s < s1; ++s) {
            const float* row = stage + (s - s0) * height;
            float* to = dst + placeOf(s);
            for (int64_t y = 0; y < height; ++y) to[y * width] = row[y];
        }
    };
    for (int64_t t = -r; t < n; ++t) {
        const int64_t e = t + r, l = t - r;
        if (e < n && e >= read) {
            readBlock(read);
            read += kLanes;
        }
        table.LineSumsStep(sums, e < n ? slot(e) : nullptr, e < n ? at(e) : 0,
                           t >= 0 ? stage + (t % kLanes) * height : nullptr, t >= 0 ? at(t) : 0,
                           l >= 0 ? slot(l) : nullptr, l >= 0 ? at(l) : 0, across, scale);
        if (t >= 0 && (t % kLanes == kLanes - 1 || t == n - 1)) writeBlock(t - t % kLanes, t + 1);
    }
}

}  // namespace detail

namespace {

// Scalar 3 x 3 mean of small planes: three-tap rows into dst, then three-tap columns in
// place, each column carrying its previous original value.
void boxMean3x3Small(const float* src, float* dst, int64_t width, int64_t height, EdgePolicy edge) {
    const bool replicate = edge == EdgePolicy::Replicate;
    for (int64_t y = 0; y < height; ++y) {
        const float* x = src + y * width;
        float* out = dst + y * width;
        for (int64_t i = 0; i < width; ++i) {
            const float left = i > 0 ? x[i - 1] : (replicate ? x[0] : 0.0f);
            const float right = i + 1 < width ? x[i + 1] : (replicate ? x[width - 1] : 0.0f);
            out[i] = ((left + x[i]) + right) * kOneThird;
        }
    }
    for (int64_t i = 0; i < width; ++i) {
        float previous = replicate ? dst[i] : 0.0f;
        for (int64_t y = 0; y < height; ++y) {
            float* at = dst + y * width + i;
            const float current = *at;
            const float next = y + 1 < height ? at[width] : (replicate ? current : 0.0f);
            *at = ((previous + current) + next) * kOneThird;
            previous = current;
        }
    }
}

}  // namespace

namespace detail {

void boxMean3x3(const float* src, float* dst, int64_t width, int64_t height, EdgePolicy edge) {
    if (width <= 0 || height <= 0) return;
    if (width < 4 || height < 2) {
        boxMean3x3Small(src, dst, width, height, edge);
        return;
    }
    coverWithStrips(
        width,
        [&](int64_t x, bool atLeft, bool atRight) { BoxMean3x3x8(src + x, dst + x, width, height, edge, atLeft, atRight); },
        [&](int64_t x, bool atLeft, bool atRight) { BoxMean3x3x4(src + x, dst + x, width, height, edge, atLeft, atRight); });
}

}  // namespace detail

void boxAlongLines(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside) {
    checkArguments(__func__, src, dst, radius);
    if (set.isHorizontal) {
        boxRows(set, src, dst, radius, zeroOutside);
    } else if (set.isVertical) {
        boxColumns(set, src, dst, radius, zeroOutside);
    } else if (radius == 0) {
        copyPlane(set, src, dst);
    } else if (zeroOutside) {
        detail::boxSlantedLinesByRows(set, src, dst, radius);
    } else {
        detail::boxSlantedLines(set, src, dst, radius, zeroOutside);
    }
}

void boxRows(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside) {
    if (settledTrivially(__func__, set, src, dst, radius)) return;
    const int64_t width = set.width, height = set.height;
    const EdgePolicy edge = edgeOf(zeroOutside);
    if (radius == 1 && width > 15 && activeKernelFeatures().avx) {
        RowMean3x8(src, dst, width, height, edge);
        return;
    }
    if (radius == 1 && width > 11 && width % 4 == 0) {
        RowMean3x4(src, dst, width, height, edge);
        return;
    }
    // Rows shorter than the window get exact window sums from the kernels.
    int64_t y = 0;
    for (; y + 2 <= height; y += 2) RowBoxMean2(src + y * width, dst + y * width, width, radius, edge);
    if (y < height) RowBoxMean(src + y * width, dst + y * width, width, radius, edge);
}

void boxColumns(const LineSet& set, const float* src, float* dst, int radius, bool zeroOutside) {
    if (settledTrivially(__func__, set, src, dst, radius)) return;
    const int64_t width = set.width, height = set.height;
    const EdgePolicy edge = edgeOf(zeroOutside);
    int64_t x = 0;
    if (activeKernelFeatures().avx) {
        for (; x + 16 <= width; x += 16) ColumnBoxMean16(src + x, dst + x, width, height, radius, edge);
        for (; x + 8 <= width; x += 8) ColumnBoxMean8(src + x, dst + x, width, height, radius, edge);
    }
    for (; x + 4 <= width; x += 4) ColumnBoxMean4(src + x, dst + x, width, height, radius, edge);
    for (; x < width; ++x) ColumnBoxMean1(src + x, dst + x, width, height, radius, edge);
}

void boxMean2D(const LineSet& set, const float* src, float*& dst, float*& tmp, int radius,
               bool zeroOutside) {
    if (src == dst) std::swap(dst, tmp);
    if (settledTrivially(__func__, set, src, dst, radius)) return;
    const int64_t width = set.width, height = set.height;
    if (radius == 1 && width >= 4 && height >= 2) {
        detail::boxMean3x3(src, dst, width, height, edgeOf(zeroOutside));
        return;
    }
    checkTemporary(__func__, dst, tmp);
    if (tmp == src) {
        // The temporary buffer holds the source: rows into dst, columns back into tmp, and
        // the names follow the result.
        boxRows(set, src, dst, radius, zeroOutside);
        boxColumns(set, dst, tmp, radius, zeroOutside);
        std::swap(dst, tmp);
    } else {
        boxRows(set, src, tmp, radius, zeroOutside);
        boxColumns(set, tmp, dst, radius, zeroOutside);
    }
}

void doubleBoxRms(const LineSet& set, const float* src, float* dst, float* tmp, float* tmp2, int radius,
                  bool zeroOutside, float scale) {
    checkArguments(__func__, src, dst, radius);
    checkTemporary(__func__, dst, tmp);
    checkTemporary(__func__, dst, tmp2);
    checkTemporary(__func__, tmp, tmp2);
    const int64_t width = set.width, height = set.height, n = planeSize(set);
    if (width <= 0 || height <= 0) return;
    if (zeroOutside && DoubleBoxRmsScratch(width, radius) <= n) {
        DoubleBoxRms(src, dst, width, height, radius, scale, tmp);
        return;
    }
    SquarePlane(src, tmp, n);
    float* first = dst;
    float* spare = tmp2;
    boxMean2D(set, tmp, first, spare, radius, zeroOutside);
    // The buffer of the squares is free again, and so is whichever of the other two the
    // first mean left unused.
    float* second = tmp;
    float* other = first == dst ? tmp2 : dst;
    boxMean2D(set, first, second, other, radius, zeroOutside);
    ScaledSqrtAbsPlane(second, dst, n, scale);
}

void attenuateByResidualRms(const LineSet& set, const float* x, const float* m, float* out, float* tmp,
                            float* tmp2, float k) {
    checkArguments(__func__, x, out, 0);
    checkArguments(__func__, m, out, 0);
    checkTemporary(__func__, out, tmp);
    checkTemporary(__func__, out, tmp2);
    checkTemporary(__func__, tmp, tmp2);
    const int64_t width = set.width, height = set.height, n = planeSize(set);
    if (width <= 0 || height <= 0) return;
    if (AttenuateByResidualRmsScratch(width) <= n) {
        AttenuateByResidualRms(x, m, out, width, height, k, tmp);
        return;
    }
    SubtractPlanes(x, m, tmp, n);
    float* rms = out;
    float* spare = tmp2;
    localRms(set, tmp, rms, spare, 1, true, 1.0f);
    AttenuateByRatioSquared(x, rms, out, n, k);
}

void localRms(const LineSet& set, const float* src, float*& dst, float*& tmp, int radius,
              bool zeroOutside, float scale) {
    if (src == dst) std::swap(dst, tmp);
    checkArguments(__func__, src, dst, radius);
    const int64_t width = set.width, height = set.height;
    if (width <= 0 || height <= 0) return;
    const EdgePolicy edge = edgeOf(zeroOutside);
    if (radius == 1 && width >= 4 && height >= 2) {
        detail::coverWithStrips(
            width,
            [&](int64_t x, bool atLeft, bool atRight) {
                LocalRms3x3x8(src + x, dst + x, width, height, edge, atLeft, atRight, scale);
            },
            [&](int64_t x, bool atLeft, bool atRight) {
                LocalRms3x3x4(src + x, dst + x, width, height, edge, atLeft, atRight, scale);
            });
        return;
    }
    // Squares into tmp (which may be the source), rows into dst, columns back into tmp.
    checkTemporary(__func__, dst, tmp);
    const int64_t n = planeSize(set);
    SquarePlane(src, tmp, n);
    boxRows(set, tmp, dst, radius, zeroOutside);
    boxColumns(set, dst, tmp, radius, zeroOutside);
    ScaledSqrtAbsPlane(tmp, dst, n, scale);
}

}  // namespace brelka
