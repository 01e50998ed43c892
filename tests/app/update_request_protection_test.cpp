// The request protection: chained RSA-OAEP blocks read back with a key pair made here,
// SHA-1, and the keyed word scrambler.
#include "app/update_request_protection.h"
#include "app/support/update_request_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace brelka {
namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The bytes are read as unsigned. A negative char would give a negative index into the digits;
    // 0xda splits into 13 and 10, "da".
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string patterned(size_t length) {
    std::string bytes(length, '\0');
    // The values run from 1 to 251 and are never zero, so data cannot be mistaken for the zero
    // bytes that pad a last block. For example i = 7 gives 259 % 251 = 8, plus 1, so 9.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(1 + (i * 37) % 251);
    return bytes;
}

class RsaEncryptorTest : public ::testing::Test {
protected:
    // The keys must stay declared ahead of the encryptor and the reader, because members are
    // initialised in this order and both use the keys.
    const test::UpdateTestKeys& keys = test::sharedUpdateTestKeys();
    RSA_Encryptor encryptor{keys.publicKeyBase64};
    // These tests call just decrypt(), so the parity key is left value-initialised.
    test::UpdateRequestReader reader{keys.privateKeyDer, SubsetParityKey{}};
};

TEST_F(RsaEncryptorTest, BlockSizesFollowTheKey) {
    EXPECT_EQ(keys.publicKeyBase64.size(), 560u);
    // OAEP with SHA-1 takes 2 * 20 + 2 = 42 bytes of each block. A 3072-bit key has blocks of 384
    // bytes, which leaves 342 for the plain text; the 2048-bit key below leaves 256 - 42 = 214.
    EXPECT_EQ(encryptor.plainBlockSize(), 342u);
    EXPECT_EQ(encryptor.cipherBlockSize(), 384u);

    const test::UpdateTestKeys small = test::makeUpdateTestKeys(2048);
    RSA_Encryptor smaller(small.publicKeyBase64);
    EXPECT_EQ(smaller.plainBlockSize(), 256u - 42u);
    EXPECT_EQ(smaller.cipherBlockSize(), 256u);
}

TEST_F(RsaEncryptorTest, OneFullBlockAndOneByteMore) {
    const size_t p = encryptor.plainBlockSize();
    const size_t k = encryptor.cipherBlockSize();

    // Input that fills a block exactly gives one cipher block, with no further block of padding.
    const std::string one = patterned(p);
    std::string out;
    ASSERT_TRUE(encryptor.encrypt(one, out));
    ASSERT_EQ(out.size(), k);
    EXPECT_EQ(reader.decrypt(out), one);

    // Appended after what the output already holds; the chaining uses this call's blocks.
    const std::string two = patterned(p + 1);
    std::string appended = "prefix";
    ASSERT_TRUE(encryptor.encrypt(two, appended));
    ASSERT_EQ(appended.size(), 6 + 2 * k);
    EXPECT_EQ(appended.substr(0, 6), "prefix");
    std::string expected = two;
    // The one byte left over starts a second block, and the remaining 341 bytes of it read back as
    // zeros.
    expected.append(p - 1, '\0');
    EXPECT_EQ(reader.decrypt(appended.substr(6)), expected);
}

TEST_F(RsaEncryptorTest, SameInputGivesFreshCiphertextsAndEmptyInputNothing) {
    // 3 * 342 - 5 = 1021 bytes make three blocks, the last one 5 bytes short.
    const std::string input = patterned(3 * encryptor.plainBlockSize() - 5);
    std::string first;
    std::string second;
    ASSERT_TRUE(encryptor.encrypt(input, first));
    ASSERT_TRUE(encryptor.encrypt(input, second));
    // OAEP mixes random bytes into each block, so equal inputs must not give equal ciphertexts.
    EXPECT_NE(first, second);
    std::string padded = input;
    padded.append(5, '\0');
    EXPECT_EQ(reader.decrypt(first), padded);
    EXPECT_EQ(reader.decrypt(second), padded);

    std::string out = "kept";
    // Empty input counts as success and adds no block, not even one of padding.
    EXPECT_TRUE(encryptor.encrypt(std::string(), out));
    EXPECT_EQ(out, "kept");
}

TEST(RsaEncryptorKeyTest, RefusesKeysThatDoNotParseOrAreTooSmall) {
    const test::UpdateTestKeys small = test::makeUpdateTestKeys(1024);
    const std::string good = test::sharedUpdateTestKeys().publicKeyBase64;
    // The 1024-bit key is well formed and refused for its size alone, while 2048 bits pass above.
    // The last two texts show that a shortened key and a key with text after it are refused as
    // well.
    for (const std::string& text : {std::string(), std::string("not a key"), small.publicKeyBase64,
                                    good.substr(0, 300), good + "AAAA"}) {
        EXPECT_ANY_THROW({ RSA_Encryptor probe(text); }) << text;
    }
}

TEST(Sha1HasherTest, KnownDigests) {
    SHA1_Hasher hasher;
    std::string out;
    ASSERT_TRUE(hasher.hash(std::string(), out));
    EXPECT_EQ(hex(out), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Appends, and every call starts a new digest.
    ASSERT_TRUE(hasher.hash("abc", out));
    // A digest is 20 raw bytes, so two appended digests make 40, and the second starts at byte 20.
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(hex(out.substr(20)), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(ObfuscatorTest, WordsChainedFromTheSeed) {
    const SubsetParityKey key{0x5b3c9e17u, {0xa5f0c3e1u, 0x3c96d24bu, 0xe1875a2du, 0x7b2e49c6u}};
    Obfuscator_SubsetParity obfuscator(key);

    std::string out;
    ASSERT_TRUE(obfuscator.obfuscate("abcdefg", out));
    EXPECT_EQ(out.size(), 4u);  // the three bytes that fill no word are ignored
    out.clear();
    ASSERT_TRUE(obfuscator.obfuscate("abcdefgh", out));
    ASSERT_EQ(out.size(), 8u);

    // By hand: little-endian words, each mixed and XORed with the previous output word.
    const uint32_t w0 = 0x64636261u;
    const uint32_t w1 = 0x68676665u;
    // The first two terms are joined with OR before the XORs, so a bit set in both stays set. With
    // w0 the mix gives 0x39b8916c, and the XOR with the seed makes the first output word
    // 0x62840f7b.
    const auto mix = [&](uint32_t w) {
        return (((w >> 1) & 0xa5f0c3e1u) | ((w << 2) & 0x3c96d24bu)) ^ ((w >> 2) & 0xe1875a2du) ^
               ((w >> 3) & 0x7b2e49c6u);
    };
    const uint32_t o0 = mix(w0) ^ 0x5b3c9e17u;
    const uint32_t o1 = mix(w1) ^ o0;
    uint32_t words[2];
    std::memcpy(words, out.data(), sizeof words);
    EXPECT_EQ(words[0], o0);
    EXPECT_EQ(words[1], o1);

    // The same input gives the same words: each call starts again from the seed.
    std::string again;
    ASSERT_TRUE(obfuscator.obfuscate("abcdefgh", again));
    EXPECT_EQ(again, out);
    std::string nothing;
    // Fewer than four bytes hold no whole word: the call succeeds and gives nothing.
    ASSERT_TRUE(obfuscator.obfuscate("abc", nothing));
    EXPECT_TRUE(nothing.empty());
}

}  // namespace
}  // namespace brelka
