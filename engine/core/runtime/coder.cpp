#include "engine/core/runtime/coder.h"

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
    // Recomputes the total and the partial-sum hints from the counts; forgets the last symbol.
    static void rebuild(FrequencyModel& m) {
        const uint64_t n = m.symbolCount_;
        m.hintIndex_[0] = static_cast<uint32_t>(n * 5 / 22);
        m.hintIndex_[1] = static_cast<uint32_t>(n / 2);
        m.hintIndex_[2] = static_cast<uint32_t>(n * 2 / 3);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < m.symbolCount_; ++i) {
            for (int k = 0; k < FrequencyModel::kHints; ++k) {
                if (m.hintIndex_[k] == i) m.hintSum_[k] = sum;
            }
            sum += m.freq_[i];
        }
        m.total_ = sum;
        m.lastSymbol_ = FrequencyModel::kNoSymbol;
        m.lastCum_ = 0;
    }

    // Sum of the counts below symbol s (s < symbolCount), summed from the nearest known
    // partial sum, forwards or backwards.
    static uint32_t cumBelow(const FrequencyModel& m, uint32_t s) {
        uint32_t loIdx = 0, loSum = 0;
        uint32_t upIdx = m.symbolCount_, upSum = m.total_;
        auto consider = [&](uint32_t idx, uint32_t sum) {
            if (idx <= s) {
                if (idx > loIdx) loIdx = idx, loSum = sum;
            } else if (idx < upIdx) {
                upIdx = idx, upSum = sum;
            }
        };
        for (int k = 0; k < FrequencyModel::kHints; ++k) consider(m.hintIndex_[k], m.hintSum_[k]);
        if (m.lastSymbol_ != FrequencyModel::kNoSymbol) consider(m.lastSymbol_, m.lastCum_);

        const uint32_t* f = m.freq_;
        if (s - loIdx <= upIdx - s) {
            uint32_t sum = loSum;
            for (uint32_t i = loIdx; i < s; ++i) sum += f[i];
            return sum;
        }
        uint32_t sum = upSum;
        for (uint32_t i = s; i < upIdx; ++i) sum -= f[i];
        return sum;
    }

    // The symbol s with cum(s) <= v < cum(s) + freq[s], for v < total; `cum` receives cum(s).
    static uint32_t find(const FrequencyModel& m, uint32_t v, uint32_t& cum) {
        uint32_t loIdx = 0, loSum = 0;
        uint32_t upIdx = m.symbolCount_, upSum = m.total_;
        auto consider = [&](uint32_t idx, uint32_t sum) {
            if (sum <= v) {
                if (idx > loIdx) loIdx = idx, loSum = sum;
            } else if (idx < upIdx) {
                upIdx = idx, upSum = sum;
            }
        };
        for (int k = 0; k < FrequencyModel::kHints; ++k) consider(m.hintIndex_[k], m.hintSum_[k]);
        if (m.lastSymbol_ != FrequencyModel::kNoSymbol) consider(m.lastSymbol_, m.lastCum_);

        // The symbol lies in [loIdx, upIdx); the index bounds only matter if the caller
        // changed the counts behind the model's back.
        const uint32_t* f = m.freq_;
        if (v - loSum <= upSum - v) {
            uint32_t i = loIdx, c = loSum;
            while (i + 1 < upIdx && c + f[i] <= v) c += f[i++];
            cum = c;
            return i;
        }
        uint32_t i = upIdx, c = upSum;
        while (i > loIdx && c > v) c -= f[--i];
        cum = c;
        return i;
    }

    static void update(FrequencyModel& m, uint32_t s, uint32_t cum) {
        if (m.adaptive_) {
            m.freq_[s] += m.increment_;
            m.total_ += m.increment_;
            for (int k = 0; k < FrequencyModel::kHints; ++k) {
                if (s < m.hintIndex_[k]) m.hintSum_[k] += m.increment_;
            }
            if (m.total_ > m.limit_) {
                for (uint32_t i = 0; i < m.symbolCount_; ++i) m.freq_[i] -= m.freq_[i] / 2;
                rebuild(m);
                return;
            }
        }
        // Counts below s did not change, so cum stays the sum below s.
        m.lastSymbol_ = s;
        m.lastCum_ = cum;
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
    A::update(model, s, cum);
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
    A::update(model, s, cum);
    return static_cast<int32_t>(s);
}

}  // namespace brelka
