#include "engine/runtime/coder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace brelka {
namespace {

// A plain reference of the coder: linear sums, no search hints. The production coder must
// produce the same bytes and the same model states.
struct ReferenceModel {
    std::vector<uint32_t> freq;
    uint32_t total = 0, increment = 0, limit = 0;
    bool adaptive = false;

    uint32_t cum(uint32_t s) const {
        uint32_t c = 0;
        for (uint32_t i = 0; i < s; ++i) c += freq[i];
        return c;
    }
    void update(uint32_t s) {
        if (!adaptive) return;
        freq[s] += increment;
        total += increment;
        if (total > limit) {
            total = 0;
            for (uint32_t& f : freq) {
                f -= f / 2;
                total += f;
            }
        }
    }
};

std::vector<uint8_t> referenceEncode(ReferenceModel m, const std::vector<uint32_t>& symbols) {
    std::vector<uint8_t> out;
    uint32_t low = 0, range = 0xFFFFFFFFu;
    for (uint32_t s : symbols) {
        const uint32_t r = range / m.total;
        low += m.cum(s) * r;
        range = r * m.freq[s];
        while ((low ^ (low + range)) < (1u << 24) ||
               (range < (1u << 16) && ((range = (0u - low) & 0xFFFFu), true))) {
            out.push_back(static_cast<uint8_t>(low >> 24));
            low <<= 8;
            range <<= 8;
        }
        m.update(s);
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(low >> shift));
    return out;
}

struct ModelShape {
    uint32_t symbolCount;
    std::vector<uint32_t> initial;  // empty: all 1
    uint32_t increment;
    uint32_t limit;
    bool adaptive;

    ReferenceModel reference() const {
        ReferenceModel m;
        m.freq = initial.empty() ? std::vector<uint32_t>(symbolCount, 1) : initial;
        for (uint32_t f : m.freq) m.total += f;
        m.increment = increment;
        m.limit = limit;
        m.adaptive = adaptive;
        return m;
    }
    void init(FrequencyModel& model, std::vector<uint32_t>& buffer) const {
        buffer.assign(symbolCount, 0xDEADBEEF);
        ASSERT_TRUE(modelInit(model, symbolCount, buffer, initial, increment, limit, adaptive));
    }
};

std::vector<uint8_t> encodeToMemory(const ModelShape& shape, const std::vector<uint32_t>& symbols,
                                    std::vector<uint32_t>* finalCounts = nullptr) {
    std::vector<uint32_t> counts;
    FrequencyModel model;
    shape.init(model, counts);
    std::vector<uint8_t> out(symbols.size() * 4 + 64);
    RangeEncoder enc;
    encoderInit(enc, nullptr, out.data(), out.size());
    for (uint32_t s : symbols) encodeSymbol(enc, model, s);
    flush(enc);
    EXPECT_EQ(enc.error, CoderError::None);
    out.resize(enc.bytesWritten);
    if (finalCounts) *finalCounts = counts;
    return out;
}

// Symbols drawn from a skewed distribution over the codable (non-zero count) symbols.
std::vector<uint32_t> randomSymbols(const ModelShape& shape, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> codable;
    for (uint32_t s = 0; s < shape.symbolCount; ++s) {
        if (shape.initial.empty() || shape.initial[s] != 0) codable.push_back(s);
    }
    std::geometric_distribution<uint32_t> skew(0.05);
    std::vector<uint32_t> out(n);
    for (auto& s : out) {
        const uint32_t k = (rng() & 1) ? skew(rng) : rng();
        s = codable[k % codable.size()];
    }
    return out;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[3];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

std::vector<ModelShape> modelSpecs() {
    std::vector<uint32_t> sparse(40, 0);
    sparse[0] = 3, sparse[7] = 1, sparse[8] = 50, sparse[39] = 2;
    std::vector<uint32_t> heavy(256, 1);
    heavy[200] = 60000;
    return {
        {2, {}, 1, 0xFFFF, true},
        {3, {}, 32, 200, true},            // frequent halving
        {17, {}, 24, 0xFFFF, true},
        {256, {}, 4, 0xFFFF, true},        // the byte-packing model
        {256, heavy, 4, 65536, true},      // starts near the limit
        {1000, {}, 7, 60000, true},
        {40, sparse, 5, 0xFFFF, true},     // symbols with count 0 are never coded
        {256, {}, 0, 0xFFFF, false},
        {5, {1, 2, 3, 4, 65000}, 0, 0, false},
    };
}

TEST(FrequencyModel, InitAcceptsOnlyCoderSafeParameters) {
    struct Case {
        const char* name;
        uint32_t symbolCount;
        std::vector<uint32_t> initial;
        uint32_t increment, limit;
        bool adaptive;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"byte model", 256, {}, 4, 0xFFFF, true, true},
        {"limit 65536", 256, {}, 4, 65536, true, true},
        {"limit 65537", 256, {}, 4, 65537, true, false},
        {"total 65536", 2, {32768, 32768}, 0, 0, false, true},
        {"total 65537", 2, {32768, 32769}, 0, 0, false, false},
        {"no symbols", 0, {}, 1, 100, true, false},
        {"all counts 0", 3, {0, 0, 0}, 1, 100, true, false},
        {"initial counts too short", 3, {1, 1}, 1, 100, true, false},
        {"increment could overflow the range", 256, {}, 65281, 0xFFFF, true, false},
        {"largest safe increment", 256, {}, 65280, 0xFFFF, true, true},
        {"large increment, not adaptive", 256, {}, 1u << 30, 0xFFFF, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> buffer(c.symbolCount + 1);
        FrequencyModel model;
        EXPECT_EQ(modelInit(model, c.symbolCount, buffer, c.initial, c.increment, c.limit,
                            c.adaptive),
                  c.ok);
        EXPECT_EQ(model.valid(), c.ok);
    }

    std::vector<uint32_t> small(3);
    FrequencyModel model;
    EXPECT_FALSE(modelInit(model, 4, small, {}, 1, 100, true)) << "count buffer too short";
}

TEST(FrequencyModel, DefaultCountsAreOne) {
    std::vector<uint32_t> buffer(10, 99);
    FrequencyModel model;
    ASSERT_TRUE(modelInit(model, 10, buffer, {}, 3, 500, true));
    EXPECT_EQ(model.total(), 10u);
    EXPECT_EQ(model.symbolCount(), 10u);
    for (uint32_t f : model.freq()) EXPECT_EQ(f, 1u);
}

TEST(FrequencyModel, CountsHalveWhenTotalExceedsLimit) {
    // Total 65009 + 600 = 65609 > 65535: every count c becomes c - c / 2.
    const ModelShape shape{4, {1, 1, 7, 65000}, 600, 0xFFFF, true};
    std::vector<uint32_t> counts;
    FrequencyModel model;
    shape.init(model, counts);
    std::vector<uint8_t> out(64);
    RangeEncoder enc;
    encoderInit(enc, nullptr, out.data(), out.size());
    encodeSymbol(enc, model, 3);
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 1, 4, 32800}));
    EXPECT_EQ(model.total(), 32806u);

    // Just at the limit nothing halves.
    const ModelShape atLimit{2, {1, 65534}, 0, 0xFFFF, true};
    FrequencyModel m2;
    atLimit.init(m2, counts);
    encodeSymbol(enc, m2, 1);
    EXPECT_EQ(m2.total(), 65535u);
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 65534}));
}

TEST(RangeCoder, MatchesReferenceAndRoundTrips) {
    uint32_t seed = 1;
    for (const ModelShape& shape : modelSpecs()) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{97}, size_t{20000}}) {
            SCOPED_TRACE("symbols " + std::to_string(shape.symbolCount) + ", n " +
                         std::to_string(n));
            const auto symbols = randomSymbols(shape, n, seed++);
            std::vector<uint32_t> encoderCounts;
            const auto bytes = encodeToMemory(shape, symbols, &encoderCounts);
            ASSERT_EQ(bytes, referenceEncode(shape.reference(), symbols));

            std::vector<uint32_t> counts;
            FrequencyModel model;
            shape.init(model, counts);
            RangeDecoder dec;
            decoderInit(dec, nullptr, bytes.data(), bytes.size());
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(decodeSymbol(dec, model), static_cast<int32_t>(symbols[i])) << i;
            }
            EXPECT_EQ(dec.error, CoderError::None);
            EXPECT_EQ(dec.bytesRead, bytes.size()) << "decoder consumes exactly the stream";
            EXPECT_EQ(counts, encoderCounts);
        }
    }
}

// Stored streams: these bytes must never change.
TEST(RangeCoder, GoldenStreams) {
    struct Case {
        const char* name;
        ModelShape shape;
        std::vector<uint32_t> symbols;
        const char* hex;
    };
    std::vector<uint32_t> longRun(3000);
    for (size_t i = 0; i < longRun.size(); ++i) longRun[i] = (i % 11 == 0) ? 2 : (i % 3 == 0);
    const std::vector<Case> cases = {
        {"nothing", {256, {}, 4, 0xFFFF, true}, {}, "00000000"},
        // low = 0x41 * (0xFFFFFFFF / 256), no normalisation, then flushed.
        {"one symbol", {256, {}, 4, 0xFFFF, true}, {0x41}, "40FFFFBF"},
        {"static model", {5, {1, 2, 3, 4, 65000}, 0, 0, false}, {4, 4, 0, 3, 4, 1, 2, 4, 4, 4},
         "00142900182D0718BCEBA8"},
        {"halving model", {3, {}, 32, 200, true}, longRun, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodeToMemory(c.shape, c.symbols);
        ASSERT_EQ(bytes, referenceEncode(c.shape.reference(), c.symbols));
        if (c.hex) {
            EXPECT_EQ(hex(bytes), c.hex);
        }
    }
    const auto halving = encodeToMemory(cases[3].shape, cases[3].symbols);
    EXPECT_EQ(halving.size(), 602u);
    EXPECT_EQ(fnv1a(halving), 0xE78BEC37E805EC4Full);
    EXPECT_EQ(hex({halving.begin(), halving.begin() + 16}), "AB75292C5C8FF508DA7BD0D52D2EDFAD");
    EXPECT_EQ(hex({halving.end() - 8, halving.end()}), "3D70343E03AAF700");
}

TEST(RangeEncoder, RefusesSymbolsTheModelCannotCode) {
    const ModelShape shape{40, modelSpecs()[6].initial, 5, 0xFFFF, true};
    const std::vector<uint32_t> symbols = {0, 8, 8, 39, 7, 0};
    const auto expected = encodeToMemory(shape, symbols);

    std::vector<uint32_t> counts;
    FrequencyModel model;
    shape.init(model, counts);
    std::vector<uint8_t> out(64);
    RangeEncoder enc;
    encoderInit(enc, nullptr, out.data(), out.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        encodeSymbol(enc, model, symbols[i]);
        if (i == 2) {
            encodeSymbol(enc, model, 40);  // outside the model
            EXPECT_EQ(enc.error, CoderError::SymbolOutOfRange);
            encodeSymbol(enc, model, 1);  // count 0
            EXPECT_EQ(enc.error, CoderError::SymbolOutOfRange);
        }
    }
    flush(enc);
    out.resize(enc.bytesWritten);
    EXPECT_EQ(out, expected) << "refused symbols leave the stream untouched";

    FrequencyModel unusable;
    RangeEncoder enc2;
    encoderInit(enc2, nullptr, out.data(), out.size());
    encodeSymbol(enc2, unusable, 0);
    EXPECT_EQ(enc2.error, CoderError::SymbolOutOfRange);
    EXPECT_EQ(enc2.bytesWritten, 0u);
}

TEST(RangeEncoder, FullOutputDropsBytesAndNeverWritesPastCapacity) {
    const ModelShape shape{256, {}, 4, 0xFFFF, true};
    const auto symbols = randomSymbols(shape, 500, 77);
    const auto full = encodeToMemory(shape, symbols);
    for (size_t capacity : {size_t{0}, size_t{3}, full.size() / 2, full.size() - 1}) {
        std::vector<uint32_t> counts;
        FrequencyModel model;
        shape.init(model, counts);
        std::vector<uint8_t> out(capacity + 16, 0xA5);
        RangeEncoder enc;
        encoderInit(enc, nullptr, out.data(), capacity);
        for (uint32_t s : symbols) encodeSymbol(enc, model, s);
        flush(enc);
        EXPECT_EQ(enc.error, CoderError::Stream);
        EXPECT_EQ(enc.bytesWritten, capacity);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + capacity, full.begin()));
        for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;
    }
}

TEST(RangeDecoder, EmptyInputReadsZerosAndReportsExhaustion) {
    RangeDecoder dec;
    decoderInit(dec, nullptr, nullptr, 0);
    EXPECT_EQ(dec.error, CoderError::Stream);
    EXPECT_EQ(dec.code, 0u);
    EXPECT_EQ(dec.bytesRead, 0u);

    std::vector<uint32_t> counts(256);
    FrequencyModel model;
    ASSERT_TRUE(modelInit(model, 256, counts, {}, 4, 0xFFFF, true));
    EXPECT_EQ(decodeSymbol(dec, model), 0);  // zeros decode as the first symbol
    EXPECT_EQ(dec.error, CoderError::Stream);

    FrequencyModel unusable;
    EXPECT_EQ(decodeSymbol(dec, unusable), -1);
    EXPECT_EQ(dec.error, CoderError::SymbolOutOfRange);
}

TEST(RangeDecoder, TruncatedStreamReportsExhaustionWithinBounds) {
    const ModelShape shape{17, {}, 24, 0xFFFF, true};
    const auto symbols = randomSymbols(shape, 300, 5);
    const auto bytes = encodeToMemory(shape, symbols);
    for (size_t len = 0; len < bytes.size(); ++len) {
        // An exactly sized copy, so any read past it is caught by the address sanitizer.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + len);
        std::vector<uint32_t> counts;
        FrequencyModel model;
        shape.init(model, counts);
        RangeDecoder dec;
        decoderInit(dec, nullptr, cut.data(), cut.size());
        bool refused = false;
        for (size_t i = 0; i < symbols.size() && !refused; ++i) {
            const int32_t s = decodeSymbol(dec, model);
            refused = s < 0;
            if (!refused) {
                ASSERT_LT(s, 17);
            }
        }
        EXPECT_NE(dec.error, CoderError::None) << "cut at " << len;
        EXPECT_LE(dec.bytesRead, len);
    }
}

TEST(RangeDecoder, CorruptInputStaysInRange) {
    const ModelShape shape{256, {}, 4, 0xFFFF, true};
    const auto symbols = randomSymbols(shape, 2000, 9);
    const auto bytes = encodeToMemory(shape, symbols);
    std::mt19937 rng(3);
    int refusals = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> input = bytes;
        if (trial % 2 == 0) {
            input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        } else {
            for (auto& b : input) b = static_cast<uint8_t>(rng());
        }
        std::vector<uint32_t> counts;
        FrequencyModel model;
        shape.init(model, counts);
        RangeDecoder dec;
        decoderInit(dec, nullptr, input.data(), input.size());
        for (size_t i = 0; i < symbols.size() + 100; ++i) {
            const int32_t s = decodeSymbol(dec, model);
            if (s < 0) {
                EXPECT_EQ(dec.error, CoderError::SymbolOutOfRange);
                ++refusals;
                break;
            }
            ASSERT_LT(s, 256);
        }
        EXPECT_LE(dec.bytesRead, input.size());
        uint32_t total = 0;
        for (uint32_t f : model.freq()) total += f;
        EXPECT_EQ(total, model.total());
    }
    EXPECT_GT(refusals, 0) << "random input should hit values outside the model";
}

TEST(RangeCoder, FileStreamsMatchMemoryStreams) {
    const ModelShape shape{256, {}, 4, 0xFFFF, true};
    const auto symbols = randomSymbols(shape, 5000, 21);
    const auto bytes = encodeToMemory(shape, symbols);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        std::vector<uint32_t> counts;
        FrequencyModel model;
        shape.init(model, counts);
        RangeEncoder enc;
        encoderInit(enc, file, nullptr, 0);
        for (uint32_t s : symbols) encodeSymbol(enc, model, s);
        flush(enc);
        EXPECT_EQ(enc.error, CoderError::None);
        EXPECT_EQ(enc.bytesWritten, bytes.size());
    }
    std::rewind(file);
    std::vector<uint8_t> stored(bytes.size() + 1);
    EXPECT_EQ(std::fread(stored.data(), 1, stored.size(), file), bytes.size());
    stored.resize(bytes.size());
    EXPECT_EQ(stored, bytes);

    std::rewind(file);
    {
        std::vector<uint32_t> counts;
        FrequencyModel model;
        shape.init(model, counts);
        RangeDecoder dec;
        decoderInit(dec, file, nullptr, SIZE_MAX);
        for (size_t i = 0; i < symbols.size(); ++i) {
            ASSERT_EQ(decodeSymbol(dec, model), static_cast<int32_t>(symbols[i]));
        }
        EXPECT_EQ(dec.error, CoderError::None);
        EXPECT_EQ(dec.bytesRead, bytes.size());
        decodeSymbol(dec, model);  // the file ends here
        EXPECT_EQ(dec.error, CoderError::Stream);
    }
    // A length bound stops reading inside the file.
    std::rewind(file);
    RangeDecoder bounded;
    decoderInit(bounded, file, nullptr, 2);
    EXPECT_EQ(bounded.error, CoderError::Stream);
    EXPECT_EQ(bounded.bytesRead, 2u);
    EXPECT_EQ(bounded.code, (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16));
    std::fclose(file);
}

TEST(RangeEncoder, WriteFailureIsReported) {
    std::FILE* file = std::fopen("/dev/null", "r");
    ASSERT_NE(file, nullptr);
    RangeEncoder enc;
    encoderInit(enc, file, nullptr, 0);
    flush(enc);
    EXPECT_EQ(enc.error, CoderError::Stream);
    EXPECT_EQ(enc.bytesWritten, 0u);
    std::fclose(file);
}

}  // namespace
}  // namespace brelka
