// The dither table of the float-to-8-bit output: 16384 small offsets in [-63/256, 64/256],
// the same on every run. It is made on first use by a static holder and freed at shutdown.
//
//   const float* dither = plainDitherData().data();
#pragma once

#include "engine/core/word_generator.h"

#include <cstdint>

namespace brelka {

// Turns one generator word into one table entry: ((w AND 0x7F) - 63) / 256.
struct PlainDitherDataEncoder {
    static constexpr float encode(uint16_t word) {
        return static_cast<float>(int(word & 0x7F) - 63) / 256.0f;
    }
};

// A table of kSize entries, one generator word per entry, starting from the seed of the
// table variant. Variant 0 is the table the row output uses.
template <class Encoder, int Variant>
class BaseDitherData {
public:
    static_assert(Variant == 0, "only the plain table variant has a seed");
    static constexpr int kSize = 16384;
    static constexpr uint32_t kSeed = 0x93F02C74u;  // newest word 0x93F0, the one before 0x2C74

    BaseDitherData() {
        WordGenerator generator(kSeed);
        for (float& entry : entries_) entry = Encoder::encode(generator.next());
    }

    const float* data() const { return entries_; }
    float operator[](int index) const { return entries_[index]; }

private:
    alignas(16) float entries_[kSize];
};

using PlainDitherData = BaseDitherData<PlainDitherDataEncoder, 0>;

// The process-wide table (created on first use; safe from any thread).
const PlainDitherData& plainDitherData();

}  // namespace brelka
