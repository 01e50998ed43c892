#include "engine/runtime/coder.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace brelka {

namespace {

// Normalisation bounds: a byte leaves the coder once the top byte of the interval is
// settled, and the range never stays below 2^16 (which keeps range / total >= 1 for totals of
// at most 2^16).
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 16;

void putByte(RangeEncoder& e, uint8_t byte) {
    if (e.file != nullptr) {
        if (std::fputc(byte, e.file) == EOF) {
            e.error = CoderError::Stream;
            return;
        }
        ++e.bytesWritten;
        return;
    }
    if (e.bytesWritten >= e.capacity) {
        e.error = CoderError::Stream;
        return;
    }
    e.memory[e.bytesWritten++] = byte;
}

uint8_t getByte(RangeDecoder& d) {
    if (d.bytesRead >= d.length) {
        d.error = CoderError::Stream;
        return 0;
    }
    if (d.file != nullptr) {
        const int c = std::fgetc(d.file);
        if (c == EOF) {
            d.error = CoderError::Stream;
            return 0;
        }
        ++d.bytesRead;
        return static_cast<uint8_t>(c);
    }
    return d.memory[d.bytesRead++];
}

}  // namespace

// Everything that touches the model's private state.
struct FrequencyModelAccess {
    // Chooses the symbol groups (about the square root of the symbol count per group, at
    // most kMaxGroups groups) and recomputes the total and the group sums from the counts.
    static void rebuild(FrequencyModel& m) {
        const uint32_t n = m.symbolCount_;
        uint32_t shift = (static_cast<uint32_t>(std::bit_width(n - 1)) + 1) / 2;
        while (((uint64_t{n} - 1) >> shift) + 1 > FrequencyModel::kMaxGroups) ++shift;
        m.groupShift_ = shift;
        m.groupCount_ = static_cast<uint32_t>(((uint64_t{n} - 1) >> shift) + 1);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if ((i & ((1u << shift) - 1)) == 0) m.groupCum_[i >> shift] = sum;
            sum += m.freq_[i];
        }
        m.groupCum_[m.groupCount_] = sum;
        m.total_ = sum;
    }

    // Sum of the counts below symbol s (s < symbolCount).
    static uint32_t cumBelow(const FrequencyModel& m, uint32_t s) {
        uint32_t sum = m.groupCum_[s >> m.groupShift_];
        for (uint32_t i = (s >> m.groupShift_) << m.groupShift_; i < s; ++i) sum += m.freq_[i];
        return sum;
    }

    // The symbol s with cum(s) <= v < cum(s) + freq[s], for v < total; `cum` receives cum(s).
    static uint32_t find(const FrequencyModel& m, uint32_t v, uint32_t& cum) {
        // The last group whose sum below it is <= v holds the symbol (the sums never fall).
        uint32_t g = 0;
        for (uint32_t k = 1; k < m.groupCount_; ++k) g += m.groupCum_[k] <= v ? 1u : 0u;
        uint32_t i = g << m.groupShift_;
        const uint32_t end = std::min(m.symbolCount_, (g + 1) << m.groupShift_);
        uint32_t c = m.groupCum_[g];
        while (i + 1 < end && c + m.freq_[i] <= v) c += m.freq_[i++];
        cum = c;
        return i;
    }

    static void update(FrequencyModel& m, uint32_t s) {
        if (!m.adaptive_) return;
        const uint32_t inc = m.increment_;
        m.freq_[s] += inc;
        m.total_ += inc;
        for (uint32_t k = (s >> m.groupShift_) + 1; k <= m.groupCount_; ++k) m.groupCum_[k] += inc;
        if (m.total_ > m.limit_) {
            for (uint32_t i = 0; i < m.symbolCount_; ++i) m.freq_[i] -= m.freq_[i] / 2;
            rebuild(m);
        }
    }

    static bool init(FrequencyModel& m, uint32_t symbolCount, std::span<uint32_t> freqBuffer,
                     std::span<const uint32_t> initialFreqs, uint32_t increment, uint32_t limit,
                     bool adaptive) {
        m = FrequencyModel{};
        if (symbolCount == 0 || symbolCount > static_cast<uint32_t>(INT32_MAX)) return false;
        if (freqBuffer.size() < symbolCount) return false;
        if (!initialFreqs.empty() && initialFreqs.size() < symbolCount) return false;
        if (limit > kCoderMaxTotal) return false;
        // Halving keeps the total at most (total + increment + symbolCount) / 2, so this bound
        // keeps it at most 2^16 for ever; beyond it range / total could reach 0.
        if (adaptive && uint64_t{increment} + symbolCount > kCoderMaxTotal) return false;

        uint64_t total = 0;
        for (uint32_t i = 0; i < symbolCount; ++i) {
            freqBuffer[i] = initialFreqs.empty() ? 1u : initialFreqs[i];
            total += freqBuffer[i];
        }
        if (total == 0 || total > kCoderMaxTotal) return false;

        m.symbolCount_ = symbolCount;
        m.freq_ = freqBuffer.data();
        m.increment_ = increment;
        m.limit_ = limit;
        m.adaptive_ = adaptive;
        rebuild(m);
        return true;
    }

    static bool codable(const FrequencyModel& m, uint32_t s) {
        return s < m.symbolCount_ && m.freq_[s] != 0;
    }
    static uint32_t total(const FrequencyModel& m) { return m.total_; }
    static uint32_t count(const FrequencyModel& m, uint32_t s) { return m.freq_[s]; }
};

bool modelInit(FrequencyModel& model, uint32_t symbolCount, std::span<uint32_t> freqBuffer,
               std::span<const uint32_t> initialFreqs, uint32_t increment, uint32_t limit,
               bool adaptive) {
    return FrequencyModelAccess::init(model, symbolCount, freqBuffer, initialFreqs, increment,
                                      limit, adaptive);
}

void encoderInit(RangeEncoder& encoder, std::FILE* file, uint8_t* memory, size_t capacity) {
    encoder = RangeEncoder{};
    encoder.file = file;
    encoder.memory = memory;
    encoder.capacity = (file == nullptr && memory != nullptr) ? capacity : 0;
}

void encodeSymbol(RangeEncoder& e, FrequencyModel& model, uint32_t s) {
    using A = FrequencyModelAccess;
    // A count of 0 would leave an empty range, which never normalises.
    if (!A::codable(model, s)) {
        e.error = CoderError::SymbolOutOfRange;
        return;
    }
    const uint32_t cum = A::cumBelow(model, s);
    const uint32_t r = e.range / A::total(model);
    e.low += cum * r;
    e.range = r * A::count(model, s);
    for (;;) {
        if ((e.low ^ (e.low + e.range)) >= kTop) {
            if (e.range >= kBottom) break;
            e.range = (0u - e.low) & (kBottom - 1);
        }
        putByte(e, static_cast<uint8_t>(e.low >> 24));
        e.low <<= 8;
        e.range <<= 8;
    }
    A::update(model, s);
}

void flush(RangeEncoder& e) {
    for (int shift = 24; shift >= 0; shift -= 8) putByte(e, static_cast<uint8_t>(e.low >> shift));
}

void decoderInit(RangeDecoder& decoder, std::FILE* file, const uint8_t* memory, size_t length) {
    decoder = RangeDecoder{};
    decoder.file = file;
    decoder.memory = memory;
    decoder.length = (file != nullptr || memory != nullptr) ? length : 0;
    for (int i = 0; i < 4; ++i) decoder.code = (decoder.code << 8) | getByte(decoder);
}

int32_t decodeSymbol(RangeDecoder& d, FrequencyModel& model) {
    using A = FrequencyModelAccess;
    const uint32_t total = A::total(model);
    if (total == 0) {
        d.error = CoderError::SymbolOutOfRange;
        return -1;
    }
    const uint32_t r = d.range / total;
    const uint32_t v = (d.code - d.low) / r;
    if (v >= total) {
        d.error = CoderError::SymbolOutOfRange;
        return -1;
    }
    uint32_t cum = 0;
    const uint32_t s = A::find(model, v, cum);
    if (A::count(model, s) == 0) {  // only if the counts were changed behind the model's back
        d.error = CoderError::SymbolOutOfRange;
        return -1;
    }
    d.low += cum * r;
    d.range = r * A::count(model, s);
    for (;;) {
        if ((d.low ^ (d.low + d.range)) >= kTop) {
            if (d.range >= kBottom) break;
            d.range = (0u - d.low) & (kBottom - 1);
        }
        d.code = (d.code << 8) | getByte(d);
        d.low <<= 8;
        d.range <<= 8;
    }
    A::update(model, s);
    return static_cast<int32_t>(s);
}

}  // namespace brelka
