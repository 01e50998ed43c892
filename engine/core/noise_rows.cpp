// Noise rows: each sample sums the low 5 bits of eight generator words.
#include "engine/core/sample_convert.h"

#include "engine/core/word_generator.h"

namespace brelka {
namespace {

template <class Store>
void noiseRow(int64_t count, uint32_t& state, Store store) {
    if (count <= 0) return;
    WordGenerator generator(state);
    uint32_t word = generator.newest();
    for (int64_t k = 0; k < count; ++k) {
        uint32_t sum = 0;
        for (int i = 0; i < 8; ++i) {
            sum += word & 0x1F;
            word = generator.next();
        }
        store(k, sum);
    }
    // The newest word is now the first one not yet used, so the next call continues.
    state = generator.state();
}

}  // namespace

void NoiseRowBytes(uint8_t* destination, int64_t count, uint32_t& state) {
    // The sum never exceeds 8 * 31 = 248, within the byte range.
    noiseRow(count, state, [&](int64_t k, uint32_t sum) { destination[k] = static_cast<uint8_t>(sum); });
}

void NoiseRowWords(uint16_t* destination, int64_t count, uint32_t& state) {
    noiseRow(count, state,
             [&](int64_t k, uint32_t sum) { destination[k] = static_cast<uint16_t>(sum * 257); });
}

void NoiseRowFloats(float* destination, int64_t count, uint32_t& state) {
    noiseRow(count, state, [&](int64_t k, uint32_t sum) { destination[k] = static_cast<float>(sum); });
}

}  // namespace brelka
