/* The masks of the noise tables in the filter's constants buffer, shared by the code that
   uploads them and the kernels that read them (this file is valid C++ and OpenCL C; the
   kernel programs are packed with it in front).

   Each of the 15 blocks of 257 entries (three channels x five bands) is stored as pairs
   (value bits XOR mask, mask). The masks of the first 225 entries of block b come from a
   running 32-bit generator seeded with BRELKA_TABLE_SEED + b x BRELKA_TABLE_SEED_STEP; the
   last 32 entries of every block use the fixed masks. This only keeps the tables from being
   read off the buffer as plain floats: it is obfuscation that the kernels undo, not
   protection. */
#ifndef BRELKA_TABLE_MASKS_H
#define BRELKA_TABLE_MASKS_H

#define BRELKA_TABLE_BLOCKS 15
#define BRELKA_TABLE_ENTRIES 257
#define BRELKA_TABLE_FIXED 32
#define BRELKA_TABLE_SEED 0x5A17C3E9u
#define BRELKA_TABLE_SEED_STEP 0x9E3779B1u
/* One step of the generator (a 32-bit linear congruential step). */
#define BRELKA_TABLE_NEXT(s) ((s) * 1664525u + 1013904223u)
#define BRELKA_TABLE_FIXED_MASKS                                                               \
    {0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u, 0xCBBB9D5Du, \
     0x629A292Au, 0x9159015Au, 0x152FECD8u, 0x67332667u, 0x8EB44A87u, 0xDB0C2E0Du, 0x47B5481Du, \
     0xAE5F9156u, 0xCF6C85D2u, 0x2F73477Du, 0x6D1826CAu, 0x8B43D457u, 0xE360B596u, 0x1C456002u, \
     0x6F196330u, 0xD94EBEB0u, 0x0CC4A611u, 0x261DC1F2u, 0x5815A7BDu, 0x70B7ED67u, 0xA1513C68u, \
     0x44F93635u, 0x720DCDFDu, 0xB467369Eu, 0xCA320B75u}

/* The noise tables of the GPU motion passes (257 words per level) are scrambled when they
   are copied into the pass object: a running generator, seeded with BRELKA_MOTION_SEED, is
   XORed into every word from the last to the first; then the first three words are XORed in
   a chain with the three fixed masks (w0 ^= m0, w1 ^= w0 ^ m1, w2 ^= w1 ^ m2). The same
   obfuscation note applies. brelka_unscramble_motion_table undoes it in place (C++ and
   OpenCL C alike: plain unsigned words, at least three). */
#define BRELKA_MOTION_SEED 0x2C1B3C6Du
#define BRELKA_MOTION_MASK0 0x297A2D39u
#define BRELKA_MOTION_MASK1 0xB05E8C3Du
#define BRELKA_MOTION_MASK2 0x6B2F9A41u

static inline void brelka_unscramble_motion_table(unsigned int* words, unsigned int count) {
    words[2] ^= words[1] ^ BRELKA_MOTION_MASK2;
    words[1] ^= words[0] ^ BRELKA_MOTION_MASK1;
    words[0] ^= BRELKA_MOTION_MASK0;
    unsigned int state = BRELKA_MOTION_SEED;
    for (unsigned int i = count; i > 0; --i) {
        state = BRELKA_TABLE_NEXT(state);
        words[i - 1] ^= state;
    }
}

/* The noise tables of the GPU tile pass (per scale and plane, 257 words) are scrambled when
   they are copied into the kernels' constant blocks, in one of two variants (A and B) that
   differ only in their seed and chain constants: a keystream state starts from the seed;
   words 256 down to 31 are taken in pairs from the top, both words of a pair XORed with one
   keystream word, and word 30 alone with the next; the state advances by BRELKA_NOISE_MIX
   (a multiply-with-carry step of its 16-bit halves) before each keystream word. Words 29
   down to 0 are chained: each output word is the previous output word (the scrambled word
   above it) XOR the input word XOR the position's constant. The same obfuscation note
   applies. brelka_unscramble_noise_table undoes it in place (C++ and OpenCL C alike: plain
   unsigned words, 257 of them). */
#define BRELKA_NOISE_WORDS 257
#define BRELKA_NOISE_CHAINED 30
#define BRELKA_NOISE_SEED_A 0x6C8E9CF5u
#define BRELKA_NOISE_SEED_B 0x3D4A1B27u
#define BRELKA_NOISE_MIX(s) (36969u * ((s) & 0xFFFFu) + ((s) >> 16))
#define BRELKA_NOISE_CHAIN_A                                                                   \
    {0x8F1BBCDCu, 0xCA62C1D6u, 0x5A827999u, 0x6ED9EBA1u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, \
     0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u, 0xD807AA98u, 0x12835B01u, 0x243185BEu, \
     0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u, 0xE49B69C1u, 0xEFBE4786u, \
     0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu, 0x983E5152u, \
     0xA831C66Du, 0xB00327C8u}
#define BRELKA_NOISE_CHAIN_B                                                                   \
    {0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u, 0x27B70A85u, 0x2E1B2138u, \
     0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u, 0xA2BFE8A1u, \
     0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u, \
     0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, \
     0x682E6FF3u, 0x748F82EEu}

/* The tile pass's table block: per colour plane p and band b (five bands) the 257 words of
   the plane's noise table, scrambled with the twin (variant B, its own seed) when
   BRELKA_NOISE_TWIN(p, b) is non-zero, else with variant A; then the forward variance matrix
   of the colour model (nine floats, rows are outputs) at word BRELKA_GUIDE_MATRIX. */
#define BRELKA_GUIDE_BANDS 5
#define BRELKA_NOISE_TWIN(p, b) ((int)(((p) + (b)) & 1u))
#define BRELKA_GUIDE_MATRIX (3 * BRELKA_GUIDE_BANDS * BRELKA_NOISE_WORDS)
#define BRELKA_GUIDE_WORDS (BRELKA_GUIDE_MATRIX + 9)

/* Undoes the scrambling from `seed` with the chain of variant B when `twin` is non-zero, else
   of variant A (the tile pass passes each variant's own seed). */
static inline void brelka_unscramble_noise_table(unsigned int* words, unsigned int seed, int twin) {
    const unsigned int chainA[BRELKA_NOISE_CHAINED] = BRELKA_NOISE_CHAIN_A;
    const unsigned int chainB[BRELKA_NOISE_CHAINED] = BRELKA_NOISE_CHAIN_B;
    /* The chain first, upwards: each word still has its scrambled neighbour above it. */
    for (int i = 0; i < BRELKA_NOISE_CHAINED; ++i)
        words[i] ^= words[i + 1] ^ (twin != 0 ? chainB[i] : chainA[i]);
    unsigned int state = seed;
    int i = BRELKA_NOISE_WORDS - 1;
    for (; i > BRELKA_NOISE_CHAINED; i -= 2) {
        state = BRELKA_NOISE_MIX(state);
        words[i] ^= state;
        words[i - 1] ^= state;
    }
    state = BRELKA_NOISE_MIX(state);
    words[BRELKA_NOISE_CHAINED] ^= state;
}

#endif
