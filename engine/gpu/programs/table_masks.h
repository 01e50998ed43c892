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

#endif
